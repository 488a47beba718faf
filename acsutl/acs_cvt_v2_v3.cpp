// Up-conversion of a response from packet version 2 to version 3: the
// layouts are the same, but version 2 writes wildcard identifiers as special
// codes that version 3 writes as the wildcard values.
#include <algorithm>

#include "acs_query.h"
#include "acs_response_util.h"
#include "acs_responses_v2v3.h"
#include "ml_log.h"

namespace {

// Patches a received response in place, without changing its length. acs_cvt_v2_v3 raises the
// version number, picks the body layout by command and, where the body has one, by type, then
// hands offsets to st_field, st_list or st_query, which check that the bytes lie inside the
// message before touching them. The small converters from st_acs to st_priority do no bounds
// checks of their own and rely on those callers. Because edits happen during the walk, a failure
// can leave the buffer partly converted with its version already raised; acs_get_response then
// stops and returns the status.
const char* const st_name = "acs_cvt_v2_v3";

// The byte is compared as a signed number so that a negative code can match; as uint8_t it would
// be promoted to 0 to 255 and never equal one. The wildcard -1 is stored as 0xFF, and other values
// stay.
void st_acs(uint8_t* p) {
  if (static_cast<int8_t>(p[0]) == V2_ANY_ACS) p[0] = static_cast<uint8_t>(-1);
}
void st_lsmid(uint8_t* p) {
  // ACS and LSM are tested separately, so a real ACS number may stand beside a wildcard LSM.
  st_acs(p);
  uint8_t& lsm = p[offsetof(LSMID, lsm)];
  if (static_cast<int8_t>(lsm) == V2_ANY_LSM) lsm = static_cast<uint8_t>(-1);
}
void st_capid(uint8_t* p) {
  st_lsmid(p);
  uint8_t& cap = p[offsetof(CAPID, cap)];
  // The cap has two codes that must stay distinct: "any" becomes -1 (0xFF) and "all" becomes -2
  // (0xFE).
  if (static_cast<int8_t>(cap) == V2_ANY_CAP) {
    cap = static_cast<uint8_t>(-1);
  } else if (static_cast<int8_t>(cap) == V2_ALL_CAP) {
    cap = static_cast<uint8_t>(-2);
  }
}
// Only the ACS and LSM of a DRIVEID, PANELID or SUBPANELID carry codes.
void st_driveid(uint8_t* p) { st_lsmid(p); }
// A pool id is compared and stored as one 32-bit big-endian number, so the wildcard becomes four
// 0xFF bytes.
void st_poolid(uint8_t* p) {
  if (static_cast<int32_t>(load_be32(p)) == V2_ANY_POOL) store_be32(p, static_cast<uint32_t>(-1));
}
void st_priority(uint8_t* p) {
  if (static_cast<int8_t>(p[0]) == V2_SAME_PRIORITY) p[0] = static_cast<uint8_t>(SAME_PRIORITY);
}

// The identifier of a RESPONSE_STATUS, by the record's own type.
void st_response_status(uint8_t* p) {
  // No length check is needed here: st_list has already made sure that the element around this
  // record lies inside the message.
  uint8_t* id = p + offsetof(RESPONSE_STATUS, identifier);
  switch (static_cast<TYPE>(load_be32(p + offsetof(RESPONSE_STATUS, type)))) {
    case TYPE_ACS: st_acs(id); break;
    case TYPE_CAP: st_capid(id); break;
    case TYPE_DRIVE: st_driveid(id); break;
    case TYPE_LSM:
    case TYPE_PANEL:
    case TYPE_SUBPANEL: st_lsmid(id); break;
    case TYPE_POOL: st_poolid(id); break;
    default: break;
  }
}

// The converter walks a mutable body but checks it through a BODY_VIEW.
struct st_body {
  // Both members use the same body offsets, so a check on `view` also covers a write through
  // `body` at that offset.
  uint8_t* body;
  BODY_VIEW view;
};

// A list of elements from `first`, count at `count_at`. At most 42 elements
// are visited; those visited must lie inside the message. `id` converts the
// identifier at element offset 0 (may be null), the RESPONSE_STATUS is at
// element offset `status_at` (negative: none).
bool st_list(const st_body& b, int count_at, int first, int size, void (*id)(uint8_t*), int status_at) {
  // The count field must itself lie inside the message before it can be read.
  if (!acs_check_body(st_name, b.view, count_at + COUNT_FIELD_SIZE)) return false;
  // A larger count is cut, not refused: a count of 50 gives n = 42, and only the first 42 elements
  // must fit and are converted. The count in the message keeps its value.
  unsigned n = std::min<unsigned>(b.view.u16(count_at), MAX_ID_COUNT);
  if (!acs_check_list(st_name, "list count", b.view, n, MAX_ID_COUNT, first, size)) return false;
  for (unsigned i = 0; i < n; ++i) {
    uint8_t* element = b.body + first + i * size;
    if (id != nullptr) id(element);
    if (status_at >= 0) st_response_status(element + status_at);
  }
  return true;
}

// A fixed field of `size` bytes at body offset `at`.
bool st_field(const st_body& b, int at, int size, void (*convert)(uint8_t*)) {
  // The end of the field is what gets checked, so a field cut off by the end of the message is
  // refused before `convert` writes to it.
  if (!acs_check_body(st_name, b.view, at + size)) return false;
  convert(b.body + at);
  return true;
}

// Returns 0 with *ok false when the field is cut off, so callers must test ok before they switch
// on the type.
int32_t st_type_at(const st_body& b, int at, bool* ok) {
  *ok = acs_check_body(st_name, b.view, at + TYPE_FIELD_SIZE);
  return *ok ? b.view.i32(at) : 0;
}

constexpr int VOL_STATUS_AT = offsetof(VOLUME_STATUS_ELEMENT, vol_status);
constexpr int ID_STATUS_AT = offsetof(IDENTIFIER_STATUS_ELEMENT, id_status);
constexpr int VOL_SIZE = sizeof(VOLUME_STATUS_ELEMENT);
constexpr int ID_SIZE = sizeof(IDENTIFIER_STATUS_ELEMENT);

bool st_audit(const st_body& b, bool intermediate) {
  // Done before the two forms part, so a final audit gets its cap id converted as well as an
  // intermediate one.
  if (!st_field(b, offsetof(EJECT_ENTER_RESPONSE_BODY, cap_id), 3, st_capid)) return false;
  if (intermediate) {
    // Volume elements pass a null `id`: only the status record inside them is converted.
    return st_list(b, offsetof(EJECT_ENTER_RESPONSE_BODY, count), offsetof(EJECT_ENTER_RESPONSE_BODY, volume_status),
                   VOL_SIZE, nullptr, VOL_STATUS_AT);
  }
  bool ok;
  TYPE type = static_cast<TYPE>(st_type_at(b, offsetof(AUDIT_RESPONSE_BODY, type), &ok));
  if (!ok) return false;
  constexpr int count_at = offsetof(AUDIT_RESPONSE_BODY, count);
  constexpr int first = offsetof(AUDIT_RESPONSE_BODY, list);
  switch (type) {
    case TYPE_ACS: return st_list(b, count_at, first, ID_SIZE, st_acs, ID_STATUS_AT);
    case TYPE_LSM:
    case TYPE_PANEL: return st_list(b, count_at, first, ID_SIZE, st_lsmid, ID_STATUS_AT);
    case TYPE_SUBPANEL:
      return st_list(b, count_at, first, sizeof(SUBPANEL_STATUS_ELEMENT), st_lsmid,
                     offsetof(SUBPANEL_STATUS_ELEMENT, subpanel_status));
    // For another type no list is walked; the cap id above is the only change.
    default: return true;
  }
}

bool st_vary(const st_body& b) {
  bool ok;
  TYPE type = static_cast<TYPE>(st_type_at(b, offsetof(VARY_RESPONSE_BODY, type), &ok));
  if (!ok) return false;
  void (*id)(uint8_t*) = nullptr;
  switch (type) {
    case TYPE_ACS:
    case TYPE_PORT:  // the PORTID's ACS
      id = st_acs;
      break;
    case TYPE_CAP: id = st_capid; break;
    case TYPE_DRIVE: id = st_driveid; break;
    case TYPE_LSM: id = st_lsmid; break;
    // Another type passes with its list untouched; it is acs_cvt_v3_v4 that answers
    // STATUS_INVALID_TYPE for it.
    default: return true;
  }
  return st_list(b, offsetof(VARY_RESPONSE_BODY, count), offsetof(VARY_RESPONSE_BODY, id_status), ID_SIZE, id,
                 ID_STATUS_AT);
}

bool st_lock(const st_body& b) {
  bool ok;
  TYPE type = static_cast<TYPE>(st_type_at(b, offsetof(LOCK_RESPONSE_BODY, type), &ok));
  if (!ok) return false;
  constexpr int count_at = offsetof(LOCK_RESPONSE_BODY, count);
  constexpr int first = offsetof(LOCK_RESPONSE_BODY, list);
  if (type == TYPE_DRIVE) return st_list(b, count_at, first, ID_SIZE, st_driveid, ID_STATUS_AT);
  if (type == TYPE_VOLUME) return st_list(b, count_at, first, VOL_SIZE, nullptr, VOL_STATUS_AT);
  return true;
}

// Query entries in their version 2/3 forms.
STATUS st_query(const st_body& b) {
  bool ok;
  TYPE type = static_cast<TYPE>(st_type_at(b, offsetof(QUERY_RESPONSE_BODY_V3, type), &ok));
  if (!ok) return STATUS_PROCESS_FAILURE;
  constexpr int count_at = offsetof(QUERY_RESPONSE_BODY_V3, count);
  constexpr int first = offsetof(QUERY_RESPONSE_BODY_V3, entries);
  int size = 0;
  // Distance of the identifier from the start of its entry; only the scratch case sets it, the
  // others convert at offset 0.
  int id_at = 0;
  void (*id)(uint8_t*) = nullptr;
  switch (type) {
    case TYPE_ACS: size = sizeof(QU_ACS_STATUS), id = st_acs; break;
    case TYPE_LSM: size = sizeof(QU_LSM_STATUS), id = st_lsmid; break;
    case TYPE_CAP: size = sizeof(QU_CAP_STATUS), id = st_capid; break;
    case TYPE_DRIVE: size = sizeof(QU_DRV_STATUS_V3), id = st_driveid; break;
    case TYPE_PORT: size = sizeof(QU_PORT_STATUS), id = st_acs; break;
    case TYPE_POOL: size = sizeof(QU_POOL_STATUS), id = st_poolid; break;
    case TYPE_SCRATCH:
      size = sizeof(QU_SCR_STATUS_V3), id = st_poolid, id_at = offsetof(QU_SCR_STATUS_V3, pool_id);
      break;
    case TYPE_MOUNT_SCRATCH: size = sizeof(QU_MSC_STATUS_V3), id = st_poolid; break;
    case TYPE_STORAGE_SERVER:
    case TYPE_MOUNT:
    case TYPE_KOSAN_REQUEST:
    case TYPE_VOLUME:
    // These types return before the count is read, so neither the count nor the entries are
    // checked in this step.
    case TYPE_CLEAN: return STATUS_SUCCESS;
    default: return STATUS_INVALID_TYPE;
  }
  if (!acs_check_body(st_name, b.view, count_at + COUNT_FIELD_SIZE)) return STATUS_PROCESS_FAILURE;
  // Cut to MAX_ID_COUNT as in st_list. `id` cannot be null in the loop below, because each case
  // that gets this far has set it.
  unsigned n = std::min<unsigned>(b.view.u16(count_at), MAX_ID_COUNT);
  if (!acs_check_list(st_name, "query count", b.view, n, MAX_ID_COUNT, first, size)) return STATUS_PROCESS_FAILURE;
  for (unsigned i = 0; i < n; ++i) id(b.body + first + i * size + id_at);
  return STATUS_SUCCESS;
}

}  // namespace

STATUS acs_cvt_v2_v3(void* buffer, int* byte_count) {
  uint8_t* message = static_cast<uint8_t*>(buffer);
  // BODY_VIEW is built from this length, so it is checked first. A refusal here leaves the message
  // as it was, including its version.
  if (*byte_count < 0 || *byte_count > MAX_MESSAGE_SIZE) {
    ml_log_event("%s: byte count %d outside the message buffer, response refused\n", st_name, *byte_count);
    return STATUS_PROCESS_FAILURE;
  }
  store_be32(message + PKT_VERSION, VERSION3);
  uint8_t options = message[PKT_MESSAGE_OPTIONS];
  // An acknowledgement only gets the new version number; its body is not looked at.
  if (options & ACKNOWLEDGE) return STATUS_SUCCESS;
  st_body b{message + PKT_BODY, BODY_VIEW(message, *byte_count)};
  bool ok = true;
  switch (static_cast<COMMAND>(load_be32(message + PKT_COMMAND))) {
    case COMMAND_AUDIT: ok = st_audit(b, (options & INTERMEDIATE) != 0); break;
    case COMMAND_CANCEL:
    case COMMAND_IDLE:
    case COMMAND_START: break;
    case COMMAND_DISMOUNT:
    case COMMAND_MOUNT: ok = st_field(b, offsetof(MOUNT_RESPONSE_BODY, drive_id), 4, st_driveid); break;
    // Eject and enter share the layout of an intermediate audit, so st_audit is told to take that
    // branch whatever the options say.
    case COMMAND_EJECT:
    case COMMAND_ENTER: ok = st_audit(b, true); break;
    case COMMAND_MOUNT_SCRATCH:
      ok = st_field(b, offsetof(MOUNT_SCRATCH_RESPONSE_BODY, pool_id), 4, st_poolid) &&
           st_field(b, offsetof(MOUNT_SCRATCH_RESPONSE_BODY, drive_id), 4, st_driveid);
      break;
    case COMMAND_VARY: ok = st_vary(b); break;
    case COMMAND_SET_SCRATCH:
      ok = st_field(b, offsetof(SET_SCRATCH_RESPONSE_BODY, pool_id), 4, st_poolid) &&
           st_list(b, offsetof(SET_SCRATCH_RESPONSE_BODY, count), offsetof(SET_SCRATCH_RESPONSE_BODY, volume_status),
                   VOL_SIZE, nullptr, VOL_STATUS_AT);
      break;
    case COMMAND_DEFINE_POOL:
      ok = st_list(b, offsetof(DEFINE_POOL_RESPONSE_BODY, count), offsetof(DEFINE_POOL_RESPONSE_BODY, pool_status),
                   ID_SIZE, st_poolid, ID_STATUS_AT);
      break;
    case COMMAND_DELETE_POOL:
      ok = st_list(b, offsetof(DELETE_POOL_RESPONSE_BODY, count), offsetof(DELETE_POOL_RESPONSE_BODY, pool_status),
                   ID_SIZE, st_poolid, ID_STATUS_AT);
      break;
    case COMMAND_SET_CLEAN:
      ok = st_list(b, offsetof(SET_CLEAN_RESPONSE_BODY, count), offsetof(SET_CLEAN_RESPONSE_BODY, volume_status),
                   VOL_SIZE, nullptr, VOL_STATUS_AT);
      break;
    case COMMAND_LOCK:
    case COMMAND_UNLOCK:
    case COMMAND_CLEAR_LOCK: ok = st_lock(b); break;
    case COMMAND_QUERY_LOCK: {
      bool has_type;
      TYPE type = static_cast<TYPE>(st_type_at(b, offsetof(QUERY_LOCK_RESPONSE_BODY, type), &has_type));
      // A cut-off type fails; a type other than TYPE_DRIVE succeeds untouched. The drive elements
      // hold no RESPONSE_STATUS to convert, hence the -1.
      ok = has_type && (type != TYPE_DRIVE ||
                        st_list(b, offsetof(QUERY_LOCK_RESPONSE_BODY, count), offsetof(QUERY_LOCK_RESPONSE_BODY, list),
                                sizeof(DRV_LOCK_INFO), st_driveid, -1));
      break;
    }
    case COMMAND_SET_CAP:
      ok = st_field(b, offsetof(SET_CAP_RESPONSE_BODY, cap_priority), 1, st_priority) &&
           st_list(b, offsetof(SET_CAP_RESPONSE_BODY, count), offsetof(SET_CAP_RESPONSE_BODY, cap_status), ID_SIZE,
                   st_capid, ID_STATUS_AT);
      break;
    // Returned directly, because st_query tells an invalid type from a malformed body, which `ok`
    // could not express.
    case COMMAND_QUERY: return st_query(b);
    default: return STATUS_INVALID_COMMAND;
  }
  return ok ? STATUS_SUCCESS : STATUS_PROCESS_FAILURE;
}
