// Unpacking of vary responses into their result records.
#include "acs_response_util.h"
#include "acsipc.h"

// Turns a vary response into the record of the varied type. The type selects a LIST_COPY that says
// where ids and statuses lie in the message and in the record; the list is then checked, the
// common fields are written and acs_copy_list moves the elements. The cases differ only in id
// width and record offsets, since the message uses one element layout for all of them.
STATUS acs_vary_response(void* record, const void* message, int byte_count) {
  static const char* const name = "acs_vary_response";
  BODY_VIEW body(message, byte_count);
  constexpr int count_at = offsetof(VARY_RESPONSE_BODY, count);
  constexpr int first = offsetof(VARY_RESPONSE_BODY, id_status);
  constexpr int status_at = offsetof(IDENTIFIER_STATUS_ELEMENT, id_status) + offsetof(RESPONSE_STATUS, status);
  // Reaching to the end of the count is enough for the fixed fields; the elements are checked
  // separately once the type is known.
  if (!acs_check_body(name, body, count_at + COUNT_FIELD_SIZE)) return STATUS_PROCESS_FAILURE;
  TYPE type = static_cast<TYPE>(body.i32(offsetof(VARY_RESPONSE_BODY, type)));
  unsigned count = body.u16(count_at);
  // Zeroed so that an element_size of 0 afterwards marks a type that no case matched.
  LIST_COPY list{};
  switch (type) {
    case TYPE_ACS:
      list = {first,     sizeof(IDENTIFIER_STATUS_ELEMENT),      0, sizeof(ACS), offsetof(VARY_ACS_RESPONSE, acs_id),
              status_at, offsetof(VARY_ACS_RESPONSE, acs_status)};
      break;
    case TYPE_CAP:
      list = {first,     sizeof(IDENTIFIER_STATUS_ELEMENT),      0, sizeof(CAPID), offsetof(VARY_CAP_RESPONSE, cap_id),
              status_at, offsetof(VARY_CAP_RESPONSE, cap_status)};
      break;
    case TYPE_DRIVE:
      list = {first,
              sizeof(IDENTIFIER_STATUS_ELEMENT),
              0,
              sizeof(DRIVEID),
              offsetof(VARY_DRV_RESPONSE, drive_id),
              status_at,
              offsetof(VARY_DRV_RESPONSE, drive_status)};
      break;
    case TYPE_LSM:
      list = {first,     sizeof(IDENTIFIER_STATUS_ELEMENT),      0, sizeof(LSMID), offsetof(VARY_LSM_RESPONSE, lsm_id),
              status_at, offsetof(VARY_LSM_RESPONSE, lsm_status)};
      break;
    case TYPE_PORT:
      list = {
          first,     sizeof(IDENTIFIER_STATUS_ELEMENT),       0, sizeof(PORTID), offsetof(VARY_PRT_RESPONSE, port_id),
          status_at, offsetof(VARY_PRT_RESPONSE, port_status)};
      break;
    default: break;
  }
  bool known = list.element_size != 0;
  // The check is skipped for an unknown type, whose elements are never followed. For the others
  // MAX_ID_COUNT bounds the record's arrays.
  if (known && !acs_check_list(name, "list count", body, count, MAX_ID_COUNT, first, list.element_size)) {
    return STATUS_PROCESS_FAILURE;
  }
  // Status, state and count lie at 0, 4 and 8 in every vary record; they are
  // written before the type is judged.
  acs_putbytes(record, offsetof(VARY_ACS_RESPONSE, vary_acs_status), body.at(offsetof(RESPONSE_STATUS, status)),
               STATUS_FIELD_SIZE);
  // Status and state are moved as raw bytes and keep the message's byte order, while the count was
  // read as a number and is stored big-endian again by acs_put16.
  acs_putbytes(record, offsetof(VARY_ACS_RESPONSE, acs_state), body.at(offsetof(VARY_RESPONSE_BODY, state)),
               sizeof(STATE));
  acs_put16(record, offsetof(VARY_ACS_RESPONSE, count), static_cast<uint16_t>(count));
  // The record already holds status, state and count at this point, even though the call fails.
  if (!known) {
    acs_caller = ACS_CALLER_VARY_RESPONSE;
    acs_error(ACSMSG_BAD_VARY_TYPE, static_cast<int>(type));
    return STATUS_PROCESS_FAILURE;
  }
  acs_copy_list(record, body, count, list);
  return STATUS_SUCCESS;
}
