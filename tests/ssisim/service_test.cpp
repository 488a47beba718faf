// ssisim as a service manager runs it: the notifications of a Type=notify
// unit on the socket NOTIFY_SOCKET names, the access token in the unit's
// runtime folder or where --token-file says, and the token folders of
// simulators that were killed removed at start.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <fstream>

#include "test_process.h"

namespace {

using tolma_test::SimOptions;
using tolma_test::SimProcess;
using tolma_test::TempDir;

// A datagram socket that stands in for the service manager's.
class NotifyListener {
 public:
  // `name`: a path, or "@NAME" for the abstract namespace.
  explicit NotifyListener(const std::string& name) : name_(name) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.data(), name.size());
    if (name[0] == '@') address.sun_path[0] = '\0';
    socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + (name[0] == '/'));
    bound_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0;
  }
  ~NotifyListener() {
    if (fd_ >= 0) close(fd_);
  }
  bool bound() const { return bound_; }
  const std::string& name() const { return name_; }
  // The next datagram within 10 seconds, "" when none came.
  std::string next() {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 10000) != 1) return "";
    char buffer[4096];
    ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
    return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : "";
  }

 private:
  std::string name_;
  int fd_ = -1;
  bool bound_ = false;
};

SimOptions st_service(std::vector<std::string> env, std::vector<std::string> args = {}) {
  SimOptions o;
  o.args = {"--no-event-log"};
  o.args.insert(o.args.end(), args.begin(), args.end());
  o.env.add = std::move(env);
  return o;
}

TEST(Service, TellsTheServiceManagerWhenItIsReadyAndWhenItStops) {
  TempDir dir;
  for (const std::string& name : {dir.file("notify"), "@tolma-notify-" + std::to_string(getpid())}) {
    SCOPED_TRACE(name);
    NotifyListener manager(name);
    ASSERT_TRUE(manager.bound()) << std::strerror(errno);
    SimProcess sim(st_service({"NOTIFY_SOCKET=" + name}));
    ASSERT_TRUE(sim.wait_ready()) << sim.errors();
    const std::string ready = manager.next();
    EXPECT_NE(ready.find("READY=1\n"), std::string::npos) << ready;
    EXPECT_NE(ready.find("MAINPID=" + std::to_string(sim.pid()) + "\n"), std::string::npos) << ready;
    EXPECT_NE(ready.find("STATUS=ssisim: ready on socket " + sim.socket() + "\n"), std::string::npos) << ready;
    EXPECT_EQ(sim.stop(), 0);
    EXPECT_EQ(manager.next(), "STOPPING=1\n");
    EXPECT_EQ(sim.errors(), "");
  }
}

// A manager that cannot be reached is told on standard error; the
// simulator serves all the same.
TEST(Service, AManagerThatCannotBeReachedIsAWarning) {
  TempDir dir;
  SimProcess sim(st_service({"NOTIFY_SOCKET=" + dir.file("nobody")}));
  ASSERT_TRUE(sim.wait_ready()) << sim.errors();
  EXPECT_EQ(sim.stop(), 0);
  EXPECT_NE(sim.errors().find("ssisim: warning: cannot tell the service manager at " + dir.file("nobody")),
            std::string::npos)
      << sim.errors();
}

std::string st_token_file(const SimProcess& sim) {
  const std::string line = tolma_test::read_file(sim.dir().file("ready"));
  const std::string key = ", token file ";
  std::size_t at = line.find(key);
  return at == std::string::npos ? "" : line.substr(at + key.size(), line.find('\n', at) - at - key.size());
}

TEST(Service, TheTokenGoesToTheRuntimeFolderOrWhereItIsAskedFor) {
  TempDir runtime;
  TempDir tmp;
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string expected;
  } cases[] = {
      {"the unit's runtime folder", {}, runtime.file("token")},
      {"--token-file", {"--token-file", tmp.file("mine")}, tmp.file("mine")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"--http", "0"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SimProcess sim(st_service({"RUNTIME_DIRECTORY=" + runtime.path(), "TMPDIR=" + tmp.path()}, args));
    ASSERT_TRUE(sim.wait_ready()) << sim.errors();
    EXPECT_EQ(st_token_file(sim), c.expected);
    EXPECT_EQ(tolma_test::read_file(c.expected).size(), 65u);
    EXPECT_EQ(sim.stop(), 0);
    EXPECT_NE(access(c.expected.c_str(), F_OK), 0);
  }
  auto unused = tolma_test::run_program(tolma_test::ssisim_binary(), {"--token-file", tmp.file("x"), "--version"});
  EXPECT_EQ(unused.status, 0);
}

// 144 such folders were found in /tmp of one test machine: simulators
// killed before they could remove their own.
TEST(Service, TheTokenFoldersOfKilledSimulatorsAreRemovedAtStart) {
  TempDir tmp;
  std::vector<std::string> args = {"--http", "0"};
  std::string killed_folder;
  {
    SimProcess killed(st_service({"TMPDIR=" + tmp.path()}, args));
    ASSERT_TRUE(killed.wait_ready()) << killed.errors();
    const std::string token = st_token_file(killed);
    killed_folder = token.substr(0, token.rfind('/'));
    EXPECT_EQ(killed.stop(SIGKILL), 128 + SIGKILL);
  }
  ASSERT_EQ(access(killed_folder.c_str(), F_OK), 0) << killed_folder;
  SimProcess next(st_service({"TMPDIR=" + tmp.path()}, args));
  ASSERT_TRUE(next.wait_ready()) << next.errors();
  EXPECT_NE(access(killed_folder.c_str(), F_OK), 0) << killed_folder;
  const std::string own = st_token_file(next);
  EXPECT_EQ(access(own.c_str(), F_OK), 0) << own;
}

}  // namespace
