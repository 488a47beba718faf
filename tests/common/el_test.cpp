// Event-log forwarding. These tests bind the event logger's socket "50001".
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "capture.h"
#include "cl_el.h"
#include "cl_ipc.h"
#include "ipc_peer.h"
#include "ml_log.h"

namespace {

// Each test needs the fixed settings made here, because the expected stderr text and the sequence
// numbers are compared exactly.
class EventLog : public ::testing::Test {
 protected:
  void SetUp() override {
    // The format has no conversion characters, so every time stamp prints as the literal text
    // STAMP and the output can be compared.
    setenv("TIME_FORMAT", "STAMP", 1);
    cl_retry_wait = 0;
    my_module_type = TYPE_NONE;
    request_id = 0;
  }
  void TearDown() override {
    ml_output_register(nullptr);
    cl_log_trace_register(nullptr);
    cl_trace_register(nullptr);
  }
  // The text of an event-log message, checked against its layout.
  static std::string text_of(const std::vector<unsigned char>& m, int32_t log_type) {
    // The header takes 56 bytes, the log type 4 more, and the text starts at 60 with a closing
    // NUL, so even an empty text needs 61 bytes. EXPECT does not stop the function, hence the
    // separate size check before indexing.
    EXPECT_GE(m.size(), 61u);
    if (m.size() < 61) return "";
    EXPECT_EQ(be32_at(m, 0), m.size());
    EXPECT_EQ(be32_at(m, 56), static_cast<uint32_t>(log_type));
    EXPECT_EQ(m.back(), 0) << "text is NUL-terminated";
    return std::string(reinterpret_cast<const char*>(m.data() + 60), m.size() - 61);
  }
};

TEST_F(EventLog, MessageLogGoesToLoggerWhileEventLogStaysOnStderr) {
  // The logger's port is fixed, so another process may hold it; the test is then skipped rather
  // than failed.
  Listener logger(50001);
  if (!logger.ok()) GTEST_SKIP() << "socket 50001 is in use";
  ASSERT_EQ(cl_ipc_create("0"), STATUS_SUCCESS);
  request_id = 0x1234;
  cl_el_log_register();
  StderrCapture cap;
  ml_log_event("hello %d", 7);
  std::vector<unsigned char> m;
  ASSERT_TRUE(logger.receive_own(m));
  ASSERT_EQ(m.size(), 68u);  // 61 + "hello 7"
  EXPECT_EQ(text_of(m, CL_EL_LOG_EVENT), "hello 7");
  EXPECT_EQ(be32_at(m, 4), static_cast<uint32_t>(TYPE_NONE));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&m[16])), std::string(my_sock_name));
  EXPECT_EQ(be32_at(m, 32), static_cast<uint32_t>(getpid()));
  EXPECT_EQ(be32_at(m, 36), 0x1234u);  // request id widened to 32 bits
  for (size_t i = 40; i < 56; ++i) EXPECT_EQ(m[i], 0) << i;

  // cl_log_event still writes to stderr after the registration; the short wait below confirms that
  // the logger got nothing.
  cl_log_event("event line");
  EXPECT_EQ(cap.text(), "\nSTAMP\nevent line\n");
  {
    std::vector<unsigned char> none;
    EXPECT_FALSE(logger.receive_own(none, 100));
  }

  cl_log_trace("trace line");
  ASSERT_TRUE(logger.receive_own(m));
  EXPECT_EQ(text_of(m, CL_EL_LOG_TRACE), "trace line\n");

  cl_trace("dump", 2, 0xau, 0xbu);
  ASSERT_TRUE(logger.receive_own(m));
  // The name is padded to 32 columns, 4 letters and 28 blanks here, and each value prints as eight
  // hex digits.
  EXPECT_EQ(text_of(m, CL_EL_LOG_TRACE), "dump" + std::string(28, ' ') + ": 0000000a 0000000b\n");
  EXPECT_EQ(cap.text(), "\nSTAMP\nevent line\n");
}

TEST_F(EventLog, LongestTextFitsAndLongerGoesToStderr) {
  Listener logger(50001);
  if (!logger.ok()) GTEST_SKIP() << "socket 50001 is in use";
  ASSERT_EQ(cl_ipc_create("0"), STATUS_SUCCESS);
  cl_el_log_register();
  StderrCapture cap;
  std::string fits(CL_EL_MAX_TEXT, 'f');  // 4035 characters: a message of 4096 bytes
  ml_output(fits.c_str());
  std::vector<unsigned char> m;
  ASSERT_TRUE(logger.receive_own(m));
  EXPECT_EQ(m.size(), 4096u);
  EXPECT_EQ(text_of(m, CL_EL_LOG_EVENT), fits);

  // One more character would need 4097 bytes, so nothing is sent and the whole text appears on
  // stderr instead.
  std::string too_long(CL_EL_MAX_TEXT + 1, 'g');
  ml_output(too_long.c_str());
  {
    std::vector<unsigned char> none;
    EXPECT_FALSE(logger.receive_own(none, 100));
  }
  EXPECT_EQ(cap.text(), "\nSTAMP none[0]:\n" + too_long);
  std::string huge(10000, 'h');  // longer than any log buffer
  cl_el_log_event(huge.c_str());
  {
    std::vector<unsigned char> none;
    EXPECT_FALSE(logger.receive_own(none, 100));
  }
}

TEST_F(EventLog, AbsentLoggerCostsFiveAttemptsThenFallback) {
  // A real logger would accept the message at the first attempt, and the count of failed attempts
  // could not be checked.
  if (int fd = connect_loopback(CL_EVENT_LOGGER_SOCKET); fd >= 0) {
    close(fd);
    GTEST_SKIP() << "an event logger is listening";
  }
  ASSERT_EQ(cl_ipc_create("0"), STATUS_SUCCESS);
  Listener probe;
  unsigned char m[IPC_HEADER_SIZE] = {};
  std::vector<unsigned char> got;
  // Each transmission attempt takes a sequence number, found at offset 12. A probe before and one
  // after the lost line therefore count its attempts.
  ASSERT_EQ(cl_ipc_xmit(probe.name(), m, sizeof m), STATUS_SUCCESS);
  ASSERT_TRUE(probe.receive_own(got));
  uint32_t before = be32_at(got, 12);

  cl_el_log_register();
  StderrCapture cap;
  ml_log_event("lost %s", "line");
  EXPECT_EQ(cap.text(), "\nSTAMP none[0]:\nlost line");

  ASSERT_EQ(cl_ipc_xmit(probe.name(), m, sizeof m), STATUS_SUCCESS);
  ASSERT_TRUE(probe.receive_own(got));
  // If the first probe carried 10, the five failed attempts took 11 to 15 and the second probe
  // carries 16.
  EXPECT_EQ(be32_at(got, 12), before + 1 + CL_LOG_ATTEMPTS);

  // A trace dump that cannot be sent is dropped without output.
  cl_trace("r", 1, 1u);
  EXPECT_EQ(cap.text(), "\nSTAMP none[0]:\nlost line");
}

TEST_F(EventLog, WithoutOwnSocketOutputFallsBackAtOnce) {
  // No own socket has been created, so forwarding cannot start and each text goes straight to
  // stderr.
  cl_el_log_register();
  StderrCapture cap;
  ml_log_event("early");
  cl_log_trace("trace");
  EXPECT_EQ(cap.text(), "\nSTAMP none[0]:\nearly\nSTAMP none[0]:\ntrace\n");
}

TEST_F(EventLog, LogOutputOfTheIpcLayerDuringForwardingIsDropped) {
  if (int fd = connect_loopback(CL_EVENT_LOGGER_SOCKET); fd >= 0) {
    close(fd);
    GTEST_SKIP() << "an event logger is listening";
  }
  ASSERT_EQ(cl_ipc_create("0"), STATUS_SUCCESS);
  // A watched descriptor that is not open makes every wait between
  // attempts fail with a log line of its own.
  StderrCapture cap;
  const int not_open = 900;
  close(not_open);
  // cl_ipc_create has put the own socket into the list; the closed descriptor is added behind it,
  // so waits look at both.
  fd_list[n_fds++] = not_open;
  cl_el_log_register();
  ml_log_event("only this");
  // The lines logged by the failing waits would show up here if they were not dropped while a
  // message is being forwarded.
  EXPECT_EQ(cap.text(), "\nSTAMP none[0]:\nonly this");
}

TEST_F(EventLog, RpcLayerLines) {
  hook_texts().clear();
  ml_output_register(collect_hook);
  // A failure status adds its name and the detail; success prints just the formatted text. A null
  // or empty detail leaves two blanks, and a newline at the end of the format moves behind the
  // semicolon: "line\n" becomes "line;\n".
  struct {
    STATUS status;
    const char* detail;
    const char* format;
    const char* expected;
  } cases[] = {
      {STATUS_IPC_FAILURE, "timeout", "x=%d", "ONC RPC: clnt: status:STATUS_IPC_FAILURE; failed: timeout\nx=1;\n"},
      {STATUS_IPC_FAILURE, nullptr, "line\n", "ONC RPC: clnt: status:STATUS_IPC_FAILURE;  \nline;\n"},
      {STATUS_IPC_FAILURE, "", nullptr, "ONC RPC: clnt: status:STATUS_IPC_FAILURE;  ;\n"},
      {STATUS_SUCCESS, "ignored", "ok %d", "ONC RPC: clnt: ok 1\n"},
  };
  for (const auto& c : cases) {
    hook_texts().clear();
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
    // The same argument 1 goes to every format, including those that do not use it and the null
    // one, which is why the format warnings are turned off here.
    EXPECT_EQ(ml_log_csi(c.status, "clnt", c.detail, c.format, 1), c.status);
#pragma GCC diagnostic pop
    EXPECT_EQ(hook_texts(), c.expected);
  }
  hook_texts().clear();
  std::string big(5000, 'b');
  ml_log_csi(STATUS_IPC_FAILURE, "clnt", nullptr, "%s", big.c_str());
  // The text is cut to the buffer size less the NUL, yet the closing ";\n" is kept, so the log
  // line still ends properly.
  ASSERT_EQ(hook_texts().size(), static_cast<size_t>(ML_TEXT_SIZE - 1));
  EXPECT_EQ(hook_texts().substr(hook_texts().size() - 2), ";\n");
}

}  // namespace
