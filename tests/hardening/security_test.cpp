// Outside input kept in its place: peers from other hosts are refused, the
// password never reaches any output, values longer than their fields are
// refused or cut, and outside text is never taken as a format.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "acsapi.h"
#include "acsipc.h"
#include "be.h"
#include "capture.h"
#include "cl_ipc.h"
#include "gateway/wire.h"
#include "harness.h"
#include "loopback.h"
#include "message_header.h"
#include "ml_log.h"
#include "test_process.h"

namespace {

using hardening::Bytes;

std::vector<std::string> st_lines;
void st_capture(const char* text) { st_lines.emplace_back(text); }

std::string st_all_lines() {
  std::string all;
  for (const auto& l : st_lines) all += l;
  return all;
}

// A listening socket on every address that stands for the gateway: the
// request library's connection lands in its backlog and is read afterwards.
class FakeSsi {
 public:
  FakeSsi() {
    tolma_test::LoopbackSocket s = tolma_test::listen_loopback({}, 16);
    fd_ = s.fd;
    if (fd_ >= 0) port_ = s.port;
  }
  ~FakeSsi() {
    if (fd_ >= 0) close(fd_);
  }
  int port() const { return port_; }
  // The next message sent to it, or nothing within 2 s.
  Bytes take() {
    timeval tv{2, 0};
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd_, &set);
    if (select(fd_ + 1, &set, nullptr, nullptr, &tv) != 1) return {};
    int c = accept(fd_, nullptr, nullptr);
    Bytes m;
    uint8_t buf[8192];
    ssize_t n;
    while ((n = read(c, buf, sizeof buf)) > 0) m.insert(m.end(), buf, buf + n);
    close(c);
    return m;
  }

 private:
  int fd_ = -1;
  int port_ = -1;
};

// A program of this build: $TOLMA_BUILD_DIR/<name>/<name>.
std::string st_program(const std::string& name) {
  const char* build = std::getenv("TOLMA_BUILD_DIR");
  return std::string(build != nullptr ? build : ".") + "/" + name + "/" + name;
}

constexpr size_t kAccessAt = IPC_HEADER_SIZE + offsetof(MESSAGE_HEADER, access_id);

STATUS st_mount(SEQ_NO seq) {
  VOLID vol{};
  std::snprintf(vol.external_label, sizeof vol.external_label, "SEC001");
  DRIVEID drive{};
  return acs_mount(seq, 0, vol, drive, 0, 0);
}

// The bytes of every hex dump line of a trace ("nnnn:" then pairs from
// column 8, three columns apart), in order.
Bytes st_trace_bytes(const std::string& trace) {
  Bytes out;
  size_t start = 0;
  while (start < trace.size()) {
    size_t end = trace.find('\n', start);
    if (end == std::string::npos) end = trace.size();
    std::string line = trace.substr(start, end - start);
    start = end + 1;
    if (line.size() < 10 || line[4] != ':') continue;
    for (size_t pos = 8; pos + 1 < line.size(); pos += 3) {
      if (!std::isxdigit(static_cast<unsigned char>(line[pos])) ||
          !std::isxdigit(static_cast<unsigned char>(line[pos + 1])))
        break;
      out.push_back(static_cast<uint8_t>(std::stoi(line.substr(pos, 2), nullptr, 16)));
    }
  }
  return out;
}

bool st_contains(const Bytes& hay, const std::string& needle) {
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

std::string st_lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The password as the hex text a dump or report would show it, with and
// without blanks between the pairs.
std::vector<std::string> st_hex_forms(const std::string& secret) {
  std::string packed, spaced;
  char pair[4];
  for (unsigned char c : secret) {
    std::snprintf(pair, sizeof pair, "%02x", c);
    packed += pair;
    if (!spaced.empty()) spaced += ' ';
    spaced += pair;
  }
  return {packed, spaced};
}

class Security : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(acs_verify_ssi_running(), STATUS_SUCCESS);
    ml_output_register(st_capture);
    st_lines.clear();
  }
  void TearDown() override { ml_output_register(nullptr); }
};

// --- Peers -----------------------------------------------------------------

TEST(PeerCheck, OnlyAddressesOfThisHostAreLocal) {
  struct {
    const char* address;
    bool local;
  } cases[] = {
      {"127.0.0.1", true},    {"127.45.6.7", true},      {"192.0.2.10", false}, {"198.51.100.1", false},
      {"203.0.113.9", false}, {"10.255.255.254", false}, {"0.0.0.0", false},    {"255.255.255.255", false},
  };
  in_addr local{};
  local.s_addr = htonl(INADDR_LOOPBACK);
  for (const auto& c : cases) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    ASSERT_EQ(inet_pton(AF_INET, c.address, &peer.sin_addr), 1);
    EXPECT_EQ(cl_ipc_local_peer(&peer), c.local) << c.address;
    EXPECT_EQ(ssisim::is_local_peer(peer.sin_addr, local, {}), c.local) << "gateway: " << c.address;
  }
  sockaddr_in v6{};
  v6.sin_family = AF_INET6;
  EXPECT_FALSE(cl_ipc_local_peer(&v6));
  EXPECT_FALSE(cl_ipc_local_peer(nullptr));

  // The non-loopback addresses of this host's interfaces, where it has any,
  // are its own (checked without sending anything to them).
  ifaddrs* list = nullptr;
  ASSERT_EQ(getifaddrs(&list), 0);
  int own = 0;
  for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
    sockaddr_in a;
    std::memcpy(&a, i->ifa_addr, sizeof a);
    if ((ntohl(a.sin_addr.s_addr) >> 24) == 127) continue;
    ++own;
    EXPECT_TRUE(cl_ipc_local_peer(&a)) << i->ifa_name;
  }
  freeifaddrs(list);
  if (own == 0) std::printf("no non-loopback address on this host: only the fixed cases ran\n");
}

// --- The password ----------------------------------------------------------

// The client never sets the password: whatever the user id, the password
// field of every request is all zero, and a user id of 64 characters does
// not spill into it beyond its terminator.
TEST_F(Security, RequestsCarryTheUserIdAndNoPassword) {
  FakeSsi ssi;
  ASSERT_GT(ssi.port(), 0);
  setenv("TOLMA_SSI_SOCKET", std::to_string(ssi.port()).c_str(), 1);

  std::string longest(USERID_SIZE, 'u');
  ASSERT_EQ(acs_set_access(longest.c_str()), STATUS_SUCCESS);
  ASSERT_EQ(st_mount(1), STATUS_SUCCESS);
  Bytes m = ssi.take();
  ASSERT_GE(m.size(), kAccessAt + sizeof(ACCESSID));
  EXPECT_EQ(std::string(m.begin() + kAccessAt, m.begin() + kAccessAt + USERID_SIZE), longest);
  for (size_t i = kAccessAt + USERID_SIZE; i < kAccessAt + sizeof(ACCESSID); ++i) EXPECT_EQ(m[i], 0) << i;

  // One more character is refused and the old user id stays.
  std::string too_long(USERID_SIZE + 1, 'v');
  EXPECT_EQ(acs_set_access(too_long.c_str()), STATUS_INVALID_VALUE);
  std::string huge(100000, 'w');
  EXPECT_EQ(acs_set_access(huge.c_str()), STATUS_INVALID_VALUE);
  ASSERT_EQ(st_mount(2), STATUS_SUCCESS);
  m = ssi.take();
  ASSERT_GE(m.size(), kAccessAt + sizeof(ACCESSID));
  EXPECT_EQ(std::string(m.begin() + kAccessAt, m.begin() + kAccessAt + USERID_SIZE), longest);
}

// A request from another client that does carry a password, sent to a
// gateway that keeps a packet trace.
class PasswordInTraces : public Security {
 protected:
  const std::string secret = "Pw9-s3cr3t";

  void SetUp() override {
    Security::SetUp();
    if (!tolma_test::program_built(tolma_test::ssisim_binary())) GTEST_SKIP() << "no ssisim program in this build";
    trace_path = dir.file("trace");
    gateway = std::make_unique<tolma_test::SimProcess>(
        hardening::gateway_options({"--profile", "default", "--trace", trace_path}));
    ASSERT_TRUE(gateway->wait_ready()) << gateway->errors();

    // The request as the library builds it, with the password put in.
    FakeSsi ssi;
    setenv("TOLMA_SSI_SOCKET", std::to_string(ssi.port()).c_str(), 1);
    ASSERT_EQ(acs_set_access("operator"), STATUS_SUCCESS);
    ASSERT_EQ(st_mount(3), STATUS_SUCCESS);
    Bytes request = ssi.take();
    ASSERT_GE(request.size(), kAccessAt + sizeof(ACCESSID));
    std::memcpy(request.data() + kAccessAt + USERID_SIZE, secret.data(), secret.size());
    ASSERT_TRUE(hardening::send_message(gateway->port(), request));
    // The answer is traced after the request.
    for (int i = 0; i < 300; ++i) {
      trace = tolma_test::read_file(trace_path);
      if (trace.find("response sent") != std::string::npos) break;
      usleep(10000);
    }
    ASSERT_NE(trace.find("request received"), std::string::npos) << "no trace written";
  }

  tolma_test::TempDir dir;
  std::string trace_path;
  std::string trace;
  std::unique_ptr<tolma_test::SimProcess> gateway;
};

// The gateway writes the packets it exchanges to its trace in hex; the
// password of a request must not be among those bytes.
TEST_F(PasswordInTraces, GatewayTraceHidesThePassword) {
  Bytes traced = st_trace_bytes(trace);
  ASSERT_FALSE(traced.empty());
  EXPECT_TRUE(st_contains(traced, "operator")) << "the user id is traced as it is";
  EXPECT_FALSE(st_contains(traced, secret)) << "the password stands in the trace in the clear";
}

// The trace decoder masks the password in its report of that trace, in the
// long and the short form.
TEST_F(PasswordInTraces, TraceDecoderReportNeverShowsThePassword) {
  const std::string pktlens = st_program("pktlens");
  if (!tolma_test::program_built(pktlens)) GTEST_SKIP() << "no pktlens program in this build";
  for (const char* options : {"", "-s"}) {
    tolma_test::RunOptions run;
    run.input = trace_path;
    std::vector<std::string> args;
    if (*options != '\0') args.emplace_back(options);
    const std::string report = tolma_test::run_program(pktlens, args, run).out;
    ASSERT_NE(report.find("operator"), std::string::npos) << "no report of the request" << options;
    EXPECT_EQ(report.find(secret), std::string::npos) << options;
    std::string lower = st_lower(report);
    for (const std::string& hex : st_hex_forms(secret)) EXPECT_EQ(lower.find(hex), std::string::npos) << hex << options;
  }
}

// --- Values longer than their fields ---------------------------------------

// Gateway socket names that are too long, not numbers, or printf directives:
// the request is refused before anything is sent, the value appears in the
// line as it stands, and nothing is read or written past a buffer.
TEST_F(Security, BadGatewaySocketNamesAreRefused) {
  struct {
    const char* name;
    std::string value;
  } cases[] = {
      {"fifteen_digits", "123456789012345"},
      {"format_directives", "%s%n%s%n%x"},
      {"letters", "50a04"},
      {"huge", std::string(20000, '7')},
  };
  // The name is taken once per process, so each case runs in a child.
  for (const auto& c : cases) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(p[0]);
      setenv("TOLMA_SSI_SOCKET", c.value.c_str(), 1);
      st_lines.clear();
      STATUS s = st_mount(4);
      std::string out = std::to_string(static_cast<int>(s)) + "\n" + st_all_lines();
      ssize_t n = write(p[1], out.data(), out.size());
      _exit(n == static_cast<ssize_t>(out.size()) ? 0 : 1);
    }
    close(p[1]);
    std::string out;
    char b[4096];
    ssize_t n;
    while ((n = read(p[0], b, sizeof b)) > 0) out.append(b, static_cast<size_t>(n));
    close(p[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << " crashed the client";
    EXPECT_EQ(out.substr(0, out.find('\n')), std::to_string(static_cast<int>(STATUS_IPC_FAILURE))) << c.name;
    EXPECT_NE(out.find("acs_ipc_write: FATAL_ERROR! cl_ipc_write() failed."), std::string::npos) << c.name;
    if (c.value.size() <= 16 && c.value.find_first_not_of("0123456789") != std::string::npos) {
      // Refused as a name: the value shows literally in message 9.
      EXPECT_NE(out.find("Socket name supplied, " + c.value + ", has alphabetic characters."), std::string::npos)
          << c.name << ": " << out;
    }
    for (const auto& line : st_lines) EXPECT_LE(line.size(), static_cast<size_t>(ML_TEXT_SIZE));
  }
}

// A TIME_FORMAT that expands to far more than the time-stamp buffer holds
// yields a cut or empty time stamp, never an overrun; the line itself follows.
TEST(LongValues, TimeFormatLongerThanItsBuffer) {
  std::string format;
  for (int i = 0; i < 2000; ++i) format += "%c %n %s ";
  setenv("TIME_FORMAT", format.c_str(), 1);
  StderrCapture capture;
  ml_output_register(nullptr);
  ml_log_event("line after the time stamp %d", 42);
  const std::string err = capture.text();
  capture.restore();
  EXPECT_NE(err.find("line after the time stamp 42"), std::string::npos) << err.substr(0, 200);
  EXPECT_LT(err.size(), static_cast<size_t>(2 * ML_TEXT_SIZE));
}

// Retry settings far beyond any sensible value give a positive, bounded
// number of attempts.
TEST(LongValues, RetrySettingsThatOverflow) {
  struct {
    const char* timeout;
    const char* tries;
  } cases[] = {
      {"99999999999999999999", "99999999999999999999"},
      {"2147483647", "2147483647"},
      {"-2147483648", "2"},
      {"%s%n", "%x"},
  };
  ml_output_register(st_capture);
  for (const auto& c : cases) {
    setenv("CSI_RETRY_TIMEOUT", c.timeout, 1);
    setenv("CSI_RETRY_TRIES", c.tries, 1);
    ASSERT_EQ(cl_ipc_create("0"), STATUS_SUCCESS) << c.timeout;
    EXPECT_GE(max_retries, 10) << c.timeout << " x " << c.tries;
  }
  ml_output_register(nullptr);
}

// --- Outside text as a format ----------------------------------------------

// Texts that reach log and report lines from outside carry printf
// directives; each must come out literally.
TEST_F(Security, PrintfDirectivesFromOutsideComeOutLiterally) {
  // The packet version from the environment: its warning shows the number.
  setenv("TOLMA_PACKET_VERSION", "%s%n%s", 1);
  EXPECT_EQ(acs_get_packet_version(), VERSION4);
  EXPECT_NE(st_all_lines().find("invalid packet version - 0 - specified"), std::string::npos) << st_all_lines();

  // Event-log text from a peer of the gateway.
  const std::string text = "%s%s%n%n%x%p";
  Bytes m(IPC_HEADER_SIZE + 4 + text.size() + 1, 0);
  store_be32(m.data(), static_cast<uint32_t>(m.size()));
  store_be32(m.data() + IPC_HEADER_SIZE, 1);
  std::memcpy(m.data() + IPC_HEADER_SIZE + 4, text.data(), text.size());
  std::string logged;
  ASSERT_TRUE(ssisim::format_event_log(m.data(), m.size(), logged));
  EXPECT_NE(logged.find(text), std::string::npos) << logged;
}

TEST(FormatText, TraceLinesWithDirectivesAreEchoedLiterally) {
  const std::string pktlens = st_program("pktlens");
  if (!tolma_test::program_built(pktlens)) GTEST_SKIP() << "no pktlens program in this build";
  tolma_test::TempDir dir;
  tolma_test::RunOptions run;
  run.input = dir.write("trace",
                        "12-20-26 05:00:00 CSI: %s%n%s%n\n"
                        "Packet source: From Client %x%x%n\n"
                        "0000:   00 01 25 6e\n");
  const tolma_test::RunResult result = tolma_test::run_program(pktlens, {}, run);
  const std::string& report = result.out;
  const int rc = result.status;
  EXPECT_EQ(rc, 0);
  EXPECT_NE(report.find("12-20-26 05:00:00 CSI: %s%n%s%n"), std::string::npos) << report;
  EXPECT_NE(report.find("Packet source: From Client %x%x%n"), std::string::npos) << report;
}

}  // namespace

namespace {

// The mount utility's answer lines quote the configuration and the command
// line as they stand.
TEST(FormatText, MountUtilityQuotesItsInputLiterally) {
  const std::string optlx = st_program("optlx");
  if (!tolma_test::program_built(optlx)) GTEST_SKIP() << "no optlx program in this build";
  tolma_test::TempDir dir;
  const std::string config = dir.write("optlx.conf", "type: tlx\npool: 5\nenv: %s%n%x%n\ndrive-id: 1: 0,0,1,0\n");
  struct {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"pi"}, "N*Can't set %s%n%x%n"},
      {{"mt", "%n%n%s%s", "1"}, "N*Volume id '%n%n%s%s' longer than 6 characters."},
      {{"mt", "%s%n%s%n%s%n%s%n%s%n%s%n%s%n%s%n%s%n%s%n%s%n%s%n%s%n%s%n%s%n%s%n%s%n%s%n%s%n", "1"},
       "N*Volume id '%s%n%s%n%s%n%s%n%s%n%s%n%s%n%s%n' longer than 6 characters."},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {config};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const std::string out = tolma_test::run_program(optlx, args).out;
    std::string shown;
    for (const auto& a : c.args) shown += (shown.empty() ? "" : " ") + a;
    EXPECT_NE(out.find(c.line + "\n"), std::string::npos) << shown << ": " << out;
  }
}

}  // namespace
