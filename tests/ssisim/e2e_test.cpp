// The client library against the simulator: every request function, at
// packet versions 4, 3 and 2, gets its acknowledgement and final response;
// malformed traffic from a raw socket does not disturb the client.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "acsapi.h"
#include "sim_process.h"

using namespace ssisim_test;

namespace {

// Each test gets its own simulator process, points the client library at it through environment
// variables, sends a request and drains the replies into an Outcome, which it then checks. One
// test walks a table of request calls at three packet versions; the other mixes raw socket traffic
// with client requests. A request is read to its final response before the client sends the next
// one, because the reading loop does not sort replies by request. The environment outlives a test,
// so both tests set the packet version before their first call.
struct Outcome {
  std::vector<ACS_RESPONSE_TYPE> types;
  std::vector<SEQ_NO> seqs;
  REQ_ID req_id = 0;
  int32_t ack_version = 0;
  STATUS final_status = STATUS_SUCCESS;
};

// Reads responses until the final one (or nothing more arrives).
Outcome read_responses() {
  Outcome o;
  static uint8_t buffer[ACS_RESPONSE_BUFFER_SIZE];
  // The bound ends the loop even if responses keep coming without a final one.
  for (int i = 0; i < 20; ++i) {
    SEQ_NO seq = 0;
    REQ_ID req = 0;
    ACS_RESPONSE_TYPE type = RT_NONE;
    STATUS s = acs_response(5, &seq, &req, &type, buffer);
    // type is reset on each pass, so RT_NONE here means that the call delivered nothing. The
    // status is not looked at: a failed read shows up as a missing RT_FINAL in types, while
    // final_status keeps its STATUS_SUCCESS default. Callers therefore have to check types as well
    // as the status.
    if (type == RT_NONE) break;
    o.types.push_back(type);
    o.seqs.push_back(seq);
    if (type == RT_ACKNOWLEDGE) {
      o.req_id = req;
      // The version is a big-endian 32-bit value at byte 68 of the acknowledgement. It has to be
      // taken now, since the next pass reuses the static buffer.
      o.ack_version = static_cast<int32_t>(load_be32(buffer + 68));
    }
    if (type == RT_FINAL) {
      o.final_status = s;
      break;
    }
  }
  return o;
}

VOLID vol(const char* label) {
  VOLID v{};
  std::snprintf(v.external_label, sizeof v.external_label, "%s", label);
  return v;
}

// The test framework builds a new fixture for each test, so sim_ and whatever state the simulator
// holds are not shared between tests. Within one test all requests reach the same process and see
// what earlier requests left behind.
class SsisimEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running against a simulator that never
    // became ready.
    ASSERT_TRUE(sim_.wait_ready()) << sim_.errors();
    // The final 1 overwrites the port left by an earlier test, whose simulator is a different one.
    setenv("TOLMA_SSI_SOCKET", std::to_string(sim_.port()).c_str(), 1);
  }
  SimProcess sim_{{"--profile", "default", "--no-event-log"}};
};

}  // namespace

TEST_F(SsisimEndToEnd, EveryRequestFunctionIsAnsweredAtVersions4To2) {
  const DRIVEID drive{{{0, 0}, 1}, 2};
  const DRIVEID wild_drive{{{-1, -1}, 1}, 2};
  const CAPID cap{{0, 0}, 0};
  const CAPID wild_cap{{-1, -1}, -2};
  // The count passed with an array in the table below must not exceed its length: acs and lsm have
  // two entries and go with 2, panel and sub have one and go with 1.
  const ACS acs[] = {0, -1};
  const LSMID lsm[] = {{0, 0}, {-1, -1}};
  const PANELID panel[] = {{{0, 0}, 3}};
  const SUBPANELID sub[] = {{{{0, 0}, 3}, 1, 1, 2, 2}};
  const VOLID vols[] = {vol("VOL001"), vol("VOL002")};
  const VOLRANGE ranges[] = {{vol("A00000"), vol("A00009")}};
  POOLID pools[2] = {};
  pools[0].pool = -1;
  pools[1].pool = 5;
  const PORTID ports[] = {{0, 1}};
  const REQ_ID reqs[] = {1, 2};
  USERID user{};
  std::memcpy(user.user_label, "locker", 6);

  // Each call is wrapped in a lambda so that the loop can run it once per version with a new
  // sequence number. The lambdas capture the arrays above by reference, so the table must not
  // outlive this function. An entry without a third value expects success at the lower versions
  // too.
  struct Case {
    const char* what;
    std::function<STATUS(SEQ_NO)> call;
    STATUS below_v4 = STATUS_SUCCESS;  // final status at versions 3 and 2
  } cases[] = {
      {"audit_acs", [&](SEQ_NO s) { return acs_audit_acs(s, acs, &wild_cap, 2); }},
      {"audit_lsm", [&](SEQ_NO s) { return acs_audit_lsm(s, lsm, &cap, 2); }},
      {"audit_panel", [&](SEQ_NO s) { return acs_audit_panel(s, panel, &cap, 1); }},
      {"audit_subpanel", [&](SEQ_NO s) { return acs_audit_subpanel(s, sub, &cap, 1); }},
      {"audit_server", [&](SEQ_NO s) { return acs_audit_server(s, &cap); }},
      {"cancel", [&](SEQ_NO s) { return acs_cancel(s, 1); }},
      {"clear_lock_drive", [&](SEQ_NO s) { return acs_clear_lock_drive(s, &drive, 1); }},
      {"clear_lock_volume", [&](SEQ_NO s) { return acs_clear_lock_volume(s, vols, 2); }},
      {"define_pool", [&](SEQ_NO s) { return acs_define_pool(s, 1, 9, 1, pools, 2); }},
      {"delete_pool", [&](SEQ_NO s) { return acs_delete_pool(s, pools, 2); }},
      {"dismount", [&](SEQ_NO s) { return acs_dismount(s, 0, vols[0], wild_drive, 1); }},
      {"eject", [&](SEQ_NO s) { return acs_eject(s, 0, &cap, 2, vols); }},
      {"xeject", [&](SEQ_NO s) { return acs_xeject(s, 0, &cap, ranges, 1); }},
      {"enter", [&](SEQ_NO s) { return acs_enter(s, &cap, 1); }},
      {"venter", [&](SEQ_NO s) { return acs_venter(s, &cap, 2, vols); }},
      {"idle", [&](SEQ_NO s) { return acs_idle(s, 1); }},
      {"start", [&](SEQ_NO s) { return acs_start(s); }},
      {"lock_drive", [&](SEQ_NO s) { return acs_lock_drive(s, 0, &user, &drive, 1, 1); }},
      {"lock_volume", [&](SEQ_NO s) { return acs_lock_volume(s, 0, &user, vols, 0, 2); }},
      {"unlock_drive", [&](SEQ_NO s) { return acs_unlock_drive(s, 3, &drive, 1); }},
      {"unlock_volume", [&](SEQ_NO s) { return acs_unlock_volume(s, 3, vols, 2); }},
      {"mount", [&](SEQ_NO s) { return acs_mount(s, 0, vols[0], drive, 1, 1); }},
      {"mount_scratch", [&](SEQ_NO s) { return acs_mount_scratch(s, 0, -1, wild_drive, ANY_MEDIA_TYPE); }},
      {"query_acs", [&](SEQ_NO s) { return acs_query_acs(s, acs, 2); }},
      {"query_cap", [&](SEQ_NO s) { return acs_query_cap(s, &wild_cap, 1); }},
      {"query_clean", [&](SEQ_NO s) { return acs_query_clean(s, vols, 2); }},
      {"query_drive", [&](SEQ_NO s) { return acs_query_drive(s, &wild_drive, 1); }},
      {"query_lock_drive", [&](SEQ_NO s) { return acs_query_lock_drive(s, &drive, 0, 1); }},
      {"query_lock_volume", [&](SEQ_NO s) { return acs_query_lock_volume(s, vols, 0, 2); }},
      {"query_lsm", [&](SEQ_NO s) { return acs_query_lsm(s, lsm, 2); }},
      {"query_mm_info", [&](SEQ_NO s) { return acs_query_mm_info(s); }, STATUS_INVALID_TYPE},
      {"query_mount", [&](SEQ_NO s) { return acs_query_mount(s, vols, 2); }},
      {"query_mount_scratch", [&](SEQ_NO s) { return acs_query_mount_scratch(s, pools, 2, ANY_MEDIA_TYPE); }},
      {"query_pool", [&](SEQ_NO s) { return acs_query_pool(s, pools, 2); }},
      {"query_port", [&](SEQ_NO s) { return acs_query_port(s, ports, 1); }},
      {"query_request", [&](SEQ_NO s) { return acs_query_request(s, reqs, 2); }},
      {"query_scratch", [&](SEQ_NO s) { return acs_query_scratch(s, pools, 2); }},
      {"query_server", [&](SEQ_NO s) { return acs_query_server(s); }},
      {"query_volume", [&](SEQ_NO s) { return acs_query_volume(s, vols, 2); }},
      {"set_cap", [&](SEQ_NO s) { return acs_set_cap(s, SAME_PRIORITY, CAP_MODE_MANUAL, &wild_cap, 1); }},
      {"set_clean", [&](SEQ_NO s) { return acs_set_clean(s, 0, 10, ranges, 1, 1); }},
      {"set_scratch", [&](SEQ_NO s) { return acs_set_scratch(s, 0, -1, ranges, 0, 1); }},
      {"vary_acs", [&](SEQ_NO s) { return acs_vary_acs(s, acs, STATE_ONLINE, 0, 2); }},
      {"vary_cap", [&](SEQ_NO s) { return acs_vary_cap(s, &wild_cap, STATE_OFFLINE, 1); }},
      {"vary_drive", [&](SEQ_NO s) { return acs_vary_drive(s, 0, &drive, STATE_ONLINE, 1); }},
      {"vary_lsm", [&](SEQ_NO s) { return acs_vary_lsm(s, lsm, STATE_ONLINE, 1, 2); }},
      {"vary_port", [&](SEQ_NO s) { return acs_vary_port(s, ports, STATE_ONLINE, 1); }},
  };

  SEQ_NO seq = 1;
  // All three passes run in one process, so the test relies on the client picking up the changed
  // variable between calls.
  for (int32_t version : {VERSION4, VERSION3, VERSION2}) {
    setenv("TOLMA_PACKET_VERSION", std::to_string(version).c_str(), 1);
    for (const Case& c : cases) {
      // The number keeps rising across versions: the first request has 2, and none is used twice.
      // A late reply to an earlier request would thus fail the seqs check.
      ++seq;
      ASSERT_EQ(c.call(seq), STATUS_SUCCESS) << c.what << " v" << version;
      Outcome o = read_responses();
      std::string where = std::string(c.what) + " v" + std::to_string(version);
      // For example, query_mm_info expects success at version 4 but STATUS_INVALID_TYPE at 3 and
      // 2, while mount expects success at all three.
      STATUS expected = version == VERSION4 ? STATUS_SUCCESS : c.below_v4;
      EXPECT_EQ(o.final_status, expected) << where;
      if (expected != STATUS_SUCCESS) {
        // A refused request gets its final response alone.
        EXPECT_EQ(o.types, (std::vector<ACS_RESPONSE_TYPE>{RT_FINAL})) << where;
        continue;
      }
      // This is fatal because the checks below read fields that only an acknowledgement fills in;
      // without one, req_id and ack_version would still be 0.
      ASSERT_EQ(o.types, (std::vector<ACS_RESPONSE_TYPE>{RT_ACKNOWLEDGE, RT_FINAL})) << where;
      EXPECT_EQ(o.seqs, (std::vector<SEQ_NO>{seq, seq})) << where;
      EXPECT_NE(o.req_id, 0) << where;
      EXPECT_EQ(o.ack_version, VERSION4) << where;  // raised by the client
    }
  }
}

TEST_F(SsisimEndToEnd, MalformedRawTrafficDoesNotDisturbTheClient) {
  // This connection sends nothing and stays open through all the passes, so the simulator has to
  // serve the others while one peer is idle.
  int silent = connect_to(sim_.port());
  ASSERT_GE(silent, 0);
  ClientSocket raw;
  AUDIT_REQUEST audit{};
  audit.type = TYPE_ACS;
  // The count of 43 is what gets this audit refused with STATUS_COUNT_TOO_LARGE below.
  audit.count = 43;
  QUERY_REQUEST panels{};
  panels.type = TYPE_PANEL;
  const DRIVEID drive{{{0, 0}, 1}, 2};
  SEQ_NO seq = 10;
  for (int32_t version : {VERSION4, VERSION3, VERSION2}) {
    setenv("TOLMA_PACKET_VERSION", std::to_string(version).c_str(), 1);
    // Between the raw peer's garbage and refused requests, the client's
    // request goes out and is answered.
    Bytes garbage(100, 0xEE);
    ASSERT_TRUE(send_to(sim_.port(), garbage));
    // The IPC header names raw's port as the return socket, so the refusal goes there and not into
    // the client's responses.
    ASSERT_TRUE(send_to(sim_.port(), with_ipc(message(COMMAND_AUDIT, version, audit), raw.port())));
    ASSERT_EQ(acs_mount(++seq, 0, vol("VOL009"), drive, 0, 0), STATUS_SUCCESS);
    ASSERT_TRUE(send_to(sim_.port(), with_ipc(message(COMMAND_QUERY, version, panels), raw.port())));

    Outcome o = read_responses();
    EXPECT_EQ(o.types, (std::vector<ACS_RESPONSE_TYPE>{RT_ACKNOWLEDGE, RT_FINAL})) << version;
    EXPECT_EQ(o.final_status, STATUS_SUCCESS);
    // The refusals are expected in sending order, audit before query, and each is a lone final
    // response without an acknowledgement. The garbage names no return port and adds no reply
    // here.
    std::vector<Bytes> first = raw.receive_until_final();
    std::vector<Bytes> second = raw.receive_until_final();
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(status_of(first[0]), STATUS_COUNT_TOO_LARGE);
    EXPECT_EQ(status_of(second[0]), STATUS_INVALID_TYPE);
  }
  close(silent);
}
