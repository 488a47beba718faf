/*
 * Starts a simulator for each test, runs tlx as a process of its own and returns its exit status
 * and output. SetUp goes through restart_sim; tlx then passes that simulator's socket in
 * TOLMA_SSI_SOCKET to run_tlx, and tlx_json adds the JSON option and parses the output with doc.
 */
#include "tlx_fixture.h"

#include <regex>

std::string TlxRun::own_err() const {
  static const std::regex library_line("\n[0-9]{2}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}[^\n]*\n[^\n]*\n");
  return std::regex_replace(err, library_line, "");
}

json TlxRun::doc() const {
  // With exceptions turned off, bad input yields a discarded value, which becomes null below.
  json parsed = json::parse(out, nullptr, false);
  return parsed.is_discarded() ? json() : parsed;
}

TlxRun run_tlx(const std::vector<std::string>& args, const std::vector<std::string>& env, int timeout_ms) {
  tolma_test::RunOptions options;
  options.env.drop_tolma = true;
  options.env.add = env;
  options.timeout_ms = timeout_ms;
  tolma_test::RunResult r = tolma_test::run_program(TLX_PATH, args, options);
  return TlxRun{r.status, r.out, r.err};
}

void TlxTest::SetUp() { restart_sim({}); }

void TlxTest::restart_sim(std::vector<std::string> args) {
  sim.reset();
  args.insert(args.begin(), "--no-event-log");
  sim = std::make_unique<tolma_test::SimProcess>(args);
  // A failure here during SetUp keeps the test body from running; called from a test body, it only
  // leaves this function.
  ASSERT_TRUE(sim->wait_ready()) << sim->errors();
}

TlxRun TlxTest::tlx(std::vector<std::string> args) { return run_tlx(args, {"TOLMA_SSI_SOCKET=" + sim->socket()}); }

json TlxTest::tlx_json(std::vector<std::string> args, int expected_status) {
  args.push_back("--output-format");
  args.push_back("json");
  TlxRun r = tlx(args);
  EXPECT_EQ(r.status, expected_status) << r.out << r.err;
  json doc = r.doc();
  EXPECT_TRUE(doc.is_object()) << "not a JSON document: " << r.out;
  return doc;
}
