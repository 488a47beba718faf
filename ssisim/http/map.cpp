// The library as text for a terminal: each LSM's panels as rows of
// characters, one a cell, then its drives and CAPs.
#include "http/view.h"

#include <algorithm>
#include <unordered_map>

#include "cl_names.h"

namespace ssisim {

namespace {

using namespace library;

// STATE_ONLINE becomes "online". A number outside the known states gives "unknown" and is not
// passed to cl_state. Underscores after the prefix stay.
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

// Only ever lengthens: a text wider than the column is kept whole and pushes the rest of its line
// to the right.
std::string st_pad(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// Each panel's cells as marks, row after row, by panel key: one pass over
// the volumes.
std::unordered_map<uint32_t, std::string> st_marks(const Model& m) {
  std::unordered_map<uint32_t, std::string> out;
  // Each panel starts as rows * cols dots, so cells that no volume claims need no further work.
  for (const auto& [k, p] : m.panels) out[k].assign(static_cast<std::size_t>(p.rows) * p.cols, '.');
  for (const auto& [label, v] : m.volumes) {
    const Panel* p = m.panels.get(key_of(v.home.panel_id));
    // A home outside its panel is left out, since the index below would fall in another row or
    // beyond the string.
    if (p == nullptr || v.home.row < 0 || v.home.row >= p->rows || v.home.col < 0 || v.home.col >= p->cols) continue;
    // Home row 2, column 1 in a panel of 4 columns is character 9. The keys of m.panels have to
    // equal key_of(id), or this would write to a new, empty string.
    out[key_of(p->id)][static_cast<std::size_t>(v.home.row) * p->cols + v.home.col] = cell_use_mark(cell_use(v));
  }
  return out;
}

}  // namespace

std::string text_map(const LibraryReading& reading) {
  const Model& m = reading.model;
  if (!reading.library) return "the " + std::string(reading.profile) + " profile keeps no library\n";
  // Built once before the LSM loop, so the volumes are gone through once and not again for each
  // LSM.
  const auto marks = st_marks(m);
  std::string out = "server " + st_state(m.server_state) + ", " + std::to_string(m.volumes.size()) + " volumes, " +
                    std::to_string(reading.pending) + " requests pending\n";
  for (const auto& [k, lsm] : m.lsms) {
    out += "\nLSM " + id_text(lsm.id) + " (" + st_state(lsm.state) + ")\n";
    std::vector<const Panel*> panels;
    int rows = 0;
    for (const auto& [pk, p] : m.panels)
      if (p.id.lsm_id.acs == lsm.id.acs && p.id.lsm_id.lsm == lsm.id.lsm) {
        panels.push_back(&p);
        // The tallest panel decides how many lines the block has.
        rows = std::max(rows, p.rows);
      }
    // Panels side by side, each at least as wide as its heading.
    std::vector<std::size_t> widths;
    std::string line = "  ";
    for (const Panel* p : panels) {
      std::string heading = "panel " + std::to_string(p->id.panel);
      // "panel 10" is 8 characters: with 5 columns the width is 8 + 3 = 11, with 20 columns 20 + 3
      // = 23.
      widths.push_back(std::max<std::size_t>(heading.size(), static_cast<std::size_t>(p->cols)) + 3);
      line += st_pad(heading, widths.back());
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!panels.empty()) out += line + "\n";
    for (int r = 0; r < rows; ++r) {
      line = "  ";
      for (std::size_t i = 0; i < panels.size(); ++i) {
        // Stays empty below the last row of a shorter panel; the padding then keeps the panels to
        // its right in their columns.
        std::string cellrow;
        if (r < panels[i]->rows)
          cellrow =
              marks.at(key_of(panels[i]->id))
                  .substr(static_cast<std::size_t>(r) * panels[i]->cols, static_cast<std::size_t>(panels[i]->cols));
        line += st_pad(cellrow, widths[i]);
      }
      while (!line.empty() && line.back() == ' ') line.pop_back();
      out += line + "\n";
    }
    for (const auto& [dk, d] : m.drives) {
      if (d.id.panel_id.lsm_id.acs != lsm.id.acs || d.id.panel_id.lsm_id.lsm != lsm.id.lsm) continue;
      // Nine places hold a label of six characters in its brackets, and one blank.
      out += "  drive " + st_pad(id_text(d.id), 10) + " " + st_pad(d.volume.empty() ? "-" : "[" + d.volume + "]", 9) +
             " " + st_state(d.state);
      if (d.lock.id != 0) out += ", locked #" + std::to_string(d.lock.id) + " by " + st_printable(d.lock.user);
      out += "\n";
    }
    for (const auto& [ck, c] : m.caps) {
      if (c.id.lsm_id.acs != lsm.id.acs || c.id.lsm_id.lsm != lsm.id.lsm) continue;
      out += "  CAP   " + st_pad(id_text(c.id), 10) + " ";
      // Draws one box per place, at most 20, filled from the left: size 4 with two waiting gives
      // two labels and two empty boxes.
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
