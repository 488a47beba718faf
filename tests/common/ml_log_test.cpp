/*
 * Pins down the exact text that the message log, the event and trace logs and the trace dump
 * produce. Output is observed in two ways: StderrCapture takes what goes to standard error, and
 * collect_hook gathers hooked texts in the shared hook_texts(). Those texts pile up, so a test
 * clears them before it compares. A registered hook stays in force until nullptr is registered, so
 * tests that install one remove it at their end. TIME_FORMAT has to be set before the first line a
 * formatter writes to standard error, because the value read then is kept.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "capture.h"
#include "ml_log.h"

namespace {

TEST(MessageLog, StderrLineIsNewlineStampNewlineTextWithoutTrailingNewline) {
  // The doubled percent sign comes out single, which shows that the value is expanded as a time
  // format and not copied.
  setenv("TIME_FORMAT", "STAMP-%%", 1);
  StderrCapture cap;
  ml_log_event("%s: value %d", "routine", 42);
  EXPECT_EQ(cap.text(), "\nSTAMP-%\nroutine: value 42");
}

TEST(MessageLog, TextIsNotUsedAsFormat) {
  StderrCapture cap;
  // No arguments back these conversions: used as a format, %s would read a missing one and %n
  // would write through one.
  ml_output("100% %s %n done");
  EXPECT_NE(cap.text().find("\n100% %s %n done"), std::string::npos);
}

TEST(MessageLog, DefaultTimestampHasDateAndTimeShape) {
  unsetenv("TIME_FORMAT");
  StderrCapture cap;
  ml_log_event("x");
  std::string out = cap.text();
  // "\nmm-dd-yy HH:MM:SS\nx"
  ASSERT_EQ(out.size(), 1u + 17u + 1u + 1u);
  // Index 0 is the leading newline, so the stamp covers 1 to 17 and the newline before the text is
  // at 18.
  EXPECT_EQ(out[3], '-');
  EXPECT_EQ(out[6], '-');
  EXPECT_EQ(out[9], ' ');
  EXPECT_EQ(out[12], ':');
  EXPECT_EQ(out.substr(18), "\nx");
}

TEST(MessageLog, TimeFormatIsReadOncePerOutputFunction) {
  setenv("TIME_FORMAT", "FIRST", 1);
  StderrCapture cap;
  ml_log_event("a");
  setenv("TIME_FORMAT", "SECOND", 1);
  ml_log_event("b");
  // The event/trace-log formatter keeps a format of its own, read on its
  // first standard-error line.
  cl_log_event("c");
  // The cl_log_event line ends in a newline of its own, while ml_log_event lines only start with
  // one.
  EXPECT_EQ(cap.text(), "\nFIRST\na\nFIRST\nb\nSECOND\nc\n");
}

TEST(MessageLog, HookReceivesTextAndEmptyHookRestoresStderr) {
  hook_texts().clear();
  setenv("TIME_FORMAT", "T", 1);
  StderrCapture cap;
  ml_output_register(collect_hook);
  ml_log_event("to hook %d", 1);
  ml_output_register(nullptr);
  ml_log_event("to stderr");
  EXPECT_EQ(hook_texts(), "to hook 1");
  EXPECT_EQ(cap.text(), "\nT\nto stderr");
}

TEST(MessageLog, UnexpectedStatusWithAndWithoutDetail) {
  hook_texts().clear();
  ml_output_register(collect_hook);
  ml_log_unexpected("cl_ipc_create", "listen", STATUS_IPC_FAILURE, nullptr);
  EXPECT_EQ(hook_texts(), "cl_ipc_create: listen() unexpected status = STATUS_IPC_FAILURE");
  hook_texts().clear();
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-zero-length"
  ml_log_unexpected("cl_ipc_create", "listen", STATUS_IPC_FAILURE, "");
#pragma GCC diagnostic pop
  EXPECT_EQ(hook_texts(), "cl_ipc_create: listen() unexpected status = STATUS_IPC_FAILURE");
  hook_texts().clear();
  // The detail is joined on without a separator, so the space before the bracket comes from this
  // format.
  ml_log_unexpected("caller", "routine", STATUS_SUCCESS, " (%d tries)", 3);
  EXPECT_EQ(hook_texts(), "caller: routine() unexpected status = STATUS_SUCCESS (3 tries)");
  ml_output_register(nullptr);
}

TEST(MessageLog, OverlongTextIsCutToTheBuffer) {
  hook_texts().clear();
  ml_output_register(collect_hook);
  std::string big(6000, 'x');
  ml_log_event("%s", big.c_str());
  // One byte of the buffer goes to the terminating null, hence ML_TEXT_SIZE - 1 characters.
  EXPECT_EQ(hook_texts(), std::string(ML_TEXT_SIZE - 1, 'x'));
  hook_texts().clear();
  // The fixed prefix counts against the same limit, so fewer x characters fit here.
  ml_log_unexpected("c", "r", STATUS_SUCCESS, "%s", big.c_str());
  EXPECT_EQ(hook_texts().size(), static_cast<size_t>(ML_TEXT_SIZE - 1));
  ml_output_register(nullptr);
}

TEST(TraceLog, NewlineIsAppendedOnlyWhenMissing) {
  hook_texts().clear();
  cl_log_trace_register(collect_hook);
  cl_log_trace("no newline %d", 1);
  cl_log_trace("has newline\n");
  EXPECT_EQ(hook_texts(), "no newline 1\nhas newline\n");
  // A text that fills the buffer still ends in a newline.
  hook_texts().clear();
  std::string big(5000, 'y');
  cl_log_trace("%s", big.c_str());
  EXPECT_EQ(hook_texts().size(), static_cast<size_t>(ML_TEXT_SIZE - 1));
  EXPECT_EQ(hook_texts().back(), '\n');
  cl_log_trace_register(nullptr);
}

TEST(TraceLog, EventAndTraceHooksAreSeparate) {
  hook_texts().clear();
  setenv("TIME_FORMAT", "T", 1);
  cl_log_trace_register(collect_hook);
  StderrCapture cap;
  cl_log_event("event");
  cl_log_trace("trace");
  EXPECT_EQ(cap.text(), "\nT\nevent\n");
  EXPECT_EQ(hook_texts(), "trace\n");
  cl_log_trace_register(nullptr);
}

TEST(TraceDump, LayoutOfFiveWords) {
  StderrCapture cap;
  cl_trace("r", 5, 1u, 2u, 3u, 4u, 5u);
  // The name is padded to 32 columns before the colon. A row holds four words, and 33 blanks plus
  // the word's own leading space put the fifth under the first.
  std::string expected = "r" + std::string(31, ' ') + ": 00000001 00000002 00000003 00000004\n" + std::string(33, ' ') +
                         " 00000005\n";
  EXPECT_EQ(cap.text(), expected);  // no timestamp
}

TEST(TraceDump, LongRoutineNameIsCutAndHookGetsText) {
  hook_texts().clear();
  cl_trace_register(collect_hook);
  std::string name(40, 'n');
  // Index 31 is the last of the 32 characters kept, so a cut one place off would lose the Z or
  // show another n.
  name[31] = 'Z';
  cl_trace(name.c_str(), 1, 0xdeadbeefu);
  EXPECT_EQ(hook_texts(), std::string(31, 'n') + "Z: deadbeef\n");
  hook_texts().clear();
  cl_trace("none", 0);
  EXPECT_EQ(hook_texts(), "none" + std::string(28, ' ') + ":\n");
  cl_trace_register(nullptr);
}

TEST(TraceDump, WordsBeyondTheBufferAreLeftOut) {
  hook_texts().clear();
  cl_trace_register(collect_hook);
  std::vector<uint32_t> words(300, 0xabcdef01u);
  cl_trace_words("many", 300, words.data());
  const std::string& text = hook_texts();
  size_t shown = 0;
  // The pattern starts with the space before a word, so stepping on by one character counts each
  // word once.
  for (size_t pos = 0; (pos = text.find(" abcdef01", pos)) != std::string::npos; ++pos) ++shown;
  EXPECT_EQ(shown, static_cast<size_t>(CL_TRACE_MAX_WORDS));
  EXPECT_LT(text.size(), static_cast<size_t>(ML_TEXT_SIZE));
  EXPECT_EQ(text.back(), '\n');
  cl_trace_register(nullptr);
}

}  // namespace
