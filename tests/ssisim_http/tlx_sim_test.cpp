// tlx sim: the command-line face of the status server, found through the
// simulator's ready file.
#include <gtest/gtest.h>

#include "http_sim.h"

namespace {

using http_test::HttpSim;
using nlohmann::json;

// Runs the tlx program as a child process and checks its exit status and output against a
// simulator started by the test. A Tlx with a ready file passes its path in the environment; one
// without leaves tlx to what its arguments name. The first test's steps build on each other: the
// put and the fault rule show up in the status and the map, and are then cleared. The statuses
// seen are 0 for done, 1 for a request that was refused and 2 when the simulator or the token file
// cannot be found.
struct Tlx {
  std::string ready_file;
  tolma_test::RunResult operator()(std::vector<std::string> args) const {
    tolma_test::RunOptions o;
    o.env.drop_tolma = true;
    if (!ready_file.empty()) o.env.add.push_back("TOLMA_SIM_READY_FILE=" + ready_file);
    o.timeout_ms = 30000;
    return tolma_test::run_program(TLX_PATH, args, o);
  }
};

TEST(TlxSim, ShowsChangesAndResetsTheRunningSimulator) {
  HttpSim sim;
  ASSERT_TRUE(sim.ready()) << sim.process().errors();
  Tlx tlx{sim.process().dir().file("ready")};

  auto put = tlx({"sim", "put", "0,1,0", "NEW010"});
  EXPECT_EQ(put.status, 0) << put.err;
  // The same label a second time is refused, not queued twice.
  auto again = tlx({"sim", "put", "0,1,0", "NEW010"});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("already waits"), std::string::npos) << again.err;

  auto faults = tlx({"sim", "faults", "--add", R"({"kind": "no_ack", "command": "MOUNT", "count": 3})"});
  EXPECT_EQ(faults.status, 0) << faults.err;
  EXPECT_EQ(faults.out, "no_ack MOUNT, 3 more, applied 0\n");

  auto status = tlx({"sim", "status", "--output-format", "json"});
  ASSERT_EQ(status.status, 0) << status.err;
  // With exceptions off, output that is not JSON gives a discarded value, which the is_object
  // check below reports with the text.
  json doc = json::parse(status.out, nullptr, false);
  ASSERT_TRUE(doc.is_object()) << status.out;
  EXPECT_EQ(doc["state"]["caps"][1]["waiting"][0]["label"], "NEW010");
  EXPECT_EQ(doc["faults"].size(), 1u);
  // The keys and words of the rest of tlx.
  json drive = doc["state"]["drives"][1];
  EXPECT_FALSE(drive.contains("type")) << drive;
  EXPECT_EQ(drive["drive_type"], 1);
  EXPECT_EQ(drive["drive_type_name"], "QX2");
  EXPECT_EQ(drive["state"], "STATE_ONLINE");
  EXPECT_EQ(doc["state"]["pools"][0]["pool"], 0);
  EXPECT_EQ(doc["state"]["pools"][0]["scratch_volumes"], 1);
  std::string text = tlx({"sim", "status"}).out;
  EXPECT_NE(text.find("  0: 1 scratch volume\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  5: 3 scratch volumes\n"), std::string::npos) << text;

  auto map = tlx({"sim", "map"});
  EXPECT_EQ(map.status, 0);
  EXPECT_NE(map.out.find("CAP   0,1,0      [NEW010][ ] automatic, online\n"), std::string::npos) << map.out;
  EXPECT_NE(map.out.find("  VVVR.     SSS..\n"), std::string::npos);  // VOL004 is in its drive

  EXPECT_EQ(tlx({"sim", "faults", "--clear"}).out, "no fault rules\n");
  EXPECT_EQ(tlx({"sim", "reset"}).status, 0);
  // Read over HTTP and not through tlx, so the reset is confirmed by the simulator itself: NEW010
  // is gone from CAP 0,1,0.
  EXPECT_EQ(sim.get("/api/state").json()["caps"][1]["waiting"].size(), 0u);
}

TEST(TlxSim, WithoutTheTokenOrTheSimulatorNothingIsChanged) {
  HttpSim sim;
  ASSERT_TRUE(sim.ready()) << sim.process().errors();
  const std::string port = std::to_string(sim.http_port());
  Tlx bare{};
  struct Case {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"sim", "reset", "--http", port}, 2},  // no token file named
      {{"sim", "reset", "--http", port, "--token-file", "/nonexistent"}, 2},
      {{"sim", "status"}, 2},  // no simulator named
      {{"sim", "status", "--ready-file", "/nonexistent"}, 2},
      {{"sim", "put", "0,0,0", "NEW011", "--http", port, "--token-file", sim.process().dir().file("ready")}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(bare(c.args).status, c.status) << c.args.back();
  // CAP 0,0,0 still holds the two labels it started with; a put that got through would have added
  // NEW011.
  EXPECT_EQ(sim.get("/api/state").json()["caps"][0]["waiting"].size(), 2u);
  // Reading the status needs the port alone, without a token.
  EXPECT_EQ(bare({"sim", "status", "--http", port}).status, 0);
}

}  // namespace
