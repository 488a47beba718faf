// optlx's calls bound to the client API library.

#include "optlx.h"

namespace {

// Passes each OkClient call straight to its acs_ function and returns that STATUS unchanged; it
// keeps no state.
class st_acsapi_client final : public OkClient {
 public:
  STATUS set_access(const char* user_id) override { return acs_set_access(user_id); }
  // STATUS_SUCCESS here only lets st_run go on to ok_acs, which reads the mount's outcome through
  // response().
  STATUS mount(uint16_t seq, LOCKID lock_id, const VOLID& vol, const DRIVEID& drive, int readonly,
               int bypass) override {
    return acs_mount(seq, lock_id, vol, drive, readonly, bypass);
  }
  STATUS dismount(uint16_t seq, LOCKID lock_id, const VOLID& vol, const DRIVEID& drive, int force) override {
    return acs_dismount(seq, lock_id, vol, drive, force);
  }
  STATUS query_drive(uint16_t seq, const DRIVEID* drives, uint16_t count) override {
    return acs_query_drive(seq, drives, count);
  }
  STATUS mount_scratch(uint16_t seq, LOCKID lock_id, POOL pool, const DRIVEID& drive, MEDIA_TYPE media) override {
    return acs_mount_scratch(seq, lock_id, pool, drive, media);
  }
  STATUS query_pool(uint16_t seq, const POOLID* pools, uint16_t count) override {
    return acs_query_pool(seq, pools, count);
  }
  // The caller's pointers go through as they are: ok_acs presets type to RT_NONE and depends on it
  // staying so when no response was read.
  STATUS response(int timeout, uint16_t* seq, uint16_t* req_id, ACS_RESPONSE_TYPE* type, uint8_t* buffer) override {
    return acs_response(timeout, seq, req_id, type, buffer);
  }
};

}  // namespace

// The client is built on the first call, and later calls return the same object.
OkClient& ok_acsapi_client() {
  static st_acsapi_client client;
  return client;
}
