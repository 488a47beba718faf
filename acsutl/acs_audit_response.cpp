// Unpacking of audit responses into their result records.
#include <cstring>

#include "acs_response_util.h"
#include "acsipc.h"

namespace {

// Unpacks the body of an audit response into the record the caller supplies. Both functions view
// the message through BODY_VIEW, check that the body reaches a field before reading it, and pass
// the count through acs_check_list before copying entries. The message holds one array of
// identifier and status pairs, while the record holds two parallel arrays, and the LIST_COPY
// handed to acs_copy_list describes that split. These constants locate the status code inside one
// element, as the sum of two nested offsets.
constexpr int VOL_STATUS_AT = offsetof(VOLUME_STATUS_ELEMENT, vol_status) + offsetof(RESPONSE_STATUS, status);
constexpr int ID_STATUS_AT = offsetof(IDENTIFIER_STATUS_ELEMENT, id_status) + offsetof(RESPONSE_STATUS, status);
constexpr int SUB_STATUS_AT = offsetof(SUBPANEL_STATUS_ELEMENT, subpanel_status) + offsetof(RESPONSE_STATUS, status);

}  // namespace

// `record` must have room for a whole AUDIT_INT_RESPONSE, since all of it is cleared.
STATUS acs_audit_int_response(void* record, const void* message, int byte_count) {
  static const char* const name = "acs_audit_int_response";
  BODY_VIEW body(message, byte_count);
  constexpr int count_at = offsetof(AUDIT_INT_RESPONSE_BODY, count);
  constexpr int first = offsetof(AUDIT_INT_RESPONSE_BODY, volume_status);
  if (!acs_check_body(name, body, count_at + COUNT_FIELD_SIZE)) return STATUS_PROCESS_FAILURE;
  unsigned count = body.u16(count_at);
  if (!acs_check_list(name, "list count", body, count, MAX_ID_COUNT, first, sizeof(VOLUME_STATUS_ELEMENT))) {
    return STATUS_PROCESS_FAILURE;
  }
  // Done only after the checks, so a refused message leaves the record as it was.
  std::memset(record, 0, sizeof(AUDIT_INT_RESPONSE));
  acs_putbytes(record, offsetof(AUDIT_INT_RESPONSE, audit_int_status), body.at(offsetof(RESPONSE_STATUS, status)),
               STATUS_FIELD_SIZE);
  acs_putbytes(record, offsetof(AUDIT_INT_RESPONSE, cap_id), body.at(offsetof(AUDIT_INT_RESPONSE_BODY, cap_id)),
               sizeof(CAPID));
  acs_put16(record, offsetof(AUDIT_INT_RESPONSE, count), static_cast<uint16_t>(count));
  // The description gives, in order: first element, element size, identifier offset and size
  // within it, identifier array in the record, status offset, and status array in the record.
  acs_copy_list(record, body, count,
                {first, sizeof(VOLUME_STATUS_ELEMENT), 0, sizeof(VOLID), offsetof(AUDIT_INT_RESPONSE, vol_id),
                 VOL_STATUS_AT, offsetof(AUDIT_INT_RESPONSE, vol_status)});
  return STATUS_SUCCESS;
}

// The type in the message decides which record layout is written, so `record` must be large enough
// for whichever one arrives. The record is not cleared here, unlike in acs_audit_int_response.
STATUS acs_audit_fin_response(void* record, const void* message, int byte_count) {
  static const char* const name = "acs_audit_fin_response";
  BODY_VIEW body(message, byte_count);
  constexpr int type_at = offsetof(AUDIT_RESPONSE_BODY, type);
  constexpr int count_at = offsetof(AUDIT_RESPONSE_BODY, count);
  constexpr int first = offsetof(AUDIT_RESPONSE_BODY, list);
  // Only the type is required at first, because a storage server response is unpacked without
  // reading a count; the count gets its own check after the switch.
  if (!acs_check_body(name, body, type_at + TYPE_FIELD_SIZE)) return STATUS_PROCESS_FAILURE;
  TYPE type = static_cast<TYPE>(body.i32(type_at));
  LIST_COPY list{};
  switch (type) {
    // The list cases only fill in the description; nothing is written to the record until the
    // count has been checked.
    case TYPE_ACS:
      list = {
          first,        sizeof(IDENTIFIER_STATUS_ELEMENT),       0, sizeof(ACS), offsetof(AUDIT_ACS_RESPONSE, acs_id),
          ID_STATUS_AT, offsetof(AUDIT_ACS_RESPONSE, acs_status)};
      break;
    case TYPE_LSM:
      list = {
          first,        sizeof(IDENTIFIER_STATUS_ELEMENT),       0, sizeof(LSMID), offsetof(AUDIT_LSM_RESPONSE, lsm_id),
          ID_STATUS_AT, offsetof(AUDIT_LSM_RESPONSE, lsm_status)};
      break;
    case TYPE_PANEL:
      list = {first,
              sizeof(IDENTIFIER_STATUS_ELEMENT),
              0,
              sizeof(PANELID),
              offsetof(AUDIT_PNL_RESPONSE, panel_id),
              ID_STATUS_AT,
              offsetof(AUDIT_PNL_RESPONSE, panel_status)};
      break;
    case TYPE_SUBPANEL:
      list = {first,
              sizeof(SUBPANEL_STATUS_ELEMENT),
              0,
              sizeof(SUBPANELID),
              offsetof(AUDIT_SUB_RESPONSE, subpanel_id),
              SUB_STATUS_AT,
              offsetof(AUDIT_SUB_RESPONSE, subpanel_status)};
      break;
    case TYPE_STORAGE_SERVER:
      // Only the status is stored for the server, and the return skips the count and list steps.
      acs_putbytes(record, offsetof(AUDIT_SRV_RESPONSE, audit_srv_status), body.at(offsetof(RESPONSE_STATUS, status)),
                   STATUS_FIELD_SIZE);
      return STATUS_SUCCESS;
    default:
      acs_caller = ACS_CALLER_AUDIT_FIN_RESPONSE;
      acs_error(ACSMSG_BAD_AUDIT_TYPE, static_cast<int>(type));
      return STATUS_PROCESS_FAILURE;
  }
  if (!acs_check_body(name, body, count_at + COUNT_FIELD_SIZE)) return STATUS_PROCESS_FAILURE;
  unsigned count = body.u16(count_at);
  // The element size comes from the case chosen above, so the check uses the same stride as the
  // copy.
  if (!acs_check_list(name, "list count", body, count, MAX_ID_COUNT, first, list.element_size)) {
    return STATUS_PROCESS_FAILURE;
  }
  // Status at 0 and count at 4 in every audit record.
  acs_putbytes(record, 0, body.at(offsetof(RESPONSE_STATUS, status)), STATUS_FIELD_SIZE);
  acs_put16(record, offsetof(AUDIT_ACS_RESPONSE, count), static_cast<uint16_t>(count));
  acs_copy_list(record, body, count, list);
  return STATUS_SUCCESS;
}
