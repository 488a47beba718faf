/*
 * Holds the status page's CSS and its browser script as two constant strings, and the script does
 * the work. On load it opens the panels already present in the markup, plus each tile's panel when
 * the body's data-small is 1, and runs any lookup named by the URL's label; the timer starts only
 * once these settle. Each turn schedules the next three seconds after its own refresh ends, so
 * turns never overlap. A refresh redraws the overview and the pending list, then compares tile
 * counts in seen to choose which sections in opened to reload. The last lookup stays in found, so
 * every redraw marks it again.
 */
#include "http/page_assets.h"

namespace ssisim {

// Class names here are shared with PAGE_SCRIPT and must change together: the script's USE table
// yields volume, scratch, cleaning and reserved for grid cells, and tiles use s, c and r for their
// bars. The 10px --cell is a fallback, since drawPanel sets its own inline: 900 / columns, held to
// 6 to 22, so 50 columns give 18px. The rule for .tile.found must follow .tile.open, because a
// tile with both classes takes the later outline. A found cell is raised by z-index so neighbours
// don't cover its outline. The raw string ends at the first closing parenthesis followed by a
// double quote, so the CSS can't contain that pair.
const char* const PAGE_STYLE = R"(
body{margin:0;font:14px/1.4 system-ui,-apple-system,"Segoe UI",Roboto,"DejaVu Sans",sans-serif;background:#f1f5f9;color:#0f172a}
header{background:#0f172a;color:#f8fafc;padding:14px 24px;display:flex;gap:24px;align-items:baseline;flex-wrap:wrap}
header h1{font-size:20px;margin:0;font-weight:600}
header .fact{color:#cbd5e1}header .fact b{color:#f8fafc}
main{padding:18px 24px;display:grid;gap:18px}
.card{background:#fff;border-radius:10px;box-shadow:0 1px 3px rgba(15,23,42,.12);padding:14px 18px;min-width:0}
.card h2{font-size:16px;margin:0 0 10px;font-weight:600}
h3{font-size:14px;margin:6px 0 8px;font-weight:600}
.badge{display:inline-block;border-radius:999px;padding:1px 10px;font-size:12px;font-weight:600;background:#dcfce7;color:#166534}
.badge.off{background:#fee2e2;color:#991b1b}
.legend{display:flex;gap:16px;flex-wrap:wrap;font-size:13px;color:#334155;margin-top:10px}
.legend span{display:inline-flex;align-items:center;gap:6px}
.legend i{width:14px;height:14px;border-radius:3px;display:inline-block}
form.find{display:flex;gap:8px;align-items:center;flex-wrap:wrap}
form.find input{font:inherit;padding:4px 8px;border:1px solid #94a3b8;border-radius:6px;width:9em;text-transform:uppercase}
form.find button{font:inherit;padding:4px 14px;border:0;border-radius:6px;background:#1e40af;color:#fff;cursor:pointer}
.found-note{margin:8px 0 0}
.tiles{display:flex;flex-wrap:wrap;gap:4px}
.tile{display:flex;flex-direction:column;justify-content:space-between;width:52px;height:42px;border-radius:5px;border:1px solid #cbd5e1;padding:2px 4px;box-sizing:border-box;text-decoration:none;font-size:11px;line-height:1.2;position:relative;overflow:hidden}
.tile{color:#0f172a}.tile.dark{color:#fff}.tile b{font-size:12px}.tile span{font-variant-numeric:tabular-nums}
.tile i{display:flex;position:absolute;left:0;right:0;bottom:0;height:5px;background:rgba(255,255,255,.35)}
.tile u{display:block;height:5px}.tile u.s{background:#22c55e}.tile u.c{background:#f59e0b}.tile u.r{background:#a855f7}
.tile.open{outline:3px solid #f97316;outline-offset:1px}
.tile.found{outline:3px solid #dc2626;outline-offset:1px}
.pager{color:#475569;font-size:13px;margin:8px 0 0}
.panel-view .grid{display:grid;gap:1px;--cell:10px;overflow:auto;max-width:100%}
.grid i{display:block;width:var(--cell);height:var(--cell);border-radius:2px;background:#e2e8f0}
.grid i.volume{background:#3b82f6}.grid i.scratch{background:#22c55e}.grid i.cleaning{background:#f59e0b}
.grid i.reserved{background:repeating-linear-gradient(45deg,#a78bfa 0 3px,#ede9fe 3px 6px)}
.grid i.found{outline:3px solid #dc2626;outline-offset:1px;position:relative;z-index:1}
pre.map{font:12px/1.05 ui-monospace,"DejaVu Sans Mono",monospace;overflow:auto;margin:0}
pre.map mark{background:#dc2626;color:#fff}
.row{display:grid;grid-template-columns:repeat(auto-fit,minmax(420px,1fr));gap:18px;align-items:start}
table{border-collapse:collapse;width:100%;font-size:13px}
th{text-align:left;color:#64748b;font-weight:600;border-bottom:1px solid #e2e8f0;padding:4px 8px}
td{border-bottom:1px solid #f1f5f9;padding:4px 8px;font-variant-numeric:tabular-nums}
td.ok{color:#166534;font-weight:600}td.bad{color:#b91c1c;font-weight:600}td.wait{color:#a16207;font-weight:600}
tr.found td{background:#fee2e2}
.waiting{display:inline-block;background:#a855f7;color:#fff;border-radius:4px;padding:0 5px;font-size:12px;font-weight:600}
.dim,.empty-note{color:#64748b;font-weight:400}
)";

// Every text from the server lands through textContent or an attribute,
// never as markup.
const char* const PAGE_SCRIPT = R"JS(
(function () {
  'use strict';
  const USE = {'.': 'empty', V: 'volume', S: 'scratch', C: 'cleaning', R: 'reserved'};
  const params = new URLSearchParams(location.search);
  const range = {from: params.get('from') || '0', drives_from: params.get('drives_from') || '0'};
  const opened = new Map();  // panel id: its section
  let found = null;          // the last answer of /api/find

  function el(tag, attrs, ...children) {
    const e = document.createElement(tag);
    for (const [k, v] of Object.entries(attrs || {})) {
      if (v === null || v === undefined || v === false) continue;
      if (k === 'text') e.textContent = v;
      else if (k === 'class') e.className = v;
      else e.setAttribute(k, v);
    }
    for (const c of children) if (c !== null && c !== undefined) e.append(c);
    return e;
  }
  function short(state) { return state ? state.replace(/^STATE_/, '').toLowerCase().replace(/_/g, ' ') : ''; }
  function percent(part, whole) { return whole ? +(100 * part / whole).toPrecision(4) + '%' : '0%'; }
  function blend(share) {
    const from = [0xf1, 0xf5, 0xf9], to = [0x1e, 0x40, 0xaf];
    share = Math.min(1, Math.max(0, share));
    return 'rgb(' + from.map((a, i) => Math.round(a + (to[i] - a) * share)).join(',') + ')';
  }
  async function get(path) {
    const answer = await fetch(path, {cache: 'no-store'});
    return {status: answer.status, body: await answer.json()};
  }
  function replace(id, node) {
    const old = document.getElementById(id);
    if (old) old.replaceChildren(...node);
  }
  function lockText(lock) { return lock ? 'locked #' + lock.id + ' ' + lock.user : ''; }

  function tile(t) {
    const cells = t.rows * t.cols, full = cells ? t.volumes / cells : 0;
    const bar = el('i');
    for (const [n, cls] of [[t.scratch, 's'], [t.cleaning, 'c'], [t.reserved, 'r']])
      if (n > 0) bar.append(el('u', {class: cls, style: 'width:' + percent(n, cells)}));
    const a = el('a', {
      class: 'tile' + (full > 0.55 ? ' dark' : '') + (opened.has(t.id) ? ' open' : '') +
             (found && found.panel === t.id ? ' found' : ''),
      href: '/?lsm=' + t.id.replace(/,\d+$/, '') + '&panel=' + t.panel + '#panel', 'data-panel': t.id,
      title: t.id + ': ' + t.volumes + ' of ' + cells + ' cells, ' + t.scratch + ' scratch, ' + t.cleaning +
             ' cleaning, ' + t.reserved + ' kept',
      style: 'background:' + blend(full)
    }, el('b', {text: String(t.panel)}), el('span', {text: percent(t.volumes, cells)}), bar);
    a.addEventListener('click', (ev) => { ev.preventDefault(); openPanel(t.id, true); });
    return a;
  }
  function drawOverview(o) {
    const s = o.server;
    for (const [id, v] of [['fact-state', short(s.state)], ['fact-volumes', s.volumes], ['fact-mounted', s.mounted],
                           ['fact-pending', s.pending_requests], ['fact-commits', s.commits]]) {
      const e = document.getElementById(id);
      if (e) e.textContent = String(v);
    }
    const lsms = o.panels.lsms.map((l) => el('div', {class: 'lsm', 'data-lsm': l.id},
        el('h3', {text: 'LSM ' + l.id + ' '}, el('span', {class: 'badge' + (l.state === 'STATE_ONLINE' ? '' : ' off'),
                                                   text: short(l.state)})),
        el('div', {class: 'tiles'}, ...l.tiles.map(tile))));
    replace('tiles', lsms);
    const types = o.drives.entries;
    replace('drives', [el('table', {class: 'drives'},
        el('tr', {}, ...['drive', 'type', 'volume', 'state'].map((h) => el('th', {text: h}))),
        ...types.map((d) => {
          const hit = found && found.drive === d.id;
          const state = short(d.state) + (d.lock ? ' · ' + lockText(d.lock) : '');
          return el('tr', {class: 'drive' + (hit ? ' found' : ''), 'data-drive': d.id, 'data-volume': d.volume || ''},
                    el('td', {text: d.id}), el('td', {text: d.type_name || String(d.type)}),
                    d.volume ? el('td', {}, el('b', {text: d.volume})) : el('td', {class: 'dim', text: 'empty'}),
                    el('td', {class: 'drive-state ' + (d.lock ? 'wait' : d.state === 'STATE_ONLINE' ? 'ok' : 'bad'),
                              text: state}));
        }))]);
    replace('caps', [el('table', {class: 'caps'},
        el('tr', {}, ...['CAP', 'mode', 'state', 'waiting'].map((h) => el('th', {text: h}))),
        ...o.caps.entries.map((c) => el('tr', {class: 'cap' + (found && found.cap === c.id ? ' found' : ''),
                                               'data-cap': c.id, 'data-waiting': c.waiting_total},
            el('td', {text: c.id}), el('td', {text: c.mode}), el('td', {text: short(c.state)}),
            el('td', {text: c.waiting_total + ' of ' + c.size + ' '},
               ...c.waiting.map((w) => el('span', {class: 'waiting', text: w})),
               c.waiting_total > c.waiting.length ? ' …' : null))))]);
    replace('pools', [el('table', {class: 'pools'},
        el('tr', {}, ...['pool', 'scratch volumes', 'low', 'high', 'overflow'].map((h) => el('th', {text: h}))),
        ...o.pools.entries.map((p) => el('tr', {'data-pool': p.id}, el('td', {text: String(p.id)}),
            el('td', {class: p.scratch_volumes < p.low_water_mark ? 'bad' : '', text: String(p.scratch_volumes)}),
            el('td', {text: String(p.low_water_mark)}), el('td', {text: String(p.high_water_mark)}),
            el('td', {text: p.overflow ? 'yes' : 'no'}))))]);
  }
  function drawPending(p) {
    if (p.total === 0) return replace('pending', [el('p', {class: 'empty-note', text: 'No request waits.'})]);
    replace('pending', [el('table', {class: 'pending'},
        el('tr', {}, ...['request id', 'command', 'volume', 'drive', ''].map((h) => el('th', {text: h}))),
        ...p.requests.map((r) => el('tr', {}, el('td', {text: String(r.request_id)}), el('td', {text: r.command}),
            el('td', {text: r.volume || ''}), el('td', {text: r.drive || ''}),
            el('td', {text: r.waits_for_lock ? 'waits for its lock' : ''})))),
        p.total > p.shown ? el('p', {class: 'pager', text: p.shown + ' of ' + p.total + ' shown'}) : null]);
  }
  function drawPanel(section, p) {
    const size = Math.max(6, Math.min(22, Math.floor(900 / Math.max(p.cols, 1))));
    const grid = el('div', {class: 'grid', style: '--cell:' + size + 'px;grid-template-columns:repeat(' + p.cols +
                                                  ',var(--cell))'});
    for (let r = 0; r < p.rows; ++r)
      for (let c = 0; c < p.cols; ++c) {
        const id = p.id + ',' + r + ',' + c, use = USE[p.marks[r][c]] || 'empty', label = p.labels[r][c];
        const cell = el('i', {class: use + (found && found.cell === id ? ' found' : ''), 'data-cell': id,
                              'data-use': use, 'data-volume': label || null});
        cell.title = 'cell ' + id + ': ' + (label ? label + ' (' + use + ')' : use);
        grid.append(cell);
      }
    section.replaceChildren(
        el('h2', {text: 'Panel ' + p.id + ' '}, el('span', {class: 'dim', text: p.rows + ' rows × ' + p.cols +
            ' columns: ' + p.counts.volume + ' volumes, ' + p.counts.scratch + ' scratch volumes, ' +
            p.counts.cleaning + ' cleaning cartridges, ' + p.counts.reserved + ' cells kept, ' + p.counts.empty +
            ' empty'})), grid);
  }
  async function loadPanel(id) {
    const section = opened.get(id);
    const [lsm, panel] = [id.replace(/,\d+$/, ''), id.replace(/^.*,/, '')];
    const answer = await get('/api/panel?lsm=' + lsm + '&panel=' + panel);
    if (answer.status === 200) drawPanel(section, answer.body);
    else section.replaceChildren(el('p', {class: 'empty-note', text: answer.body.error || 'no such panel'}));
  }
  function openPanel(id, scroll) {
    let section = opened.get(id) || document.querySelector('.panel-view[data-panel="' + CSS.escape(id) + '"]');
    if (!section) {
      section = el('section', {class: 'card panel-view', 'data-panel': id});
      const panels = document.getElementById('panels');
      if (scroll) panels.prepend(section); else panels.append(section);
    }
    opened.set(id, section);
    for (const t of document.querySelectorAll('.tile[data-panel="' + CSS.escape(id) + '"]')) t.classList.add('open');
    const done = loadPanel(id);
    if (scroll) section.scrollIntoView({block: 'start'});
    return done;
  }
  async function find(label) {
    const answer = await get('/api/find?label=' + encodeURIComponent(label));
    const note = document.getElementById('found');
    const b = (t) => el('b', {text: t});
    found = answer.status === 200 ? answer.body : null;
    if (!found) {
      note.replaceChildren(el('p', {class: 'found-note', 'data-label': label},
                              answer.body.error || ('No volume ' + label)));
    } else if (found.where === 'cap') {
      note.replaceChildren(el('p', {class: 'found-note', 'data-label': found.label}, b(found.label),
                              ' waits in CAP ', b(found.cap)));
    } else {
      note.replaceChildren(el('p', {class: 'found-note', 'data-label': found.label, 'data-cell': found.cell},
          b(found.label), found.where === 'drive' ? ' is in drive ' : ' is in cell ',
          b(found.where === 'drive' ? found.drive : found.cell),
          found.where === 'drive' ? '; its cell ' + found.cell + ' is kept for it'
                                  : ' (panel ' + found.panel + ', row ' + found.row + ', column ' + found.col + ')'));
      await openPanel(found.panel, false);
    }
    await refresh(false);
  }
  // An open panel is fetched again when its tile's counts change, and
  // every tenth turn in any case.
  const seen = new Map();  // panel id: its tile's counts when last fetched
  let turn = 0;
  async function refresh(all) {
    const from = new URLSearchParams(range).toString();
    const [o, p] = await Promise.all([get('/api/overview?' + from), get('/api/pending')]);
    if (o.status === 200) drawOverview(o.body);
    if (p.status === 200) drawPending(p.body);
    const counts = new Map();
    if (o.status === 200)
      for (const l of o.body.panels.lsms)
        for (const t of l.tiles) counts.set(t.id, [t.volumes, t.scratch, t.cleaning, t.reserved].join());
    const again = [...opened.keys()].filter((id) => all || !counts.has(id) || counts.get(id) !== seen.get(id));
    for (const id of again) seen.set(id, counts.get(id));
    await Promise.all(again.map(loadPanel));
  }
  async function tick() {
    try { await refresh(++turn % 10 === 0); } catch (e) { /* the next turn tries again */ }
    setTimeout(tick, 3000);
  }

  document.getElementById('find-form').addEventListener('submit', (ev) => {
    ev.preventDefault();
    const label = new FormData(ev.target).get('label').trim();
    if (!label) return;
    history.replaceState(null, '', '/?label=' + encodeURIComponent(label));
    find(label).catch(() => {});
  });
  const start = [];
  for (const s of document.querySelectorAll('.panel-view[data-panel]')) start.push(openPanel(s.dataset.panel, false));
  if (document.body.dataset.small === '1')
    for (const t of document.querySelectorAll('.tile[data-panel]')) start.push(openPanel(t.dataset.panel, false));
  if (params.get('label')) start.push(find(params.get('label')));
  Promise.all(start).catch(() => {}).finally(() => setTimeout(tick, 3000));
})();
)JS";

}  // namespace ssisim
