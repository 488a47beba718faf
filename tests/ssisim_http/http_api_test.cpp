// The status server of a running simulator: its state document agrees with
// what the client library's queries report, its metrics count the requests
// sent, fault rules set at run time act on the next request and are gone
// after their count, a seeded probability repeats, and a change without the
// token is refused and changes nothing.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <set>

#include <httplib.h>
// The resolver header it includes names a macro STATUS, the status type here.
#undef STATUS

#include "acs_query.h"
#include "http_sim.h"

namespace {

using http_test::HttpSim;
using http_test::Responses;
using http_test::until_final;
using http_test::volume;
using nlohmann::json;

// Drive 1 on panel 10 of LSM 0,0, which st_id writes as "0,0,10,1".
const DRIVEID D1{{{0, 0}, 10}, 1};

// Writes the id the way the state document does, so that what the client library reports and what
// the server serves can be compared as strings.
std::string st_id(const DRIVEID& d) {
  return std::to_string(d.panel_id.lsm_id.acs) + "," + std::to_string(d.panel_id.lsm_id.lsm) + "," +
         std::to_string(d.panel_id.panel) + "," + std::to_string(d.drive);
}
// A cell has five numbers where a drive has four: row and column follow the panel, as in
// "0,0,1,0,2".
std::string st_id(const CELLID& c) {
  return std::to_string(c.panel_id.lsm_id.acs) + "," + std::to_string(c.panel_id.lsm_id.lsm) + "," +
         std::to_string(c.panel_id.panel) + "," + std::to_string(c.row) + "," + std::to_string(c.col);
}

// The entries of every intermediate and final query record (count at 4,
// entries from 8).
template <typename Record, typename Entry>
std::vector<Entry> st_entries(const Responses& r) {
  // Works for any record that has a count member and its entries from byte 8. Acknowledgements
  // need no special handling, because until_final keeps no record for them.
  std::vector<Entry> out;
  for (const auto& bytes : r.records) {
    Record rec;
    // The record and its entries are copied out of the byte vector, so the code does not depend on
    // how the bytes are aligned.
    std::memcpy(&rec, bytes.data(), sizeof rec);
    const auto* entries = reinterpret_cast<const Entry*>(bytes.data() + 8);
    for (int i = 0; i < rec.count; ++i) {
      Entry e;
      std::memcpy(&e, entries + i, sizeof e);
      out.push_back(e);
    }
  }
  return out;
}

// Sends the mount and returns the status of its final response, not of the sending. Use a new
// sequence number for each request in a test, since until_final tells responses apart by that
// number alone.
STATUS st_mount(SEQ_NO seq, const char* label, const DRIVEID& drive = D1) {
  EXPECT_EQ(acs_mount(seq, 0, volume(label), drive, 0, 0), STATUS_SUCCESS);
  return until_final(seq).final_status;
}

// A query changes no state, so tests use it where only the number or the status of requests
// matters.
STATUS st_query_server(SEQ_NO seq) {
  EXPECT_EQ(acs_query_server(seq), STATUS_SUCCESS);
  return until_final(seq).final_status;
}

TEST(StatusServer, StateAgreesWithTheClientQueriesAfterAMount) {
  HttpSim sim;
  ASSERT_TRUE(sim.ready()) << sim.process().errors();
  sim.use_for_client();
  ASSERT_EQ(st_mount(1, "VOL001"), STATUS_SUCCESS);

  json state = sim.get("/api/state").json();
  ASSERT_TRUE(state.is_object());

  ASSERT_EQ(acs_query_drive(2, nullptr, 0), STATUS_SUCCESS);
  Responses drives = until_final(2);
  ASSERT_EQ(drives.final_status, STATUS_SUCCESS);
  std::map<std::string, std::string> reported;  // drive -> volume
  for (const QU_DRIVE_STATUS& d : st_entries<QUERY_DRV_RESPONSE, QU_DRIVE_STATUS>(drives))
    reported[st_id(d.drive_id)] = d.vol_id.external_label;
  std::map<std::string, std::string> served;
  for (const json& d : state["drives"]) served[d["id"]] = d["volume"].is_null() ? "" : d["volume"].get<std::string>();
  EXPECT_EQ(served, reported);
  EXPECT_EQ(served["0,0,10,1"], "VOL001");

  ASSERT_EQ(acs_query_volume(3, nullptr, 0), STATUS_SUCCESS);
  Responses volumes = until_final(3);
  ASSERT_EQ(volumes.final_status, STATUS_SUCCESS);
  std::map<std::string, std::string> where_reported;  // label -> cell or drive
  for (const QU_VOL_STATUS& v : st_entries<QUERY_VOL_RESPONSE, QU_VOL_STATUS>(volumes))
    where_reported[v.vol_id.external_label] = v.location_type == LOCATION_DRIVE ? "drive " + st_id(v.location.drive_id)
                                                                                : "cell " + st_id(v.location.cell_id);
  std::map<std::string, std::string> where_served;
  for (const json& v : state["volumes"])
    where_served[v["label"]] = v["drive"].is_null() ? "cell " + v["cell"].get<std::string>()
                                                    : "drive " + v["drive"].get<std::string>();
  EXPECT_EQ(where_served, where_reported);
  EXPECT_EQ(where_served["VOL001"], "drive 0,0,10,1");
}

TEST(StatusServer, MetricsCountTheRequestsSent) {
  tolma_test::TempDir dir;
  HttpSim sim({"--state", dir.file("state.db")});
  ASSERT_TRUE(sim.ready()) << sim.process().errors();
  sim.use_for_client();
  for (SEQ_NO s = 1; s <= 3; ++s) ASSERT_EQ(st_query_server(s), STATUS_SUCCESS);
  EXPECT_EQ(st_mount(4, "NOSUCH"), STATUS_VOLUME_NOT_IN_LIBRARY);
  EXPECT_EQ(st_mount(5, "VOL001"), STATUS_SUCCESS);

  std::string metrics = sim.get("/metrics").body;
  for (const char* line : {
           "ssisim_requests_received_total{command=\"MOUNT\"} 2\n",
           "ssisim_requests_completed_total{command=\"QUERY\",status=\"STATUS_SUCCESS\"} 3\n",
           "ssisim_requests_completed_total{command=\"MOUNT\",status=\"STATUS_VOLUME_NOT_IN_LIBRARY\"} 1\n",
           "ssisim_requests_completed_total{command=\"MOUNT\",status=\"STATUS_SUCCESS\"} 1\n",
           "ssisim_request_duration_seconds_count{command=\"QUERY\"} 3\n",
           "ssisim_request_duration_seconds_count{command=\"MOUNT\"} 2\n",
           "ssisim_requests_in_flight 0\n",
           // The built-in library: 4 drives, VOL004 in one from the start and
           // VOL001 mounted now; pool 5's 3 scratch volumes, low water mark 1.
           "ssisim_library_drives 4\n",
           "ssisim_library_drives_loaded 2\n",
           "ssisim_library_scratch_volumes{pool=\"5\"} 3\n",
           "ssisim_library_pool_low_water_mark_volumes{pool=\"5\"} 1\n",
       })
    EXPECT_NE(metrics.find(line), std::string::npos) << line << metrics;
  EXPECT_NE(metrics.find("\nssisim_build_info{version=\""), std::string::npos) << metrics;
  EXPECT_NE(metrics.find("\nssisim_library_free_cells{lsm=\"0,0\"} "), std::string::npos) << metrics;
  EXPECT_NE(metrics.find("ssisim_state_commits_total 1\n"), std::string::npos);  // the mount alone changed the state
  EXPECT_NE(metrics.find("# TYPE ssisim_open_connections gauge\n"), std::string::npos);

  json recent = sim.get("/api/requests").json();
  ASSERT_EQ(recent.size(), 5u);
  EXPECT_EQ(recent[1]["command"], "MOUNT");  // newest first
  EXPECT_EQ(recent[1]["status"], "STATUS_VOLUME_NOT_IN_LIBRARY");
  EXPECT_EQ(sim.get("/healthz").status, 200);
  EXPECT_EQ(sim.get("/readyz").status, 200);
}

TEST(StatusServer, AFailureSetAtRunTimeActsOnTheNextRequestsAndEndsWithItsCount) {
  HttpSim sim({"--fail", "DISMOUNT=LIBRARY_BUSY"});
  ASSERT_TRUE(sim.ready()) << sim.process().errors();
  sim.use_for_client();
  auto set =
      sim.post("/api/faults", R"({"kind": "fail", "command": "MOUNT", "status": "STATUS_CAP_FULL", "count": 2})");
  ASSERT_EQ(set.status, 200) << set.body;
  EXPECT_EQ(st_mount(1, "VOL001"), STATUS_CAP_FULL);
  EXPECT_EQ(st_mount(2, "VOL001"), STATUS_CAP_FULL);
  EXPECT_EQ(st_mount(3, "VOL001"), STATUS_SUCCESS);
  json rules = sim.get("/api/faults").json()["rules"];
  ASSERT_EQ(rules.size(), 1u);  // the one from the command line, which has no count
  EXPECT_EQ(rules[0]["command"], "DISMOUNT");

  // The command line's rule goes like any other.
  ASSERT_EQ(acs_dismount(4, 0, volume("VOL001"), D1, 0), STATUS_SUCCESS);
  EXPECT_EQ(until_final(4).final_status, STATUS_LIBRARY_BUSY);
  EXPECT_EQ(sim.del("/api/faults?command=DISMOUNT").json()["removed"], 1);
  ASSERT_EQ(acs_dismount(5, 0, volume("VOL001"), D1, 0), STATUS_SUCCESS);
  EXPECT_EQ(until_final(5).final_status, STATUS_SUCCESS);
}

TEST(StatusServer, ASeededProbabilityGivesTheSameSequenceTwice) {
  HttpSim sim;
  ASSERT_TRUE(sim.ready()) << sim.process().errors();
  sim.use_for_client();
  const std::string rule =
      R"({"kind": "fail", "command": "QUERY", "status": "LIBRARY_BUSY", "probability": 0.5, "seed": 1234})";
  // The rule is posted anew for each run, which starts its sequence from the seed again, and
  // deleted at the end so that the second run does not meet two rules.
  auto run = [&](SEQ_NO first) {
    EXPECT_EQ(sim.post("/api/faults", rule).status, 200);
    std::vector<STATUS> seen;
    for (SEQ_NO s = first; s < first + 16; ++s) seen.push_back(st_query_server(s));
    EXPECT_EQ(sim.del("/api/faults").status, 200);
    return seen;
  };
  // The runs use the numbers 1 to 16 and 100 to 115, so no response of the first can be taken for
  // one of the second.
  std::vector<STATUS> once = run(1), again = run(100);
  EXPECT_EQ(once, again);
  // Both statuses must occur; two runs that always failed or always succeeded would be equal too.
  std::set<STATUS> kinds(once.begin(), once.end());
  EXPECT_EQ(kinds, (std::set<STATUS>{STATUS_SUCCESS, STATUS_LIBRARY_BUSY}));
}

TEST(StatusServer, ACartridgePutIntoACapWaitsThereAndAResetReturnsToTheInventory) {
  HttpSim sim;
  ASSERT_TRUE(sim.ready()) << sim.process().errors();
  sim.use_for_client();
  struct Case {
    const char* path;
    const char* body;
    int status;
  } cases[] = {
      {"/api/caps/0,0,0/cartridges", R"({"label": "NEW003"})", 201},
      {"/api/caps/0,0,0/cartridges", R"({"label": "NEW003"})", 409},  // already waiting
      {"/api/caps/0,0,0/cartridges", R"({"label": "VOL001"})", 409},  // in the library
      {"/api/caps/0,0,0/cartridges", R"({"label": "NEW004"})", 201},  // the fourth of four places
      {"/api/caps/0,0,0/cartridges", R"({"label": "NEW005"})", 409},  // full
      {"/api/caps/0,0,7/cartridges", R"({"label": "NEW006"})", 404},
      {"/api/caps/0,1,0/cartridges", R"({"label": "BAD LABEL"})", 400},
      {"/api/caps/0,1,0/cartridges", R"({"name": "X"})", 400},
      {"/api/caps/0,1,0/cartridges", "not json", 400},
      {"/api/caps/999,1,0/cartridges", R"({"label": "NEW007"})", 400},
  };
  for (const Case& c : cases) EXPECT_EQ(sim.post(c.path, c.body).status, c.status) << c.path << " " << c.body;
  json caps = sim.get("/api/state").json()["caps"];
  ASSERT_EQ(caps[0]["waiting"].size(), 4u);
  EXPECT_EQ(caps[0]["waiting"][2]["label"], "NEW003");
  EXPECT_EQ(caps[1]["waiting"].size(), 0u);

  ASSERT_EQ(st_mount(1, "VOL001"), STATUS_SUCCESS);
  ASSERT_EQ(sim.post("/api/reset", "").status, 200);
  json state = sim.get("/api/state").json();
  EXPECT_EQ(state["caps"][0]["waiting"].size(), 2u);
  for (const json& d : state["drives"]) {
    if (d["id"] == "0,0,10,1") {
      EXPECT_TRUE(d["volume"].is_null());
    }
  }
  EXPECT_EQ(st_mount(2, "VOL001"), STATUS_SUCCESS);  // the library serves from the reset state

  // Not while a request is pending.
  ASSERT_EQ(sim.post("/api/faults", R"({"kind": "delay", "command": "MOUNT", "seconds": 30})").status, 200);
  ASSERT_EQ(acs_mount(3, 0, volume("VOL002"), DRIVEID{{{0, 0}, 10}, 2}, 0, 0), STATUS_SUCCESS);
  Responses ack = until_final(3, 1, 1);
  ASSERT_EQ(ack.types.front(), RT_ACKNOWLEDGE);
  EXPECT_EQ(sim.post("/api/reset", "").status, 409);
}

TEST(StatusServer, AChangeWithoutTheTokenIsRefusedAndChangesNothing) {
  HttpSim sim;
  ASSERT_TRUE(sim.ready()) << sim.process().errors();
  const std::string before = sim.get("/api/state").body;
  const std::string wrong = std::string(sim.token().size(), '0');
  struct Case {
    const char* path;
    const char* body;
  } changes[] = {
      {"/api/caps/0,0,0/cartridges", R"({"label": "NEW003"})"},
      {"/api/faults", R"({"kind": "no_final"})"},
      {"/api/reset", ""},
  };
  for (const Case& c : changes)
    for (const std::string& token : {std::string(), wrong, sim.token() + "x"}) {
      auto r = sim.post(c.path, c.body, token);
      EXPECT_EQ(r.status, 401) << c.path;
      EXPECT_EQ(r.body.find("Access-Control"), std::string::npos);
    }
  EXPECT_EQ(sim.get("/api/state").body, before);
  EXPECT_TRUE(sim.get("/api/faults").json()["rules"].empty());

  // The token file is this user's alone, in a directory of its own.
  struct stat file {
  }, dir{};
  ASSERT_EQ(stat(sim.token_path().c_str(), &file), 0);
  ASSERT_EQ(stat(sim.token_path().substr(0, sim.token_path().rfind('/')).c_str(), &dir), 0);
  EXPECT_EQ(file.st_mode & 0777, 0600u);
  EXPECT_EQ(dir.st_mode & 0777, 0700u);
  EXPECT_EQ(file.st_uid, getuid());
  EXPECT_GE(sim.token().size(), 64u);

  // Only 127.0.0.1 listens: another loopback address gets no connection.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in other{};
  other.sin_family = AF_INET;
  other.sin_port = htons(static_cast<uint16_t>(sim.http_port()));
  inet_pton(AF_INET, "127.0.0.2", &other.sin_addr);
  EXPECT_NE(connect(fd, reinterpret_cast<sockaddr*>(&other), sizeof other), 0);
  close(fd);

  // The file goes with the program.
  std::string path = sim.token_path();
  EXPECT_EQ(sim.process().stop(), 0);
  EXPECT_NE(access(path.c_str(), F_OK), 0);
}

// A page of another site whose name was made to point at 127.0.0.1 (DNS
// rebinding) reaches the port, but names its own site in Host: it reads
// nothing and changes nothing.
TEST(StatusServer, ARequestForAnotherHostNameIsRefused) {
  HttpSim sim;
  ASSERT_TRUE(sim.ready()) << sim.process().errors();
  const std::string port = std::to_string(sim.http_port());
  httplib::Client c("127.0.0.1", sim.http_port());
  c.set_read_timeout(10, 0);
  const httplib::Headers token{{"Authorization", "Bearer " + sim.token()}};
  for (const std::string& host :
       std::vector<std::string>{"rebind.attacker.example", "rebind.attacker.example:" + port, "localhost:1"}) {
    SCOPED_TRACE(host);
    for (const char* path :
         {"/", "/api/state", "/api/requests", "/api/map", "/metrics", "/api/faults", "/api/overview",
          "/api/panel?lsm=0,0&panel=1", "/api/find?label=VOL001", "/api/pending", "/?label=VOL001"}) {
      auto r = c.Get(path, httplib::Headers{{"Host", host}});
      ASSERT_TRUE(r) << path;
      EXPECT_EQ(r->status, 421) << path;
      EXPECT_EQ(r->body.find("VOL"), std::string::npos) << path;
    }
    httplib::Headers change = token;
    change.emplace("Host", host);
    auto r = c.Post("/api/faults", change, R"({"kind": "no_final"})", "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 421);
  }
  EXPECT_TRUE(sim.get("/api/faults").json()["rules"].empty());
  for (const std::string& host : std::vector<std::string>{"localhost:" + port, "127.0.0.1:" + port}) {
    auto r = c.Get("/api/state", httplib::Headers{{"Host", host}});
    ASSERT_TRUE(r) << host;
    EXPECT_EQ(r->status, 200) << host;
  }
}

// A user id is any bytes the client sent; the documents are UTF-8 all the
// same, with each byte that is not UTF-8 written as U+FFFD.
TEST(StatusServer, AUserIdThatIsNotUtf8IsServedAsValidUtf8) {
  HttpSim sim;
  ASSERT_TRUE(sim.ready()) << sim.process().errors();
  sim.use_for_client();
  USERID user{};
  std::memcpy(user.user_label, "op\xff\xc3-x", 6);
  ASSERT_EQ(acs_lock_drive(1, 0, &user, &D1, 0, 1), STATUS_SUCCESS);
  ASSERT_EQ(until_final(1).final_status, STATUS_SUCCESS);

  http_test::Reply state = sim.get("/api/state");
  ASSERT_EQ(state.status, 200) << state.body;
  json doc = state.json();
  ASSERT_FALSE(doc.is_discarded());
  std::string locked_by;
  for (const json& d : doc["drives"])
    if (d["id"] == st_id(D1)) locked_by = d["lock"]["user"];
  EXPECT_EQ(locked_by, "op\xef\xbf\xbd\xef\xbf\xbd-x");
  for (const char* path : {"/", "/api/requests", "/api/map"}) EXPECT_EQ(sim.get(path).status, 200) << path;
}

// The status page's drive box: the state, the lock and its holder, with the
// page's own middle dot whole, the holder's markup as text and the bytes of
// the holder that are not UTF-8 as U+FFFD.
TEST(StatusServer, TheStatusPageWritesALockHolderAsTextAndKeepsItsUtf8) {
  HttpSim sim;
  ASSERT_TRUE(sim.ready()) << sim.process().errors();
  sim.use_for_client();
  USERID user{};
  std::memcpy(user.user_label, "<b>&\"\xff", 6);
  ASSERT_EQ(acs_lock_drive(1, 0, &user, &D1, 0, 1), STATUS_SUCCESS);
  ASSERT_EQ(until_final(1).final_status, STATUS_SUCCESS);

  http_test::Reply page = sim.get("/");
  ASSERT_EQ(page.status, 200) << page.body;
  const std::string box = "online \xC2\xB7 locked #1 &lt;b&gt;&amp;&quot;\xEF\xBF\xBD</td>";
  EXPECT_NE(page.body.find(box), std::string::npos) << page.body;
  EXPECT_EQ(page.body.find("<b>&"), std::string::npos);
  EXPECT_EQ(page.body.find("??"), std::string::npos);
}

}  // namespace
