// A real browser loads the status page of a running simulator: after a
// mount, the mounted volume shows in its drive and the cell it left shows
// kept for it; in a library of 100,000 volumes, a label looked for shows
// where it is. The screenshots stay in the build folder as artefacts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "big_library.h"
#include "http/library_pieces.h"
#include "http_sim.h"

namespace {

using http_test::HttpSim;
using http_test::until_final;
using http_test::volume;

// Gives the first path that this user may execute, or an empty string, which makes the test skip
// instead of fail.
std::string st_chromium() {
  for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
    if (access(path, X_OK) == 0) return path;
  return "";
}

std::vector<std::string> st_browser_args(const std::string& profile_dir) {
  std::vector<std::string> args = {"--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                                   "--disable-background-networking", "--disable-component-update", "--disable-sync",
                                   "--disable-dev-shm-usage",  // containers have a small /dev/shm
                                   "--window-size=1280,1400",
                                   // Time runs on while the page's script fetches its pieces.
                                   "--virtual-time-budget=8000", "--user-data-dir=" + profile_dir};
  if (geteuid() == 0) args.push_back("--no-sandbox");  // the sandbox refuses to run as root
  return args;
}

// A screenshot of `url` kept in the build folder.
void st_screenshot(const std::string& chromium, tolma_test::TempDir& profile, const std::string& url,
                   const std::string& name) {
  const char* build = std::getenv("TOLMA_BUILD_DIR");
  const std::string shot = std::string(build != nullptr ? build : ".") + "/tests/ssisim_http/" + name;
  std::remove(shot.c_str());
  std::vector<std::string> args = st_browser_args(profile.file("shot-" + name));
  args.push_back("--screenshot=" + shot);
  args.push_back(url);
  tolma_test::RunOptions run;
  run.timeout_ms = 60000;
  tolma_test::RunResult picture = tolma_test::run_program(chromium, args, run);
  ASSERT_EQ(picture.status, 0) << picture.err;
  EXPECT_GT(tolma_test::read_file(shot).size(), 10000u);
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

  st_screenshot(chromium, profile, url, "status_page.png");
}

// The page of a library of 100,000 volumes, with a label asked for in its
// address as the search form sends it: the page stays within its bound,
// the label's panel opens cell by cell with its cell marked, its tile is
// marked, and the mounted volume shows in its drive.
TEST(StatusPage, ABrowserFindsALabelInALibraryOf100000Volumes) {
  constexpr std::size_t VOLUMES = 100000;
  tolma_test::TempDir dir;
  const std::string inventory = dir.file("inventory");
  std::ofstream(inventory) << http_test::big_inventory(VOLUMES);
  HttpSim sim({"--inventory", inventory});
  ASSERT_TRUE(sim.ready()) << sim.process().errors();
  sim.use_for_client();
  ASSERT_EQ(acs_mount(1, 0, volume("V05000"), DRIVEID{{{0, 0}, 120}, 0}, 0, 0), STATUS_SUCCESS);
  ASSERT_EQ(until_final(1).final_status, STATUS_SUCCESS);

  const std::string cell = http_test::big_library_cell(71234, VOLUMES);  // in LSM 0,1
  const std::string panel = cell.substr(0, cell.rfind(',', cell.rfind(',') - 1));
  for (const char* path : {"/", "/?label=V71234", "/api/overview"}) {
    SCOPED_TRACE(path);
    const http_test::Reply r = sim.get(path);
    ASSERT_EQ(r.status, 200);
    EXPECT_LE(r.body.size(), ssisim::PAGE_BYTES_MAX);
  }
  EXPECT_LE(sim.get("/api/panel?lsm=0,1&panel=22").body.size(), ssisim::PANEL_BYTES_MAX);
  // The bounds hold without a browser too.
  const std::string chromium = st_chromium();
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed (scripts/install-deps installs it)";

  tolma_test::TempDir profile;
  const std::string url = "http://127.0.0.1:" + std::to_string(sim.http_port()) + "/?label=V71234";
  tolma_test::RunOptions run;
  run.timeout_ms = 60000;
  std::vector<std::string> args = st_browser_args(profile.file("dom"));
  args.push_back("--dump-dom");
  args.push_back(url);
  tolma_test::RunResult dom = tolma_test::run_program(chromium, args, run);
  ASSERT_EQ(dom.status, 0) << dom.err;
  EXPECT_NE(dom.out.find("class=\"volume found\" data-cell=\"" + cell +
                         "\" data-use=\"volume\" data-volume=\"V71234\""),
            std::string::npos)
      << cell;
  EXPECT_NE(dom.out.find("data-label=\"V71234\" data-cell=\"" + cell + "\""), std::string::npos);
  EXPECT_NE(dom.out.find("found\" href=\"/?lsm=0,1&amp;panel=" + panel.substr(panel.rfind(',') + 1)), std::string::npos)
      << panel;
  EXPECT_NE(dom.out.find("data-drive=\"0,0,120,0\" data-volume=\"V05000\""), std::string::npos);
  EXPECT_NE(dom.out.find("<b id=\"fact-volumes\">100000</b>"), std::string::npos);
  st_screenshot(chromium, profile, url, "status_page_100000.png");
}

}  // namespace
