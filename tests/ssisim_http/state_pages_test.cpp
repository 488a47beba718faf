// /api/state gives the volumes a page at a time, with their total: the
// pages walked one after the other hold every volume once, in label order,
// a page is never larger than its bound, and a malformed offset or limit
// is refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "http_sim.h"
#include "test_process.h"

namespace {

using http_test::HttpSim;
using nlohmann::json;

std::vector<std::string> st_labels(const json& state) {
  std::vector<std::string> out;
  for (const json& v : state["volumes"]) out.push_back(v["label"]);
  return out;
}

TEST(StatePages, PagesWalkedInTurnHoldEveryVolumeOnce) {
  HttpSim sim;
  ASSERT_TRUE(sim.ready()) << sim.process().errors();
  json whole = sim.get("/api/state").json();
  const std::vector<std::string> all = st_labels(whole);
  ASSERT_EQ(all.size(), 10u);  // the example library
  EXPECT_EQ(whole["volumes_page"], (json{{"offset", 0}, {"limit", 1000}, {"total", 10}}));

  std::vector<std::string> walked;
  for (std::size_t offset = 0; offset < 12; offset += 3) {
    json page = sim.get("/api/state?offset=" + std::to_string(offset) + "&limit=3").json();
    EXPECT_EQ(page["volumes_page"]["total"], 10);
    EXPECT_EQ(page["volumes_page"]["offset"], offset);
    std::vector<std::string> labels = st_labels(page);
    EXPECT_EQ(labels.size(), offset < 9 ? 3u : 1u) << offset;
    walked.insert(walked.end(), labels.begin(), labels.end());
    EXPECT_EQ(page["drives"], whole["drives"]);  // the rest is whole on every page
  }
  EXPECT_EQ(walked, all);
  EXPECT_TRUE(sim.get("/api/state?offset=10").json()["volumes"].empty());
  EXPECT_TRUE(sim.get("/api/state?limit=0").json()["volumes"].empty());
}

TEST(StatePages, APageIsBoundedAndAMalformedCountIsRefused) {
  tolma_test::TempDir dir;
  const std::string inventory = dir.file("big.inventory");
  // More volumes than the largest page, on two panels.
  std::FILE* f = std::fopen(inventory.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fprintf(f,
               "drivetype 0 name=QX1\nmedia 0 name=DATA drives=0\nacs 0\nlsm 0,0\npanel 0,0,1 rows=100 cols=100\n"
               "panel 0,0,2 rows=100 cols=100\n");
  for (int i = 0; i < 10500; ++i)
    std::fprintf(f, "volume V%05d media=0 cell=0,0,%d,%d,%d\n", i, 1 + i / 10000, i / 100 % 100, i % 100);
  std::fclose(f);
  HttpSim sim({"--inventory", inventory});
  ASSERT_TRUE(sim.ready()) << sim.process().errors();

  json first = sim.get("/api/state").json();
  EXPECT_EQ(first["volumes_page"], (json{{"offset", 0}, {"limit", 1000}, {"total", 10500}}));
  ASSERT_EQ(first["volumes"].size(), 1000u);
  EXPECT_EQ(first["volumes"][999]["label"], "V00999");
  json largest = sim.get("/api/state?limit=20000").json();
  EXPECT_EQ(largest["volumes_page"]["limit"], 10000);
  EXPECT_EQ(largest["volumes"].size(), 10000u);
  json last = sim.get("/api/state?offset=10499&limit=5").json();
  ASSERT_EQ(last["volumes"].size(), 1u);
  EXPECT_EQ(last["volumes"][0]["label"], "V10499");
  EXPECT_EQ(last["volumes"][0]["cell"], "0,0,2,4,99");

  for (const char* query :
       {"offset=-1", "offset=", "limit=ten", "limit=1e3", "offset=99999999999999999999", "limit=+5", "offset=0x10"}) {
    http_test::Reply r = sim.get(std::string("/api/state?") + query);
    EXPECT_EQ(r.status, 400) << query;
    EXPECT_TRUE(r.json().contains("error")) << query;
  }
}

}  // namespace
