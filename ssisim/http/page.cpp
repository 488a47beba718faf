// The status page, drawn from the pieces of library_pieces.h: a tile for
// each panel coloured by how full it is, a panel chosen as text (the
// script draws it cell by cell), the drives and CAPs as tables, where a
// label is, the requests that wait, the pools, the fault rules and the
// recent requests. Its size is bounded whatever the library's size.
#include "http/library_pieces.h"
#include "http/page_assets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include <libxml/entities.h>
#include <libxml/globals.h>
#include <libxml/uri.h>
#include <libxml/xmlstring.h>

#include "cl_names.h"

namespace ssisim {

namespace {

using namespace library;

// Text on the page comes from clients (a user id, a label) and from the
// state file: any bytes. Each byte that is not part of UTF-8 and each
// control character shows as U+FFFD; the rest stays as it is (a middle dot,
// an accent). libxml2 then writes the characters of markup as entities.
std::string st_printable_utf8(std::string_view text) {
  // The three UTF-8 bytes of U+FFFD.
  static constexpr const char* REPLACEMENT = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t left = text.size();
  while (left > 0) {
    // ASCII is settled here without libxml2. Tabs and line ends count as control characters and
    // are replaced too.
    if (*p < 0x80) {
      if (*p < 0x20 || *p == 0x7f)
        out += REPLACEMENT;
      else
        out += static_cast<char>(*p);
      ++p;
      --left;
      continue;
    }
    // `len` goes in as the number of bytes that may be read and comes back as the length of the
    // character. Bounding it by `left` keeps a character cut off at the end from being read past
    // the text.
    int len = static_cast<int>(std::min<std::size_t>(left, 4));
    int code = xmlGetUTF8Char(p, &len);
    // A negative code means the bytes are not UTF-8. Codes 0x80 to 0x9f are well-formed, but are
    // control characters.
    if (code < 0 || (code >= 0x80 && code < 0xa0)) {
      out += REPLACEMENT;
      // After an error `len` is no length to step by. Moving on by one byte keeps the loop going
      // and lets a good character start right after the bad byte. A control character is skipped
      // whole and gives one replacement.
      len = code < 0 ? 1 : len;
    } else {
      out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(len));
    }
    p += len;
    left -= static_cast<std::size_t>(len);
  }
  return out;
}

// Makes text fit for the page, both between tags and inside attributes in double quotes; libxml2
// does not encode the single quote, so attributes filled from here must not use it.
std::string st_escape(std::string_view text) {
  // Cleaning comes first and also replaces zero bytes, so c_str() below hands over the whole text
  // and not just its beginning.
  std::string clean = st_printable_utf8(text);
  xmlChar* encoded = xmlEncodeSpecialChars(nullptr, reinterpret_cast<const xmlChar*>(clean.c_str()));
  if (encoded == nullptr) return "";
  std::string out(reinterpret_cast<const char*>(encoded));
  // The buffer belongs to the caller and comes from libxml2's allocator, so it is copied and then
  // freed with xmlFree.
  xmlFree(encoded);
  return out;
}

// "STATE_ONLINE" as "online".
std::string st_short_state(STATE s) {
  std::string name = s >= 0 && s < STATE_END ? cl_state(s) : "unknown";
  if (name.rfind("STATE_", 0) == 0) name = name.substr(6);
  // Unlike the text map, underscores become blanks here, so a name of several words reads as
  // words.
  for (char& c : name) c = static_cast<char>(c == '_' ? ' ' : std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// Shows milliseconds since the epoch as local time of day: the whole seconds go through
// localtime_r and the rest is printed behind the point, so 1500 ends in ".500". localtime_r fills
// the caller's `tm`, where localtime would share one between threads.
std::string st_clock(int64_t ms) {
  std::time_t t = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(ms % 1000));
  return text;
}

// status_page compares this with the cells of the whole library, not of the tiles shown; exactly
// 2000 still counts as small.
constexpr std::size_t SMALL_LIBRARY_CELLS = 2000;

// A colour between `from` and `to`, `share` (0 to 1) of the way.
std::string st_blend(unsigned from, unsigned to, double share) {
  // With the share kept in 0 to 1, each part stays within one byte and cannot spill into its
  // neighbour. The result then fits the eight characters below: '#', six digits and the closing
  // zero.
  share = std::clamp(share, 0.0, 1.0);
  unsigned out = 0;
  for (int shift : {16, 8, 0}) {
    const double a = (from >> shift) & 0xff, b = (to >> shift) & 0xff;
    out |= static_cast<unsigned>(std::lround(a + (b - a) * share)) << shift;
  }
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", out);
  return text;
}

// Used both as text on a tile and as a CSS width. Four significant digits keep small shares
// visible: 1 of 3 is 33.33% and 1 of 10000 is 0.01%. A panel without cells gives 0% and no
// division.
std::string st_percent(uint32_t part, std::size_t whole) {
  if (whole == 0) return "0%";
  char text[16];
  std::snprintf(text, sizeof text, "%.4g%%", 100.0 * part / static_cast<double>(whole));
  return text;
}

// A value for a query string, percent-encoded by libxml2 ("#" and "$" of a
// label among others).
std::string st_query_value(const std::string& text) {
  // With no list of exceptions, reserved characters are encoded too. Without that, a '#' in a
  // label would end the query and start the fragment.
  xmlChar* escaped = xmlURIEscapeStr(reinterpret_cast<const xmlChar*>(text.c_str()), nullptr);
  if (escaped == nullptr) return "";
  std::string out(reinterpret_cast<const char*>(escaped));
  xmlFree(escaped);
  return out;
}

// A link to the page with these choices; the label goes through the URL
// encoded (it may hold '#').
struct PageLink {
  OverviewRange range;
  std::string panel;  // "A,L,P" or ""
  std::string label;
};
// Builds the query from the choices that differ from the defaults; with none the link is just "/".
// The result is already escaped for an attribute, with the ampersands as entities, so it must not
// go through st_escape again.
std::string st_href(const PageLink& l) {
  std::string query;
  auto add = [&query](const std::string& part) { query += (query.empty() ? "?" : "&amp;") + part; };
  if (l.range.from != 0) add("from=" + std::to_string(l.range.from));
  if (l.range.drives_from != 0) add("drives_from=" + std::to_string(l.range.drives_from));
  if (!l.panel.empty()) {
    // The last comma parts the panel from its LSM: "0,1,5" becomes lsm=0,1 and panel=5, the two
    // parameters that lsm_from_text and panel_from_text read.
    const std::size_t last = l.panel.rfind(',');
    add("lsm=" + l.panel.substr(0, last));
    add("panel=" + l.panel.substr(last + 1));
  }
  if (!l.label.empty()) {
    add("label=" + st_query_value(l.label));
  }
  return "/" + query;
}

// "panels 1 to 1024 of 3000", with links to the parts before and after.
std::string st_pager(const char* what, std::size_t from, std::size_t shown, std::size_t total, std::size_t step,
                     const PageLink& link, std::size_t OverviewRange::*start) {
  // A list that fits needs no pager. A start above zero still gets one, so that a reader who is
  // past the beginning can go back.
  if (total <= step && from == 0) return "";
  // With from 1024, 1024 shown and 3000 in total this reads 1025 to 2048 of 3000, with links to 0
  // and 2048. When nothing is shown there is no first entry to count, so `from` stands without the
  // 1.
  std::string out = "<p class=\"pager\">" + std::string(what) + " " + std::to_string(shown == 0 ? from : from + 1) +
                    " to " + std::to_string(from + shown) + " of " + std::to_string(total);
  auto at = [&link, start](std::size_t n) {
    PageLink l = link;
    l.range.*start = n;
    return st_href(l);
  };
  // The sizes are unsigned, so a start smaller than one step goes back to 0 and does not wrap
  // round.
  if (from > 0) out += " · <a href=\"" + at(from > step ? from - step : 0) + "\">previous</a>";
  if (from + shown < total) out += " · <a href=\"" + at(from + shown) + "\">next</a>";
  return out + "</p>";
}

// Draws one panel as a link that opens it, coloured by the share of its cells that are some
// volume's home. Cells kept for mounted volumes count as taken.
std::string st_tile(const Tile& t, const PageLink& link) {
  const std::size_t cells = static_cast<std::size_t>(t.rows) * t.cols;
  const double full = cells == 0 ? 0 : static_cast<double>(t.volumes) / static_cast<double>(cells);
  PageLink to = link;
  to.panel = id_text(t.id);
  // Opening a panel drops the label searched for, while the starts of both lists stay in the link.
  to.label.clear();
  const std::string title = id_text(t.id) + ": " + std::to_string(t.volumes) + " of " + std::to_string(cells) +
                            " cells, " + std::to_string(t.scratch) + " scratch, " + std::to_string(t.cleaning) +
                            " cleaning, " + std::to_string(t.reserved) + " kept";
  // Above 0.55 the background is more than half way to the dark blue, and the tile gets a class of
  // its own for the style sheet.
  std::string out = std::string("<a class=\"tile") + (full > 0.55 ? " dark" : "") + "\" href=\"" + st_href(to) +
                    "#panel\" data-panel=\"" + id_text(t.id) + "\" title=\"" + title +
                    "\" style=\"background:" + st_blend(0xf1f5f9, 0x1e40af, full) + "\"><b>" +
                    std::to_string(t.id.panel) + "</b><span>" + st_percent(t.volumes, cells) + "</span><i>";
  // The bar: the shares of the cells taken by scratch volumes, cleaning
  // cartridges and cells kept for mounted volumes.
  const std::pair<uint32_t, const char*> shares[] = {{t.scratch, "s"}, {t.cleaning, "c"}, {t.reserved, "r"}};
  // Shares of zero are left out. The widths are parts of all the panel's cells, so the rest of the
  // bar stands for empty cells and plain volumes.
  for (const auto& [n, cls] : shares)
    if (n > 0) out += std::string("<u class=\"") + cls + "\" style=\"width:" + st_percent(n, cells) + "\"></u>";
  return out + "</i></a>";
}

// Groups the tiles under a heading per LSM. It relies on take_overview having put one entry into
// o.lsms for each run of tiles from one LSM.
std::string st_overview(const Overview& o, const PageLink& link) {
  if (o.tiles.empty()) return "<p class=\"empty-note\">No panels.</p>";
  std::string out;
  std::size_t lsm = 0;
  for (std::size_t i = 0; i < o.tiles.size(); ++i) {
    const Tile& t = o.tiles[i];
    // The first tile opens a group and a change of LSM closes the old one before opening the next.
    // The index moves only when a group is closed, so the first heading uses entry 0.
    if (i == 0 || o.tiles[i - 1].id.lsm_id.acs != t.id.lsm_id.acs || o.tiles[i - 1].id.lsm_id.lsm != t.id.lsm_id.lsm) {
      if (i != 0) {
        out += "</div></div>";
        ++lsm;
      }
      const bool online = o.lsms[lsm].state == STATE_ONLINE;
      out += "<div class=\"lsm\" data-lsm=\"" + id_text(t.id.lsm_id) + "\"><h3>LSM " + id_text(t.id.lsm_id) +
             " <span class=\"badge" + (online ? "" : " off") + "\">" + st_short_state(o.lsms[lsm].state) +
             "</span></h3><div class=\"tiles\">";
    }
    out += st_tile(t, link);
  }
  // Closes the last group, which no later tile would close.
  return out + "</div></div>";
}

// A panel as text, one character a cell; the cell of the volume looked for
// is marked.
std::string st_panel_map(const PanelPiece& p, const std::optional<FindPiece>& find) {
  const library::Panel& panel = p.panel;
  std::optional<CELLID> found;
  // Only a volume whose home is in this panel is marked. For a mounted volume that is the cell
  // kept for it; a cartridge waiting in a CAP has no cell to mark.
  if (find && find->volume && key_of(find->volume->home.panel_id) == key_of(panel.id)) found = find->volume->home;
  std::string out = "<section class=\"card panel-view\" id=\"panel\" data-panel=\"" + id_text(panel.id) +
                    "\"><h2>Panel " + id_text(panel.id) + " <span class=\"dim\">" + std::to_string(panel.rows) +
                    " rows × " + std::to_string(panel.cols) + " columns</span></h2><pre class=\"map\">";
  for (int r = 0; r < panel.rows; ++r) {
    for (int c = 0; c < panel.cols; ++c) {
      const CellContent& cell = p.cells[static_cast<std::size_t>(r) * panel.cols + c];
      // The characters stand in the order of the CellUse values, the same order that panel_json's
      // counts rely on. A change to the enum has to be followed here.
      const char mark = ".VSCR"[static_cast<int>(cell.use)];
      if (found && found->row == r && found->col == c)
        out += std::string("<mark>") + mark + "</mark>";
      else
        out += mark;
    }
    out += '\n';
  }
  return out +
         "</pre><p class=\"dim\">. empty  V volume  S scratch  C cleaning  R kept for a mounted volume</p></section>";
}

// Tells three cases apart: no search gives no text, a search with a volume or a CAP says where the
// label is, and one with neither says that it was not found.
std::string st_found(const std::optional<FindPiece>& find) {
  if (!find) return "";
  std::string out = "<p class=\"found-note\" data-label=\"" + st_escape(find->label) + "\">";
  if (find->volume) {
    const FoundVolume& v = *find->volume;
    if (v.in_drive)
      out += "<b>" + st_escape(find->label) + "</b> is in drive <b>" + id_text(v.drive) + "</b>; its cell " +
             id_text(v.home) + " is kept for it";
    else
      out += "<b>" + st_escape(find->label) + "</b> is in cell <b>" + id_text(v.home) + "</b> (panel " +
             id_text(v.home.panel_id) + ", row " + std::to_string(v.home.row) + ", column " +
             std::to_string(v.home.col) + ")";
    // Cleaning is tested before scratch, so a cartridge with both flags is called a cleaning
    // cartridge. A plain volume gets no addition.
    out += v.cleaning ? ", a cleaning cartridge" : v.scratch ? ", scratch in pool " + std::to_string(v.pool) : "";
  } else if (find->cap) {
    out += "<b>" + st_escape(find->label) + "</b> waits in CAP <b>" + id_text(*find->cap) + "</b>";
  } else {
    out += "No volume <b>" + st_escape(find->label) + "</b> in the library or in a CAP";
  }
  return out + "</p>";
}

// Gives the user's name as it came, unescaped. st_drives escapes the whole state text once when it
// writes the cell; escaping here as well would show entities to the reader.
std::string st_lock_text(const library::LockHold& lock) {
  return lock.id == 0 ? std::string() : "locked #" + std::to_string(lock.id) + " " + lock.user;
}

std::string st_drives(const Overview& o, const std::optional<FindPiece>& find) {
  // Tests the total and not the list: a start beyond the last drive gives a table with only its
  // heading, and the pager below leads back.
  if (o.drives_total == 0) return "<p class=\"empty-note\">No drives.</p>";
  std::string out = "<table class=\"drives\"><tr><th>drive</th><th>type</th><th>volume</th><th>state</th></tr>";
  for (const library::Drive& d : o.drives) {
    // The number is shown when no drive type has this code.
    std::string type = std::to_string(d.type);
    for (const library::DriveType& t : o.drive_types)
      if (t.code == d.type) type = t.name;
    // The row is marked only while the volume looked for is in this drive; a volume in its cell is
    // marked in the panel map.
    const bool hit = find && find->volume && find->volume->in_drive && key_of(find->volume->drive) == key_of(d.id);
    std::string state = st_short_state(d.state);
    if (d.lock.id != 0) state += " · " + st_lock_text(d.lock);
    // A lock decides the class before the state does: a locked drive shows as "wait" even when it
    // is not online, and its state is still in the text.
    out += std::string("<tr class=\"drive") + (hit ? " found" : "") + "\" data-drive=\"" + id_text(d.id) +
           "\" data-volume=\"" + st_escape(d.volume) + "\"><td>" + id_text(d.id) + "</td><td>" + st_escape(type) +
           "</td><td>" +
           (d.volume.empty() ? "<span class=\"dim\">empty</span>" : "<b>" + st_escape(d.volume) + "</b>") +
           "</td><td class=\"drive-state " +
           (d.lock.id != 0            ? "wait"
            : d.state == STATE_ONLINE ? "ok"
                                      : "bad") +
           "\">" + st_escape(state) + "</td></tr>";
  }
  return out + "</table>";
}

std::string st_caps(const Overview& o, const std::optional<FindPiece>& find) {
  if (o.caps_total == 0) return "<p class=\"empty-note\">No CAPs.</p>";
  std::string out = "<table class=\"caps\"><tr><th>CAP</th><th>mode</th><th>state</th><th>waiting</th></tr>";
  for (const CapPiece& c : o.caps) {
    // Set when the label looked for waits in this CAP, even if that label is among those cut from
    // the row.
    const bool hit = find && find->cap && key_of(*find->cap) == key_of(c.cap.id);
    out += std::string("<tr class=\"cap") + (hit ? " found" : "") + "\" data-cap=\"" + id_text(c.cap.id) +
           "\" data-waiting=\"" + std::to_string(c.waiting_total) + "\"><td>" + id_text(c.cap.id) + "</td><td>" +
           (c.cap.mode == CAP_MODE_AUTOMATIC ? "automatic" : "manual") + "</td><td>" + st_short_state(c.cap.state) +
           "</td><td>" + std::to_string(c.waiting_total) + " of " + std::to_string(c.cap.size);
    for (const library::WaitingVolume& w : c.cap.waiting)
      out += " <span class=\"waiting\">" + st_escape(w.label) + "</span>";
    // take_overview may have cut the labels: with 25 waiting the row counts 25, names 20 and ends
    // in the ellipsis.
    if (c.waiting_total > c.cap.waiting.size()) out += " …";
    out += "</td></tr>";
  }
  return out + "</table>";
}

std::string st_pools(const Overview& o) {
  if (o.pools_total == 0) return "<p class=\"empty-note\">No pools.</p>";
  std::string out =
      "<table class=\"pools\"><tr><th>pool</th><th>scratch volumes</th><th>low</th><th>high</th>"
      "<th>overflow</th></tr>";
  for (const PoolPiece& p : o.pools) {
    // Strictly below the mark: with a low water mark of 10, a pool of 9 scratch volumes is marked
    // and a pool of 10 is not.
    const char* cls = p.scratch < p.pool.low_water_mark ? "bad" : "";
    out += "<tr data-pool=\"" + std::to_string(p.pool.id) + "\"><td>" + std::to_string(p.pool.id) +
           "</td><td class=\"" + cls + "\">" + std::to_string(p.scratch) + "</td><td>" +
           std::to_string(p.pool.low_water_mark) + "</td><td>" + std::to_string(p.pool.high_water_mark) + "</td><td>" +
           (p.pool.attributes != 0 ? "yes" : "no") + "</td></tr>";
  }
  return out + "</table>";
}

// What a list cut short leaves out, below the part the script redraws.
std::string st_first_of(std::size_t shown, std::size_t total, const char* what) {
  // Nothing was left out, so there is no note.
  if (total <= shown) return "";
  return "<p class=\"pager\">the first " + std::to_string(shown) + " of " + std::to_string(total) + " " + what + "</p>";
}

// `total` is the count from the reading and `pending` the cut list, so the two are compared below
// to say how many are shown. Only a total of zero gives the note that no request waits.
std::string st_pending(const std::vector<PendingWork>& pending, std::size_t total) {
  if (total == 0) return "<p class=\"empty-note\">No request waits.</p>";
  std::string out =
      "<table class=\"pending\"><tr><th>request id</th><th>command</th><th>volume</th><th>drive</th><th></th></tr>";
  for (const PendingWork& p : pending)
    out += "<tr><td>" + std::to_string(p.message_id) + "</td><td>" + st_escape(command_name(p.command)) + "</td><td>" +
           st_escape(p.volume) + "</td><td>" + (p.has_drive ? id_text(p.drive) : std::string()) + "</td><td>" +
           (p.waits_for_lock ? "waits for its lock" : "") + "</td></tr>";
  out += "</table>";
  if (total > pending.size())
    out += "<p class=\"pager\">" + std::to_string(pending.size()) + " of " + std::to_string(total) + " shown</p>";
  return out;
}

// The first two colours repeat the two ends that st_tile hands to st_blend; if those change, the
// legend has to change with them.
std::string st_legend() {
  return "<div class=\"legend\"><span><i style=\"background:#f1f5f9;border:1px solid #cbd5e1\"></i>an empty "
         "panel</span><span><i style=\"background:#1e40af\"></i>a full panel</span><span><i "
         "style=\"background:#3b82f6\"></i>volume</span><span><i style=\"background:#22c55e\"></i>scratch "
         "volume</span><span><i style=\"background:#f59e0b\"></i>cleaning cartridge</span><span><i "
         "style=\"background:repeating-linear-gradient(45deg,#a78bfa 0 3px,#ede9fe 3px 6px)\"></i>kept for a "
         "mounted volume</span><span><i style=\"background:#a855f7\"></i>waiting in a CAP</span></div>";
}

// Shows the records in the order given, so the caller decides which ones come first and survive
// the cut.
std::string st_requests(const std::vector<RequestRecord>& recent) {
  if (recent.empty()) return "<p class=\"empty-note\">No requests yet.</p>";
  std::string out =
      "<table class=\"requests\"><tr><th>#</th><th>time</th><th>command</th><th>request id</th>"
      "<th>version</th><th>status</th><th>seconds</th><th>faults</th></tr>";
  std::size_t shown = 0;
  for (const RequestRecord& r : recent) {
    // Counted before the test: the 31st record ends the loop and 30 rows are written.
    if (++shown > MAX_PAGE_REQUESTS) break;
    std::string status = r.finished ? status_name(r.status) : "pending";
    const char* cls = !r.finished ? "wait" : r.status == STATUS_SUCCESS ? "ok" : "bad";
    // Starts as an empty string, so a request that is not finished has an empty cell instead of a
    // time.
    char seconds[32] = "";
    if (r.finished) std::snprintf(seconds, sizeof seconds, "%.3f", r.seconds);
    out += "<tr><td>" + std::to_string(r.serial) + "</td><td>" + st_clock(r.received_ms) + "</td><td>" +
           st_escape(command_name(r.command)) + "</td><td>" + std::to_string(r.message_id) + "</td><td>" +
           std::to_string(r.version) + "</td><td class=\"" + cls + "\">" + st_escape(status) + "</td><td>" + seconds +
           "</td><td>" + st_escape(r.faults) + "</td></tr>";
  }
  return out + "</table>";
}

// Writes one row per rule up to MAX_PAGE_FAULTS, then a note with the full count and a link to the
// complete list when some were left out.
std::string st_faults(const std::vector<FaultRule>& rules) {
  if (rules.empty()) return "<p class=\"empty-note\">No faults are set.</p>";
  std::string out =
      "<table class=\"faults\"><tr><th>kind</th><th>command</th><th>what</th><th>left</th>"
      "<th>probability</th><th>applied</th></tr>";
  std::size_t shown = 0;
  for (const FaultRule& r : rules) {
    if (++shown > MAX_PAGE_FAULTS) break;
    std::string what;
    // Each kind uses its own fields of the rule: a delay of 200 shows as "200 ms", a cut at 100 as
    // "after 100 bytes". Other kinds leave the column empty.
    switch (r.kind) {
      case FaultKind::fail: what = status_name(r.status); break;
      case FaultKind::delay: what = std::to_string(r.delay_ms) + " ms"; break;
      case FaultKind::cut: what = "after " + std::to_string(r.bytes) + " bytes"; break;
      case FaultKind::slow_write:
        what = std::to_string(r.bytes) + " bytes every " + std::to_string(r.delay_ms) + " ms";
        break;
      default: break;
    }
    char probability[32];
    // The cast makes the argument fit %llu whatever integer type the seed has. The text with the
    // seed is used only for a probability below 1; otherwise the cell shows a plain 1.
    std::snprintf(probability, sizeof probability, "%g (seed %llu)", r.probability,
                  static_cast<unsigned long long>(r.seed));
    // A count of 0 stands for a rule without a limit, hence "always" in the column of applications
    // left.
    out += "<tr><td>" + std::string(fault_kind_name(r.kind)) + "</td><td>" +
           (r.any_command ? std::string("every command") : st_escape(command_name(r.command))) + "</td><td>" +
           st_escape(what) + "</td><td>" + (r.count == 0 ? std::string("always") : std::to_string(r.count)) +
           "</td><td>" + (r.probability < 1 ? std::string(probability) : std::string("1")) + "</td><td>" +
           std::to_string(r.applied) + "</td></tr>";
  }
  out += "</table>";
  if (rules.size() > MAX_PAGE_FAULTS)
    out += "<p class=\"pager\">the first " + std::to_string(MAX_PAGE_FAULTS) + " of " + std::to_string(rules.size()) +
           " rules; all of them: <a href=\"/api/faults\">/api/faults</a></p>";
  return out;
}

}  // namespace

// Puts the whole page together from pieces taken earlier; nothing here reads the model. The ids in
// the markup, such as "tiles", "drives" and "found", are the handles for the style sheet and the
// script, so renaming one means changing it there too.
std::string status_page(const Overview& o, const std::vector<PendingWork>& pending,
                        const std::vector<RequestRecord>& recent, const std::vector<FaultRule>& faults,
                        const std::optional<PanelPiece>& panel, const std::optional<FindPiece>& find) {
  // Holds the reader's present choices. Each tile and pager starts from this link and changes its
  // own part, so paging the drives keeps the open panel and the label.
  const PageLink link{o.range, panel ? id_text(panel->panel.id) : std::string(), find ? find->label : std::string()};
  // Browsers that run no script reload the page every 10 seconds through the noscript element.
  std::string page =
      "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<noscript><meta http-equiv=\"refresh\" content=\"10\"></noscript>"
      "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
      "<title>ssisim: the library</title><style>";
  page += PAGE_STYLE;
  // A small library opens every panel cell by cell at once.
  page += std::string("</style></head><body data-small=\"") + (o.cells_total <= SMALL_LIBRARY_CELLS ? "1" : "0") +
          "\"><header><h1>ssisim · simulated library</h1>";
  // Without a library the profile's name takes the place of the server's state. The rest of the
  // page is still written, with its counts and its notes for empty lists.
  if (!o.library)
    page += "<span class=\"fact\">profile <b>" + st_escape(o.profile) + "</b>: no library to show</span>";
  else
    page += "<span class=\"fact\">server <b id=\"fact-state\">" + st_short_state(o.server_state) + "</b></span>";
  page += "<span class=\"fact\">volumes <b id=\"fact-volumes\">" + std::to_string(o.volumes) + "</b></span>";
  page += "<span class=\"fact\">mounted <b id=\"fact-mounted\">" + std::to_string(o.mounted) + "</b></span>";
  page += "<span class=\"fact\">pending requests <b id=\"fact-pending\">" + std::to_string(o.pending) + "</b></span>";
  page += "<span class=\"fact\">state saves <b id=\"fact-commits\">" + std::to_string(o.commits) + "</b></span>";
  page += "</header><main>";
  // The form sends the label back to this page by GET. Its value is escaped because it may repeat
  // what a client typed.
  page +=
      "<div class=\"card\"><form class=\"find\" id=\"find-form\" action=\"/\" method=\"get\"><label "
      "for=\"label\">Find a volume</label><input id=\"label\" name=\"label\" maxlength=\"6\" "
      "autocomplete=\"off\" value=\"" +
      (find ? st_escape(find->label) : std::string()) +
      "\"><button type=\"submit\">Find</button></form><div id=\"found\">" + st_found(find) + "</div>" + st_legend() +
      "</div>";
  page += "<section class=\"card\"><h2>Panels <span class=\"dim\">" + std::to_string(o.panels_total) + " panels, " +
          std::to_string(o.cells_total) + " cells; choose one to see its cells</span></h2><div id=\"tiles\">" +
          st_overview(o, link) + "</div>" +
          st_pager("panels", o.range.from, o.tiles.size(), o.panels_total, MAX_TILES, link, &OverviewRange::from) +
          "</section>";
  // Written even when no panel is open, so the element is there for panels to be put into.
  page += "<div id=\"panels\">" + (panel ? st_panel_map(*panel, find) : std::string()) + "</div>";
  page += "<div class=\"row\"><section class=\"card\"><h2>Drives <span class=\"dim\">" +
          std::to_string(o.drives_total) + "</span></h2><div id=\"drives\">" + st_drives(o, find) + "</div>" +
          st_pager("drives", o.range.drives_from, o.drives.size(), o.drives_total, MAX_DRIVES, link,
                   &OverviewRange::drives_from) +
          "</section><section class=\"card\"><h2>CAPs <span class=\"dim\">" + std::to_string(o.caps_total) +
          "</span></h2><div id=\"caps\">" + st_caps(o, find) + "</div>" +
          st_first_of(o.caps.size(), o.caps_total, "CAPs") + "</section></div>";
  // Passes the full count beside the cut list, which lets st_pending say how many of the requests
  // are shown.
  page += "<div class=\"row\"><section class=\"card\"><h2>Requests waiting</h2><div id=\"pending\">" +
          st_pending(pending, o.pending) +
          "</div></section><section class=\"card\"><h2>Scratch pools</h2><div id=\"pools\">" + st_pools(o) + "</div>" +
          st_first_of(o.pools.size(), o.pools_total, "pools") + "</section></div>";
  page += "<section class=\"card\"><h2>Faults</h2>" + st_faults(faults) + "</section>";
  page += "<section class=\"card\"><h2>Recent requests</h2>" + st_requests(recent) + "</section>";
  page += "</main><script>";
  // The script stands after the main part, so the elements above it already exist when it runs. It
  // goes in as it is, since entities are not decoded inside a script element.
  page += PAGE_SCRIPT;
  page += "</script></body></html>\n";
  return page;
}

}  // namespace ssisim
