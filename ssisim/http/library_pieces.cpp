// The status page's pieces: taken from the model, written as JSON, and
// their parameters read from a request.
#include "http/library_pieces.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "cl_names.h"

namespace ssisim {

namespace {

using nlohmann::json;
using namespace library;

// take_overview and overview_json both start a new LSM group where this turns false, so the two
// have to keep using the same test.
bool st_same_lsm(const LSMID& a, const LSMID& b) { return a.acs == b.acs && a.lsm == b.lsm; }

// A whole number of at most `digits` digits and at most `max`.
bool st_number(const std::string& text, std::size_t digits, long max, long& out) {
  // An empty text would make std::stol throw, and so would one too long for a long; the digit
  // limit keeps the number far below that.
  if (text.empty() || text.size() > digits) return false;
  // std::stol accepts leading blanks and a sign and stops at the first stray character, so the
  // digits are checked first. The cast is needed because isdigit is undefined for negative char
  // values.
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  // Written before the range test: "128" with a max of 127 leaves 128 in `out` and answers false,
  // so callers use `out` only after true. Leading zeros pass, and "007" reads as 7.
  out = std::stol(text);
  return out <= max;
}

// The start is clamped to the table's size, since advancing an iterator past the end is undefined.
// Skipping 5 in a table of 3 gives end(), and the caller's loop then takes nothing.
template <typename Table>
typename Table::const_iterator st_skip(const Table& table, std::size_t n) {
  auto it = table.begin();
  std::advance(it, static_cast<std::ptrdiff_t>(std::min(n, table.size())));
  return it;
}

}  // namespace

// Copies what the overview needs out of the model, so that the result can be written later without
// the model. Totals are counted over the whole library, while the lists hold only the asked window
// or the first entries.
Overview take_overview(const LibraryReading& reading, const OverviewRange& range) {
  const Model& m = reading.model;
  Overview o;
  o.profile = reading.profile;
  o.library = reading.library;
  o.server_state = m.server_state;
  o.volumes = m.volumes.size();
  o.pending = reading.pending;
  o.commits = reading.commits;
  o.drive_types = m.drive_types;
  o.range = range;

  o.panels_total = m.panels.size();
  // Counts the panels outside the window too. Rows are widened before the multiplication, so the
  // product is computed as size_t.
  for (const auto& [k, p] : m.panels) o.cells_total += static_cast<std::size_t>(p.rows) * p.cols;
  // With `from` at 1024 and 3000 panels, this takes the 1025th to the 2048th in the table's order.
  for (auto it = st_skip(m.panels, range.from); it != m.panels.end() && o.tiles.size() < MAX_TILES; ++it) {
    const Panel& p = it->second;
    const PanelCounts n = m.panel_counts(p.id);
    o.tiles.push_back(Tile{p.id, p.rows, p.cols, n.volumes, n.scratch, n.cleaning, n.in_drive});
    // One entry is added to `lsms` for each run of tiles from the same LSM. overview_json and
    // st_overview step through `lsms` by index at the same changes, so the entries must stay in
    // step with the runs. A window that starts in the middle of an LSM still gets its entry, as
    // the list is empty at the first tile.
    if (o.lsms.empty() || !st_same_lsm(o.lsms.back().id, p.id.lsm_id)) {
      const Lsm* lsm = m.lsms.get(key_of(p.id.lsm_id));
      // An LSM without a record still needs an entry, or the later ones would be paired with the
      // wrong tiles; it is entered as online.
      o.lsms.push_back(lsm != nullptr ? *lsm : Lsm{p.id.lsm_id, STATE_ONLINE});
    }
  }

  o.drives_total = m.drives.size();
  // Goes over all the drives, since the window below may hold only a part of them.
  for (const auto& [k, d] : m.drives) o.mounted += d.volume.empty() ? 0 : 1;
  for (auto it = st_skip(m.drives, range.drives_from); it != m.drives.end() && o.drives.size() < MAX_DRIVES; ++it)
    o.drives.push_back(it->second);

  o.caps_total = m.caps.size();
  for (auto it = m.caps.begin(); it != m.caps.end() && o.caps.size() < MAX_CAPS; ++it) {
    // The waiting count is taken before the labels are cut. The cut works on the copy in `c`, so
    // the model keeps its whole list.
    CapPiece c{it->second, it->second.waiting.size()};
    if (c.cap.waiting.size() > MAX_CAP_LABELS) c.cap.waiting.resize(MAX_CAP_LABELS);
    o.caps.push_back(std::move(c));
  }

  o.pools_total = m.pools.size();
  for (auto it = m.pools.begin(); it != m.pools.end() && o.pools.size() < MAX_POOLS; ++it)
    o.pools.push_back(PoolPiece{it->second, m.pool_volume_count(it->first)});
  return o;
}

// A reading without a function to list the requests gives an empty list, even if its `pending`
// count is not zero.
std::vector<PendingWork> take_pending(const LibraryReading& reading) {
  return reading.pending_work ? reading.pending_work(MAX_PENDING) : std::vector<PendingWork>{};
}

// Turns what the model holds in each cell into a use and a label. The LSM's state stays online
// when the LSM has no record, as in take_overview.
std::optional<PanelPiece> take_panel(const Model& model, const PANELID& id) {
  const Panel* panel = model.panels.get(key_of(id));
  if (panel == nullptr) return std::nullopt;
  PanelPiece out;
  out.panel = *panel;
  if (const Lsm* lsm = model.lsms.get(key_of(id.lsm_id))) out.lsm_state = lsm->state;
  const std::vector<CellHeld> held = model.panel_cells(id);
  // panel_json and st_panel_map read cell r * cols + c, so panel_cells has to give one entry per
  // cell, in row order.
  out.cells.resize(held.size());
  for (std::size_t i = 0; i < held.size(); ++i) {
    const CellHeld& h = held[i];
    // A cell without a label keeps the content it was constructed with.
    if (h.label.empty()) continue;
    // The first match wins: a cleaning cartridge that is in a drive leaves its cell reserved, not
    // cleaning.
    out.cells[i].use = h.in_drive   ? CellUse::reserved
                       : h.cleaning ? CellUse::cleaning
                       : h.scratch  ? CellUse::scratch
                                    : CellUse::volume;
    out.cells[i].label = h.label;
  }
  return out;
}

// Looks for the label as typed among the volumes and then in the CAPs, and only then repeats both
// searches in capitals. An exact match in a CAP therefore wins over a volume that matches only in
// capitals.
FindPiece find_label(const Model& model, const std::string& label) {
  FindPiece out;
  out.label = label;
  // Labels are written in capitals; one typed in small letters is found too.
  std::string upper = label;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The cast gives both pointers the same type, which the braced list needs. A label already in
  // capitals is simply looked up twice when it is not found.
  for (const std::string* name : {&label, static_cast<const std::string*>(&upper)}) {
    if (const Volume* v = model.volumes.get(*name)) {
      // The answer carries the spelling that matched: "ab0001" typed for volume AB0001 comes back
      // as AB0001.
      out.label = *name;
      out.volume = FoundVolume{v->home, v->in_drive, v->drive,   v->media,           v->scratch,
                               v->pool, v->cleaning, v->lock.id, v->lock.user.str(), v->lock.since};
      return out;
    }
    // This reads the model's full waiting lists, so a cartridge beyond the MAX_CAP_LABELS shown in
    // the overview is found too.
    for (const auto& [k, c] : model.caps)
      for (const WaitingVolume& w : c.waiting)
        if (w.label == *name) {
          out.label = *name;
          out.cap = c.id;
          return out;
        }
  }
  // Neither `volume` nor `cap` is set here, which is how find_json and st_found know that nothing
  // matched; the label stays as typed.
  return out;
}

json overview_json(const Overview& o) {
  json out;
  out["server"] = {{"profile", o.profile},
                   {"library", o.library},
                   {"state", o.library ? json(state_text(o.server_state)) : json(nullptr)},
                   {"volumes", o.volumes},
                   {"mounted", o.mounted},
                   {"pending_requests", o.pending},
                   {"commits", o.commits}};
  json lsms = json::array();
  // Index into o.lsms, moved on at each change of LSM except for the first tile. Tiles of LSMs 0,0
  // then 0,0 then 0,1 open groups at the first and third tile, with indexes 0 and 1.
  std::size_t lsm = 0;
  for (const Tile& t : o.tiles) {
    if (lsms.empty() || !st_same_lsm(o.lsms[lsm].id, t.id.lsm_id)) {
      if (!lsms.empty()) ++lsm;
      lsms.push_back(
          {{"id", id_text(o.lsms[lsm].id)}, {"state", state_text(o.lsms[lsm].state)}, {"tiles", json::array()}});
    }
    lsms.back()["tiles"].push_back({{"id", id_text(t.id)},
                                    {"panel", t.id.panel},
                                    {"rows", t.rows},
                                    {"cols", t.cols},
                                    {"volumes", t.volumes},
                                    {"scratch", t.scratch},
                                    {"cleaning", t.cleaning},
                                    {"reserved", t.reserved}});
  }
  // A reader pages with these numbers: while from + shown is below total, the next part starts at
  // from + shown.
  out["panels"] = {{"total", o.panels_total}, {"cells", o.cells_total}, {"from", o.range.from},
                   {"shown", o.tiles.size()}, {"max", MAX_TILES},       {"lsms", lsms}};
  json drives = json::array();
  for (const Drive& d : o.drives) {
    // Stays null when no drive type has the drive's code; the number itself is still given as
    // "type".
    json type_name = nullptr;
    for (const DriveType& t : o.drive_types)
      if (t.code == d.type) type_name = t.name;
    drives.push_back({{"id", id_text(d.id)},
                      {"type", d.type},
                      {"type_name", type_name},
                      {"state", state_text(d.state)},
                      {"volume", d.volume.empty() ? json(nullptr) : json(d.volume)},
                      {"lock", lock_json(d.lock)}});
  }
  out["drives"] = {{"total", o.drives_total}, {"from", o.range.drives_from}, {"max", MAX_DRIVES}, {"entries", drives}};
  json caps = json::array();
  for (const CapPiece& c : o.caps) {
    json waiting = json::array();
    for (const WaitingVolume& w : c.cap.waiting) waiting.push_back(w.label);
    // "waiting" may be cut, so "waiting_total" carries the real count: 25 cartridges give 20
    // labels and a total of 25.
    caps.push_back({{"id", id_text(c.cap.id)},
                    {"size", c.cap.size},
                    {"mode", c.cap.mode == CAP_MODE_AUTOMATIC ? "automatic" : "manual"},
                    {"state", state_text(c.cap.state)},
                    {"waiting", waiting},
                    {"waiting_total", c.waiting_total}});
  }
  out["caps"] = {{"total", o.caps_total}, {"max", MAX_CAPS}, {"entries", caps}};
  json pools = json::array();
  for (const PoolPiece& p : o.pools)
    pools.push_back({{"id", p.pool.id},
                     {"scratch_volumes", p.scratch},
                     {"low_water_mark", p.pool.low_water_mark},
                     {"high_water_mark", p.pool.high_water_mark},
                     {"overflow", p.pool.attributes == POOL_ATTRIBUTE_OVERFLOW}});
  out["pools"] = {{"total", o.pools_total}, {"max", MAX_POOLS}, {"entries", pools}};
  return out;
}

// Writes the panel twice over, as one string of marks per row and as one array of labels per row,
// and counts the uses on the way.
json panel_json(const PanelPiece& p) {
  json marks = json::array(), labels = json::array();
  // Indexed by the number of the CellUse value. The names given to counts[0] to counts[4] below
  // follow that order, so a new or moved use has to be changed in both places.
  uint32_t counts[5] = {};
  for (int r = 0; r < p.panel.rows; ++r) {
    std::string row;
    json names = json::array();
    for (int c = 0; c < p.panel.cols; ++c) {
      // Row order: in a panel of 4 columns, row 2 and column 1 is cell 2 * 4 + 1 = 9.
      const CellContent& cell = p.cells[static_cast<std::size_t>(r) * p.panel.cols + c];
      row += cell_use_mark(cell.use);
      ++counts[static_cast<int>(cell.use)];
      names.push_back(cell.label);
    }
    marks.push_back(row);
    labels.push_back(std::move(names));
  }
  return json{{"id", id_text(p.panel.id)},
              {"lsm", id_text(p.panel.id.lsm_id)},
              {"lsm_state", state_text(p.lsm_state)},
              {"panel", p.panel.id.panel},
              {"rows", p.panel.rows},
              {"cols", p.panel.cols},
              {"marks", marks},
              {"labels", labels},
              {"counts",
               {{"empty", counts[0]},
                {"volume", counts[1]},
                {"scratch", counts[2]},
                {"cleaning", counts[3]},
                {"reserved", counts[4]}}}};
}

// Answers in one of three shapes: a volume, a cartridge in a CAP, or "found" false with an error
// text. A mounted volume still gives its home cell, beside the drive it is in.
json find_json(const FindPiece& f) {
  if (f.volume) {
    const FoundVolume& v = *f.volume;
    json out = {{"label", f.label},
                {"found", true},
                {"where", v.in_drive ? "drive" : "cell"},
                {"cell", id_text(v.home)},
                {"panel", id_text(v.home.panel_id)},
                {"lsm", id_text(v.home.panel_id.lsm_id)},
                {"row", v.home.row},
                {"col", v.home.col},
                {"drive", v.in_drive ? json(id_text(v.drive)) : json(nullptr)},
                {"cap", nullptr},
                {"media", v.media},
                {"scratch", v.scratch},
                {"pool", v.scratch ? json(v.pool) : json(nullptr)},
                {"cleaning", v.cleaning},
                {"lock", v.lock_id == 0 ? json(nullptr)
                                        : json{{"id", v.lock_id}, {"user", v.lock_user}, {"since", v.lock_since}}}};
    return out;
  }
  if (f.cap)
    return {{"label", f.label},
            {"found", true},
            {"where", "cap"},
            {"cap", id_text(*f.cap)},
            {"lsm", id_text(f.cap->lsm_id)},
            {"cell", nullptr},
            {"drive", nullptr}};
  return {{"label", f.label}, {"found", false}, {"error", "no volume " + f.label + " in the library or in a CAP"}};
}

// `total` comes from the caller because the list may have been cut at MAX_PENDING.
json pending_json(const std::vector<PendingWork>& pending, std::size_t total) {
  json requests = json::array();
  for (const PendingWork& p : pending)
    requests.push_back({{"request_id", p.message_id},
                        {"command", command_name(p.command)},
                        {"volume", p.volume.empty() ? json(nullptr) : json(p.volume)},
                        {"drive", p.has_drive ? json(id_text(p.drive)) : json(nullptr)},
                        {"waits_for_lock", p.waits_for_lock}});
  return {{"total", total}, {"shown", pending.size()}, {"max", MAX_PENDING}, {"requests", requests}};
}

std::string lsm_from_text(const std::string& text, LSMID& id) {
  // Splits at the first comma. A second one, as in "0,1,2", lands in the LSM part and fails the
  // digit test there.
  const std::size_t comma = text.find(',');
  long acs = 0, lsm = 0;
  // The test for a missing comma has to come first: npos + 1 wraps to 0, so "5" would otherwise be
  // read as 5,5.
  if (comma == std::string::npos || !st_number(text.substr(0, comma), 3, 127, acs) ||
      !st_number(text.substr(comma + 1), 3, 127, lsm))
    return "lsm must be ACS,LSM: two numbers from 0 to 127, as in lsm=0,0";
  // Reached only when both numbers are good, so a refused text leaves `id` as it was.
  id = LSMID{static_cast<ACS>(acs), static_cast<LSM>(lsm)};
  return "";
}

// Needs the LSM already read, as lsm_from_text gives it. `id` is changed only when the text is
// good.
std::string panel_from_text(const LSMID& lsm, const std::string& text, PANELID& id) {
  long panel = 0;
  if (!st_number(text, 3, 127, panel)) return "panel must be a number from 0 to 127";
  id = PANELID{lsm, static_cast<PANEL>(panel)};
  return "";
}

// `name` is the parameter named in the message. A start beyond the end of the list is accepted
// here, and st_skip turns it into an empty part.
std::string start_from_text(const std::string& name, const std::string& text, std::size_t& at) {
  long n = 0;
  // The seven digits must stay enough to write MAX_COMPONENTS, or valid starts would be refused.
  if (!st_number(text, 7, static_cast<long>(MAX_COMPONENTS), n))
    return name + " must be a whole number from 0 to " + std::to_string(MAX_COMPONENTS);
  at = static_cast<std::size_t>(n);
  return "";
}

// Small letters are left as they are, since find_label tries the capitals itself.
std::string label_from_text(const std::string& text) {
  if (!valid_label(text)) return "label must be 1 to 6 letters, digits or $ # - _";
  return "";
}

}  // namespace ssisim
