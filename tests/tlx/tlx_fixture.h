// Runs tlx against a simulator of its own (library profile, socket 0) and
// reads its JSON reports.
#ifndef TOLMA_TESTS_TLX_FIXTURE_H
#define TOLMA_TESTS_TLX_FIXTURE_H

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "test_process.h"

using nlohmann::json;

struct TlxRun {
  int status = -1;
  std::string out;
  std::string err;
  // The standard output as one JSON document (null when it is none).
  json doc() const;
  // The standard error without the client library's log lines (each a line
  // with the time, then its text), which tell about this host rather than
  // the command, such as a host name that does not resolve.
  std::string own_err() const;
};

// Runs tlx with `args` and the given environment entries (NAME=VALUE);
// TOLMA_ variables of the test's own environment are left out.
TlxRun run_tlx(const std::vector<std::string>& args, const std::vector<std::string>& env = {}, int timeout_ms = 30000);

class TlxTest : public ::testing::Test {
 protected:
  void SetUp() override;
  // Replaces the simulator with one started with `args` (after --socket 0
  // --ready-file and --no-event-log).
  void restart_sim(std::vector<std::string> args);
  // tlx against this test's simulator.
  TlxRun tlx(std::vector<std::string> args);
  // tlx with --output-format json; its document.
  json tlx_json(std::vector<std::string> args, int expected_status = 0);

  std::unique_ptr<tolma_test::SimProcess> sim;
  tolma_test::TempDir dir;
};

#endif
