// Golden rows of the response decoder. Every row of golden/TESTLIST names a
// trace and the options it is decoded with; the response body sections of
// the report (from the version line to the message-contents dump of each
// packet) must equal <name>.out. The rows are written by golden_gen.cpp.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "td_decode.h"
#include "td_print.h"
#include "test_process.h"

namespace {

struct GoldenRow {
  std::string name;
  bool short_report = false;
  bool adi = false;
};

// The folder of the golden rows, fixed when the test is built.
std::string st_golden_dir() { return PKTLENS_RESP_GOLDEN_DIR; }

std::string st_read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<GoldenRow> st_rows() {
  std::vector<GoldenRow> rows;
  std::istringstream list(st_read(st_golden_dir() + "/TESTLIST"));
  std::string line;
  while (std::getline(list, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    GoldenRow row;
    words >> row.name;
    std::string option;
    while (words >> option) {
      if (option.find('s') != std::string::npos) row.short_report = true;
      if (option.find('a') != std::string::npos) row.adi = true;
    }
    rows.push_back(row);
  }
  return rows;
}

// Decodes a trace file with the decoder's options set as the command line
// would set them; returns the whole report.
std::string st_decode(const std::string& trace, const GoldenRow& row) {
  td_output_format = row.short_report ? 1 : 0;
  td_adi_protocol = row.adi ? 1 : 0;
  // A folder of its own: two build trees may run the test at once.
  const tolma_test::TempDir dir;
  const std::string out_path = dir.file("report.txt");
  if (std::freopen(trace.c_str(), "r", stdin) == nullptr) return "cannot open " + trace;
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (saved < 0 || out < 0) return "cannot redirect the report";
  dup2(out, STDOUT_FILENO);
  close(out);
  td_get_packet();
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  return st_read(out_path);
}

// The response body sections of a report, in packet order.
std::string st_body_sections(const std::string& report) {
  static const std::string header = "MESSAGE HEADER:\n";
  static const std::string dump =
      "--------------------------------------------------------------------------------\nMessage contents:\n";
  std::string sections;
  std::size_t at = 0;
  while ((at = report.find(header, at)) != std::string::npos) {
    std::size_t end = report.find(dump, at);
    std::size_t version = report.find("\nVersion ", at);
    std::size_t invalid = report.find("Invalid version: ", at);
    std::size_t begin = std::min(version, invalid);
    if (end == std::string::npos || begin > end) {
      sections += "<packet without a response body>\n";
    } else {
      sections += report.substr(begin, end - begin);
    }
    at = end == std::string::npos ? report.size() : end;
  }
  return sections;
}

TEST(PktlensRespGolden, EveryRowMatchesItsExpectedBodies) {
  const std::vector<GoldenRow> rows = st_rows();
  ASSERT_FALSE(rows.empty()) << "no rows in " << st_golden_dir() << "/TESTLIST";
  for (const GoldenRow& row : rows) {
    SCOPED_TRACE("golden row " + row.name);
    const std::string expected = st_read(st_golden_dir() + "/" + row.name + ".out");
    ASSERT_FALSE(expected.empty());
    const std::string report = st_decode(st_golden_dir() + "/" + row.name + ".trc", row);
    EXPECT_EQ(expected, st_body_sections(report));
  }
}

}  // namespace
