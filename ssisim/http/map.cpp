// The library as text for a terminal: each LSM's panels as rows of
// characters, one a cell, then its drives and CAPs.
#include "http/view.h"

#include <algorithm>

#include "cl_names.h"

namespace ssisim {

namespace {

using namespace library;

char st_mark(CellUse use) {
  switch (use) {
    case CellUse::empty: return '.';
    case CellUse::volume: return 'V';
    case CellUse::scratch: return 'S';
    case CellUse::cleaning: return 'C';
    case CellUse::reserved: return 'R';
  }
  return '?';
}

std::string st_state(STATE s) {
  std::string name = s >= 0 && s < STATE_END ? cl_state(s) : "unknown";
  if (name.rfind("STATE_", 0) == 0) name = name.substr(6);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// A text from a request (a lock's user), with what a terminal would act on replaced.
std::string st_printable(std::string text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) c = '?';
  return text;
}

std::string st_pad(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

}  // namespace

std::string text_map(const LibraryView& view) {
  const Model& m = view.model;
  const auto cells = cell_contents(m);
  if (!view.library) return "the " + view.profile + " profile keeps no library\n";
  std::string out = "server " + st_state(m.server_state) + ", " + std::to_string(m.volumes.size()) + " volumes, " +
                    std::to_string(view.pending) + " requests pending\n";
  for (const auto& [k, lsm] : m.lsms) {
    out += "\nLSM " + id_text(lsm.id) + " (" + st_state(lsm.state) + ")\n";
    std::vector<const Panel*> panels;
    int rows = 0;
    for (const auto& [pk, p] : m.panels)
      if (p.id.lsm_id.acs == lsm.id.acs && p.id.lsm_id.lsm == lsm.id.lsm) {
        panels.push_back(&p);
        rows = std::max(rows, p.rows);
      }
    // Panels side by side, each at least as wide as its heading.
    std::vector<std::size_t> widths;
    std::string line = "  ";
    for (const Panel* p : panels) {
      std::string heading = "panel " + std::to_string(p->id.panel);
      widths.push_back(std::max<std::size_t>(heading.size(), static_cast<std::size_t>(p->cols)) + 3);
      line += st_pad(heading, widths.back());
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!panels.empty()) out += line + "\n";
    for (int r = 0; r < rows; ++r) {
      line = "  ";
      for (std::size_t i = 0; i < panels.size(); ++i) {
        std::string cellrow;
        for (int c = 0; r < panels[i]->rows && c < panels[i]->cols; ++c) {
          auto it = cells.find(key_of(CELLID{panels[i]->id, static_cast<ROW>(r), static_cast<COL>(c)}));
          cellrow += st_mark(it == cells.end() ? CellUse::empty : it->second.use);
        }
        line += st_pad(cellrow, widths[i]);
      }
      while (!line.empty() && line.back() == ' ') line.pop_back();
      out += line + "\n";
    }
    for (const auto& [dk, d] : m.drives) {
      if (d.id.panel_id.lsm_id.acs != lsm.id.acs || d.id.panel_id.lsm_id.lsm != lsm.id.lsm) continue;
      out += "  drive " + st_pad(id_text(d.id), 10) + " " + st_pad(d.volume.empty() ? "-" : "[" + d.volume + "]", 9) +
             " " + st_state(d.state);
      if (d.lock.id != 0) out += ", locked #" + std::to_string(d.lock.id) + " by " + st_printable(d.lock.user);
      out += "\n";
    }
    for (const auto& [ck, c] : m.caps) {
      if (c.id.lsm_id.acs != lsm.id.acs || c.id.lsm_id.lsm != lsm.id.lsm) continue;
      out += "  CAP   " + st_pad(id_text(c.id), 10) + " ";
      for (int i = 0; i < std::min<int>(c.size, 20); ++i)
        out += i < static_cast<int>(c.waiting.size()) ? "[" + c.waiting[static_cast<std::size_t>(i)].label + "]"
                                                      : std::string("[ ]");
      out += " " + std::string(c.mode == CAP_MODE_AUTOMATIC ? "automatic" : "manual") + ", " + st_state(c.state) + "\n";
    }
  }
  out += "\n. empty  V volume  S scratch volume  C cleaning cartridge  R kept for a mounted volume\n";
  return out;
}

}  // namespace ssisim
