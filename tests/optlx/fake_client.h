// A client API stand-in for optlx's tests: records the requests made and
// hands out scripted responses.
#ifndef TOLMA_TESTS_OPTLX_FAKE_CLIENT_H
#define TOLMA_TESTS_OPTLX_FAKE_CLIENT_H

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "optlx.h"

// Stands in for the client API under optlx, so that a test can drive a run without a server.
// FakeClient writes each request as a line of text into `calls`, and the operations return a
// status the test sets. response() then takes Reply entries from the front of `replies`, one per
// call, and reports a failed channel once they run out. The record and entry helpers build the
// bytes a Reply carries, with their integers stored big-endian.
struct Reply {
  STATUS status;
  ACS_RESPONSE_TYPE type;
  std::vector<uint8_t> record;  // written to the buffer when not empty
  uint16_t seq = 1;             // the response's sequence number
};

inline std::string fake_drive_text(const DRIVEID& d) {
  return std::to_string(d.panel_id.lsm_id.acs) + "," + std::to_string(d.panel_id.lsm_id.lsm) + "," +
         std::to_string(d.panel_id.panel) + "," + std::to_string(d.drive);
}

// Marks a label whose last byte is not zero, so a request built without its terminator no longer
// matches the expected call text.
inline std::string fake_vol_text(const VOLID& v) {
  std::string s(v.external_label, strnlen(v.external_label, sizeof v.external_label));
  if (v.external_label[EXTERNAL_LABEL_SIZE] != '\0') s += "<no terminator>";
  return s;
}

class FakeClient : public OkClient {
 public:
  std::vector<std::string> calls;
  // Returned by the mount, dismount and query requests; set_access succeeds whatever this holds.
  STATUS submit = STATUS_SUCCESS;
  std::deque<Reply> replies;

  STATUS set_access(const char* user_id) override {
    calls.push_back(std::string("set_access ") + user_id);
    return STATUS_SUCCESS;
  }
  STATUS mount(uint16_t seq, LOCKID lock_id, const VOLID& vol, const DRIVEID& drive, int readonly,
               int bypass) override {
    calls.push_back("mount " + std::to_string(seq) + " " + std::to_string(lock_id) + " " + fake_vol_text(vol) + " " +
                    fake_drive_text(drive) + " " + std::to_string(readonly) + " " + std::to_string(bypass));
    return submit;
  }
  STATUS dismount(uint16_t seq, LOCKID lock_id, const VOLID& vol, const DRIVEID& drive, int force) override {
    calls.push_back("dismount " + std::to_string(seq) + " " + std::to_string(lock_id) + " " + fake_vol_text(vol) + " " +
                    fake_drive_text(drive) + " " + std::to_string(force));
    return submit;
  }
  // Logs the first drive only, next to the full count, so `drives` must hold at least one entry.
  STATUS query_drive(uint16_t seq, const DRIVEID* drives, uint16_t count) override {
    calls.push_back("query_drive " + std::to_string(seq) + " " + fake_drive_text(drives[0]) + " " +
                    std::to_string(count));
    return submit;
  }
  STATUS mount_scratch(uint16_t seq, LOCKID lock_id, POOL pool, const DRIVEID& drive, MEDIA_TYPE media) override {
    calls.push_back("mount_scratch " + std::to_string(seq) + " " + std::to_string(lock_id) + " " +
                    std::to_string(pool) + " " + fake_drive_text(drive) + " " + std::to_string(media));
    return submit;
  }
  STATUS query_pool(uint16_t seq, const POOLID* pools, uint16_t count) override {
    calls.push_back("query_pool " + std::to_string(seq) + " " + std::to_string(pools[0].pool.get()) + " " +
                    std::to_string(count));
    return submit;
  }
  STATUS response(int timeout, uint16_t* seq, uint16_t* req_id, ACS_RESPONSE_TYPE* type, uint8_t* buffer) override {
    ++responses_read;
    last_timeout = timeout;
    // Sequence number and request id stay unwritten here; the failure status gives a caller that
    // waits without a limit a reason to stop.
    if (replies.empty()) {  // the script has ended: the channel is gone
      *type = RT_NONE;
      return STATUS_IPC_FAILURE;
    }
    Reply r = replies.front();
    replies.pop_front();
    *seq = r.seq;
    *req_id = 0;
    *type = r.type;
    // The whole record is copied, so it must fit the caller's buffer; an empty one leaves the
    // buffer as it was.
    if (!r.record.empty()) std::memcpy(buffer, r.record.data(), r.record.size());
    return r.status;
  }

  // Counts calls made after the script has ended as well, so zero proves that no response was
  // asked for.
  int responses_read = 0;
  int last_timeout = 0;
};

// Result records as acs_response leaves them in the buffer.
inline void fake_put32(std::vector<uint8_t>& r, size_t at, uint32_t v) {
  if (r.size() < at + 4) r.resize(at + 4);
  store_be32(r.data() + at, v);
}

// With vol_at 4 and drive_at 11, a seven-character name fills bytes 4 to 10 and the drive follows
// with no zero between; a shorter name is ended by the zeros already there.
inline std::vector<uint8_t> fake_mount_record(STATUS status, const char* vol, DRIVEID d, size_t vol_at,
                                              size_t drive_at) {
  std::vector<uint8_t> r(drive_at + 5, 0);
  fake_put32(r, 0, static_cast<uint32_t>(status));
  std::memcpy(r.data() + vol_at, vol, strnlen(vol, 7));
  std::memcpy(r.data() + drive_at, &d, sizeof d);
  return r;
}

// A drive or pool query record with `count` entries; the first entry is given.
inline std::vector<uint8_t> fake_query_record(STATUS status, uint16_t count, std::vector<uint8_t> first) {
  std::vector<uint8_t> r(8, 0);
  fake_put32(r, 0, static_cast<uint32_t>(status));
  store_be16(r.data() + 4, count);
  r.insert(r.end(), first.begin(), first.end());
  return r;
}

// Layout of the 20 bytes: drive at 0, volume from 4, state at 12, status at 16. An empty `vol`
// leaves its field all zero.
inline std::vector<uint8_t> fake_drive_entry(DRIVEID d, const char* vol, STATUS status) {
  std::vector<uint8_t> e(20, 0);
  std::memcpy(e.data(), &d, sizeof d);
  std::memcpy(e.data() + 4, vol, strnlen(vol, 7));
  store_be32(e.data() + 12, 1);  // state
  store_be32(e.data() + 16, static_cast<uint32_t>(status));
  return e;
}

// Layout of the 24 bytes: pool at 0, volume count at 4, status at 20; the bytes from 8 to 19 stay
// zero.
inline std::vector<uint8_t> fake_pool_entry(int32_t pool, uint32_t volumes, STATUS status = STATUS_SUCCESS) {
  std::vector<uint8_t> e(24, 0);
  store_be32(e.data(), static_cast<uint32_t>(pool));
  store_be32(e.data() + 4, volumes);
  store_be32(e.data() + 20, static_cast<uint32_t>(status));
  return e;
}

#endif
