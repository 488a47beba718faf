// A script's view: the mount utility against the program running the
// library profile. Each run is one operation; the library remembers what the
// runs before did.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "sim_process.h"

namespace {

struct OptlxRun {
  int status = -1;
  std::string out;
};

// Runs optlx with `args`, its standard output collected (bounded in time).
OptlxRun st_optlx(const std::vector<std::string>& args) {
  OptlxRun run;
  int fds[2];
  if (pipe(fds) != 0) return run;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> argv{const_cast<char*>("optlx")};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(OPTLX_PATH, argv.data());
    _exit(127);
  }
  close(fds[1]);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  char buffer[512];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    run.out.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return run;
    }
    usleep(50000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return run;
}

TEST(LibraryOptlx, ScriptedMountsSeeTheLibraryChange) {
  const char* source = std::getenv("TOLMA_SOURCE_DIR");
  const std::string inventory = std::string(source != nullptr ? source : ".") + "/ssisim/inventory.example";
  ssisim_test::SimProcess sim({"--profile", "library", "--inventory", inventory, "--no-event-log"});
  ASSERT_TRUE(sim.wait_ready()) << sim.errors();
  const std::string conf = sim.dir().path("optlx.conf");
  {
    std::ofstream f(conf);
    f << "type: tlx\nenv: TOLMA_SSI_SOCKET=" << sim.port() << "\npool: 5\n"
      << "drive-id: 1: 0,0,10,1\ndrive-id: 2: 0,0,10,2\n";
  }
  struct Step {
    std::vector<std::string> args;
    const char* out;  // exact output, or the start of it when it ends in '*'
  } steps[] = {
      {{conf, "pi"}, "\nY*3\n"},
      {{conf, "di", "1"}, "\nY*E\n"},
      {{conf, "mt", "VOL001", "1"}, "\nY*6:VOL001:0,0,10,1\n"},
      {{conf, "di", "1"}, "\nY*F,VOL001\n"},
      {{conf, "mt", "VOL002", "1"}, "\nN*"},  // the drive is in use
      {{conf, "pt", "2"}, "\nY*6:SCR001:0,0,10,2\n"},
      {{conf, "pi"}, "\nY*2\n"},
      {{conf, "dt", "VOL001", "1"}, "\nY*6:VOL001:0,0,10,1\n"},
      {{conf, "di", "1"}, "\nY*E\n"},
  };
  for (const Step& s : steps) {
    OptlxRun r = st_optlx(s.args);
    std::string expect = s.out;
    if (expect.size() > 2 && expect.compare(expect.size() - 2, 2, "N*") == 0) {
      EXPECT_EQ(r.out.rfind(expect, 0), 0u) << s.args[1] << ": " << r.out;
    } else {
      EXPECT_EQ(r.out, expect) << s.args[1];
      EXPECT_EQ(r.status, 1) << s.args[1];
    }
  }
}

}  // namespace
