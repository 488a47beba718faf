// Transport faults set at run time, each seen by the client library as the
// fault it is; each rule has a count of one, so the next request is served
// whole again.
#include <gtest/gtest.h>

#include <algorithm>

#include "captured_frames.h"
#include "cl_names.h"
#include "http_sim.h"

namespace {

using http_test::HttpSim;
using http_test::Responses;
using http_test::until_final;

std::string st_seen(const Responses& r) {
  std::string out;
  for (std::size_t i = 0; i < r.types.size(); ++i) {
    static const char* const names[] = {"?", "ack", "intermediate", "none", "final", "?"};
    out += std::string(out.empty() ? "" : " ") + names[r.types[i]] + ":" + cl_status(r.statuses[i]);
  }
  return out;
}

TEST(TransportFaults, EachIsSeenByTheClientLibraryAsWhatItIs) {
  HttpSim sim({}, true);
  ASSERT_TRUE(sim.ready()) << sim.process().errors();
  sim.use_for_client();
  struct Case {
    const char* rule;
    int reads;  // acs_response calls of one second at most
    const char* seen;
  } cases[] = {
      {R"({"kind": "no_ack", "command": "QUERY", "count": 1})", 3, "final:STATUS_SUCCESS"},
      {R"({"kind": "no_final", "command": "QUERY", "count": 1})", 3,
       "ack:STATUS_SUCCESS none:STATUS_PENDING none:STATUS_PENDING"},
      {R"({"kind": "final_twice", "command": "QUERY", "count": 1})", 3, "ack:STATUS_SUCCESS final:STATUS_SUCCESS"},
      {R"({"kind": "cut", "command": "QUERY", "bytes": 100, "count": 1})", 3,
       "ack:STATUS_SUCCESS none:STATUS_IPC_FAILURE"},
      {R"({"kind": "slow_write", "command": "QUERY", "bytes": 64, "pause_ms": 10, "count": 1})", 3,
       "ack:STATUS_SUCCESS final:STATUS_SUCCESS"},
  };
  SEQ_NO seq = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    ASSERT_EQ(sim.post("/api/faults", c.rule).status, 200);
    ASSERT_EQ(acs_query_server(seq), STATUS_SUCCESS);
    Responses r = until_final(seq, 1, c.reads);
    EXPECT_EQ(st_seen(r), c.seen);
    if (std::string(c.rule).find("final_twice") != std::string::npos) {
      // The second final answers a request that has ended: the library
      // drops it and the read ends at its timeout.
      Responses again = until_final(seq, 1, 1);
      EXPECT_EQ(st_seen(again), "none:STATUS_PENDING");
    }
    ++seq;
    // Used up: the next request is answered whole.
    ASSERT_EQ(acs_query_server(seq), STATUS_SUCCESS);
    EXPECT_EQ(st_seen(until_final(seq, 2)), "ack:STATUS_SUCCESS final:STATUS_SUCCESS");
    ++seq;
  }
  EXPECT_TRUE(sim.get("/api/faults").json()["rules"].empty());
}

// A cut in any place of the message, the IPC header too, while a capture
// file records what was sent: the client sees a broken response, the
// capture holds exactly the bytes that left, and the simulator goes on.
TEST(TransportFaults, ACutInsideTheIpcHeaderIsCapturedAsSent) {
  tolma_test::TempDir dir;
  const std::string pcap = dir.file("cut.pcap");
  HttpSim sim({"--pcap", pcap}, true);
  ASSERT_TRUE(sim.ready()) << sim.process().errors();
  sim.use_for_client();
  const std::size_t cuts[] = {1, 20, 55, 56, 57};
  SEQ_NO seq = 1;
  for (std::size_t bytes : cuts) {
    SCOPED_TRACE("cut after " + std::to_string(bytes) + " bytes");
    const std::string rule = R"({"kind": "cut", "command": "QUERY", "count": 1, "bytes": )" + std::to_string(bytes) +
                             "}";
    ASSERT_EQ(sim.post("/api/faults", rule).status, 200);
    ASSERT_EQ(acs_query_server(seq), STATUS_SUCCESS);
    EXPECT_EQ(st_seen(until_final(seq, 1, 3)), "ack:STATUS_SUCCESS none:STATUS_IPC_FAILURE");
    ++seq;
    ASSERT_EQ(acs_query_server(seq), STATUS_SUCCESS);
    ASSERT_EQ(st_seen(until_final(seq, 2)), "ack:STATUS_SUCCESS final:STATUS_SUCCESS") << sim.process().errors();
    ++seq;
  }
  std::vector<std::size_t> sizes;
  for (const tolma_test::CapturedFrame& f : tolma_test::captured_data_frames(pcap)) sizes.push_back(f.data.size());
  for (std::size_t bytes : cuts)
    EXPECT_EQ(std::count(sizes.begin(), sizes.end(), bytes), 1) << "a message of " << bytes << " bytes";
}

}  // namespace
