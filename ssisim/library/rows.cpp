// The rows of the library model.
#include "library/rows.h"

#include <cstdio>

namespace ssisim::library {

namespace {

std::string st_key(uint64_t k) {
  char text[24];
  std::snprintf(text, sizeof text, "%012llx", static_cast<unsigned long long>(k));
  return text;
}
std::string st_key(const std::string& label) { return label; }

// Each table with its row kind and its entry's lines.
template <typename F>
void st_tables(const Model& m, F&& f) {
  f(RowKind::acs, m.acss, [](const Acs& a) { return acs_line(a); });
  f(RowKind::lsm, m.lsms, [](const Lsm& l) { return lsm_line(l); });
  f(RowKind::panel, m.panels, [](const Panel& p) { return panel_line(p); });
  f(RowKind::cap, m.caps, [](const Cap& c) { return cap_line(c); });
  f(RowKind::waiting, m.caps, [](const Cap& c) { return waiting_lines(c); });
  f(RowKind::drive, m.drives, [](const Drive& d) { return drive_line(d); });
  f(RowKind::port, m.ports, [](const Port& p) { return port_line(p); });
  f(RowKind::pool, m.pools, [](const Pool& p) { return pool_line(p); });
  f(RowKind::volume, m.volumes, [](const Volume& v) { return volume_line(v); });
}

}  // namespace

bool each_row(const Model& m, const std::function<bool(const Row&)>& f) {
  if (!f(Row{RowKind::server, "", server_line(m)}) || !f(Row{RowKind::next_lock, "", next_lock_line(m)})) return false;
  for (std::size_t i = 0; i < m.drive_types.size(); ++i)
    if (!f(Row{RowKind::drive_type, st_key(i), drive_type_line(m.drive_types[i])})) return false;
  for (std::size_t i = 0; i < m.media.size(); ++i)
    if (!f(Row{RowKind::media, st_key(i), media_line(m.media[i])})) return false;
  bool taken = true;
  st_tables(m, [&](RowKind kind, const auto& table, auto line) {
    Row row{kind, "", ""};
    for (auto it = table.begin(); taken && it != table.end(); ++it) {
      row.text = line(it->second);
      if (row.text.empty()) continue;
      row.key = st_key(it->first);
      taken = f(row);
    }
  });
  return taken;
}

std::vector<Row> all_rows(const Model& m) {
  std::vector<Row> rows;
  each_row(m, [&](const Row& row) {
    rows.push_back(row);
    return true;
  });
  return rows;
}

std::vector<Row> changed_rows(const Model& m) {
  std::vector<Row> rows;
  if (m.server_state != m.server_state_before()) rows.push_back(Row{RowKind::server, "", server_line(m)});
  if (m.next_lock_id != m.next_lock_id_before()) rows.push_back(Row{RowKind::next_lock, "", next_lock_line(m)});
  st_tables(m, [&](RowKind kind, const auto& table, auto line) {
    table.each_touched([&](const auto& k, const auto* before, const auto* now) {
      std::string text = now != nullptr ? line(*now) : std::string();
      if (before != nullptr ? line(*before) == text : text.empty()) return;
      rows.push_back(Row{kind, st_key(k), std::move(text)});
    });
  });
  return rows;
}

}  // namespace ssisim::library
