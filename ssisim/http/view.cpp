// The JSON documents of the status server.
#include "http/view.h"

#include <cstdio>

#include "acs_responses.h"
#include "cl_names.h"

namespace ssisim {

namespace {

using nlohmann::json;
using namespace library;

// Turns library states, request records and fault rules into the JSON values and short texts the
// status server sends. state_json, requests_json and faults_json walk the structure they are given
// in its own order and build each entry through the small helpers for identifiers, states and
// locks. Nothing is kept between calls, so the output depends on the arguments alone. The
// identifier overloads join their numbers with commas here, and cap_from_text reads the CAP form
// back.
std::string st_ints(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += (out.empty() ? "" : ",") + std::to_string(v);
  return out;
}

// A mode without a case here is written as its number, so the document still shows the value.
std::string st_cap_mode(CAP_MODE m) {
  switch (m) {
    case CAP_MODE_AUTOMATIC: return "automatic";
    case CAP_MODE_MANUAL: return "manual";
    default: return std::to_string(static_cast<int>(m));
  }
}

}  // namespace

// The range test comes first, so cl_state is asked only about values from 0 up to, but not
// including, STATE_END.
std::string state_text(STATE s) { return s >= 0 && s < STATE_END ? cl_state(s) : "STATE " + std::to_string(s); }

// Lock id 0 means that no lock is held, so callers pass the lock of a drive or volume without
// testing it first.
nlohmann::json lock_json(const library::LockHold& lock) {
  if (lock.id == 0) return nullptr;
  return json{{"id", lock.id}, {"user", lock.user}, {"since", lock.since}};
}

std::string id_text(const LSMID& id) { return st_ints({id.acs, id.lsm}); }
std::string id_text(const PANELID& id) { return st_ints({id.lsm_id.acs, id.lsm_id.lsm, id.panel}); }
std::string id_text(const CAPID& id) { return st_ints({id.lsm_id.acs, id.lsm_id.lsm, id.cap}); }
// The nested identifier is flattened from the outside in: drive 1 on panel 10 of ACS 0, LSM 0
// gives "0,0,10,1".
std::string id_text(const DRIVEID& id) {
  return st_ints({id.panel_id.lsm_id.acs, id.panel_id.lsm_id.lsm, id.panel_id.panel, id.drive});
}
std::string id_text(const PORTID& id) { return st_ints({id.acs, id.port}); }
std::string id_text(const CELLID& id) {
  return st_ints({id.panel_id.lsm_id.acs, id.panel_id.lsm_id.lsm, id.panel_id.panel, id.row, id.col});
}

// `id` is written only on success; on false the caller's value is untouched.
bool cap_from_text(const std::string& text, CAPID& id) {
  int acs = 0, lsm = 0, cap = 0, used = 0;
  // %n stores how many characters were read and does not count towards the 3. "0,0,0x" yields
  // three numbers but only 5 of its 6 characters, so it is refused, as is text with a NUL inside.
  // The width of 3 keeps each number well within an int.
  if (text.size() > 32 || std::sscanf(text.c_str(), "%3d,%3d,%3d%n", &acs, &lsm, &cap, &used) != 3 ||
      static_cast<std::size_t>(used) != text.size())
    return false;
  // Three characters can still give -1 or 999, so the range is checked before the casts to the
  // identifier types.
  if (acs < 0 || acs > 127 || lsm < 0 || lsm > 127 || cap < 0 || cap > 127) return false;
  id = CAPID{{static_cast<ACS>(acs), static_cast<LSM>(lsm)}, static_cast<CAP>(cap)};
  return true;
}

const char* cell_use_name(CellUse use) {
  switch (use) {
    case CellUse::empty: return "empty";
    case CellUse::volume: return "volume";
    case CellUse::scratch: return "scratch";
    case CellUse::cleaning: return "cleaning";
    case CellUse::reserved: return "reserved";
  }
  return "empty";
}

char cell_use_mark(CellUse use) {
  switch (use) {
    case CellUse::empty: return '.';
    case CellUse::volume: return 'V';
    case CellUse::scratch: return 'S';
    case CellUse::cleaning: return 'C';
    case CellUse::reserved: return 'R';
  }
  return '.';
}

// The first match wins. A mounted volume shows as reserved even if it is also a cleaning or
// scratch volume, and cleaning goes before scratch.
CellUse cell_use(const Volume& v) {
  return v.in_drive   ? CellUse::reserved
         : v.cleaning ? CellUse::cleaning
         : v.scratch  ? CellUse::scratch
                      : CellUse::volume;
}

json state_json(const StateSlice& s) {
  json out;
  // The server's state is null, not a state name, when the profile is not a library.
  out["server"] = {{"profile", s.profile},
                   {"library", s.library},
                   {"state", s.library ? json(state_text(s.server_state)) : json(nullptr)},
                   {"pending_requests", s.pending},
                   {"commits", s.commits}};
  // Each list starts as an explicit array, so an empty one is written as [] and not as null.
  out["drive_types"] = json::array();
  for (const DriveType& t : s.drive_types) out["drive_types"].push_back({{"code", t.code}, {"name", t.name}});
  out["media"] = json::array();
  for (const MediaType& t : s.media)
    out["media"].push_back({{"code", t.code}, {"name", t.name}, {"drive_types", t.drive_types}});
  out["acss"] = json::array();
  for (const Acs& a : s.acss) out["acss"].push_back({{"id", std::to_string(a.id)}, {"state", state_text(a.state)}});
  out["lsms"] = json::array();
  for (const Lsm& l : s.lsms) out["lsms"].push_back({{"id", id_text(l.id)}, {"state", state_text(l.state)}});
  out["panels"] = json::array();
  for (const Panel& p : s.panels) out["panels"].push_back({{"id", id_text(p.id)}, {"rows", p.rows}, {"cols", p.cols}});
  out["caps"] = json::array();
  for (const Cap& c : s.caps) {
    json waiting = json::array();
    for (const WaitingVolume& w : c.waiting) waiting.push_back({{"label", w.label}, {"media", w.media}});
    out["caps"].push_back({{"id", id_text(c.id)},
                           {"size", c.size},
                           {"priority", c.priority},
                           {"mode", st_cap_mode(c.mode)},
                           {"state", state_text(c.state)},
                           {"waiting", waiting}});
  }
  out["drives"] = json::array();
  for (const Drive& d : s.drives)
    out["drives"].push_back({{"id", id_text(d.id)},
                             {"type", d.type},
                             {"state", state_text(d.state)},
                             {"volume", d.volume.empty() ? json(nullptr) : json(d.volume)},
                             {"lock", lock_json(d.lock)}});
  out["ports"] = json::array();
  for (const Port& p : s.ports) out["ports"].push_back({{"id", id_text(p.id)}, {"state", state_text(p.state)}});
  out["pools"] = json::array();
  // Each entry pairs a pool with the value written as "volumes". Overflow is an equality test, not
  // a bit test.
  for (const auto& [p, scratch] : s.pools)
    out["pools"].push_back({{"id", p.id},
                            {"low_water_mark", p.low_water_mark},
                            {"high_water_mark", p.high_water_mark},
                            {"overflow", p.attributes == POOL_ATTRIBUTE_OVERFLOW},
                            {"volumes", scratch}});
  // "next" is the label of this page's last volume, and null when no more follow. The test for an
  // empty page must come before back(), which is undefined on an empty vector.
  out["volumes_page"] = {{"offset", s.page.offset},
                         {"limit", s.page.limit},
                         {"total", s.volumes_total},
                         {"next", s.more && !s.volumes.empty() ? json(s.volumes.back().label.str()) : json(nullptr)}};
  // Present only if the page was asked for by label; otherwise the key is left out.
  if (s.page.after) out["volumes_page"]["after"] = s.page.after->str();
  out["volumes"] = json::array();
  for (const Volume& v : s.volumes) {
    // "cell" is the home cell even while the volume is in a drive. Drive and pool are null unless
    // in_drive or scratch says that they apply.
    json e = {{"label", v.label},        {"media", v.media},
              {"cell", id_text(v.home)}, {"drive", v.in_drive ? json(id_text(v.drive)) : json(nullptr)},
              {"scratch", v.scratch},    {"pool", v.scratch ? json(v.pool) : json(nullptr)},
              {"cleaning", v.cleaning},  {"lock", lock_json(v.lock)}};
    if (v.cleaning) e["uses"] = {{"max", v.max_use}, {"current", v.cur_use}};
    out["volumes"].push_back(std::move(e));
  }
  return out;
}

json requests_json(const std::vector<RequestRecord>& records) {
  json out = json::array();
  // Status and seconds stay null until the request is finished, so a reader can tell a running
  // request from one that took 0 seconds.
  for (const RequestRecord& r : records)
    out.push_back({{"serial", r.serial},
                   {"request_id", r.message_id},
                   {"command", command_name(r.command)},
                   {"version", r.version},
                   {"return_socket", r.return_port},
                   {"received_ms", r.received_ms},
                   {"status", r.finished ? json(status_name(r.status)) : json(nullptr)},
                   {"seconds", r.finished ? json(r.seconds) : json(nullptr)},
                   {"faults", r.faults}});
  return out;
}

json faults_json(const std::vector<FaultRule>& rules) {
  json out = json::array();
  for (const FaultRule& r : rules) out.push_back(fault_rule_to_json(r));
  return out;
}

}  // namespace ssisim
