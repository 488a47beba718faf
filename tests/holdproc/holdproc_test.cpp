// holdproc as a script sees it: its lines on a pipe, the signals that end its
// wait, and its exit status. Every wait is bounded.

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>

#include "test_process.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kWait = std::chrono::seconds(10);

struct Child {
  pid_t pid = -1;
  int out = -1;
  std::string text;  // everything read from its standard output so far

  ~Child() {
    if (out >= 0) close(out);
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }

  // `blocked`: the signal mask holdproc starts with. `gate`: when given (a
  // pipe), holdproc is started with a child of its own that ends as soon as
  // the test closes the pipe's write end.
  bool start(const sigset_t* blocked = nullptr, const int* gate = nullptr) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const pid_t parent = getpid();
    pid = fork();
    if (pid == 0) {
      tolma_test::end_with_parent(parent);
      // A clean start: a shell may have left SIGINT ignored or signals blocked.
      signal(SIGINT, SIG_DFL);
      sigset_t mask;
      sigemptyset(&mask);
      if (blocked) mask = *blocked;
      if (gate) {
        close(gate[1]);
        if (fork() == 0) {
          close(fds[0]);
          close(fds[1]);
          char ch;
          while (read(gate[0], &ch, 1) > 0) {
          }
          _exit(0);
        }
        close(gate[0]);
      }
      sigprocmask(SIG_SETMASK, &mask, nullptr);
      dup2(fds[1], STDOUT_FILENO);
      close(fds[0]);
      close(fds[1]);
      execl(HOLDPROC_PATH, "holdproc", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    out = fds[0];
    return pid > 0;
  }

  // Reads until `want` has appeared in the output, or until end of file when
  // `want` is empty. Returns false when the deadline passes first.
  bool read_until(const std::string& want) {
    auto deadline = Clock::now() + kWait;
    while (want.empty() || text.find(want) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd p{out, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buf[256];
      ssize_t n = read(out, buf, sizeof buf);
      if (n == 0) return want.empty();
      if (n < 0) return false;
      text.append(buf, static_cast<size_t>(n));
    }
    return true;
  }

  // Waits for the end of the process; returns its wait status or -1.
  int wait_end() {
    auto deadline = Clock::now() + kWait;
    while (Clock::now() < deadline) {
      int status = 0;
      pid_t r = waitpid(pid, &status, WNOHANG);
      if (r == pid) {
        pid = -1;
        return status;
      }
      usleep(10000);
    }
    return -1;
  }
};

std::string pid_line(pid_t pid) { return "Parent Process ID is: " + std::to_string(pid) + " \n"; }
std::string closing_line(pid_t pid) { return "Parent Process #" + std::to_string(pid) + " EXITING NORMALLY\n"; }

TEST(Holdproc, ReportsItselfAndKeepsWaiting) {
  Child c;
  ASSERT_TRUE(c.start());
  ASSERT_TRUE(c.read_until(pid_line(c.pid)));
  EXPECT_EQ(c.text, "SIGHUP received \n" + pid_line(c.pid));
  int status = 0;
  usleep(200000);
  EXPECT_EQ(waitpid(c.pid, &status, WNOHANG), 0) << "holdproc ended without a signal";
}

struct Case {
  const char* name;
  int sig;
  const char* extra;  // output the handler adds for this signal
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class HoldprocSignal : public ::testing::TestWithParam<Case> {};

// The signal is sent as soon as the process id line is read: a signal that
// arrives before the wait has begun must still end it.
TEST_P(HoldprocSignal, EndsTheWaitWithTheClosingLine) {
  Child c;
  ASSERT_TRUE(c.start());
  ASSERT_TRUE(c.read_until(pid_line(c.pid)));
  pid_t pid = c.pid;
  ASSERT_EQ(kill(pid, GetParam().sig), 0);
  ASSERT_TRUE(c.read_until("")) << c.text;
  EXPECT_EQ(c.text, "SIGHUP received \n" + pid_line(pid) + GetParam().extra + closing_line(pid));
  int status = c.wait_end();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, HoldprocSignal,
                         ::testing::Values(Case{"Term", SIGTERM, ""}, Case{"Hup", SIGHUP, "SIGHUP received \n"},
                                           Case{"Quit", SIGQUIT, ""}, Case{"Chld", SIGCHLD, ""}),
                         [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

// Started with the handled signals blocked, it still handles its own SIGHUP
// before the process id line and waits for the next signal.
TEST(Holdproc, InheritedBlockedSignalsDoNotChangeItsCourse) {
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int sig : {SIGHUP, SIGTERM, SIGQUIT, SIGCHLD}) sigaddset(&blocked, sig);
  Child c;
  ASSERT_TRUE(c.start(&blocked));
  ASSERT_TRUE(c.read_until(pid_line(c.pid)));
  pid_t pid = c.pid;
  usleep(200000);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "holdproc ended without a signal: " << c.text;
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ASSERT_TRUE(c.read_until("")) << c.text;
  EXPECT_EQ(c.text, "SIGHUP received \n" + pid_line(pid) + closing_line(pid));
  status = c.wait_end();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The end of a real child of the process ends the wait.
TEST(Holdproc, EndOfAChildEndsTheWait) {
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  Child c;
  ASSERT_TRUE(c.start(nullptr, gate));
  close(gate[0]);
  ASSERT_TRUE(c.read_until(pid_line(c.pid)));
  pid_t pid = c.pid;
  close(gate[1]);  // the child reads end of file and ends
  ASSERT_TRUE(c.read_until("")) << c.text;
  EXPECT_EQ(c.text, "SIGHUP received \n" + pid_line(pid) + closing_line(pid));
  int status = c.wait_end();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Holdproc, UnhandledSignalEndsItWithoutClosingLine) {
  Child c;
  ASSERT_TRUE(c.start());
  ASSERT_TRUE(c.read_until(pid_line(c.pid)));
  pid_t pid = c.pid;
  ASSERT_EQ(kill(pid, SIGINT), 0);
  ASSERT_TRUE(c.read_until(""));
  EXPECT_EQ(c.text, "SIGHUP received \n" + pid_line(pid));
  int status = c.wait_end();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGINT);
}

}  // namespace
