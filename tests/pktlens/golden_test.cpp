// PktlensGolden reports: every row of golden/TESTLIST runs the program on a trace
// with the row's options and compares standard output, standard error and
// the exit status with the expected ones.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "test_process.h"

namespace {

using tolma_test::read_file;

struct Row {
  std::string name;
  std::string trace;
  std::string expected_out;
  std::string expected_err;  // "-": nothing
  std::vector<std::string> options;
};

// Rows show by name in test listings.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

std::string golden_path(const std::string& file) { return std::string(PKTLENS_GOLDEN_DIR) + "/" + file; }

std::vector<Row> read_testlist() {
  std::vector<Row> rows;
  std::ifstream list(golden_path("TESTLIST"));
  std::string line;
  while (std::getline(list, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Row row;
    if (!(fields >> row.name >> row.trace >> row.expected_out >> row.expected_err)) continue;
    for (std::string option; fields >> option;) row.options.push_back(option);
    rows.push_back(row);
  }
  return rows;
}

// Runs the program with `options`, the trace on standard input.
tolma_test::RunResult run_pktlens(const std::string& trace, const std::vector<std::string>& options) {
  tolma_test::RunOptions run;
  run.input = trace;
  return tolma_test::run_program(PKTLENS_PROGRAM, options, run);
}

class PktlensGolden : public ::testing::TestWithParam<Row> {};

TEST_P(PktlensGolden, ReportMatches) {
  const Row& row = GetParam();
  tolma_test::RunResult run = run_pktlens(golden_path(row.trace), row.options);
  ASSERT_TRUE(run.started);

  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, read_file(golden_path(row.expected_out)));
  EXPECT_EQ(run.err, row.expected_err == "-" ? std::string() : read_file(golden_path(row.expected_err)));
}

INSTANTIATE_TEST_SUITE_P(Rows, PktlensGolden, ::testing::ValuesIn(read_testlist()),
                         [](const ::testing::TestParamInfo<Row>& row_info) { return row_info.param.name; });

// A missing or unreadable list would otherwise run no row at all.
TEST(PktlensGoldenList, IsReadable) { EXPECT_FALSE(read_testlist().empty()); }

// The program reads its input in large blocks: a trace that arrives through
// a pipe a few bytes at a time, with lines and pairs cut anywhere between
// reads, gives the report it gives from a file.
TEST(PktlensGoldenPipe, TraceInSmallPiecesGivesTheReportOfTheFile) {
  std::string trace;
  for (const char* name : {"reader.txt", "glued.txt", "secret.txt", "headers.txt"}) {
    trace += read_file(golden_path(name));
  }
  tolma_test::TempDir dir;
  const std::string whole = dir.write("whole.txt", trace);
  const std::string fifo = dir.file("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opened for reading too, so that neither side waits for the other to
  // open; the trace fits in the pipe should the program never read it. Not
  // inherited: the program sees the end of its input when the feed closes.
  int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  std::thread feed([&] {
    for (std::size_t at = 0; at < trace.size(); at += 7) {
      std::size_t n = trace.size() - at < 7 ? trace.size() - at : 7;
      if (write(writer, trace.data() + at, n) != static_cast<ssize_t>(n)) break;
      if (at % 140 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    close(writer);
  });
  tolma_test::RunResult piecewise = run_pktlens(fifo, {});
  feed.join();
  tolma_test::RunResult from_file = run_pktlens(whole, {});
  ASSERT_TRUE(piecewise.started && from_file.started);
  EXPECT_EQ(piecewise.status, 0);
  EXPECT_NE(from_file.out.find("CSI HEADtER:"), std::string::npos);
  EXPECT_EQ(piecewise.out, from_file.out);
}

}  // namespace
