// A real browser loads the status page of a running simulator after a
// mount: the mounted volume shows in its drive and the cell it left shows
// kept for it. The screenshot stays in the build folder as an artefact.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "http_sim.h"

namespace {

using http_test::HttpSim;
using http_test::until_final;
using http_test::volume;

std::string st_chromium() {
  for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
    if (access(path, X_OK) == 0) return path;
  return "";
}

std::vector<std::string> st_browser_args(const std::string& profile_dir) {
  std::vector<std::string> args = {"--headless",
                                   "--disable-gpu",
                                   "--disable-quic",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--disable-dev-shm-usage",  // containers have a small /dev/shm
                                   "--window-size=1280,1400",
                                   "--user-data-dir=" + profile_dir};
  if (geteuid() == 0) args.push_back("--no-sandbox");  // the sandbox refuses to run as root
  return args;
}

TEST(StatusPage, ABrowserShowsTheMountedVolumeInItsDriveAndItsCellKept) {
  const std::string chromium = st_chromium();
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed (scripts/install-deps installs it)";
  HttpSim sim;
  ASSERT_TRUE(sim.ready()) << sim.process().errors();
  sim.use_for_client();
  ASSERT_EQ(acs_mount(1, 0, volume("VOL002"), DRIVEID{{{0, 0}, 10}, 2}, 0, 0), STATUS_SUCCESS);
  ASSERT_EQ(until_final(1).final_status, STATUS_SUCCESS);

  tolma_test::TempDir profile;
  const std::string url = "http://127.0.0.1:" + std::to_string(sim.http_port()) + "/";
  tolma_test::RunOptions run;
  run.timeout_ms = 60000;
  std::vector<std::string> args = st_browser_args(profile.file("dom"));
  args.push_back("--dump-dom");
  args.push_back(url);
  tolma_test::RunResult dom = tolma_test::run_program(chromium, args, run);
  ASSERT_EQ(dom.status, 0) << dom.err;
  EXPECT_NE(dom.out.find("data-drive=\"0,0,10,2\" data-volume=\"VOL002\""), std::string::npos) << dom.out;
  EXPECT_NE(dom.out.find("data-cell=\"0,0,1,0,1\" data-use=\"reserved\" data-volume=\"VOL002\""), std::string::npos);
  EXPECT_NE(dom.out.find("data-cell=\"0,0,1,0,2\" data-use=\"volume\" data-volume=\"VOL003\""), std::string::npos);
  EXPECT_NE(dom.out.find("<td>MOUNT</td>"), std::string::npos);

  const char* build = std::getenv("TOLMA_BUILD_DIR");
  const std::string shot = std::string(build != nullptr ? build : ".") + "/tests/ssisim_http/status_page.png";
  std::remove(shot.c_str());
  args = st_browser_args(profile.file("shot"));
  args.push_back("--screenshot=" + shot);
  args.push_back(url);
  tolma_test::RunResult picture = tolma_test::run_program(chromium, args, run);
  ASSERT_EQ(picture.status, 0) << picture.err;
  EXPECT_GT(tolma_test::read_file(shot).size(), 10000u);
}

}  // namespace
