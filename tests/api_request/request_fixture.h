// Shared helpers of the request-side tests: identifier literals, expected
// packets built field by field, captured log lines, and a fixture that
// points the client at a fake gateway.
#ifndef TOLMA_TESTS_REQUEST_FIXTURE_H
#define TOLMA_TESTS_REQUEST_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "acsapi.h"
#include "acsipc.h"
#include "cl_ipc.h"
#include "fake_gateway.h"
#include "ml_log.h"

namespace req_test {

using tolma_test::Bytes;
using tolma_test::FakeGateway;

inline CAPID cap(int acs, int lsm, int c) {
  return CAPID{{static_cast<ACS>(acs), static_cast<LSM>(lsm)}, static_cast<CAP>(c)};
}
inline LSMID lsm(int acs, int l) { return LSMID{static_cast<ACS>(acs), static_cast<LSM>(l)}; }
inline PANELID panel(int acs, int l, int p) { return PANELID{lsm(acs, l), static_cast<PANEL>(p)}; }
inline DRIVEID drive(int acs, int l, int p, int d) { return DRIVEID{panel(acs, l, p), static_cast<DRIVE>(d)}; }
inline PORTID port(int acs, int p) { return PORTID{static_cast<ACS>(acs), static_cast<PORT>(p)}; }
inline POOLID pool(POOL p) {
  POOLID id{};
  id.pool = p;
  return id;
}
inline VOLID vol(const char* label) {
  VOLID v{};
  std::strncpy(v.external_label, label, EXTERNAL_LABEL_SIZE);
  return v;
}
inline VOLRANGE range(const char* first, const char* last) { return VOLRANGE{vol(first), vol(last)}; }

// Bytes of wire fields.
inline Bytes be16(uint16_t v) { return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; }
inline Bytes be32(uint32_t v) {
  return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
          static_cast<uint8_t>(v)};
}
inline Bytes label(const char* text) {  // a VOLID: 6 characters and a NUL
  Bytes b(7, 0);
  for (size_t i = 0; i < 6 && text[i] != '\0'; ++i) b[i] = static_cast<uint8_t>(text[i]);
  return b;
}
inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The message header fields a request sets.
struct Hdr {
  uint16_t packet_id;
  COMMAND command;
  uint8_t options = EXTENDED;
  uint32_t extended = 0;
  int16_t lock_id = 0;
  int32_t version = VERSION4;
  std::string user_id = {};  // up to 64 characters, NUL-padded
};

// One body field: its body offset and its bytes.
struct Field {
  size_t at;
  Bytes bytes;
};

// A request packet of `size` bytes: IPC header zero, the header fields of
// `h`, the body fields; every other byte zero.
inline Bytes packet(size_t size, const Hdr& h, const std::vector<Field>& body) {
  Bytes p(size, 0);
  auto put = [&](size_t at, const Bytes& b) {
    for (size_t i = 0; i < b.size() && at + i < p.size(); ++i) p[at + i] = b[i];
  };
  put(56, be16(h.packet_id));
  put(60, be32(static_cast<uint32_t>(h.command)));
  p[64] = h.options;
  put(68, be32(static_cast<uint32_t>(h.version)));
  put(72, be32(h.extended));
  put(76, be16(static_cast<uint16_t>(h.lock_id)));
  for (size_t i = 0; i < h.user_id.size() && i < 64; ++i) p[78 + i] = static_cast<uint8_t>(h.user_id[i]);
  for (const Field& f : body) put(224 + f.at, f.bytes);
  return p;
}

// Log lines of the message log, captured through its hook.
inline std::vector<std::string>& log_lines() {
  static std::vector<std::string> lines;
  return lines;
}
inline void capture_log(const char* text) { log_lines().push_back(text); }

// A fake gateway that the client sends to, packet version 4, the set-up
// done and log output captured (instead of going to the event logger).
class GatewayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A host name that does not resolve is logged now, on standard error
    // before the event-log forwarding is set up, and not in the test.
    cl_ipc_host_lookup();
    ASSERT_TRUE(gw.ok());
    ::unsetenv("TOLMA_PACKET_VERSION");
    gw.export_socket_name();
    ASSERT_EQ(acs_verify_ssi_running(), STATUS_SUCCESS);
    ml_output_register(capture_log);
    log_lines().clear();
  }
  void TearDown() override { ml_output_register(nullptr); }

  // The message the gateway received as number n (waiting for it).
  Bytes received(size_t n) {
    EXPECT_TRUE(gw.wait_for_messages(n + 1)) << "message " << n << " did not arrive";
    return gw.message(n);
  }
  // Checks that the gateway got nothing after its first `before` messages:
  // a request sent now arrives as message number `before`.
  void expect_nothing_sent_since(size_t before) {
    ASSERT_EQ(acs_start(0xFFFF), STATUS_SUCCESS);
    Bytes m = received(before);
    EXPECT_EQ(tolma_test::get_be16(m, 56), 0xFFFF) << "an earlier request reached the gateway";
    EXPECT_EQ(tolma_test::get_be32(m, 60), static_cast<uint32_t>(COMMAND_START));
  }

  FakeGateway gw;
};

}  // namespace req_test

#endif
