// PktlensGolden reports: every row of golden/TESTLIST runs the program on a trace
// with the row's options and compares standard output, standard error and
// the exit status with the expected ones.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace {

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

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the program with `options`, the trace on standard input.
RunResult run_pktlens(const std::string& trace, const std::vector<std::string>& options, const std::string& scratch) {
  RunResult run;
  std::string out_path = scratch + ".out";
  std::string err_path = scratch + ".err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, trace.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> args{PKTLENS_PROGRAM};
  args.insert(args.end(), options.begin(), options.end());
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, PKTLENS_PROGRAM, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return run;
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  run.out = slurp(out_path);
  run.err = slurp(err_path);
  unlink(out_path.c_str());
  unlink(err_path.c_str());
  return run;
}

class PktlensGolden : public ::testing::TestWithParam<Row> {};

TEST_P(PktlensGolden, ReportMatches) {
  const Row& row = GetParam();
  char dir_template[] = "/tmp/pktlens_golden_XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  std::string scratch = std::string(dir_template) + "/run";

  RunResult run = run_pktlens(golden_path(row.trace), row.options, scratch);
  rmdir(dir_template);

  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, slurp(golden_path(row.expected_out)));
  EXPECT_EQ(run.err, row.expected_err == "-" ? std::string() : slurp(golden_path(row.expected_err)));
}

INSTANTIATE_TEST_SUITE_P(Rows, PktlensGolden, ::testing::ValuesIn(read_testlist()),
                         [](const ::testing::TestParamInfo<Row>& row_info) { return row_info.param.name; });

// A missing or unreadable list would otherwise run no row at all.
TEST(PktlensGoldenList, IsReadable) { EXPECT_FALSE(read_testlist().empty()); }

}  // namespace
