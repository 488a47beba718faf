// Writing the library model as inventory text.
#include "library/model.h"

#include <string>

#include "library/inventory_words.h"

namespace ssisim::library {

namespace {

// Turns the model into inventory text, one line per item: a keyword, the item's number,
// comma-joined id or label, then name=value fields. write_inventory fixes the order of the lines
// and joins what the line functions return; each of those depends only on the item it is given and
// ends its text with a newline. Optional fields are left out when they hold their default, so a
// missing field carries meaning too. Ids run from the outermost part inwards, as in "0,1,10,2" for
// a drive.
std::string st_ids(std::initializer_list<int> v) {
  std::string out;
  for (int x : v) {
    if (!out.empty()) out.push_back(',');
    out += std::to_string(x);
  }
  return out;
}

// Id 0 means not locked and adds nothing. Each field starts with its own blank, so this must be
// called before the newline is added.
void st_lock(std::string& out, const LockHold& lock) {
  if (lock.id == 0) return;
  out += " lock=" + std::to_string(lock.id);
  if (!lock.user.empty()) out += " user=" + encode_user(lock.user.view());
  out += " since=" + std::to_string(lock.since);
}

}  // namespace

std::string server_line(const Model& m) {
  // A pending idle does not outlive the process: the requests it waits for
  // end with it.
  return std::string("server state=") + (m.server_state == STATE_RUN ? "run" : "idle") + "\n";
}

std::string next_lock_line(const Model& m) { return "next-lock " + std::to_string(m.next_lock_id) + "\n"; }

std::string drive_type_line(const DriveType& d) {
  return "drivetype " + std::to_string(d.code) + " name=" + d.name + "\n";
}

std::string media_line(const MediaType& t) {
  std::string out = "media " + std::to_string(t.code) + " name=" + t.name;
  // Only these two settings are written; with another value the line has no clean= field.
  out += t.clean == CLN_CART_ALWAYS ? " clean=always" : t.clean == CLN_CART_INDETERMINATE ? " clean=indeterminate" : "";
  if (t.max_cleaning_usage != 0) out += " max-cleaning=" + std::to_string(t.max_cleaning_usage);
  if (!t.drive_types.empty()) {
    out += " drives=";
    for (std::size_t i = 0; i < t.drive_types.size(); ++i) out += (i ? "," : "") + std::to_string(t.drive_types[i]);
  }
  return out + "\n";
}

std::string acs_line(const Acs& a) { return "acs " + std::to_string(a.id) + " state=" + state_name(a.state) + "\n"; }

std::string lsm_line(const Lsm& l) {
  return "lsm " + st_ids({l.id.acs, l.id.lsm}) + " state=" + state_name(l.state) + "\n";
}

std::string panel_line(const Panel& p) {
  return "panel " + st_ids({p.id.lsm_id.acs, p.id.lsm_id.lsm, p.id.panel}) + " rows=" + std::to_string(p.rows) +
         " cols=" + std::to_string(p.cols) + "\n";
}

// A mode other than CAP_MODE_AUTOMATIC is written as "manual".
std::string cap_line(const Cap& c) {
  return "cap " + st_ids({c.id.lsm_id.acs, c.id.lsm_id.lsm, c.id.cap}) + " size=" + std::to_string(c.size) +
         " priority=" + std::to_string(c.priority) +
         " mode=" + (c.mode == CAP_MODE_AUTOMATIC ? "automatic" : "manual") + " state=" + state_name(c.state) + "\n";
}

std::string drive_line(const Drive& d) {
  std::string out = "drive " +
                    st_ids({d.id.panel_id.lsm_id.acs, d.id.panel_id.lsm_id.lsm, d.id.panel_id.panel, d.id.drive}) +
                    " type=" + std::to_string(d.type) + " state=" + state_name(d.state);
  st_lock(out, d.lock);
  return out + "\n";
}

std::string port_line(const Port& p) {
  return "port " + st_ids({p.id.acs, p.id.port}) + " state=" + state_name(p.state) + "\n";
}

// The attribute is compared for equality, not tested as a bit: a value that combines it with
// something else writes no attributes field.
std::string pool_line(const Pool& p) {
  return "pool " + std::to_string(p.id) + " low=" + std::to_string(p.low_water_mark) +
         " high=" + std::to_string(p.high_water_mark) +
         (p.attributes == POOL_ATTRIBUTE_OVERFLOW ? " attributes=overflow" : "") + "\n";
}

std::string volume_line(const Volume& v) {
  const CELLID& c = v.home;
  std::string out = "volume " + v.label + " media=" + std::to_string(v.media) +
                    " cell=" + st_ids({c.panel_id.lsm_id.acs, c.panel_id.lsm_id.lsm, c.panel_id.panel, c.row, c.col});
  // The home cell above is written even while the volume is mounted; drive= is added to it and
  // does not replace it.
  if (v.in_drive) {
    const DRIVEID& d = v.drive;
    out += " drive=" + st_ids({d.panel_id.lsm_id.acs, d.panel_id.lsm_id.lsm, d.panel_id.panel, d.drive});
  }
  if (v.scratch) out += " pool=" + std::to_string(v.pool);
  // The limit comes first, then the count so far: max_use 50 and cur_use 3 give clean=50,3.
  if (v.cleaning) out += " clean=" + std::to_string(v.max_use) + "," + std::to_string(v.cur_use);
  st_lock(out, v.lock);
  return out + "\n";
}

// One line for each waiting cartridge, repeating the CAP's id; a CAP with none waiting gives an
// empty string.
std::string waiting_lines(const Cap& c) {
  std::string out;
  for (const WaitingVolume& w : c.waiting)
    out += "waiting " + st_ids({c.id.lsm_id.acs, c.id.lsm_id.lsm, c.id.cap}) + " " + w.label +
           " media=" + std::to_string(w.media) + "\n";
  return out;
}

// Lines that name other items come after them: a volume follows the media types, drives and pools
// it refers to.
std::string write_inventory(const Model& m) {
  std::string out = server_line(m) + next_lock_line(m);
  for (const DriveType& d : m.drive_types) out += drive_type_line(d);
  for (const MediaType& t : m.media) out += media_line(t);
  for (const auto& [k, a] : m.acss) out += acs_line(a);
  for (const auto& [k, l] : m.lsms) out += lsm_line(l);
  for (const auto& [k, p] : m.panels) out += panel_line(p);
  for (const auto& [k, c] : m.caps) out += cap_line(c);
  for (const auto& [k, d] : m.drives) out += drive_line(d);
  for (const auto& [k, p] : m.ports) out += port_line(p);
  for (const auto& [k, p] : m.pools) out += pool_line(p);
  for (const auto& [label, v] : m.volumes) out += volume_line(v);
  // The CAPs are gone through a second time, so that the waiting cartridges stand after all CAPs
  // and volumes.
  for (const auto& [k, c] : m.caps) out += waiting_lines(c);
  return out;
}

}  // namespace ssisim::library
