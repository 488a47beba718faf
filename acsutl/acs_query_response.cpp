// Unpacking of query responses into their result records. Entries are
// moved as opaque blocks; only the counts that bound them are examined.
#include "acs_query.h"
#include "acs_response_util.h"
#include "acsipc.h"

namespace {

// Turns a version 4 query response into the caller's result record. The status is judged first,
// then the queried type, whose entry size steers the rest: an error status yields a record with
// zero counts, a storage server reply one entry, a media reply one fixed block of tables, and the
// other types a counted list. Each path finishes its bounds checks before its first write, so a
// refused message leaves the record as it was.
const char* const st_name = "acs_query_response";

// These offsets come from the ACS record but serve the other list types too; the assertion below
// ties sample records to the same layout.
constexpr long REC_STATUS = offsetof(QUERY_ACS_RESPONSE, query_acs_status);
constexpr long REC_COUNT = offsetof(QUERY_ACS_RESPONSE, count);
constexpr long REC_ENTRIES = offsetof(QUERY_ACS_RESPONSE, acs_status);
constexpr long REC_MEDIA_COUNT = offsetof(QUERY_MMI_RESPONSE, mixed_media_info_status.media_count);
constexpr long REC_DRIVE_TYPE_COUNT = offsetof(QUERY_MMI_RESPONSE, mixed_media_info_status.drive_type_count);
constexpr int BODY_TYPE = offsetof(QUERY_RESPONSE_BODY, type);
constexpr int BODY_DATA = offsetof(QUERY_RESPONSE_BODY, data);
constexpr int BODY_COUNT = offsetof(QUERY_RESPONSE_BODY, data.list.count);
constexpr int BODY_ENTRIES = offsetof(QUERY_RESPONSE_BODY, data.list.entries);

// Every query record but the media one: status at 0, count at 4, entries at 8.
static_assert(offsetof(QUERY_SRV_RESPONSE, srv_status) == REC_ENTRIES &&
              offsetof(QUERY_SRV_RESPONSE, query_srv_status) == REC_STATUS &&
              offsetof(QUERY_MNT_RESPONSE, mnt_status) == REC_ENTRIES &&
              offsetof(QUERY_CLN_RESPONSE, cln_status) == REC_ENTRIES &&
              offsetof(QUERY_SRV_RESPONSE, count) == REC_COUNT);

// Entry size of a queried TYPE, 0 for a TYPE without a record.
int st_entry_size(TYPE type) {
  // The size is used both as the stride through the message and as the length copied to the
  // record. For TYPE_MIXED_MEDIA_INFO it covers the whole block of counts and tables, not one
  // entry.
  switch (type) {
    case TYPE_ACS: return sizeof(QU_ACS_STATUS);
    case TYPE_LSM: return sizeof(QU_LSM_STATUS);
    case TYPE_CAP: return sizeof(QU_CAP_STATUS);
    case TYPE_DRIVE: return sizeof(QU_DRIVE_STATUS);
    case TYPE_MOUNT: return sizeof(QU_MOUNT_STATUS);
    case TYPE_VOLUME: return sizeof(QU_VOL_STATUS);
    case TYPE_PORT: return sizeof(QU_PORT_STATUS);
    case TYPE_KOSAN_REQUEST: return sizeof(QU_REQ_STATUS);
    case TYPE_SCRATCH: return sizeof(QU_SCRATCH_STATUS);
    case TYPE_POOL: return sizeof(QU_POOL_STATUS);
    case TYPE_MOUNT_SCRATCH: return sizeof(QU_MSC_STATUS);
    case TYPE_CLEAN: return sizeof(QU_CLEAN_STATUS);
    case TYPE_STORAGE_SERVER: return sizeof(QU_SRV_STATUS);
    case TYPE_MIXED_MEDIA_INFO: return sizeof(QU_MEDIA_RESPONSE);
    default: return 0;
  }
}

STATUS st_bad_type(int32_t type) {
  acs_caller = ACS_CALLER_QUERY_RESPONSE;
  acs_error(ACSMSG_BAD_QUERY_TYPE, static_cast<int>(type));
  return STATUS_PROCESS_FAILURE;
}

// The drive lists of mount and scratch-mount entries hold 165 drives.
bool st_check_drive_counts(const BODY_VIEW& body, unsigned count, int size, int drive_count_at) {
  // Run this after acs_check_list: u16 gives zero for a field outside the body, so a cut-off entry
  // would pass here as one with no drives. For i = 2 the count is read at BODY_ENTRIES + 2 * size
  // + drive_count_at.
  for (unsigned i = 0; i < count; ++i) {
    unsigned drives = body.u16(BODY_ENTRIES + static_cast<int>(i) * size + drive_count_at);
    if (!acs_check_count(st_name, "drive count", drives, MAX_QU_DRIVES)) return false;
  }
  return true;
}

// The used entries of the media and drive type tables, and their
// compatibility lists, must fit their arrays.
bool st_check_media(const BODY_VIEW& body) {
  constexpr int media = BODY_DATA;
  unsigned media_count = body.u16(media + offsetof(QU_MEDIA_RESPONSE, media_count));
  unsigned drive_type_count = body.u16(media + offsetof(QU_MEDIA_RESPONSE, drive_type_count));
  // Both counts are bounded before the loops use them as limits; otherwise the loops would step
  // past the tables.
  if (!acs_check_count(st_name, "media type count", media_count, MAX_QU_MEDIA_TYPES) ||
      !acs_check_count(st_name, "drive type count", drive_type_count, MAX_QU_DRIVE_TYPES)) {
    return false;
  }
  // Rows beyond media_count are not examined, although the caller copies the whole block including
  // them.
  for (unsigned i = 0; i < media_count; ++i) {
    int at = media + offsetof(QU_MEDIA_RESPONSE, media_info) + static_cast<int>(i * sizeof(MEDIA_INFO)) +
             offsetof(MEDIA_INFO, compat_count);
    if (!acs_check_count(st_name, "compatible drive type count", body.u16(at), MAX_COMPAT_DRIVE_TYPES)) return false;
  }
  for (unsigned i = 0; i < drive_type_count; ++i) {
    int at = media + offsetof(QU_MEDIA_RESPONSE, drive_type_info) + static_cast<int>(i * sizeof(DRIVE_TYPE_INFO)) +
             offsetof(DRIVE_TYPE_INFO, compat_count);
    if (!acs_check_count(st_name, "compatible media type count", body.u16(at), MAX_COMPAT_MEDIA_TYPES)) return false;
  }
  return true;
}

}  // namespace

STATUS acs_query_response(void* record, const void* message, int byte_count) {
  BODY_VIEW body(message, byte_count);
  // Only the part ahead of the identifier is required here, so an error reply that ends there can
  // still be judged by its status.
  if (!acs_check_body(st_name, body, offsetof(RESPONSE_STATUS, identifier))) return STATUS_PROCESS_FAILURE;
  STATUS status = static_cast<STATUS>(body.i32(offsetof(RESPONSE_STATUS, status)));
  // A server that rejects the media query names that type in the response status, and this counts
  // as an answer: the record gets the status and two zero counts. The test must precede the one
  // that refuses STATUS_INVALID_TYPE in general.
  if (status == STATUS_INVALID_TYPE && body.i32(offsetof(RESPONSE_STATUS, type)) == TYPE_MIXED_MEDIA_INFO) {
    acs_put32(record, REC_STATUS, status);
    acs_put16(record, REC_MEDIA_COUNT, 0);
    acs_put16(record, REC_DRIVE_TYPE_COUNT, 0);
    return STATUS_SUCCESS;
  }
  if (!acs_check_body(st_name, body, BODY_TYPE + TYPE_FIELD_SIZE)) return STATUS_PROCESS_FAILURE;
  TYPE type = static_cast<TYPE>(body.i32(BODY_TYPE));
  int size = st_entry_size(type);
  // Refusing size 0 here also keeps the division by size further down from dividing by zero.
  if (status == STATUS_INVALID_TYPE || size == 0) return st_bad_type(type);

  // With an error status nothing after the type is read; the zero counts tell the application that
  // no entries follow.
  if (status != STATUS_SUCCESS) {
    acs_put32(record, REC_STATUS, status);
    if (type == TYPE_MIXED_MEDIA_INFO) {
      acs_put16(record, REC_MEDIA_COUNT, 0);
      acs_put16(record, REC_DRIVE_TYPE_COUNT, 0);
    } else {
      acs_put16(record, REC_COUNT, 0);
    }
    return STATUS_SUCCESS;
  }

  if (type == TYPE_STORAGE_SERVER) {
    // This reply carries no count: its single entry starts at BODY_DATA, where list replies keep
    // their list header, and the record's count of 1 is supplied here.
    if (!acs_check_body(st_name, body, BODY_DATA + size)) return STATUS_PROCESS_FAILURE;
    acs_put32(record, REC_STATUS, status);
    acs_put16(record, REC_COUNT, 1);
    acs_putbytes(record, REC_ENTRIES, body.at(BODY_DATA), static_cast<size_t>(size));
    return STATUS_SUCCESS;
  }
  if (type == TYPE_MIXED_MEDIA_INFO) {
    // The length check comes first because a missing count would read as zero and pass
    // st_check_media.
    if (!acs_check_body(st_name, body, BODY_DATA + size) || !st_check_media(body)) return STATUS_PROCESS_FAILURE;
    acs_put32(record, REC_STATUS, status);
    // One copy fills both counts and all tables. It starts at the record's media_count, so it
    // relies on that field opening the block in the message as well.
    acs_putbytes(record, REC_MEDIA_COUNT, body.at(BODY_DATA), static_cast<size_t>(size));
    return STATUS_SUCCESS;
  }

  if (!acs_check_body(st_name, body, BODY_COUNT + COUNT_FIELD_SIZE)) return STATUS_PROCESS_FAILURE;
  unsigned count = body.u16(BODY_COUNT);
  // The record holds as many entries as the largest message can carry.
  if (!acs_check_list(st_name, "query count", body, count, QU_MAX_ENTRY_BYTES / size, BODY_ENTRIES, size)) {
    return STATUS_PROCESS_FAILURE;
  }
  if (type == TYPE_MOUNT && !st_check_drive_counts(body, count, size, offsetof(QU_MOUNT_STATUS, drive_count))) {
    return STATUS_PROCESS_FAILURE;
  }
  if (type == TYPE_MOUNT_SCRATCH && !st_check_drive_counts(body, count, size, offsetof(QU_MSC_STATUS, drive_count))) {
    return STATUS_PROCESS_FAILURE;
  }
  acs_put32(record, REC_STATUS, status);
  acs_put16(record, REC_COUNT, static_cast<uint16_t>(count));
  // Only the used entries are copied; a count of zero copies nothing and leaves the rest of the
  // record untouched.
  acs_putbytes(record, REC_ENTRIES, body.at(BODY_ENTRIES), static_cast<size_t>(count) * size);
  return STATUS_SUCCESS;
}
