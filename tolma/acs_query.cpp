// Query requests.
#include "acs_request_util.h"
#include "acs_requests.h"
#include "acsapi.h"
#include "acsipc.h"

namespace {

// Sends the query requests, which share one command and one body type and differ in the type field
// and the selection criteria. List queries go through st_query, which checks the set-up and the
// count, lets a small function fill the matching part of the criteria, and submits through this
// function. The plain identifier queries are generated by a macro, while request ids, pools and
// mount-scratch supply their own filler. The two queries without a list build the body themselves.
STATUS st_submit(SEQ_NO packet_id, const QUERY_REQUEST& body) {
  return acs_submit_request(packet_id, COMMAND_QUERY, EXTENDED, 0, 0, &body, sizeof body);
}

// The pick function must store both the count and the list, since only it knows which part of the
// criteria they belong to. Returning false refuses the request with STATUS_INVALID_VALUE before
// anything is sent.
template <typename T, typename Pick>
STATUS st_query(SEQ_NO packet_id, TYPE type, const T* list, uint16_t count, int32_t caller, Pick pick) {
  STATUS status = acs_verify_ssi_running();
  if (status != STATUS_SUCCESS) return status;
  if (!acs_check_count(count, caller)) return STATUS_INVALID_VALUE;
  QUERY_REQUEST body{};
  body.type = type;
  // Runs after acs_check_count has accepted the count, so the fillers do no range check of their
  // own.
  if (!pick(body, list, count)) return STATUS_INVALID_VALUE;
  return st_submit(packet_id, body);
}

}  // namespace

// Defines one public query. T must be the element type of the identifier array named by member,
// because the list is copied into it as it stands.
#define ST_ID_QUERY(name, T, member, type, caller)                                                       \
  STATUS name(SEQ_NO packet_id, const T list[], uint16_t count) {                                        \
    return st_query(packet_id, type, list, count, caller, [](QUERY_REQUEST& b, const T* l, uint16_t n) { \
      b.select_criteria.ids.count = n;                                                                   \
      return acs_copy_list(b.select_criteria.ids.identifier.member, l, n);                               \
    });                                                                                                  \
  }

ST_ID_QUERY(acs_query_acs, ACS, acs_id, TYPE_ACS, ACS_CALLER_QUERY_ACS)
ST_ID_QUERY(acs_query_cap, CAPID, cap_id, TYPE_CAP, ACS_CALLER_QUERY_CAP)
ST_ID_QUERY(acs_query_clean, VOLID, volume_id, TYPE_CLEAN, ACS_CALLER_QUERY_CLEAN)
ST_ID_QUERY(acs_query_drive, DRIVEID, drive_id, TYPE_DRIVE, ACS_CALLER_QUERY_DRIVE)
ST_ID_QUERY(acs_query_lsm, LSMID, lsm_id, TYPE_LSM, ACS_CALLER_QUERY_LSM)
ST_ID_QUERY(acs_query_mount, VOLID, volume_id, TYPE_MOUNT, ACS_CALLER_QUERY_MOUNT)
ST_ID_QUERY(acs_query_port, PORTID, port_id, TYPE_PORT, ACS_CALLER_QUERY_PORT)
ST_ID_QUERY(acs_query_volume, VOLID, volume_id, TYPE_VOLUME, ACS_CALLER_QUERY_VOLUME)

#undef ST_ID_QUERY

STATUS acs_query_request(SEQ_NO packet_id, const REQ_ID message_id[], uint16_t count) {
  // Written out because the ids are assigned one at a time to convert them, where the macro copies
  // the list whole.
  return st_query(packet_id, TYPE_KOSAN_REQUEST, message_id, count, ACS_CALLER_QUERY_REQUEST,
                  [](QUERY_REQUEST& b, const REQ_ID* l, uint16_t n) {
                    // A null list is accepted with a count of 0, when the loop below reads
                    // nothing.
                    if (n != 0 && l == nullptr) return false;
                    b.select_criteria.ids.count = n;
                    // Request ids are plain numbers: stored big-endian.
                    for (uint16_t i = 0; i < n; ++i) b.select_criteria.ids.identifier.message_id[i] = l[i];
                    return true;
                  });
}

// Pools have their own part of the criteria with its own count, so the macro, which fills ids,
// does not fit.
STATUS acs_query_pool(SEQ_NO packet_id, const POOLID pool_id[], uint16_t count) {
  return st_query(packet_id, TYPE_POOL, pool_id, count, ACS_CALLER_QUERY_POOL,
                  [](QUERY_REQUEST& b, const POOLID* l, uint16_t n) {
                    b.select_criteria.pools.count = n;
                    return acs_copy_list(b.select_criteria.pools.pool_id, l, n);
                  });
}

STATUS acs_query_scratch(SEQ_NO packet_id, const POOLID pool_id[], uint16_t count) {
  return st_query(packet_id, TYPE_SCRATCH, pool_id, count, ACS_CALLER_QUERY_SCRATCH,
                  [](QUERY_REQUEST& b, const POOLID* l, uint16_t n) {
                    b.select_criteria.pools.count = n;
                    return acs_copy_list(b.select_criteria.pools.pool_id, l, n);
                  });
}

STATUS acs_query_mount_scratch(SEQ_NO packet_id, const POOLID pool_id[], uint16_t count, MEDIA_TYPE media_type) {
  // The media type is captured because st_query hands the filler only the body, the list and the
  // count.
  return st_query(packet_id, TYPE_MOUNT_SCRATCH, pool_id, count, ACS_CALLER_QUERY_MOUNT_SCRATCH,
                  [media_type](QUERY_REQUEST& b, const POOLID* l, uint16_t n) {
                    b.select_criteria.mount_scratch.media_type = media_type;
                    b.select_criteria.mount_scratch.count = n;
                    return acs_copy_list(b.select_criteria.mount_scratch.pool_id, l, n);
                  });
}

// With no list there is no count to check or criteria to fill, so st_query is bypassed and the
// set-up check is repeated here.
STATUS acs_query_server(SEQ_NO packet_id) {
  STATUS status = acs_verify_ssi_running();
  if (status != STATUS_SUCCESS) return status;
  QUERY_REQUEST body{};
  body.type = TYPE_STORAGE_SERVER;
  return st_submit(packet_id, body);
}

STATUS acs_query_mm_info(SEQ_NO packet_id) {
  STATUS status = acs_verify_ssi_running();
  if (status != STATUS_SUCCESS) return status;
  QUERY_REQUEST body{};
  body.type = TYPE_MIXED_MEDIA_INFO;
  return st_submit(packet_id, body);
}
