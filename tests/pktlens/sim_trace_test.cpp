// A packet trace written by the simulated SSI while the API test driver runs
// against it, at packet versions 4, 3 and 2, decodes completely: every packet
// gets its report, and no field, TYPE or command is reported as invalid.
//
// Every process is bounded in time: the simulator must be ready within 10 s,
// each driver run ends within 60 s or is killed (at once when the simulator
// has ended), and the simulator is stopped with SIGTERM (SIGKILL after 5 s).
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool st_exists(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0;
}

std::size_t st_count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// Starts `binary` with `args` and the extra environment entries; standard
// input from `in` ("" for /dev/null), output to `out` and `err`.
pid_t st_spawn(const std::string& binary, const std::vector<std::string>& args, const std::vector<std::string>& env,
               const std::string& in, const std::string& out, const std::string& err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.empty() ? "/dev/null" : in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> argv_text{binary};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
  env_text.insert(env_text.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (auto& entry : env_text) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Waits for `pid` at most `limit`; kills it when the time is up or when
// `give_up` says so. Returns the exit status, or -1 when it had to be killed
// or did not exit normally.
template <typename GiveUp>
int st_wait(pid_t pid, std::chrono::milliseconds limit, GiveUp give_up) {
  const auto deadline = Clock::now() + limit;
  int status = 0;
  while (true) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0) return -1;
    if (Clock::now() >= deadline || give_up()) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

int st_wait(pid_t pid, std::chrono::milliseconds limit) {
  return st_wait(pid, limit, [] { return false; });
}

// The simulator for one test; stopped when the object goes.
class StSimulator {
 public:
  StSimulator(const std::string& dir, const std::string& trace) : dir_(dir) {
    pid_ = st_spawn(PKTLENS_SSISIM_PROGRAM,
                    {"--profile", "check", "--socket", "0", "--no-event-log", "--ready-file", dir + "/ready",
                     "--trace", trace},
                    {}, "", dir + "/ssisim.out", dir + "/ssisim.err");
  }
  ~StSimulator() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      st_wait(pid_, std::chrono::seconds(5));
    }
  }
  StSimulator(const StSimulator&) = delete;
  StSimulator& operator=(const StSimulator&) = delete;

  // False once the simulator has ended.
  bool alive() {
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
    return pid_ > 0;
  }

  // The port of the ready line ("ssisim: ready on socket N"), or "" when the
  // simulator is not ready within 10 s.
  std::string wait_ready() {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    const std::string prefix = "ssisim: ready on socket ";
    while (pid_ > 0 && Clock::now() < deadline) {
      std::string ready = slurp(dir_ + "/ready");
      std::size_t at = ready.find(prefix);
      std::size_t end = ready.find('\n', at);
      if (at != std::string::npos && end != std::string::npos) {
        return ready.substr(at + prefix.size(), end - at - prefix.size());
      }
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "";
  }

 private:
  std::string dir_;
  pid_t pid_ = -1;
};

// A fresh directory, removed with its files when the object goes.
class StTempDir {
 public:
  StTempDir() {
    char name[] = "/tmp/pktlens_sim_XXXXXX";
    if (mkdtemp(name) != nullptr) path_ = name;
  }
  ~StTempDir() {
    if (path_.empty()) return;
    if (DIR* dir = opendir(path_.c_str())) {
      while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") unlink((path_ + "/" + name).c_str());
      }
      closedir(dir);
    }
    rmdir(path_.c_str());
  }
  StTempDir(const StTempDir&) = delete;
  StTempDir& operator=(const StTempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(PktlensSimulatorTrace, DecodesWithoutInvalidLines) {
  if (!st_exists(PKTLENS_SSISIM_PROGRAM) || !st_exists(PKTLENS_APIPROBE_PROGRAM)) {
    GTEST_SKIP() << "ssisim or apiprobe not built";
  }
  StTempDir temp;
  ASSERT_FALSE(temp.path().empty());
  const std::string& dir = temp.path();
  const std::string trace = dir + "/trace.txt";
  {
    StSimulator sim(dir, trace);
    const std::string port = sim.wait_ready();
    ASSERT_FALSE(port.empty()) << slurp(dir + "/ssisim.err");
    for (const char* version : {"4", "3", "2"}) {
      pid_t probe = st_spawn(PKTLENS_APIPROBE_PROGRAM, {"-c"},
                             {"TOLMA_SSI_SOCKET=" + port, "TOLMA_USER_ID=x", std::string("TOLMA_PACKET_VERSION=") + version},
                             "", dir + "/apiprobe.out", dir + "/apiprobe.err");
      ASSERT_GT(probe, 0);
      // A driver whose server has gone would only wait for its timeouts.
      EXPECT_EQ(st_wait(probe, std::chrono::seconds(60), [&sim] { return !sim.alive(); }), 0)
          << "packet version " << version;
      ASSERT_TRUE(sim.alive()) << "the simulator ended: " << slurp(dir + "/ssisim.err");
    }
  }
  pid_t decoder = st_spawn(PKTLENS_PROGRAM, {}, {}, trace, dir + "/report.txt", dir + "/report.err");
  ASSERT_GT(decoder, 0);
  EXPECT_EQ(st_wait(decoder, std::chrono::seconds(30)), 0);
  const std::string report = slurp(dir + "/report.txt");
  const std::string errors = slurp(dir + "/report.err");
  const std::string trace_text = slurp(trace);

  EXPECT_EQ(errors, "");
  const std::size_t packets = st_count(trace_text, "\n0000:");
  ASSERT_GT(packets, 0u);
  EXPECT_EQ(st_count(report, "Message contents:"), packets);
  EXPECT_EQ(st_count(report, "Invalid"), 0u);
  EXPECT_EQ(st_count(report, "UNKNOWN_COMMAND"), 0u);
  // A request the server refuses at once is answered by its final response
  // alone, so there are at most as many acknowledgements as requests.
  const std::size_t requests = st_count(report, "Type of Packet:     REQUEST");
  const std::size_t acknowledges = st_count(report, "Type of Packet:     ACKNOWLEDGE");
  EXPECT_GT(acknowledges, 0u);
  EXPECT_LE(acknowledges, requests);
  for (const char* version : {"Version 4 MOUNT Request", "Version 3 MOUNT Request", "Version 2 MOUNT Request",
                              "Version 4 QUERY Response", "Version 3 QUERY Response", "Version 2 QUERY Response"}) {
    EXPECT_NE(report.find(version), std::string::npos) << version;
  }
}

}  // namespace
