// The transport seam: with a table of its own in force, a request leaves
// through its write and a response arrives through its read, with the
// library's conversions and unpacking unchanged; no socket is made.
#include <gtest/gtest.h>

#include <cstring>

#include "acs_transport.h"
#include "acsapi.h"
#include "acsapi_response.h"
#include "response_fixture.h"

namespace {

using resp_test::Bytes;
using resp_test::Msg;

Bytes st_written;
Bytes st_to_read;
int st_setups = 0;

STATUS st_setup() {
  ++st_setups;
  return STATUS_SUCCESS;
}
STATUS st_write(void* packet, int32_t count) {
  const auto* p = static_cast<const uint8_t*>(packet);
  st_written.assign(p, p + count);
  return STATUS_SUCCESS;
}
STATUS st_wait(long) { return st_to_read.empty() ? STATUS_PENDING : STATUS_SUCCESS; }
STATUS st_read(void* buffer, int* count) {
  std::memcpy(buffer, st_to_read.data(), st_to_read.size());
  *count = static_cast<int>(st_to_read.size());
  st_to_read.clear();
  return STATUS_SUCCESS;
}
const ACS_TRANSPORT st_fake = {st_setup, st_write, st_wait, st_read};

TEST(TransportSeam, RequestsAndResponsesGoThroughTheTableInForce) {
  acs_set_transport(&st_fake);
  unsetenv("TOLMA_PACKET_VERSION");

  VOLID vol{};
  std::memcpy(vol.external_label, "VOL001", 6);
  DRIVEID drive{{{0, 1}, 2}, 3};
  ASSERT_EQ(acs_mount(7, 0, vol, drive, 0, 0), STATUS_SUCCESS);
  EXPECT_EQ(st_setups, 1);
  ASSERT_EQ(st_written.size(), 404u);  // the version 4 mount packet
  EXPECT_EQ(st_written[60 + 3], COMMAND_MOUNT);

  // A version 3 mount final: converted up and unpacked into the record.
  Msg m(COMMAND_MOUNT, EXTENDED, VERSION3, 52);
  m.put16p(56, 7);  // the packet id of the request
  m.rs(0, STATUS_SUCCESS, TYPE_NONE).text(40, "VOL001").bytes(47, {0, 1, 2, 3});
  st_to_read = resp_test::from_ssi(m.wire());
  SEQ_NO seq = 0;
  REQ_ID req = 0;
  ACS_RESPONSE_TYPE type = RT_NONE;
  alignas(8) uint8_t record[ACS_RESPONSE_BUFFER_SIZE] = {};
  EXPECT_EQ(acs_response(0, &seq, &req, &type, record), STATUS_SUCCESS);
  EXPECT_EQ(type, RT_FINAL);
  EXPECT_EQ(seq, 7);
  MOUNT_RESPONSE mount;
  std::memcpy(&mount, record, sizeof mount);
  EXPECT_EQ(std::memcmp(mount.vol_id.external_label, "VOL001", 6), 0);
  EXPECT_EQ(mount.drive_id.drive, 3);

  // Nothing waiting: the wait of the table in force says so.
  EXPECT_EQ(acs_response(0, &seq, &req, &type, record), STATUS_PENDING);
  EXPECT_EQ(type, RT_NONE);
  acs_set_transport(nullptr);
}

}  // namespace
