// A packet trace written by the simulated SSI while the API test driver runs
// against it, at packet versions 4, 3 and 2, decodes completely: every packet
// gets its report, and no field, TYPE or command is reported as invalid.
//
// Every process is bounded in time: the simulator must be ready within 10 s,
// each driver run ends within 60 s or is killed (at once when the simulator
// has ended), and the simulator is stopped with SIGTERM (SIGKILL after 5 s).
#include <string>

#include <gtest/gtest.h>

#include "test_process.h"

namespace {

using tolma_test::read_file;

std::size_t st_count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

TEST(PktlensSimulatorTrace, DecodesWithoutInvalidLines) {
  if (!tolma_test::program_built(PKTLENS_SSISIM_PROGRAM) || !tolma_test::program_built(PKTLENS_APIPROBE_PROGRAM)) {
    GTEST_SKIP() << "ssisim or apiprobe not built";
  }
  tolma_test::TempDir temp;
  ASSERT_FALSE(temp.path().empty());
  const std::string trace = temp.file("trace.txt");
  {
    tolma_test::SimOptions options;
    options.binary = PKTLENS_SSISIM_PROGRAM;
    options.args = {"--profile", "check", "--no-event-log", "--trace", trace};
    options.stop_grace_ms = 5000;
    tolma_test::SimProcess sim(options);
    sim.wait_ready();
    const std::string port = sim.socket();
    ASSERT_FALSE(port.empty()) << sim.errors();
    for (const char* version : {"4", "3", "2"}) {
      tolma_test::RunOptions run;
      run.env.add = {"TOLMA_SSI_SOCKET=" + port, "TOLMA_USER_ID=x", std::string("TOLMA_PACKET_VERSION=") + version};
      // A driver whose server has gone would only wait for its timeouts.
      run.give_up = [&sim] { return !sim.alive(); };
      const tolma_test::RunResult probe = tolma_test::run_program(PKTLENS_APIPROBE_PROGRAM, {"-c"}, run);
      ASSERT_TRUE(probe.started);
      EXPECT_EQ(probe.status, 0) << "packet version " << version;
      ASSERT_TRUE(sim.alive()) << "the simulator ended: " << sim.errors();
    }
  }
  tolma_test::RunOptions decode;
  decode.input = trace;
  decode.timeout_ms = 30000;
  const tolma_test::RunResult decoded = tolma_test::run_program(PKTLENS_PROGRAM, {}, decode);
  ASSERT_TRUE(decoded.started);
  EXPECT_EQ(decoded.status, 0);
  const std::string& report = decoded.out;
  const std::string& errors = decoded.err;
  const std::string trace_text = read_file(trace);

  EXPECT_EQ(errors, "");
  const std::size_t packets = st_count(trace_text, "\n0000:");
  ASSERT_GT(packets, 0u);
  EXPECT_EQ(st_count(report, "Message contents:"), packets);
  EXPECT_EQ(st_count(report, "Invalid"), 0u);
  EXPECT_EQ(st_count(report, "UNKNOWN_COMMAND"), 0u);
  // A request the server refuses at once is answered by its final response
  // alone, so there are at most as many acknowledgements as requests.
  const std::size_t requests = st_count(report, "Type of Packet:     REQUEST");
  const std::size_t acknowledges = st_count(report, "Type of Packet:     ACKNOWLEDGE");
  EXPECT_GT(acknowledges, 0u);
  EXPECT_LE(acknowledges, requests);
  for (const char* version : {"Version 4 MOUNT Request", "Version 3 MOUNT Request", "Version 2 MOUNT Request",
                              "Version 4 QUERY Response", "Version 3 QUERY Response", "Version 2 QUERY Response"}) {
    EXPECT_NE(report.find(version), std::string::npos) << version;
  }
}

}  // namespace
