// The status page: the library drawn in SVG (each LSM's panels as grids of
// cells, its drives and CAPs), the pools, the fault rules and the recent
// requests. The page reloads itself every few seconds; it has no script.
#include "http/view.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include <libxml/entities.h>
#include <libxml/globals.h>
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
  static constexpr const char* REPLACEMENT = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t left = text.size();
  while (left > 0) {
    if (*p < 0x80) {
      if (*p < 0x20 || *p == 0x7f)
        out += REPLACEMENT;
      else
        out += static_cast<char>(*p);
      ++p;
      --left;
      continue;
    }
    int len = static_cast<int>(std::min<std::size_t>(left, 4));
    int code = xmlGetUTF8Char(p, &len);
    if (code < 0 || (code >= 0x80 && code < 0xa0)) {
      out += REPLACEMENT;
      len = code < 0 ? 1 : len;
    } else {
      out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(len));
    }
    p += len;
    left -= static_cast<std::size_t>(len);
  }
  return out;
}

std::string st_escape(std::string_view text) {
  std::string clean = st_printable_utf8(text);
  xmlChar* encoded = xmlEncodeSpecialChars(nullptr, reinterpret_cast<const xmlChar*>(clean.c_str()));
  if (encoded == nullptr) return "";
  std::string out(reinterpret_cast<const char*>(encoded));
  xmlFree(encoded);
  return out;
}

// "STATE_ONLINE" as "online".
std::string st_short_state(STATE s) {
  std::string name = s >= 0 && s < STATE_END ? cl_state(s) : "unknown";
  if (name.rfind("STATE_", 0) == 0) name = name.substr(6);
  for (char& c : name) c = static_cast<char>(c == '_' ? ' ' : std::tolower(static_cast<unsigned char>(c)));
  return name;
}

std::string st_clock(int64_t ms) {
  std::time_t t = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(ms % 1000));
  return text;
}

constexpr const char* STYLE = R"(
body{margin:0;font:14px/1.4 system-ui,-apple-system,"Segoe UI",Roboto,"DejaVu Sans",sans-serif;background:#f1f5f9;color:#0f172a}
header{background:#0f172a;color:#f8fafc;padding:14px 24px;display:flex;gap:24px;align-items:baseline;flex-wrap:wrap}
header h1{font-size:20px;margin:0;font-weight:600}
header .fact{color:#cbd5e1}header .fact b{color:#f8fafc}
main{padding:18px 24px;display:grid;gap:18px}
.card{background:#fff;border-radius:10px;box-shadow:0 1px 3px rgba(15,23,42,.12);padding:14px 18px}
.card h2{font-size:16px;margin:0 0 10px;font-weight:600}
.badge{display:inline-block;border-radius:999px;padding:1px 10px;font-size:12px;font-weight:600;background:#dcfce7;color:#166534}
.badge.off{background:#fee2e2;color:#991b1b}
.legend{display:flex;gap:16px;flex-wrap:wrap;font-size:13px;color:#334155}
.legend span{display:inline-flex;align-items:center;gap:6px}
.legend i{width:14px;height:14px;border-radius:3px;display:inline-block}
.lsms{display:grid;grid-template-columns:repeat(auto-fit,minmax(520px,1fr));gap:18px;align-items:start}
.lsms svg{max-width:100%;height:auto}
.row{display:grid;grid-template-columns:repeat(auto-fit,minmax(340px,1fr));gap:18px}
table{border-collapse:collapse;width:100%;font-size:13px}
th{text-align:left;color:#64748b;font-weight:600;border-bottom:1px solid #e2e8f0;padding:4px 8px}
td{border-bottom:1px solid #f1f5f9;padding:4px 8px;font-variant-numeric:tabular-nums}
td.ok{color:#166534;font-weight:600}td.bad{color:#b91c1c;font-weight:600}td.wait{color:#a16207;font-weight:600}
svg text{font-family:system-ui,"DejaVu Sans",sans-serif}
.empty-note{color:#64748b}
)";

struct Colour {
  const char* fill;
  const char* stroke;
};
Colour st_colour(CellUse use) {
  switch (use) {
    case CellUse::empty: return {"#e2e8f0", "#cbd5e1"};
    case CellUse::volume: return {"#3b82f6", "#1d4ed8"};
    case CellUse::scratch: return {"#22c55e", "#15803d"};
    case CellUse::cleaning: return {"#f59e0b", "#b45309"};
    case CellUse::reserved: return {"url(#reserved)", "#7c3aed"};
  }
  return {"#e2e8f0", "#cbd5e1"};
}

// One LSM: its panels side by side, below them its drives and its CAPs.
std::string st_lsm_svg(const Model& m, const Lsm& lsm, const std::map<uint64_t, CellContent>& cells) {
  std::vector<const Panel*> panels;
  for (const auto& [k, p] : m.panels)
    if (p.id.lsm_id.acs == lsm.id.acs && p.id.lsm_id.lsm == lsm.id.lsm) panels.push_back(&p);
  std::vector<const Drive*> drives;
  for (const auto& [k, d] : m.drives)
    if (d.id.panel_id.lsm_id.acs == lsm.id.acs && d.id.panel_id.lsm_id.lsm == lsm.id.lsm) drives.push_back(&d);
  std::vector<const Cap*> caps;
  for (const auto& [k, c] : m.caps)
    if (c.id.lsm_id.acs == lsm.id.acs && c.id.lsm_id.lsm == lsm.id.lsm) caps.push_back(&c);

  int largest = 1;
  for (const Panel* p : panels) largest = std::max({largest, p->rows, p->cols});
  const int cell = std::clamp(480 / largest, 6, 26);
  const int gap = cell >= 12 ? 3 : 1;
  std::string body;
  int x = 0, panels_height = 0;
  for (const Panel* p : panels) {
    const int w = p->cols * (cell + gap) - gap, h = p->rows * (cell + gap) - gap;
    body += "<g class=\"panel\" data-panel=\"" + id_text(p->id) + "\" transform=\"translate(" + std::to_string(x) +
            ",22)\">";
    body += "<text x=\"0\" y=\"-8\" font-size=\"12\" fill=\"#475569\">panel " + std::to_string(p->id.panel) + "</text>";
    for (int r = 0; r < p->rows; ++r)
      for (int c = 0; c < p->cols; ++c) {
        CELLID id{p->id, static_cast<ROW>(r), static_cast<COL>(c)};
        auto it = cells.find(key_of(id));
        CellContent content = it == cells.end() ? CellContent{} : it->second;
        Colour colour = st_colour(content.use);
        std::string title = "cell " + id_text(id) + ": " + cell_use_name(content.use);
        if (!content.label.empty()) title += " " + content.label;
        body += "<rect class=\"cell " + std::string(cell_use_name(content.use)) + "\" data-cell=\"" + id_text(id) +
                "\" data-use=\"" + cell_use_name(content.use) + "\"";
        if (!content.label.empty()) body += " data-volume=\"" + st_escape(content.label) + "\"";
        body += " x=\"" + std::to_string(c * (cell + gap)) + "\" y=\"" + std::to_string(r * (cell + gap)) +
                "\" width=\"" + std::to_string(cell) + "\" height=\"" + std::to_string(cell) + "\" rx=\"" +
                std::to_string(cell / 6) + "\" fill=\"" + colour.fill + "\" stroke=\"" + colour.stroke + "\"><title>" +
                st_escape(title) + "</title></rect>";
      }
    body += "</g>";
    x += std::max(w, 60) + 28;
    panels_height = std::max(panels_height, h);
  }
  int y = 22 + panels_height + 26;
  int width = std::max(x - 28, 200);

  // Drives: a box each with the cartridge it holds.
  if (!drives.empty()) {
    body += "<text x=\"0\" y=\"" + std::to_string(y) + "\" font-size=\"12\" fill=\"#475569\">drives</text>";
    y += 8;
    int dx = 0;
    for (const Drive* d : drives) {
      const DriveType* type = m.find_drive_type(d->type);
      const bool online = d->state == STATE_ONLINE;
      body += "<g class=\"drive\" data-drive=\"" + id_text(d->id) + "\" data-volume=\"" + st_escape(d->volume) +
              "\" data-state=\"" + st_short_state(d->state) + "\" transform=\"translate(" + std::to_string(dx) + "," +
              std::to_string(y) + ")\">";
      body += std::string("<rect width=\"150\" height=\"74\" rx=\"8\" fill=\"") + (online ? "#f8fafc" : "#f1f5f9") +
              "\" stroke=\"" + (online ? "#94a3b8" : "#cbd5e1") + "\" stroke-dasharray=\"" + (online ? "0" : "4 3") +
              "\"/>";
      body += "<text x=\"10\" y=\"18\" font-size=\"12\" font-weight=\"600\" fill=\"#0f172a\">" + id_text(d->id) +
              "</text>";
      body += "<text x=\"140\" y=\"18\" font-size=\"11\" text-anchor=\"end\" fill=\"#64748b\">" +
              st_escape(type != nullptr ? type->name : std::to_string(d->type)) + "</text>";
      // The slot, with the cartridge in it.
      if (d->volume.empty()) {
        body +=
            "<rect x=\"10\" y=\"26\" width=\"130\" height=\"22\" rx=\"4\" fill=\"#fff\" stroke=\"#cbd5e1\" "
            "stroke-dasharray=\"3 3\"/><text x=\"75\" y=\"41\" font-size=\"11\" text-anchor=\"middle\" "
            "fill=\"#94a3b8\">empty</text>";
      } else {
        body +=
            "<rect class=\"cartridge\" x=\"10\" y=\"26\" width=\"130\" height=\"22\" rx=\"4\" fill=\"#3b82f6\" "
            "stroke=\"#1d4ed8\"/><text x=\"75\" y=\"41\" font-size=\"12\" font-weight=\"600\" "
            "text-anchor=\"middle\" fill=\"#fff\">" +
            st_escape(d->volume) + "</text>";
      }
      std::string status = st_short_state(d->state);
      // The user's name shortened to what the box has room for; the title has it whole.
      if (d->lock.id != 0) status += " · locked #" + std::to_string(d->lock.id) + " " + d->lock.user.substr(0, 8);
      body += std::string("<text class=\"drive-state\" x=\"10\" y=\"64\" font-size=\"11\" fill=\"") +
              (d->lock.id != 0 ? "#b45309"
               : online        ? "#166534"
                               : "#991b1b") +
              "\">" + st_escape(status) + "</text>";
      std::string title = "drive " + id_text(d->id) + ": " + (d->volume.empty() ? "empty" : d->volume);
      if (d->lock.id != 0) title += ", locked #" + std::to_string(d->lock.id) + " by " + d->lock.user;
      body += "<title>" + st_escape(title) + "</title></g>";
      dx += 162;
    }
    width = std::max(width, dx - 12);
    y += 74 + 26;
  }

  // CAPs: one slot per cartridge place, filled by those waiting.
  if (!caps.empty()) {
    body += "<text x=\"0\" y=\"" + std::to_string(y) + "\" font-size=\"12\" fill=\"#475569\">CAPs</text>";
    y += 8;
    int cx = 0;
    for (const Cap* c : caps) {
      const int slots = std::min<int>(c->size, 20);
      const int w = std::max(220, 20 + slots * 64);
      body += "<g class=\"cap\" data-cap=\"" + id_text(c->id) + "\" data-waiting=\"" +
              std::to_string(c->waiting.size()) + "\" transform=\"translate(" + std::to_string(cx) + "," +
              std::to_string(y) + ")\">";
      body += "<rect width=\"" + std::to_string(w) + "\" height=\"60\" rx=\"8\" fill=\"#fffbeb\" stroke=\"#fcd34d\"/>";
      body += "<text x=\"10\" y=\"17\" font-size=\"12\" font-weight=\"600\">CAP " + id_text(c->id) +
              "</text><text x=\"" + std::to_string(w - 10) +
              "\" y=\"17\" font-size=\"11\" text-anchor=\"end\" fill=\"#92400e\">" +
              (c->mode == CAP_MODE_AUTOMATIC ? "automatic" : "manual") + " · " + st_short_state(c->state) + "</text>";
      for (int i = 0; i < slots; ++i) {
        const int sx = 10 + i * 64;
        if (i < static_cast<int>(c->waiting.size())) {
          body += "<rect class=\"waiting\" x=\"" + std::to_string(sx) +
                  "\" y=\"26\" width=\"58\" height=\"24\" rx=\"4\" fill=\"#a855f7\" stroke=\"#7e22ce\"/><text x=\"" +
                  std::to_string(sx + 29) +
                  "\" y=\"42\" font-size=\"11\" font-weight=\"600\" text-anchor=\"middle\" "
                  "fill=\"#fff\">" +
                  st_escape(c->waiting[static_cast<std::size_t>(i)].label) + "</text>";
        } else {
          body += "<rect x=\"" + std::to_string(sx) +
                  "\" y=\"26\" width=\"58\" height=\"24\" rx=\"4\" fill=\"#fff\" stroke=\"#fcd34d\" "
                  "stroke-dasharray=\"3 3\"/>";
        }
      }
      body += "</g>";
      cx += w + 12;
    }
    width = std::max(width, cx - 12);
    y += 60 + 10;
  }

  std::string svg = "<svg class=\"lsm\" data-lsm=\"" + id_text(lsm.id) +
                    "\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width + 2) + "\" height=\"" +
                    std::to_string(y + 2) + "\" viewBox=\"-1 -1 " + std::to_string(width + 2) + " " +
                    std::to_string(y + 2) + "\">";
  return svg + body + "</svg>";
}

std::string st_legend() {
  std::string out = "<div class=\"legend\">";
  for (CellUse use : {CellUse::empty, CellUse::volume, CellUse::scratch, CellUse::cleaning, CellUse::reserved}) {
    static const char* const names[] = {"empty", "volume", "scratch volume", "cleaning cartridge",
                                        "kept for a mounted volume"};
    Colour colour = st_colour(use);
    std::string fill = use == CellUse::reserved ? "repeating-linear-gradient(45deg,#a78bfa 0 3px,#ede9fe 3px 6px)"
                                                : colour.fill;
    out += "<span><i style=\"background:" + fill + ";border:1px solid " + colour.stroke + "\"></i>" +
           names[static_cast<int>(use)] + "</span>";
  }
  out += "<span><i style=\"background:#a855f7;border:1px solid #7e22ce\"></i>waiting in a CAP</span>";
  return out + "</div>";
}

std::string st_pools(const Model& m) {
  std::string out =
      "<table class=\"pools\"><tr><th>pool</th><th>scratch volumes</th><th>low</th><th>high</th>"
      "<th>overflow</th></tr>";
  for (const auto& [id, p] : m.pools) {
    const uint32_t n = m.pool_volume_count(id);
    const char* cls = n < p.low_water_mark ? "bad" : "";
    out += "<tr data-pool=\"" + std::to_string(id) + "\"><td>" + std::to_string(id) + "</td><td class=\"" + cls +
           "\">" + std::to_string(n) + "</td><td>" + std::to_string(p.low_water_mark) + "</td><td>" +
           std::to_string(p.high_water_mark) + "</td><td>" + (p.attributes != 0 ? "yes" : "no") + "</td></tr>";
  }
  return out + "</table>";
}

std::string st_requests(const std::vector<RequestRecord>& recent) {
  if (recent.empty()) return "<p class=\"empty-note\">No requests yet.</p>";
  std::string out =
      "<table class=\"requests\"><tr><th>#</th><th>time</th><th>command</th><th>request id</th>"
      "<th>version</th><th>status</th><th>seconds</th><th>faults</th></tr>";
  std::size_t shown = 0;
  for (const RequestRecord& r : recent) {
    if (++shown > 30) break;
    std::string status = r.finished ? status_name(r.status) : "pending";
    const char* cls = !r.finished ? "wait" : r.status == STATUS_SUCCESS ? "ok" : "bad";
    char seconds[32] = "";
    if (r.finished) std::snprintf(seconds, sizeof seconds, "%.3f", r.seconds);
    out += "<tr><td>" + std::to_string(r.serial) + "</td><td>" + st_clock(r.received_ms) + "</td><td>" +
           st_escape(command_name(r.command)) + "</td><td>" + std::to_string(r.message_id) + "</td><td>" +
           std::to_string(r.version) + "</td><td class=\"" + cls + "\">" + st_escape(status) + "</td><td>" + seconds +
           "</td><td>" + st_escape(r.faults) + "</td></tr>";
  }
  return out + "</table>";
}

std::string st_faults(const std::vector<FaultRule>& rules) {
  if (rules.empty()) return "<p class=\"empty-note\">No faults are set.</p>";
  std::string out =
      "<table class=\"faults\"><tr><th>kind</th><th>command</th><th>what</th><th>left</th>"
      "<th>probability</th><th>applied</th></tr>";
  for (const FaultRule& r : rules) {
    std::string what;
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
    std::snprintf(probability, sizeof probability, "%g (seed %llu)", r.probability,
                  static_cast<unsigned long long>(r.seed));
    out += "<tr><td>" + std::string(fault_kind_name(r.kind)) + "</td><td>" +
           (r.any_command ? std::string("every command") : st_escape(command_name(r.command))) + "</td><td>" +
           st_escape(what) + "</td><td>" + (r.count == 0 ? std::string("always") : std::to_string(r.count)) +
           "</td><td>" + (r.probability < 1 ? std::string(probability) : std::string("1")) + "</td><td>" +
           std::to_string(r.applied) + "</td></tr>";
  }
  return out + "</table>";
}

}  // namespace

std::string status_page(const LibraryView& view, const std::vector<RequestRecord>& recent,
                        const std::vector<FaultRule>& faults) {
  const Model& m = view.model;
  const auto cells = cell_contents(m);
  std::size_t mounted = 0;
  for (const auto& [k, d] : m.drives) mounted += d.volume.empty() ? 0 : 1;
  std::string page =
      "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta http-equiv=\"refresh\" content=\"3\">"
      "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
      "<title>ssisim: the library</title><style>";
  page += STYLE;
  page += "</style></head><body><header><h1>ssisim · simulated library</h1>";
  if (!view.library) {
    page += "<span class=\"fact\">profile <b>" + st_escape(view.profile) + "</b>: no library to show</span>";
  } else {
    page += "<span class=\"fact\">server <b id=\"server-state\">" + st_short_state(m.server_state) + "</b></span>";
  }
  page += "<span class=\"fact\">volumes <b>" + std::to_string(m.volumes.size()) + "</b></span>";
  page += "<span class=\"fact\">mounted <b>" + std::to_string(mounted) + "</b></span>";
  page += "<span class=\"fact\">pending requests <b>" + std::to_string(view.pending) + "</b></span>";
  page += "<span class=\"fact\">state saves <b>" + std::to_string(view.commits) + "</b></span>";
  // The stripes of a cell kept for a mounted volume, shared by every LSM's picture.
  page +=
      "</header><svg width=\"0\" height=\"0\" style=\"position:absolute\"><defs><pattern id=\"reserved\" "
      "width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\" patternTransform=\"rotate(45)\"><rect "
      "width=\"6\" height=\"6\" fill=\"#ede9fe\"/><rect width=\"3\" height=\"6\" fill=\"#a78bfa\"/>"
      "</pattern></defs></svg>";
  page += "<main><div class=\"card\">" + st_legend() + "</div>";
  page += "<div class=\"lsms\">";
  for (const auto& [k, lsm] : m.lsms) {
    const bool online = lsm.state == STATE_ONLINE;
    page += "<section class=\"card\"><h2>LSM " + id_text(lsm.id) + " <span class=\"badge" + (online ? "" : " off") +
            "\">" + st_short_state(lsm.state) + "</span></h2>" + st_lsm_svg(m, lsm, cells) + "</section>";
  }
  page += "</div>";
  page += "<div class=\"row\"><section class=\"card\"><h2>Scratch pools</h2>" + st_pools(m) +
          "</section><section class=\"card\"><h2>Faults</h2>" + st_faults(faults) + "</section></div>";
  page += "<section class=\"card\"><h2>Recent requests</h2>" + st_requests(recent) + "</section>";
  page += "</main></body></html>\n";
  return page;
}

}  // namespace ssisim
