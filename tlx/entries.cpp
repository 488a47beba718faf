/*
 * Turns the entries of query responses into JSON objects. The builders for entities that may be
 * missing first ask entity_missing about the entry's status, then pass values through st_known,
 * which puts null in place of the server's placeholders. Counts that come from the server are cut
 * to the size of their arrays before they bound a loop, and fixed-width text goes through
 * st_printable. No state is kept between calls, so the builders can be called in any order.
 */
#include "entries.h"

#include <cstring>

#include "ids.h"
#include "queries.h"

namespace {

// Adds the fields to its own copy of the identifier's object, so that identifier members and
// values sit side by side at one level; a field named like an identifier member would replace it.
Json st_with(Json id, std::initializer_list<std::pair<const char*, Json>> fields) {
  for (const auto& f : fields) id[f.first] = f.second;
  return id;
}

// A value of an entry, or null when the entry is for an entity the library
// does not have.
template <typename T>
Json st_known(bool known, const T& value) {
  // The caller works out the value before this test, so for a missing entity the expression still
  // runs and its result is dropped. Lookups in TypeNames use ?: at the call instead, and so are
  // skipped when the entity is missing.
  return known ? Json(value) : Json(nullptr);
}

// A count from the server, bounded by the entries its array holds.
unsigned st_used(unsigned count, unsigned limit) { return count > limit ? limit : count; }

const char* st_cleaning(CLN_CART_CAPABILITY c) {
  switch (c) {
    case CLN_CART_NEVER: return "never";
    case CLN_CART_INDETERMINATE: return "indeterminate";
    case CLN_CART_ALWAYS: return "always";
    default: return "unknown";
  }
}

Json st_requests(const REQ_SUMMARY& summary) {
  // The names follow the row order of the summary: row 0 is audit, row 4 is eject. If
  // REQ_SUMMARY_ROWS grows, a name must be added at the same place here, or the new row's name is
  // a null pointer.
  static const char* const kinds[REQ_SUMMARY_ROWS] = {"audit", "mount", "dismount", "enter", "eject"};
  Json j = Json::object();
  for (int r = 0; r < REQ_SUMMARY_ROWS; ++r)
    j[kinds[r]] = {{"current", summary.requests[r][0].get()}, {"pending", summary.requests[r][1].get()}};
  return j;
}

// Text fields of fixed width from the server: up to the first NUL, and
// only printable ASCII.
std::string st_printable(const char* p, size_t n) {
  std::string s;
  // The width is tested before the byte, since a field filled to its full width has no NUL. A byte
  // outside printable ASCII becomes one '?', so a tab between A and B gives "A?B".
  for (size_t i = 0; i < n && p[i] != '\0'; ++i) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    s += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '?';
  }
  return s;
}

}  // namespace

std::string user_text(const USERID& user) { return st_printable(user.user_label, sizeof user.user_label); }

std::string cap_mode_name(CAP_MODE mode) {
  if (mode == CAP_MODE_MANUAL) return "manual";
  if (mode == CAP_MODE_AUTOMATIC) return "automatic";
  return std::to_string(static_cast<int>(mode));
}

bool drive_holds_volume(const QU_DRIVE_STATUS& e) {
  // Both tests are needed: a drive in use without a label in its entry counts as holding no
  // volume, and a label beside another status is ignored.
  return e.status == STATUS_DRIVE_IN_USE && e.vol_id.external_label[0] != '\0';
}

std::string location_text(const QU_VOL_STATUS& e) {
  // Tested before the location type, because the location of a missing volume is a placeholder.
  if (entity_missing(e.status)) return "-";
  if (e.location_type == LOCATION_CELL) return "cell " + text_of(e.location.cell_id);
  if (e.location_type == LOCATION_DRIVE) return "drive " + text_of(e.location.drive_id);
  return "-";
}

Json server_json(const QU_SRV_STATUS& e) {
  return {{"state", acs_state(e.state)}, {"free_cells", e.freecells.get()}, {"requests", st_requests(e.requests)}};
}

Json acs_json(const QU_ACS_STATUS& e) {
  bool known = !entity_missing(e.status);
  return st_with(json_of(e.acs_id), {{"state", st_known(known, acs_state(e.state))},
                                     {"free_cells", st_known(known, e.freecells.get())},
                                     {"requests", st_known(known, st_requests(e.requests))},
                                     {"status", acs_status(e.status)}});
}

Json lsm_json(const QU_LSM_STATUS& e) {
  bool known = !entity_missing(e.status);
  return st_with(json_of(e.lsm_id), {{"state", st_known(known, acs_state(e.state))},
                                     {"free_cells", st_known(known, e.freecells.get())},
                                     {"requests", st_known(known, st_requests(e.requests))},
                                     {"status", acs_status(e.status)}});
}

Json cap_json(const QU_CAP_STATUS& e) {
  bool known = !entity_missing(e.status);
  return st_with(json_of(e.cap_id), {{"state", st_known(known, acs_state(e.cap_state))},
                                     {"size", st_known(known, e.cap_size.get())},
                                     {"mode", st_known(known, cap_mode_name(e.cap_mode))},
                                     {"priority", st_known(known, e.cap_priority)},
                                     {"status", acs_status(e.status)}});
}

Json drive_json(const QU_DRIVE_STATUS& e, const TypeNames& names) {
  bool known = !entity_missing(e.status);
  // Taken from drive_holds_volume rather than from `known`, so a drive that the library has but
  // that is not in use shows null here while its type and state are still given.
  Json volume = drive_holds_volume(e) ? label_json(e.vol_id) : Json(nullptr);
  return st_with(json_of(e.drive_id), {{"drive_type", st_known(known, e.drive_type)},
                                       {"drive_type_name", known ? names.drive_name(e.drive_type) : Json(nullptr)},
                                       {"state", st_known(known, acs_state(e.state))},
                                       {"volume", volume},
                                       {"status", acs_status(e.status)}});
}

Json volume_json(const QU_VOL_STATUS& e, const TypeNames& names) {
  Json location = nullptr;
  if (entity_missing(e.status)) {
    // a volume the library does not hold has no place and no media type
  } else if (e.location_type == LOCATION_CELL) {
    location = {{"type", "cell"}};
    // update() merges the cell's members beside "type" instead of nesting them. For a location
    // type that is neither cell nor drive, location stays null.
    location.update(json_of(e.location.cell_id));
  } else if (e.location_type == LOCATION_DRIVE) {
    location = {{"type", "drive"}};
    location.update(json_of(e.location.drive_id));
  }
  bool known = !entity_missing(e.status);
  return {{"volume", label_json(e.vol_id)},
          {"media_type", st_known(known, e.media_type)},
          {"media_type_name", known ? names.media_name(e.media_type) : Json(nullptr)},
          {"location", location},
          {"status", acs_status(e.status)}};
}

// The overflow flag is read from the attributes with a mask, so other bits set there do not affect
// it.
Json pool_json(const QU_POOL_STATUS& e) {
  bool known = !entity_missing(e.status);
  return {{"pool", e.pool_id.pool.get()},
          {"scratch_volumes", st_known(known, e.volume_count.get())},
          {"low_water_mark", st_known(known, e.low_water_mark.get())},
          {"high_water_mark", st_known(known, e.high_water_mark.get())},
          {"overflow", st_known(known, (e.pool_attributes.get() & POOL_ATTRIBUTE_OVERFLOW) != 0)},
          {"status", acs_status(e.status)}};
}

Json request_json(const QU_REQ_STATUS& e) {
  return {{"request_id", e.request.get()}, {"command", acs_command(e.command)}, {"status", acs_status(e.status)}};
}

// There is no test for a missing entity here: the lock values are given as they came, whatever the
// status says.
Json drive_lock_json(const DRV_LOCK_INFO& e) {
  return st_with(json_of(e.drive_id), {{"lock_id", e.lock_id.get()},
                                       {"user_id", user_text(e.user_id)},
                                       {"duration_seconds", e.lock_duration.get()},
                                       {"pending_locks", e.lock_pending.get()},
                                       {"status", acs_status(e.status)}});
}

Json volume_lock_json(const VOL_LOCK_INFO& e) {
  return {{"volume", label_json(e.vol_id)},        {"lock_id", e.lock_id.get()},
          {"user_id", user_text(e.user_id)},       {"duration_seconds", e.lock_duration.get()},
          {"pending_locks", e.lock_pending.get()}, {"status", acs_status(e.status)}};
}

Json media_json(const QU_MEDIA_RESPONSE& e) {
  Json media = Json::array();
  // A count above the array size would read past the entry. With a limit of 10, a count of 12
  // gives 10 rounds and a count of 3 gives 3.
  unsigned media_count = st_used(e.media_count.get(), MAX_QU_MEDIA_TYPES);
  for (unsigned i = 0; i < media_count; ++i) {
    const MEDIA_INFO& m = e.media_info[i];
    Json drives = Json::array();
    // The inner list has a count of its own from the server, so it is bounded separately.
    unsigned n = st_used(m.compat_count.get(), MAX_COMPAT_DRIVE_TYPES);
    for (unsigned k = 0; k < n; ++k) drives.push_back(m.compat_drive_types[k]);
    media.push_back({{"media_type", m.media_type},
                     {"name", st_printable(m.media_type_name, sizeof m.media_type_name)},
                     {"cleaning", st_cleaning(m.clean_cart_cap)},
                     {"max_cleaning_usage", m.max_cleaning_usage.get()},
                     {"drive_types", drives}});
  }
  Json drives = Json::array();
  unsigned drive_count = st_used(e.drive_type_count.get(), MAX_QU_DRIVE_TYPES);
  for (unsigned i = 0; i < drive_count; ++i) {
    const DRIVE_TYPE_INFO& d = e.drive_type_info[i];
    Json kinds = Json::array();
    unsigned n = st_used(d.compat_count.get(), MAX_COMPAT_MEDIA_TYPES);
    for (unsigned k = 0; k < n; ++k) kinds.push_back(d.compat_media_types[k]);
    drives.push_back({{"drive_type", d.drive_type},
                      {"name", st_printable(d.drive_type_name, sizeof d.drive_type_name)},
                      {"media_types", kinds}});
  }
  return {{"media_types", media}, {"drive_types", drives}};
}

Json scratch_json(const QU_SCRATCH_STATUS& e, const TypeNames& names) {
  bool known = !entity_missing(e.status);
  // The label is null for a missing volume, unlike in volume_json, while the pool is given in
  // either case.
  return {{"volume", known ? label_json(e.vol_id) : Json(nullptr)},
          {"pool", e.pool_id.pool.get()},
          {"media_type", st_known(known, e.media_type)},
          {"media_type_name", known ? names.media_name(e.media_type) : Json(nullptr)},
          {"home", known ? json_of(e.home_location) : Json(nullptr)},
          {"status", acs_status(e.status)}};
}

Json cleaning_json(const QU_CLEAN_STATUS& e, const TypeNames& names) {
  // An entry with STATUS_INCORRECT_ATTRIBUTE is treated like a missing one: label and status stay,
  // while type, home and uses become null.
  bool known = !entity_missing(e.status) && e.status != STATUS_INCORRECT_ATTRIBUTE;
  return {{"volume", label_json(e.vol_id)},
          {"media_type", st_known(known, e.media_type)},
          {"media_type_name", known ? names.media_name(e.media_type) : Json(nullptr)},
          {"home", known ? json_of(e.home_location) : Json(nullptr)},
          {"uses", st_known(known, e.cur_use.get())},
          {"max_uses", st_known(known, e.max_use.get())},
          {"status", acs_status(e.status)}};
}

Json mount_json(const QU_MOUNT_STATUS& e, const TypeNames& names) {
  // Stays an empty list, not null, for a missing volume, so a reader can loop over it without a
  // test. Each drive goes through drive_json and is judged by its own status, apart from the
  // volume's.
  Json drives = Json::array();
  if (!entity_missing(e.status)) {
    unsigned n = st_used(e.drive_count.get(), MAX_QU_DRIVES);
    for (unsigned i = 0; i < n; ++i) drives.push_back(drive_json(e.drive_list[i], names));
  }
  return {{"volume", label_json(e.vol_id)}, {"drives", drives}, {"status", acs_status(e.status)}};
}
