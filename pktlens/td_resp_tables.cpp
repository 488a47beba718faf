// Response bodies of every packet version: the catalogue's records from
// version 2 on, and the layouts of versions 0 and 1.
#include "td_resp_tables.h"

#include <cstddef>

#include "acs_responses.h"
#include "defs.h"
#include "record_catalogue_responses.h"

namespace {

using rc::Field;
using rc::Kind;
using rc::Record;
using rc::Typed;

// A field of a layout written as numbers, of its kind's width.
consteval Field st_at(const char* name, std::size_t offset, Kind kind) {
  // The width follows from the kind, so a layout gives only offsets: st_at("cap_id", 40,
  // Kind::V0CAPID) yields a field at 40 that is 2 bytes wide. Offsets must stay within 65535,
  // since the cast keeps only the low 16 bits.
  return Field{name, static_cast<uint16_t>(offset), static_cast<uint16_t>(rc::kind_width(kind)), kind};
}

// The status record that opens every body.
consteval Field st_status_at(std::size_t offset) {
  // The width is taken from the status record itself. The bodies below put their next field at 40,
  // directly behind its 40 bytes, so those offsets depend on that size.
  return Field{"message_status", static_cast<uint16_t>(offset), rc::response_status.size, Kind::U8,
               rc::Item::RECORD, &rc::response_status};
}

// A list of `element` records from `offset`, counted by the field "count".
consteval Field st_list_at(std::size_t offset, const Record& element) {
  // The width given here is that of one element, not of the whole list. The count is tied to the
  // list by name, so a record that uses this helper needs a field called exactly "count".
  return Field{"list", static_cast<uint16_t>(offset), element.size, Kind::U8, rc::Item::LIST, &element, 0, "count"};
}

// A list from `offset` of the records that the field "type" chooses, in
// `bytes` of room.
consteval Field st_typed_at(std::size_t offset, std::span<const Typed> by_type, std::size_t bytes = 0) {
  // Both "count" and "type" are looked up by name and must be spelled the same in the record's own
  // fields. Only the audit body passes a room; the vary and query bodies leave it at 0.
  return rc::typed_list("list", offset, bytes, "count", "type", by_type);
}

// ---------------------------------------------------------------------------
// Elements of versions 0 and 1: a CAP id of two bytes (ACS and LSM).

using ISE = IDENTIFIER_STATUS_ELEMENT;
// Reuses the current element structure but reads only the ACS and LSM at the start of its
// identifier as the CAP id. The status stays at the offset of id_status, behind the full
// identifier, rather than directly after the two bytes.
RC_RECORD_NAMED(st_v0_cap_status, ISE, "V0_CAP_STATUS_ELEMENT", RC_LEAF_AS(ISE, id.lsm_id, V0CAPID, "cap_id"),
                RC_REC(ISE, id_status, rc::response_status));

// The CAP id fills bytes 0 and 1 and the status starts at 4; bytes 2 and 3 belong to no field and
// are not printed.
constexpr Field st_v0_qu_cap_status_f[] = {st_at("cap_id", 0, Kind::V0CAPID), st_at("status", 4, Kind::STATUS)};
constexpr Record st_v0_qu_cap_status{"V0_QU_CAP_STATUS", 8, st_v0_qu_cap_status_f};
// Evaluated by the compiler: when rc::fits yields false for the hand-written numbers above, the
// build stops.
static_assert(rc::fits(st_v0_qu_cap_status));
// The first 8 bytes match version 0, but the two added fields make the element 12 bytes long. In a
// query list at 48, the status of the second CAP is therefore at 48 + 12 + 4 = 64, against 48 + 8
// + 4 = 60 in version 0.
constexpr Field st_v1_qu_cap_status_f[] = {st_at("cap_id", 0, Kind::V0CAPID), st_at("status", 4, Kind::STATUS),
                                           st_at("cap_priority", 8, Kind::PRIORITY),
                                           st_at("cap_size", 10, Kind::CAP_SIZE)};
constexpr Record st_v1_qu_cap_status{"V1_QU_CAP_STATUS", 12, st_v1_qu_cap_status_f};
static_assert(rc::fits(st_v1_qu_cap_status));

// Vary lists of versions 0 and 1 have no CAP ids.
constexpr Typed st_vary_v0_types[] = {
    {TYPE_ACS, &rc::acs_status_element},
    {TYPE_LSM, &rc::lsm_status_element},
    {TYPE_DRIVE, &rc::drive_status_element},
    {TYPE_PORT, &rc::port_status_element},
};

// Query lists of versions 0 and 1 differ from the later ones only in the
// CAP status.
constexpr Typed st_query_v0_types[] = {
    {TYPE_ACS, &rc::qu_acs_status},           {TYPE_CAP, &st_v0_qu_cap_status},
    {TYPE_DRIVE, &rc::qu_drv_status_v3},      {TYPE_LSM, &rc::qu_lsm_status},
    {TYPE_MOUNT, &rc::qu_mnt_status_v3},      {TYPE_PORT, &rc::qu_port_status},
    {TYPE_KOSAN_REQUEST, &rc::qu_req_status}, {TYPE_STORAGE_SERVER, &rc::qu_srv_status},
    {TYPE_VOLUME, &rc::qu_vol_status_v3},     {TYPE_SCRATCH, &rc::qu_scr_status_v3},
    {TYPE_POOL, &rc::qu_pool_status},         {TYPE_MOUNT_SCRATCH, &rc::qu_msc_status_v3},
    {TYPE_CLEAN, &rc::qu_cln_status_v3},
};
// Row for row the same as st_query_v0_types except TYPE_CAP, so a change to any other row belongs
// in both tables.
constexpr Typed st_query_v1_types[] = {
    {TYPE_ACS, &rc::qu_acs_status},           {TYPE_CAP, &st_v1_qu_cap_status},
    {TYPE_DRIVE, &rc::qu_drv_status_v3},      {TYPE_LSM, &rc::qu_lsm_status},
    {TYPE_MOUNT, &rc::qu_mnt_status_v3},      {TYPE_PORT, &rc::qu_port_status},
    {TYPE_KOSAN_REQUEST, &rc::qu_req_status}, {TYPE_STORAGE_SERVER, &rc::qu_srv_status},
    {TYPE_VOLUME, &rc::qu_vol_status_v3},     {TYPE_SCRATCH, &rc::qu_scr_status_v3},
    {TYPE_POOL, &rc::qu_pool_status},         {TYPE_MOUNT_SCRATCH, &rc::qu_msc_status_v3},
    {TYPE_CLEAN, &rc::qu_cln_status_v3},
};

// ---------------------------------------------------------------------------
// Bodies of versions 0 and 1, each with the room of a body. The audit and
// vary lists stand where they do from version 2 on.

constexpr Field st_eject_enter_v0_f[] = {st_status_at(0), st_at("cap_id", 40, Kind::V0CAPID),
                                         st_at("count", 42, Kind::COUNT), st_list_at(44, rc::volume_status_element)};
// The size is the room of the whole body, not the end of the last field, because the list runs on
// from 44 for as many elements as the count says.
constexpr Record st_eject_enter_v0{"V0_EJECT_ENTER_RESPONSE_BODY", MAX_RESPONSE_BODY_SIZE, st_eject_enter_v0_f};
static_assert(rc::fits(st_eject_enter_v0));
// The numbers 40, 44 and 48 are fixed by the old layout, whereas the list's offset and room come
// from AUDIT_RESPONSE_BODY and move with that structure. The two-byte CAP id ends at 42, leaving a
// gap before the type at 44.
constexpr Field st_audit_v0_f[] = {st_status_at(0), st_at("cap_id", 40, Kind::V0CAPID), st_at("type", 44, Kind::TYPE),
                                   st_at("count", 48, Kind::COUNT),
                                   st_typed_at(offsetof(AUDIT_RESPONSE_BODY, list), rc::audit_types,
                                               sizeof(AUDIT_RESPONSE_BODY::list))};
constexpr Record st_audit_v0{"V0_AUDIT_RESPONSE_BODY", MAX_RESPONSE_BODY_SIZE, st_audit_v0_f};
static_assert(rc::fits(st_audit_v0));
// Has the state at 40 where the audit body has its CAP id; type and count stand at the same
// offsets in both.
constexpr Field st_vary_v0_f[] = {st_status_at(0), st_at("state", 40, Kind::STATE), st_at("type", 44, Kind::TYPE),
                                  st_at("count", 48, Kind::COUNT),
                                  st_typed_at(offsetof(VARY_RESPONSE_BODY, id_status), st_vary_v0_types)};
constexpr Record st_vary_v0{"V0_VARY_RESPONSE_BODY", MAX_RESPONSE_BODY_SIZE, st_vary_v0_f};
static_assert(rc::fits(st_vary_v0));
// No type field is needed, as the elements are always CAP status records. The count at 42 follows
// the priority directly and the list starts at 44.
constexpr Field st_set_cap_v1_f[] = {st_status_at(0), st_at("cap_priority", 40, Kind::PRIORITY),
                                     st_at("count", 42, Kind::COUNT), st_list_at(44, st_v0_cap_status)};
constexpr Record st_set_cap_v1{"V1_SET_CAP_RESPONSE_BODY", MAX_RESPONSE_BODY_SIZE, st_set_cap_v1_f};
static_assert(rc::fits(st_set_cap_v1));
// Type and count stand 4 bytes earlier than in the audit and vary bodies, because no field comes
// between the status record and the type.
constexpr Field st_query_v0_f[] = {st_status_at(0), st_at("type", 40, Kind::TYPE), st_at("count", 44, Kind::COUNT),
                                   st_typed_at(48, st_query_v0_types)};
constexpr Record st_query_v0{"V0_QUERY_RESPONSE_BODY", MAX_RESPONSE_BODY_SIZE, st_query_v0_f};
static_assert(rc::fits(st_query_v0));
// Offsets equal those of version 0; only the table of element records differs, which is why the
// two versions need separate bodies.
constexpr Field st_query_v1_f[] = {st_status_at(0), st_at("type", 40, Kind::TYPE), st_at("count", 44, Kind::COUNT),
                                   st_typed_at(48, st_query_v1_types)};
constexpr Record st_query_v1{"V1_QUERY_RESPONSE_BODY", MAX_RESPONSE_BODY_SIZE, st_query_v1_f};
static_assert(rc::fits(st_query_v1));

constexpr TD_UNKNOWN_TYPE st_invalid = TD_UNKNOWN_TYPE::INVALID_LINE;

}  // namespace

// A const at namespace scope is local to its source file by default; the extern declarations in
// td_resp_tables.h make these objects visible to the decoders, so that include must stay. Entries
// without a third value take NOTHING.
const TD_RESP_BODY td_cancel_body{false, &rc::cancel_response_body};
const TD_RESP_BODY td_mount_body{false, &rc::mount_response_body};
// Points to a record in the unnamed namespace, which is reachable elsewhere only through this
// object.
const TD_RESP_BODY td_eject_enter_v0_body{true, &st_eject_enter_v0};
const TD_RESP_BODY td_eject_enter_body{true, &rc::eject_enter_response_body};
const TD_RESP_BODY td_audit_v0_body{true, &st_audit_v0};
const TD_RESP_BODY td_audit_body{true, &rc::audit_response_body};
// A CAP type has no row in st_vary_v0_types, so a version 0 or 1 vary list of that type gives the
// invalid-type line instead of being skipped silently.
const TD_RESP_BODY td_vary_v0_body{true, &st_vary_v0, st_invalid};
const TD_RESP_BODY td_vary_body{true, &rc::vary_response_body, st_invalid};
const TD_RESP_BODY td_set_scratch_body{true, &rc::set_scratch_response_body};
const TD_RESP_BODY td_define_pool_body{true, &rc::define_pool_response_body};
const TD_RESP_BODY td_delete_pool_body{true, &rc::delete_pool_response_body};
const TD_RESP_BODY td_set_clean_body{true, &rc::set_clean_response_body};
const TD_RESP_BODY td_mount_scratch_body{false, &rc::mount_scratch_response_body};
const TD_RESP_BODY td_lock_body{true, &rc::lock_response_body, st_invalid};
const TD_RESP_BODY td_query_lock_body{true, &rc::query_lock_response_body, st_invalid};
// Set-cap layouts begin at version 1; there is no version 0 body for this command among these
// tables.
const TD_RESP_BODY td_set_cap_v1_body{true, &st_set_cap_v1};
const TD_RESP_BODY td_set_cap_body{true, &rc::set_cap_response_body};
const TD_RESP_BODY td_query_v0_body{true, &st_query_v0};
const TD_RESP_BODY td_query_v1_body{true, &st_query_v1};
// The record's name ends in v3, yet it serves version 2 as well.
const TD_RESP_BODY td_query_v2_body{true, &rc::query_response_body_v3};
const TD_RESP_BODY td_query_v4_body{true, &rc::query_response_body};
