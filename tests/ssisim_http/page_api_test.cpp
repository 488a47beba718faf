// The status page's pieces on a running simulator: a mount seen in the
// drive, the cell and the search; a request that waits, with its volume
// and drive; parameters that
// are wrong answered 400 with the reason, a label or panel the library has
// not answered 404.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "http_sim.h"

namespace {

using http_test::HttpSim;
using http_test::until_final;
using http_test::volume;
using nlohmann::json;

// Each test starts a simulator of its own, changes it through the client library and reads the
// result back over HTTP, as JSON and as the page's HTML. The order is the same wherever a mount is
// sent: the simulator is ready, use_for_client is called, then the request goes out. The last test
// sends no library request and only puts wrong or unmatched parameters to the server. The expected
// values rest on the simulator's starting library, so a change to its volumes, drives or CAPs
// changes them too.
const DRIVEID D1{{{0, 0}, 10}, 1};

TEST(PagePieces, AMountIsSeenInItsDriveItsCellAndTheSearch) {
  HttpSim sim;
  ASSERT_TRUE(sim.ready()) << sim.process().errors();
  sim.use_for_client();
  ASSERT_EQ(acs_mount(1, 0, volume("VOL002"), D1, 0, 0), STATUS_SUCCESS);
  ASSERT_EQ(until_final(1).final_status, STATUS_SUCCESS);

  const json found = sim.get("/api/find?label=VOL002").json();
  EXPECT_EQ(found["where"], "drive");
  EXPECT_EQ(found["drive"], "0,0,10,1");
  EXPECT_EQ(found["cell"], "0,0,1,0,1");
  const json panel = sim.get("/api/panel?lsm=0,0&panel=1").json();
  // Column 1 is VOL002's cell 0,0,1,0,1: its mark is R while the volume is in the drive, and the
  // label stays listed there.
  EXPECT_EQ(panel["marks"][0], "VRVR.");
  EXPECT_EQ(panel["labels"][0][1], "VOL002");
  const json overview = sim.get("/api/overview").json();
  // VOL002 and the volume that is in a drive from the start, whose cell is the other R of the row.
  EXPECT_EQ(overview["server"]["mounted"], 2);
  EXPECT_EQ(overview["drives"]["entries"][1]["volume"], "VOL002");
  EXPECT_EQ(overview["panels"]["lsms"][0]["tiles"][0]["reserved"], 2);
  EXPECT_EQ(overview["caps"]["entries"][0]["waiting"], json({"NEW001", "NEW002"}));

  // Without a script the page itself says where the label is and shows its panel.
  const http_test::Reply page = sim.get("/?label=VOL002");
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("<b>VOL002</b> is in drive <b>0,0,10,1</b>"), std::string::npos) << page.body;
  EXPECT_NE(page.body.find("<pre class=\"map\">V<mark>R</mark>VR.\n"), std::string::npos);  // the cell kept, marked
  EXPECT_NE(page.body.find("<tr class=\"drive found\" data-drive=\"0,0,10,1\""), std::string::npos);
}

TEST(PagePieces, ARequestThatWaitsIsListedWithItsCommandVolumeAndDrive) {
  // The mount must stay unfinished for three seconds, or the list could be empty again before it
  // is read.
  HttpSim sim({"--delay", "MOUNT=3"});
  ASSERT_TRUE(sim.ready()) << sim.process().errors();
  sim.use_for_client();
  ASSERT_EQ(acs_mount(1, 0, volume("VOL001"), D1, 0, 0), STATUS_SUCCESS);
  json pending;
  // acs_mount returns once the request is sent, perhaps before the simulator has taken it up, so
  // the list is polled. The pauses add up to 50 x 50 ms = 2.5 s, less than the mount's delay.
  for (int i = 0; i < 50; ++i) {
    pending = sim.get("/api/pending").json();
    if (pending["total"] == 1 && pending["shown"] == 1) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(pending["total"], 1) << pending.dump();
  ASSERT_EQ(pending["requests"].size(), 1u) << pending.dump();
  EXPECT_EQ(pending["requests"][0]["command"], "MOUNT");
  EXPECT_EQ(pending["requests"][0]["volume"], "VOL001");
  EXPECT_EQ(pending["requests"][0]["drive"], "0,0,10,1");
  EXPECT_EQ(pending["requests"][0]["waits_for_lock"], false);
  const http_test::Reply page = sim.get("/");
  EXPECT_NE(page.body.find("<td>MOUNT</td><td>VOL001</td><td>0,0,10,1</td>"), std::string::npos) << page.body;
  // The final response has to be read first: only then must the list be empty.
  EXPECT_EQ(until_final(1).final_status, STATUS_SUCCESS);
  EXPECT_EQ(sim.get("/api/pending").json()["total"], 0);
}

TEST(PagePieces, WrongParametersAre400AndWhatIsNotThere404) {
  HttpSim sim;
  ASSERT_TRUE(sim.ready()) << sim.process().errors();
  struct Case {
    const char* path;
    int status;
    const char* says;
  };
  // Form is judged before existence: panel 128 is out of range and gives 400, while 9 is in range
  // but absent and gives 404. Likewise VOL0001 has seven characters, and NOPE is well formed but
  // unknown.
  const Case cases[] = {
      {"/api/panel", 400, "a panel is named by both lsm and panel"},
      {"/api/panel?lsm=0,0", 400, "a panel is named by both lsm and panel"},
      {"/api/panel?panel=1", 400, "a panel is named by both lsm and panel"},
      {"/api/panel?lsm=0&panel=1", 400, "lsm must be ACS,LSM"},
      {"/api/panel?lsm=0,0&panel=128", 400, "panel must be a number from 0 to 127"},
      {"/api/panel?lsm=0,0&panel=-1", 400, "panel must be a number"},
      {"/api/panel?lsm=0,0&panel=9", 404, "the library has no panel 0,0,9"},
      {"/api/panel?lsm=5,0&panel=1", 404, "the library has no panel 5,0,1"},
      {"/api/find", 400, "label is needed"},
      {"/api/find?label=%3Cb%3E", 400, "label must be 1 to 6 letters"},
      {"/api/find?label=VOL0001", 400, "label must be 1 to 6 letters"},
      {"/api/find?label=NOPE", 404, "no volume NOPE in the library or in a CAP"},
      {"/api/overview?from=x", 400, "from must be a whole number from 0 to 10000"},
      {"/api/overview?drives_from=99999999", 400, "drives_from must be a whole number"},
      {"/?lsm=0,0&panel=1000", 400, "panel must be a number"},
      {"/?label=%22%3E", 400, "label must be"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const http_test::Reply r = sim.get(c.path);
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_NE(r.body.find(c.says), std::string::npos) << r.body;
    EXPECT_EQ(r.body.find("<b>"), std::string::npos);  // what was asked is never echoed as markup
  }
  // A list asked from past its end is empty, not wrong.
  const json far = sim.get("/api/overview?from=9000&drives_from=9000").json();
  // 9000 is within the 10000 allowed, so the offset is accepted, and the total below still counts
  // all four drives.
  EXPECT_TRUE(far["panels"]["lsms"].empty());
  EXPECT_TRUE(far["drives"]["entries"].empty());
  EXPECT_EQ(far["drives"]["total"], 4);
}

}  // namespace
