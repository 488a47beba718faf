// Single tests of the driver against a scripted gateway, for the answers the
// prepared server never gives: failed final statuses, finals without a
// record.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apiprobe.h"
#include "cl_ipc.h"
#include "fake_gateway.h"

namespace {

using tolma_test::Bytes;
using tolma_test::FakeGateway;

constexpr std::size_t kBody = 224;

// A response to `request`: its message header with version 4, EXTENDED and
// `option`, followed by `body`.
Bytes st_response(const Bytes& request, uint8_t option, const Bytes& body) {
  Bytes m = tolma_test::make_message(kBody + body.size());
  for (std::size_t i = 56; i < kBody && i < request.size(); ++i) m[i] = request[i];
  m[64] = static_cast<uint8_t>((request.size() > 64 ? request[64] : 0) | 0x80 | option);
  tolma_test::put_be32(m, 68, 4);
  for (std::size_t i = 0; i < body.size(); ++i) m[kBody + i] = body[i];
  return m;
}

Bytes st_ack(const Bytes& request) {
  Bytes body(44, 0);
  tolma_test::put_be32(body, 0, STATUS_VALID);
  tolma_test::put_be32(body, 4, TYPE_NONE);
  tolma_test::put_be16(body, 40, 1);
  return st_response(request, 0x04, body);
}

// Answers every request with an acknowledgement and one final response
// whose body is `final_body` (its first word being the status).
FakeGateway::Script st_answer_with(Bytes final_body) {
  return [final_body](const Bytes& request) {
    return std::vector<Bytes>{st_ack(request), st_response(request, 0, final_body)};
  };
}

// One gateway for the whole process: the client library fixes the SSI
// socket at its first request.
FakeGateway& st_gateway() {
  static FakeGateway gateway;
  return gateway;
}

class ApiprobeScripted : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gateway_.ok());
    gateway_.export_socket_name();
    unsetenv("TOLMA_PACKET_VERSION");
    apiprobe::check_mode = 1;
    apiprobe::p_version = acs_get_packet_version();
    cl_retry_wait = 0;  // error reports find no event logger; do not wait for one
  }
  template <typename Test>
  std::string run(Test test, int argument) {
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
    test(argument);
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
  }
  FakeGateway& gateway_ = st_gateway();
};

Bytes st_body(std::size_t size, STATUS status) {
  Bytes b(size, 0);
  tolma_test::put_be32(b, 0, static_cast<uint32_t>(status));
  return b;
}

TEST_F(ApiprobeScripted, FailedRecordStatusPrintsTheStatusLinesAndNoDetails) {
  // STATUS_DONE is delivered with its record; the zero volume and drive
  // would fail every comparison if they were made.
  gateway_.set_script(st_answer_with(st_body(52, STATUS_DONE)));
  EXPECT_EQ(run(apiprobe::c_mount, 0),
            "\n\tc_mount: ACKNOWLEDGE RESPONSE received.\n"
            "\n\tc_mount: FINAL RESPONSE received.\n"
            "\tc_mount: FINAL RESPONSE mount_status failure.\n"
            "\tc_mount: status is STATUS_DONE \n");
}

TEST_F(ApiprobeScripted, LockTestsUseTheOneLineStatusForm) {
  Bytes body = st_body(48, STATUS_DONE);
  tolma_test::put_be32(body, 40, TYPE_DRIVE);
  gateway_.set_script(st_answer_with(body));
  EXPECT_EQ(run(apiprobe::c_lock_drive, 0),
            "\n\tc_lock_drive: ACKNOWLEDGE RESPONSE received.\n"
            "\n\tc_lock_drive: FINAL RESPONSE received.\n"
            "\tc_lock_drive: FINAL RESPONSE status = STATUS_DONE.\n");
}

TEST_F(ApiprobeScripted, VaryAcsComparesTheRecordEvenAfterAFailedStatus) {
  Bytes body = st_body(52 + 44, STATUS_DONE);
  tolma_test::put_be32(body, 40, STATE_ONLINE);
  tolma_test::put_be32(body, 44, TYPE_ACS);
  tolma_test::put_be16(body, 48, 1);
  body[52] = 3;                                               // ACS 3, not the 0 asked for
  tolma_test::put_be32(body, 56, STATUS_ACS_NOT_IN_LIBRARY);  // its status
  gateway_.set_script(st_answer_with(body));
  EXPECT_EQ(run(apiprobe::c_vary_acs, STATE_OFFLINE),
            "\n\tc_vary_acs: ACKNOWLEDGE RESPONSE received.\n"
            "\n\tc_vary_acs: FINAL RESPONSE received.\n"
            "\tc_vary_acs: FINAL RESPONSE vary_acs_status failure.\n"
            "\tc_vary_acs: status is STATUS_DONE \n"
            "\tc_vary_acs: FINAL RESPONSE state[0] failure.\n"
            "\tc_vary_acs: got STATE_ONLINE, expected STATE_OFFLINE.\n"
            "\tc_vary_acs: FINAL RESPONSE acs[0] failure.\n"
            "\tc_vary_acs: got 3, expected 0.\n"
            "\tc_vary_acs: FINAL RESPONSE acs[0] status failure.\n"
            "\tc_vary_acs: got STATUS_ACS_NOT_IN_LIBRARY, expected STATUS_SUCCESS.\n");
}

TEST_F(ApiprobeScripted, ForcedDismountWithoutRecordGoesOnToTheSecondDismount) {
  // A final status outside the delivered set: no record, the forced
  // dismount ends after its header, the non-forced one follows.
  gateway_.set_script(st_answer_with(st_body(52, STATUS_DRIVE_IN_USE)));
  const std::string failed =
      "\n\tc_dismount: ACKNOWLEDGE RESPONSE received.\n"
      "\n\tc_dismount: ACKNOWLEDGE RESPONSE received.\n"
      "\n\tc_dismount: FINAL RESPONSE received.\n"
      "\tc_dismount: acs_response() (FINAL RESPONSE) failed:STATUS_DRIVE_IN_USE\n";
  EXPECT_EQ(run(apiprobe::c_dismount, 0), failed + "\n\tapiprobe: Testing non- FORCED dismount.\n" + failed);
  const auto messages = gateway_.messages();
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages[messages.size() - 2][64], 0x81);  // FORCE, then
  EXPECT_EQ(messages[messages.size() - 1][64], 0x80);  // without
}

TEST_F(ApiprobeScripted, FailedReadBehindTheAcknowledgementIsReported) {
  // A response without the EXTENDED option cannot be read; the response
  // type keeps the acknowledgement's value. The failure must show, and the
  // test ends as on a failed final response.
  gateway_.set_script([](const Bytes& request) {
    Bytes unreadable = st_response(request, 0, st_body(40, STATUS_SUCCESS));
    unreadable[64] = static_cast<uint8_t>(unreadable[64] & ~0x80);
    return std::vector<Bytes>{st_ack(request), unreadable, st_response(request, 0, st_body(40, STATUS_SUCCESS))};
  });
  EXPECT_EQ(run(apiprobe::c_start, 0),
            "\n\tc_start: ACKNOWLEDGE RESPONSE received.\n"
            "\n\tc_start: FINAL RESPONSE received.\n"
            "\tc_start: acs_response() (FINAL RESPONSE) failed:STATUS_PROCESS_FAILURE\n");
  // The final response is left behind; read it so that no later test gets it.
  SEQ_NO seq = 0;
  REQ_ID id = 0;
  ACS_RESPONSE_TYPE kind = RT_NONE;
  EXPECT_EQ(acs_response(5, &seq, &id, &kind, apiprobe::rbuf), STATUS_SUCCESS);
  EXPECT_EQ(kind, RT_FINAL);
}

TEST_F(ApiprobeScripted, MediaQueryUnknownToTheServerEndsWithTheNotice) {
  Bytes body = st_body(44, STATUS_INVALID_TYPE);
  tolma_test::put_be32(body, 4, TYPE_MIXED_MEDIA_INFO);
  tolma_test::put_be32(body, 40, TYPE_MIXED_MEDIA_INFO);
  gateway_.set_script(st_answer_with(body));
  EXPECT_EQ(run(apiprobe::c_query_mm_info, 0),
            "\n\tc_query_mm_info: ACKNOWLEDGE RESPONSE received.\n"
            "\n\t\tacs_response: status = STATUS_INVALID_TYPE\n");
}

TEST_F(ApiprobeScripted, VolumeOutsideACellIsALocationFailure) {
  Bytes body = st_body(48 + 24, STATUS_SUCCESS);
  tolma_test::put_be32(body, 40, TYPE_VOLUME);
  tolma_test::put_be16(body, 44, 1);
  for (int i = 0; i < 6; ++i) body[48 + static_cast<std::size_t>(i)] = static_cast<uint8_t>("PB1000"[i]);
  body[55] = 5;                       // media type
  tolma_test::put_be32(body, 56, 2);  // LOCATION_DRIVE
  tolma_test::put_be32(body, 68, STATUS_VOLUME_IN_TRANSIT);
  gateway_.set_script(st_answer_with(body));
  EXPECT_EQ(run(apiprobe::c_query_volume, 0),
            "\n\tc_query_volume: ACKNOWLEDGE RESPONSE received.\n"
            "\n\tc_query_volume: FINAL RESPONSE received.\n"
            "\tc_query_volume: FINAL RESPONSE location failure.\n"
            "\tc_query_volume: got LOCATION_DRIVE, expected LOCATION_CELL.\n:");
}

}  // namespace
