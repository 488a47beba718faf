// /api/state gives the volumes a page at a time, with their total: the
// pages walked one after the other, by offset or from the label the last
// page ended with, hold every volume once, in label order; an offset
// further than one read steps over lands where it should; a page is never
// larger than its bound, and a malformed offset, limit or label is refused.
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
  EXPECT_EQ(whole["volumes_page"], (json{{"offset", 0}, {"limit", 1000}, {"total", 10}, {"next", nullptr}}));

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

  walked.clear();
  std::string query = "limit=4";
  for (int pages = 0; pages < 5; ++pages) {
    json page = sim.get("/api/state?" + query).json();
    std::vector<std::string> labels = st_labels(page);
    walked.insert(walked.end(), labels.begin(), labels.end());
    if (page["volumes_page"]["next"].is_null()) break;
    EXPECT_EQ(page["volumes_page"]["next"], labels.back());
    query = "limit=4&after=" + page["volumes_page"]["next"].get<std::string>();
  }
  EXPECT_EQ(walked, all);
  // From a label that is no volume's: the first after it.
  EXPECT_EQ(st_labels(sim.get("/api/state?after=SCR1&limit=1").json()), std::vector<std::string>{"SCR100"});
  EXPECT_EQ(st_labels(sim.get("/api/state?after=SCR001&offset=1&limit=2").json()),
            (std::vector<std::string>{"SCR003", "SCR100"}));
  EXPECT_TRUE(sim.get("/api/state?offset=10").json()["volumes"].empty());
  EXPECT_TRUE(sim.get("/api/state?limit=0").json()["volumes"].empty());
}

TEST(StatePages, APageIsBoundedAndAMalformedCountIsRefused) {
  tolma_test::TempDir dir;
  const std::string inventory = dir.file("big.inventory");
  // More volumes than the largest page and than one read steps over.
  std::FILE* f = std::fopen(inventory.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fprintf(f,
               "drivetype 0 name=QX1\nmedia 0 name=DATA drives=0\nacs 0\nlsm 0,0\npanel 0,0,1 rows=100 cols=100\n"
               "panel 0,0,2 rows=100 cols=100\npanel 0,0,3 rows=100 cols=100\n");
  for (int i = 0; i < 20500; ++i)
    std::fprintf(f, "volume V%05d media=0 cell=0,0,%d,%d,%d\n", i, 1 + i / 10000, i / 100 % 100, i % 100);
  std::fclose(f);
  HttpSim sim({"--inventory", inventory});
  ASSERT_TRUE(sim.ready()) << sim.process().errors();

  json first = sim.get("/api/state").json();
  EXPECT_EQ(first["volumes_page"], (json{{"offset", 0}, {"limit", 1000}, {"total", 20500}, {"next", "V00999"}}));
  ASSERT_EQ(first["volumes"].size(), 1000u);
  EXPECT_EQ(first["volumes"][999]["label"], "V00999");
  json largest = sim.get("/api/state?limit=20000").json();
  EXPECT_EQ(largest["volumes_page"]["limit"], 10000);
  EXPECT_EQ(largest["volumes"].size(), 10000u);
  json last = sim.get("/api/state?offset=20499&limit=5").json();
  ASSERT_EQ(last["volumes"].size(), 1u);
  EXPECT_EQ(last["volumes"][0]["label"], "V20499");
  EXPECT_EQ(last["volumes"][0]["cell"], "0,0,3,4,99");
  EXPECT_TRUE(last["volumes_page"]["next"].is_null());
  EXPECT_EQ(st_labels(sim.get("/api/state?after=V00100&offset=20000&limit=3").json()),
            (std::vector<std::string>{"V20101", "V20102", "V20103"}));

  for (const char* query :
       {"offset=-1", "offset=", "limit=ten", "limit=1e3", "offset=99999999999999999999", "limit=+5", "offset=0x10"}) {
    http_test::Reply r = sim.get(std::string("/api/state?") + query);
    EXPECT_EQ(r.status, 400) << query;
    EXPECT_TRUE(r.json().contains("error")) << query;
  }
}

}  // namespace
