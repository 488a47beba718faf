// Response bodies made of nothing but extreme values: every byte 0xff, so
// every count at its maximum, with every list TYPE the decoder knows and some it does not,
// every command and version, both CSI header forms, the whole 4096-byte
// buffer gathered. Decoding must end normally and stay inside the packet
// buffer (the sanitizer build checks the latter).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "td_decode_resp.h"
#include "td_out.h"
#include "td_print.h"

namespace {

// Redirects standard output to /dev/null for the lifetime of the object.
class StSilence {
 public:
  StSilence() {
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
  }
  ~StSilence() {
    td_out_flush();
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }
  StSilence(const StSilence&) = delete;
  StSilence& operator=(const StSilence&) = delete;

 private:
  int saved_;
};

void st_store_be32(uint8_t* p, int32_t v) {
  auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (24 - 8 * i));
}

// Fills the whole packet with `fill`, writes the header fields the decoder reads
// and the TYPE at `type_offset` of the body, and decodes the body.
void st_decode(uint8_t fill, bool adi, uint8_t options, int32_t version, int32_t command, int type_offset,
               int32_t type) {
  std::memset(td_msg_buf, fill, TD_MSG_BUF_SIZE);
  for (std::size_t i = 0; i < TD_MSG_BUF_SIZE; ++i) {
    std::snprintf(td_ascii_buf + 2 * i, 3, "%02x", td_msg_buf[i]);
  }
  td_ascii_len = 2 * TD_MSG_BUF_SIZE;
  td_adi_protocol = adi ? 1 : 0;
  td_msg_ptr = adi ? td_msg_buf + (TD_CSI_ADI_SIZE - TD_CSI_RPC_SIZE) : td_msg_buf;
  td_mopts = options;
  uint8_t* msg = td_msg_buf + (adi ? TD_CSI_ADI_SIZE : TD_CSI_RPC_SIZE);
  st_store_be32(msg + 4, command);
  msg[8] = options;
  st_store_be32(msg + 12, version);
  // The type goes where the body of either header length would have it.
  st_store_be32(msg + TD_V0_BODY_OFFSET + type_offset, type);
  st_store_be32(msg + TD_BODY_OFFSET + type_offset, type);
  td_decode_resp(version, static_cast<COMMAND>(command));
}

TEST(PktlensRespRobustness, ExtremeBodiesOfEveryCommandDecodeWithinTheBuffer) {
  const int32_t types[] = {TYPE_ACS,
                           TYPE_CAP,
                           TYPE_DRIVE,
                           TYPE_LSM,
                           TYPE_MOUNT,
                           TYPE_PANEL,
                           TYPE_PORT,
                           TYPE_KOSAN_REQUEST,
                           TYPE_STORAGE_SERVER,
                           TYPE_SUBPANEL,
                           TYPE_VOLUME,
                           TYPE_SCRATCH,
                           TYPE_POOL,
                           TYPE_MOUNT_SCRATCH,
                           TYPE_CLEAN,
                           TYPE_MIXED_MEDIA_INFO,
                           TYPE_VOLUME_RANGE,
                           -1};
  struct StHeader {
    uint8_t options;
    int32_t version;
  };
  // Extended headers of every version, with and without INTERMEDIATE, and
  // the short header of version 0.
  std::vector<StHeader> headers = {{0x02, 0}};
  for (int32_t version : {0, 1, 2, 3, 4, -1}) {
    headers.push_back({0x80, version});
    headers.push_back({0x82, version});
  }
  td_output_format = 0;
  StSilence silence;
  for (bool adi : {false, true}) {
    for (const StHeader& header : headers) {
      for (int32_t command = -1; command <= 30; ++command) {
        // The TYPE of a query, lock or query-lock body stands at 40, that of
        // an audit or vary body at 44; the other bodies have none.
        const bool typed_at_40 = command == COMMAND_QUERY || command == COMMAND_LOCK || command == COMMAND_UNLOCK ||
                                 command == COMMAND_CLEAR_LOCK || command == COMMAND_QUERY_LOCK;
        const bool typed_at_44 = command == COMMAND_AUDIT || command == COMMAND_VARY;
        if (!typed_at_40 && !typed_at_44) {
          st_decode(0xff, adi, header.options, header.version, command, 40, -1);
          continue;
        }
        for (int32_t type : types) {
          st_decode(0xff, adi, header.options, header.version, command, typed_at_40 ? 40 : 44, type);
        }
      }
    }
  }
}

}  // namespace
