// A script's view: the mount utility against the program running the
// library profile. Each run is one operation; the library remembers what the
// runs before did.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "sim_process.h"

namespace {

// Runs optlx with `args`, its standard output collected (bounded in time).
tolma_test::RunResult st_optlx(const std::vector<std::string>& args) {
  tolma_test::RunOptions options;
  options.argv0 = "optlx";
  options.timeout_ms = 25000;
  return tolma_test::run_program(OPTLX_PATH, args, options);
}

TEST(LibraryOptlx, ScriptedMountsSeeTheLibraryChange) {
  const std::string inventory = tolma_test::example_inventory();
  ssisim_test::SimProcess sim({"--profile", "library", "--inventory", inventory, "--no-event-log"});
  ASSERT_TRUE(sim.wait_ready()) << sim.errors();
  const std::string conf = sim.dir().file("optlx.conf");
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
    tolma_test::RunResult r = st_optlx(s.args);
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
