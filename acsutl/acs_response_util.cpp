// Bounds checks and status sets shared by the response side.
#include "acs_response_util.h"

#include "ml_log.h"

// Holds the checks that unpackers and converters make before they trust a length or count, the
// status sets that steer conversion, and the shared list copy. The checks build on each other: a
// list must first fit its capacity, then lie inside the message. Each refusal logs one line and
// returns false, leaving the caller to fail.
bool acs_check_body(const char* function, const BODY_VIEW& body, long size) {
  if (body.has(0, size)) return true;
  ml_log_event("%s: message of %d bytes is too short for its body, response refused\n", function,
               body.length + PKT_BODY);
  return false;
}

bool acs_check_count(const char* function, const char* what, unsigned count, long capacity) {
  if (static_cast<long>(count) <= capacity) return true;
  ml_log_event("%s: %s %u exceeds %ld, response refused\n", function, what, count, capacity);
  return false;
}

bool acs_check_list(const char* function, const char* what, const BODY_VIEW& body, unsigned count, long capacity,
                    long first, long entry_size) {
  // Capacity goes first, so the product below is formed only from a bounded count. A count equal
  // to the capacity passes.
  if (!acs_check_count(function, what, count, capacity)) return false;
  if (body.has(first, static_cast<long>(count) * entry_size)) return true;
  ml_log_event("%s: %s %u runs past the message of %d bytes, response refused\n", function, what, count,
               body.length + PKT_BODY);
  return false;
}

bool acs_in_retrieval_set(STATUS status) {
  switch (status) {
    case STATUS_SUCCESS:
    case STATUS_DONE:
    case STATUS_RECOVERY_COMPLETE:
    case STATUS_NORMAL:
    case STATUS_INVALID_CAP:
    case STATUS_MULTI_ACS_AUDIT:
    case STATUS_VALID: return true;
    default: return false;
  }
}

bool acs_in_final_set(STATUS status) {
  // The retrieval set less two: STATUS_INVALID_CAP and STATUS_MULTI_ACS_AUDIT are in that set but
  // not in this one.
  return status != STATUS_INVALID_CAP && status != STATUS_MULTI_ACS_AUDIT && acs_in_retrieval_set(status);
}

void acs_copy_list(void* record, const BODY_VIEW& body, unsigned count, const LIST_COPY& list) {
  for (unsigned i = 0; i < count; ++i) {
    // With first 16 and element_size 20, element 2 starts at 56. Ids and statuses go to two
    // separate arrays in the record.
    long element = list.first + static_cast<long>(i) * list.element_size;
    acs_putbytes(record, list.record_ids + static_cast<long>(i) * list.id_size, body.at(element + list.id_at),
                 static_cast<size_t>(list.id_size));
    acs_putbytes(record, list.record_statuses + static_cast<long>(i) * STATUS_FIELD_SIZE,
                 body.at(element + list.status_at), STATUS_FIELD_SIZE);
  }
}
