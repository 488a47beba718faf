// The display and check helpers on small fixtures: the lines they print.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "apiprobe.h"

namespace {

using namespace apiprobe;

// Pins down the exact text that the display and check helpers print to stdout. A test fills rbuf
// or local structs, sets the globals the helpers read (check_mode, status, type, s, seq_nmbr and
// the program name), then calls capture(), the helpers and captured(), and compares the whole
// text. That state is shared by the process, so SetUp() puts it back before each test. With
// check_mode 1 the checks stay silent on matching data and print failure lines otherwise; with 0
// the acknowledge and lock helpers list the fields themselves.
class ApiprobeHelpers : public ::testing::Test {
 protected:
  // Globals and environment outlive a test, so anything an earlier one left behind, such as packet
  // version 4 or check_mode 0, has to be cleared here.
  void SetUp() override {
    unsetenv("TOLMA_PACKET_VERSION");
    std::memset(rbuf, 0, sizeof rbuf);
    set_self("c_test");
    check_mode = 1;
    status = STATUS_SUCCESS;
    type = RT_FINAL;
    // s and seq_nmbr start equal because the final response header compares them; a test gets the
    // mismatch line by changing seq_nmbr alone.
    s = 7;
    seq_nmbr = 7;
  }
  // Flushes first so that text still buffered from before does not end up in the capture. Each
  // call must be paired with captured() before the next one, since googletest allows one stdout
  // capturer at a time.
  void capture() {
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
  }
  // Ends the capture and returns what was printed since capture(). The flush moves text still held
  // in the stdio buffer into the capture before it is read.
  std::string captured() {
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
  }
  // An acknowledge message in rbuf whose fields all match the expectations
  // 0x84, 0, lock id 5, except what the caller changes afterwards.
  void matching_ack() {
    // The offsets address the big-endian message: options at 64, version at 68, extended options
    // at 72, lock id at 76, then status at 224, type at 228 and message id at 264.
    rbuf[64] = 0x84;
    store_be32(rbuf + 68, 4);
    store_be32(rbuf + 72, 0);
    store_be16(rbuf + 76, 5);
    store_be32(rbuf + 224, STATUS_VALID);
    store_be32(rbuf + 228, TYPE_NONE);
    store_be16(rbuf + 264, 1);
    // The response type is checked through this global, not through rbuf; with another value
    // show_ack_res() prints one complaint and none of the fields.
    type = RT_ACKNOWLEDGE;
  }
};

// Mismatches pile up in one message: first none, then the version alone, then four at once. The
// last step shows that the lines follow the helper's own order, whatever order the fields were
// changed in.
TEST_F(ApiprobeHelpers, AcknowledgeCheckReportsEachMismatchInItsOrder) {
  matching_ack();
  capture();
  show_ack_res(s, 0x84, 0, 5);
  EXPECT_EQ(captured(), "\n\tc_test: ACKNOWLEDGE RESPONSE received.\n");

  store_be32(rbuf + 68, 3);  // a version 3 acknowledgement
  capture();
  show_ack_res(s, 0x84, 0, 5);
  EXPECT_EQ(captured(), "\n\tc_test: ACKNOWLEDGE RESPONSE received.\n\tc_test: ACK RESPONSE version failure.\n");

  // The version is still 3 from the step before, so these three changes bring the total to four
  // failure lines. The lock id becomes 0xffff against the expected 5, and the message id 2 against
  // 1.
  store_be16(rbuf + 76, static_cast<uint16_t>(-1));
  store_be16(rbuf + 264, 2);
  rbuf[64] = 0x85;
  capture();
  show_ack_res(s, 0x84, 0, 5);
  EXPECT_EQ(captured(),
            "\n\tc_test: ACKNOWLEDGE RESPONSE received.\n"
            "\tc_test: ACK RESPONSE message_options failure.\n"
            "\tc_test: ACK RESPONSE version failure.\n"
            "\tc_test: ACK RESPONSE lock_id failure.\n"
            "\tc_test: ACK RESPONSE message_id failure.\n");
}

// In display mode the expectation arguments play no part: zeros are passed although the message
// holds 0x84, and no failure line appears.
TEST_F(ApiprobeHelpers, AcknowledgeDisplay) {
  check_mode = 0;
  matching_ack();
  // The 16-bit lock id is sign-extended when shown, so 0xffff comes out as 0xffffffff.
  store_be16(rbuf + 76, static_cast<uint16_t>(-1));
  // Differs from s, which is still 7; the acknowledge display prints the number without comparing
  // the two.
  seq_nmbr = 302;
  capture();
  show_ack_res(s, 0, 0, 0);
  EXPECT_EQ(captured(),
            "\n\tc_test: ACKNOWLEDGE RESPONSE received.\n"
            "\tc_test: Status = STATUS_SUCCESS\n"
            "\tc_test: Sequence Number = 302\n"
            "\tc_test: Msg Opts = <ACKNOWLEDGE|EXTENDED> (0x84)\n"
            "\tc_test: Version = <VERSION4> (4)\n"
            "\tc_test: extended_options <NONE> = 0x0\n"
            "\tc_test: lock_id = 0xffffffff\n"
            "\tc_test: status = STATUS_VALID\n"
            "\tc_test: type = none\n"
            "\tc_test: message_id = 1 \n");

  // A wrong response type replaces the whole display with one line, even though rbuf still holds a
  // complete acknowledgement.
  type = RT_INTERMEDIATE;
  capture();
  show_ack_res(s, 0, 0, 0);
  EXPECT_EQ(captured(), "\n\tc_test: Got RT_INTERMEDIATE RESPONSE when expecting ACK RESPONSE\n");
}

// Covers two separate decisions on the same status: whether the header reports a failure, and
// whether no_variable_part() says that there is no record to look at. A status can pass the first
// and still have no record.
TEST_F(ApiprobeHelpers, FinalHeaderAndVariablePart) {
  struct Case {
    STATUS st;
    const char* lines;
    // Expected result of no_variable_part(): 1 when the caller must not go on to the record, 0
    // when it may.
    int no_record;
  } const cases[] = {
      {STATUS_SUCCESS, "\n\tc_test: FINAL RESPONSE received.\n", 0},
      {STATUS_DONE, "\n\tc_test: FINAL RESPONSE received.\n", 0},
      // accepted by the header, but the record was not filled
      {STATUS_INVALID_CAP, "\n\tc_test: FINAL RESPONSE received.\n", 1},
      {STATUS_MULTI_ACS_AUDIT, "\n\tc_test: FINAL RESPONSE received.\n", 1},
      {STATUS_DRIVE_IN_USE,
       "\n\tc_test: FINAL RESPONSE received.\n\tc_test: acs_response() (FINAL RESPONSE) failed:STATUS_DRIVE_IN_USE\n",
       1},
  };
  for (const Case& c : cases) {
    status = c.st;
    capture();
    show_final_resp_hdr(0);
    // Streams the status into the failure message, because all rows share these two assertions and
    // the line number alone would not tell which row failed.
    EXPECT_EQ(captured(), c.lines) << c.st;
    EXPECT_EQ(no_variable_part(), c.no_record) << c.st;
  }

  // The loop leaves STATUS_DRIVE_IN_USE behind, which would add its own failure line; success
  // isolates the sequence check.
  status = STATUS_SUCCESS;
  seq_nmbr = 8;
  capture();
  show_final_resp_hdr(0);
  EXPECT_EQ(captured(),
            "\n\tc_test: FINAL RESPONSE received.\n\tc_test: FINAL RESPONSE sequence mismatch got:8 expected:7\n");

  // Back to the value of s, so that the type failure is the only one left to report.
  seq_nmbr = 7;
  type = RT_INTERMEDIATE;
  capture();
  show_final_resp_hdr(0);
  EXPECT_EQ(captured(),
            "\n\tc_test: FINAL RESPONSE received.\n\tc_test: FINAL RESPONSE type failure.\n"
            "\tc_test: expected RT_FINAL, got RT_INTERMEDIATE.\n");
}

// The same helper applies different expectations depending on the name given to set_self(): a
// record with one volume passes as c_test and fails on its count as c_audit_server.
TEST_F(ApiprobeHelpers, AuditIntermediateCheck) {
  type = RT_INTERMEDIATE;
  AUDIT_INT_RESPONSE r{};
  r.audit_int_status = STATUS_ACS_NOT_IN_LIBRARY;
  r.count = 1;
  std::memcpy(r.vol_id[0].external_label, "SPE007", 7);
  r.vol_status[0] = STATUS_VOLUME_NOT_IN_LIBRARY;
  // Unlike the acknowledgement, which is written at message offsets, this record is copied as a
  // native struct to the very start of rbuf.
  std::memcpy(rbuf, &r, sizeof r);
  capture();
  show_audit_int_res(0);
  EXPECT_EQ(captured(), "\n\tc_test: INTERMEDIATE response received.\n");

  // The server audit expects no volume; its vol checks are skipped.
  set_self("c_audit_server");
  // Cap 0 passed above, so cap 1 brings out the cap line. The count of 1 now fails too, while the
  // label and volume status, left as they were, add nothing.
  r.cap_id.cap = 1;
  std::memcpy(rbuf, &r, sizeof r);
  capture();
  show_audit_int_res(0);
  EXPECT_EQ(captured(),
            "\n\tc_audit_server: INTERMEDIATE response received.\n"
            "\tc_audit_server:  INTERMEDIATE RESPONSE cap failure.\n"
            "\tc_audit_server:  INTERMEDIATE RESPONSE count failure.\n");
}

// Calls the same checks under two packet versions. Changing the environment variable between calls
// is enough to switch them, so no other setup step is needed here.
TEST_F(ApiprobeHelpers, TypeChecksDependOnThePacketVersion) {
  DRIVE_TYPE_INFO got{}, expected{};
  got.drive_type = 2;
  expected.drive_type = 3;
  std::memcpy(got.drive_type_name, "drive_2", 7);
  std::memcpy(expected.drive_type_name, "drive_3", 7);

  // Under version 3 the numeric types are not compared: 1 against 2 stays silent, and so does 2
  // against 3 inside the drive type record. The names are still compared, which leaves one
  // failure.
  setenv("TOLMA_PACKET_VERSION", "3", 1);
  capture();
  chk_drive_type(0, 1, 2);
  chk_media_type(0, 1, 2);
  chk_drive_type_info(0, got, expected);
  EXPECT_EQ(captured(),
            "\tc_test: FINAL RESPONSE drive_info name failure.\n\tc_test: got drive_2 , expected drive_3.\n");

  // Version 4 turns the numeric comparison on. The media check also shows that negative types are
  // named, -1 being ANY_MEDIA_TYPE, and that its detail line is laid out differently from the
  // drive one.
  setenv("TOLMA_PACKET_VERSION", "4", 1);
  capture();
  chk_drive_type(0, 1, 2);
  chk_media_type(1, -1, 0);
  EXPECT_EQ(
      captured(),
      "\tc_test: FINAL RESPONSE drive type [0] failure.\n\tc_test: got DRIVE_TYPE_1, expected DRIVE_TYPE_2.\n"
      "\tc_test: FINAL RESPONSE media type [1] failure.\n\t          got ANY_MEDIA_TYPE, expected MEDIA_TYPE_3480.\n");
}

// Both helpers take the received value before the expected one but print the expected one first,
// the reverse of most checks in this file. The wording is compared literally, so the order must
// not be evened out.
TEST_F(ApiprobeHelpers, ChecksPrintExpectedAndGotInTheirOwnOrder) {
  capture();
  chk_cap_misc(0, nullptr, STATE_ONLINE, CAP_MODE_SAME, CAP_MODE_SAME, 5, 9);
  QU_REQ_STATUS got{}, expected{};
  got.status = STATUS_SUCCESS;
  expected.status = STATUS_CANCELLED;
  chk_req_status(2, got, expected);
  EXPECT_EQ(
      captured(),
      "\tc_test: cap[0] priority failure.\n\t    expected PRIORITY_9, got PRIORITY_5.\n"
      "\tc_test[2]: FINAL RESPONSE status failure.\n\tc_test[2]:    expected STATUS_CANCELLED, got STATUS_SUCCESS.\n");
}

// The seventh byte of a label must neither be compared nor printed. "PB1000X" therefore matches
// "PB1000" and is shown without the X.
TEST_F(ApiprobeHelpers, VolumeLabelsAreComparedOnSixCharacters) {
  VOLID got{}, expected{};
  std::memcpy(got.external_label, "PB1000X", 7);  // no terminator inside the field
  std::memcpy(expected.external_label, "PB1000", 7);
  const STATUS st = STATUS_VOLUME_HOME;
  capture();
  // Expected to print nothing: the status is equal and so are the first six characters. The first
  // captured line comes from show_vol_info() below.
  chk_vol_info(3, &st, STATUS_VOLUME_HOME, got, expected);
  show_vol_info(3, nullptr, got);
  // Changes the sixth character, the last one that counts, and overwrites the X with the
  // terminator.
  std::memcpy(got.external_label, "PB1001", 7);
  chk_vol_info(3, &st, STATUS_SUCCESS, got, expected);
  EXPECT_EQ(
      captured(),
      "\tc_test: volume[3] has external label of PB1000.\n"
      "\tc_test: FINAL RESPONSE vol_id[3] status failure.\n\t          got STATUS_VOLUME_HOME, expected STATUS_SUCCESS.\n"
      "\tc_test: FINAL RESPONSE vol_id[3] label failure.\n\t          got PB1001, expected PB1000.\n");
}

// Display helpers leave out parts they were not given, and the index decides the wording: -1
// selects the "current volume" form for a cap, while other values are printed in brackets.
TEST_F(ApiprobeHelpers, OptionalPartsAndIndexForms) {
  check_mode = 0;
  status = STATUS_INVALID_CAP;  // never shown without a status pointer
  // Set to a status that would be noticed if a helper fell back on this global when its status
  // pointer is null.
  PANELID panel{{1, 2}, 3};
  capture();
  show_panel_info(0, nullptr, panel);
  show_cap_info(-1, nullptr, CAPID{{1, 2}, 0});
  show_cap_info(4, nullptr, CAPID{{-1, 0}, 0});
  // As an unsigned 16-bit number, -1 is 65536 - 1 = 65535. A state index has no special form for
  // -1, unlike the cap above.
  show_state(-1, STATE_RUN);  // shown as an unsigned 16-bit number
  EXPECT_EQ(captured(),
            "\tc_test: panel [0] is  3.\n\tc_test: lsm id[0] is 2.\n\tc_test: acs[0] is 1.\n"
            "\tc_test: cap for the current volume - capid = (1,2,0)\n"
            "\tc_test: cap[4]  capid = (-1,0,0)\n"
            "\tc_test: state[65535] is STATE_RUN\n");
}

// Runs the same entries under two program names, then in display mode. STATUS_DEADLOCK on entry 0
// is accepted for c_lock_volume and reported for c_unlock_volume.
TEST_F(ApiprobeHelpers, LockResultsExpectTheDeadlockOnlyForTheLockTests) {
  LO_VOL_STATUS entries[2] = {};
  std::memcpy(entries[0].vol_id.external_label, "PB1000", 7);
  entries[0].status = STATUS_DEADLOCK;
  std::memcpy(entries[1].vol_id.external_label, "PB1001", 7);
  entries[1].status = STATUS_SUCCESS;
  VOLID expected{};
  std::memcpy(expected.external_label, "PB1000", 7);

  set_self("c_lock_volume");
  capture();
  // Two entries but one expected label: the last argument bounds the expected array, so entry 1 is
  // compared with an empty label, hence the blank after "expected". Its STATUS_SUCCESS raises no
  // status line.
  show_lo_vol_status(2, entries, &expected, 1);  // entry 1 has no expected label
  EXPECT_EQ(captured(),
            "\tc_lock_volume: FINAL RESPONSE vol_id[1] label failure.\n\t          got PB1001, expected .\n");

  set_self("c_unlock_volume");
  capture();
  show_lo_vol_status(1, entries, &expected, 1);
  EXPECT_EQ(captured(),
            "\tc_unlock_volume: FINAL RESPONSE vol_id[0] status failure.\n"
            "\t          got STATUS_DEADLOCK, expected STATUS_SUCCESS.\n");

  check_mode = 0;
  // Needed only now, since the deadlocked volume's label shows up in display mode and not in the
  // checks above.
  std::memcpy(entries[0].dlocked_vol_id.external_label, "PB2000", 7);
  capture();
  show_lo_vol_status(1, entries, &expected, 1);
  EXPECT_EQ(captured(),
            "\tc_unlock_volume: volume[0] has status of STATUS_DEADLOCK.\n"
            "\tc_unlock_volume: volume[0] has external label of PB1000.\n"
            "\tc_unlock_volume: deadlocked volume[0] has external label of PB2000.\n");
}

// Each check helper on one mismatching fixture: its failure lines, detail
// lines and their order exactly as the check mode prints them.
TEST_F(ApiprobeHelpers, CheckFailureLinesOfEveryHelper) {
  // One row of the table: a name to identify it on failure, the call to make, and the complete
  // text it must print. An empty text means that the check has to pass silently.
  struct Case {
    const char* helper;
    std::function<void()> call;
    const char* lines;
  };
  const STATUS success = STATUS_SUCCESS, in_use = STATUS_DRIVE_IN_USE, cap_in_use = STATUS_CAP_IN_USE;

  // Row n holds n as its current and n + 1 as its pending count, so all rows differ and a mix-up
  // of rows or columns would show.
  REQ_SUMMARY got_requests{}, expected_requests{};
  for (int row = 0; row < 5; ++row) {
    got_requests.requests[row][0] = expected_requests.requests[row][0] = static_cast<uint16_t>(row);
    got_requests.requests[row][1] = expected_requests.requests[row][1] = static_cast<uint16_t>(row + 1);
  }
  // One change per column: current request 3 becomes 7 instead of 3, and pending request 4 becomes
  // 0 instead of 4 + 1 = 5.
  got_requests.requests[3][0] = 7;
  got_requests.requests[4][1] = 0;

  // A count of 2 against 1 yields the count line alone. The record with the right count, below,
  // gets as far as its entry, where id and status are reported.
  QUERY_ACS_RESPONSE two_acs{};
  two_acs.count = 2;
  QUERY_ACS_RESPONSE one_acs{};
  one_acs.count = 1;
  one_acs.acs_status[0].acs_id = 3;
  one_acs.acs_status[0].state = STATE_OFFLINE_PENDING;
  one_acs.acs_status[0].freecells = 100;
  one_acs.acs_status[0].status = STATUS_ACS_OFFLINE;
  one_acs.acs_status[0].requests = expected_requests;
  const ACS acs_zero[1] = {0};

  QU_CLEAN_STATUS got_use{}, expected_use{};
  got_use.max_use = 5;
  got_use.cur_use = 6;
  expected_use.max_use = 1002;
  expected_use.cur_use = 11;

  USERID user{};
  // Differs from "Vastrel" at the sixth character, x against e, so it must be reported.
  std::memcpy(user.user_label, "Vastrx", 6);
  USERID longer{};
  // Longer than "Vastrel" but equal in the first six characters, "Vastre", so the check must
  // accept it.
  std::memcpy(longer.user_label, "Vastrelx", 8);

  MEDIA_INFO got_media{}, expected_media{};
  got_media.media_type = expected_media.media_type = 1;
  std::memcpy(got_media.media_type_name, "media_x", 7);
  std::memcpy(expected_media.media_type_name, "media_1", 7);
  got_media.clean_cart_cap = CLN_CART_NEVER;
  expected_media.clean_cart_cap = CLN_CART_INDETERMINATE;
  got_media.max_cleaning_usage = expected_media.max_cleaning_usage = 13;
  // With counts of 2 and 1 only the count is reported; the extra type 3 gets no line of its own.
  got_media.compat_count = 2;
  got_media.compat_drive_types[0] = 2;
  got_media.compat_drive_types[1] = 3;
  expected_media.compat_count = 1;
  expected_media.compat_drive_types[0] = 2;
  // Copied once expected_media is complete, so that the one difference left is the type set on the
  // next line.
  MEDIA_INFO same_count = expected_media;
  same_count.compat_drive_types[0] = 3;

  DRIVE_TYPE_INFO got_drive{}, expected_drive{};
  got_drive.drive_type = expected_drive.drive_type = 2;
  std::memcpy(got_drive.drive_type_name, "drive_2", 7);
  std::memcpy(expected_drive.drive_type_name, "drive_2", 7);
  got_drive.compat_count = 1;
  // 4 against 1 would be a media mismatch, but the counts differ as well and only the count line
  // is expected: the lists are compared when their lengths agree.
  got_drive.compat_media_types[0] = 4;
  expected_drive.compat_count = 2;
  expected_drive.compat_media_types[0] = 1;
  expected_drive.compat_media_types[1] = 4;
  DRIVE_TYPE_INFO same_media_count = expected_drive;
  // Alters the second entry, which shows that the comparison goes past the first one.
  same_media_count.compat_media_types[1] = 5;

  // The lambdas capture the fixtures above by reference, so the table must be run inside this
  // function while they still exist.
  const Case cases[] = {
      {"chk_state", [] { chk_state(2, STATE_ONLINE, STATE_OFFLINE); },
       "\tc_test: FINAL RESPONSE state[2] failure.\n\tc_test: got STATE_ONLINE, expected STATE_OFFLINE.\n"},
      {"chk_freecells", [] { chk_freecells(1, 99, 100); },
       "\tc_test: FINAL RESPONSE freecells[1] failure.\n\tc_test: got 99, expected 100.\n"},
      {"chk_requests", [&] { chk_requests(got_requests, expected_requests); },
       "\tc_test: FINAL RESPONSE current request[3] failure.\n\tc_test: got  7, expected 3.\n"
       "\tc_test: FINAL RESPONSE pending request[4] failure.\n\tc_test: got  0, expected 5.\n"},
      {"chk_acs_status count", [&] { chk_acs_status(1, two_acs, acs_zero); },
       "\tc_test: FINAL RESPONSE acs count failure.\n\t    got 2, expected 1.\n"},
      {"chk_acs_status entry", [&] { chk_acs_status(1, one_acs, acs_zero); },
       "\tc_test: FINAL RESPONSE acs id failure.\n\t    got 3, expected 0.\n"
       "\tc_test: FINAL RESPONSE acs[0] status failure.\n\t          got STATUS_ACS_OFFLINE, expected STATUS_SUCCESS.\n"},
      {"chk_lsm_id",
       [&] {
         // Status, acs and lsm all differ, which fixes the order of the three reports.
         chk_lsm_id(4, &success, STATUS_VALID, LSMID{1, 2}, LSMID{3, 4});
       },
       "\tc_test: FINAL RESPONSE lsm[4] status failure.\n\t          got STATUS_SUCCESS, expected STATUS_VALID.\n"
       "\tc_test: FINAL RESPONSE lsm [4] acs failure.\n\t    got 1, expected 3.\n"
       "\tc_test: FINAL RESPONSE lsm [4] lsm failure.\n\t    got 2, expected 4.\n"},
      {"chk_panel_info",
       [&] {
         chk_panel_info(0, &success, STATUS_VALID, PANELID{{3, 4}, 9}, PANELID{{3, 5}, 5});
       },
       "\tc_test: FINAL RESPONSE panel[0] status failure.\n\t    got STATUS_SUCCESS, expected STATUS_VALID.\n"
       "\tc_test: FINAL RESPONSE lsm [0] lsm failure.\n\t    got 4, expected 5.\n"},
      {"chk_cellid",
       [] {
         // The acs and lsm parts agree and stay silent. Panel, row and column each get a line
         // without the received and expected values.
         chk_cellid(1, CELLID{{{0, 1}, 2}, 3, 4}, CELLID{{{0, 1}, 9}, 8, 7});
       },
       "\tc_test: FINAL RESPONSE cellid [1] panel failure.\n\tc_test: FINAL RESPONSE cellid [1] row failure.\n"
       "\tc_test: FINAL RESPONSE cellid [1] col failure.\n"},
      {"chk_drv_info",
       [&] {
         chk_drv_info(0, &in_use, STATUS_SUCCESS, DRIVEID{{{1, 2}, 10}, 3}, DRIVEID{{{1, 2}, 10}, 4});
       },
       "\tc_test: FINAL RESPONSE drive[0] status failure.\n\t    got STATUS_DRIVE_IN_USE, expected STATUS_SUCCESS.\n"
       "\tc_test: FINAL RESPONSE drive[0] drive failure.\n\t    got 3, expected 4.\n"},
      {"chk_usage", [&] { chk_usage(2, got_use, expected_use); },
       "\tc_test: FINAL RESPONSE clean[2] max_used failure.\n\t           got 5, expected 1002.\n"
       "\tc_test: FINAL RESPONSE clean[2] current_use failure.\n\t           got 6, expected 11.\n"},
      {"chk_cap_info",
       [&] {
         // The first argument serves twice: it is the index shown in cap_id[41] and the volume
         // count compared with 42.
         chk_cap_info(41, 42, &cap_in_use, STATUS_SUCCESS, CAPID{{1, 2}, 1}, CAPID{{1, 2}, 0});
       },
       "\tc_test: FINAL RESPONSE cap_id[41] status failure.\n\t          got STATUS_CAP_IN_USE, expected STATUS_SUCCESS.\n"
       "\tc_test:  INTERMEDIATE RESPONSE cap failure.\n\t    got 1, expected 0.\n"
       "\tc_test: FINAL RESPONSE vol count failure.\n\t    got 41, expected 42.\n"},
      {"chk_pool_misc", [] { chk_pool_misc(4, 5, 9, 9, 0, 1); },
       "\tc_test: FINAL RESPONSE lwm failure.\n\t           got 4, expected 5.\n"
       "\tc_test: FINAL RESPONSE attributes failure.\n\t           got UNKNOWN, expected OVERFLOW.\n"},
      {"chk_pool_info", [&] { chk_pool_info(1, POOLID{3}, &success, POOLID{4}, STATUS_POOL_LOW_WATER); },
       "\tc_test: FINAL RESPONSE pool[1] failure.\n\tc_test: FINAL RESPONSE pool_status[1] failure.\n"},
      {"chk_port_info",
       [] {
         // Received and expected values alternate in the arguments. In the output the state line
         // names the received value first and the status line the expected one.
         chk_port_info(0, PORTID{1, 2}, PORTID{0, 0}, STATE_ONLINE, STATE_OFFLINE_PENDING, STATUS_CANCELLED,
                       STATUS_SUCCESS);
       },
       "\tc_test[0]: FINAL RESPONSE acs failure.\n\tc_test[0]:got 1, expected 0.\n"
       "\tc_test[0]: FINAL RESPONSE port failure.\n\tc_test[0]: got 2, expected 0.\n"
       "\tc_test[0]: FINAL RESPONSE state failure.\n\tc_test[0]:    got STATE_ONLINE, expected STATE_OFFLINE_PENDING.\n"
       "\tc_test[0]: FINAL RESPONSE status failure.\n\tc_test[0]:    expected STATUS_SUCCESS, got STATUS_CANCELLED.\n"},
      {"chk_lock_info", [&] { chk_lock_info(0, 98, 99, 1, 9999, 2, 9, user, "Vastrel"); },
       "\tc_test[0]: FINAL RESPONSE lock_id failure.\n\tc_test[0]: got 98, expected 99.\n"
       "\tc_test: FINAL RESPONSE lock_duration failure.\n\tc_test[0]: got 1, expected 9999.\n"
       "\tc_test: FINAL RESPONSE locks_pending failure.\n\tc_test[0]: got 2, expected 9.\n"
       "\tc_test: FINAL RESPONSE user_id failure.\n\tc_test[0]:    got Vastrx, expected Vastrel.\n"},
      {"chk_lock_info six characters", [&] { chk_lock_info(0, 99, 99, 9999, 9999, 9, 9, longer, "Vastrel"); }, ""},
      {"chk_media_info count", [&] { chk_media_info(0, got_media, expected_media); },
       "\tc_test: FINAL RESPONSE media_info name failure.\n\tc_test: got media_x, expected media_1.\n"
       "\tc_test: FINAL RESPONSE clean capability failure.\n\tc_test: got 1, expected 2.\n"
       "\tc_test: FINAL RESPONSE compat_drive count failure.\n\tc_test: got 2, expected 1.\n"},
      {"chk_media_info types", [&] { chk_media_info(0, same_count, expected_media); },
       "\tc_test: FINAL RESPONSE compat drive failure.\n\tc_test: got 3, expected 2.\n"},
      {"chk_drive_type_info count", [&] { chk_drive_type_info(0, got_drive, expected_drive); },
       "\tc_test: FINAL RESPONSE compat_media_count failure.\n\tc_test: got 1 , expected 2.\n"},
      {"chk_drive_type_info media", [&] { chk_drive_type_info(0, same_media_count, expected_drive); },
       "\tc_test: FINAL RESPONSE compat media failure.\n\tc_test: got 5, expected 4.\n"},
  };
  for (const Case& c : cases) {
    capture();
    c.call();
    EXPECT_EQ(captured(), c.lines) << c.helper;
  }
}

}  // namespace
