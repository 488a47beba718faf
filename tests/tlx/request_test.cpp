// The requests an operator makes beyond mounts and queries: scratch and
// cleaning attributes, pools, CAP settings, audits, the mount query, the
// virtual enter, eject of ranges, and lists longer than one request holds.
#include "tlx_fixture.h"

namespace {

// Scans `list` in order and returns a copy of the first entry whose `key` equals `value`. An empty
// list or no match gives a null json, so callers test the result with is_null(). An entry without
// the key is skipped, because indexing a const json by a missing key is undefined.
json find(const json& list, const char* key, const std::string& value) {
  for (const json& e : list)
    if (e.contains(key) && e[key] == value) return e;
  return json();
}

// Makes X00001, X00002 and so on up to `n`, labels that the library does not hold. The buffer of 8
// fits the X, five digits and the terminating zero.
std::vector<std::string> labels(int n) {
  std::vector<std::string> out;
  char label[8];
  for (int i = 1; i <= n; ++i) {
    std::snprintf(label, sizeof label, "X%05d", i);
    out.push_back(label);
  }
  return out;
}

// Indexes the first drive without a check, so the answer must hold at least one.
json entry_state(const json& drives) { return drives["drives"][0]["state"]; }

}  // namespace

// Takes one volume through the whole cycle on the same simulator, so the steps depend on their
// order: mounted, refused while in the drive, dismounted, made scratch, then unscratched.
TEST_F(TlxTest, AVolumeMountScratchUsedIsMadeScratchAgain) {
  ASSERT_EQ(tlx_json({"mount-scratch", "5", "0,0,10,2"})["volume"], "SCR001");
  EXPECT_TRUE(find(tlx_json({"scratch", "5"})["scratch_volumes"], "volume", "SCR001").is_null());
  // In the drive it cannot be made scratch; back home it can.
  EXPECT_EQ(tlx_json({"set", "scratch", "5", "SCR001"}, 1)["volumes"][0]["status"], "STATUS_VOLUME_IN_DRIVE");
  ASSERT_EQ(tlx({"dismount", "SCR001", "0,0,10,2"}).status, 0);
  // The label goes in as lower case and must come back as SCR001.
  json set = tlx_json({"set", "scratch", "5", "scr001"});
  EXPECT_EQ(set["scratch"], true);
  EXPECT_EQ(set["pool"], 5);
  EXPECT_EQ(set["volumes"][0]["volume"], "SCR001");
  EXPECT_FALSE(find(tlx_json({"scratch", "5"})["scratch_volumes"], "volume", "SCR001").is_null());

  // The range stands for both labels, so two entries are reported, and one scratch volume must be
  // left in pool 5.
  json unset = tlx_json({"set", "unscratch", "SCR001..SCR002"});
  EXPECT_EQ(unset["volumes"].size(), 2u);
  EXPECT_EQ(tlx_json({"pools", "5"})["pools"][0]["scratch_volumes"], 1);
}

TEST_F(TlxTest, CleaningCartridgesAreSetAndListed) {
  json cleaning = tlx_json({"cleaning"});
  json cln = find(cleaning["cleaning_cartridges"], "volume", "CLN001");
  // Stops here when the cartridge is missing, since the lines below read its fields.
  ASSERT_FALSE(cln.is_null()) << cleaning;
  EXPECT_EQ(cln["media_type_name"], "CLEAN1");
  EXPECT_TRUE(cln["uses"].is_number_integer());

  // The new limit is read back by a second command, which shows that the simulator stored it; the
  // set report calls it max_use, the listing max_uses.
  json set = tlx_json({"set", "clean", "CLN001", "--max-use", "7"});
  EXPECT_EQ(set["max_use"], 7);
  EXPECT_EQ(tlx_json({"cleaning", "CLN001"})["cleaning_cartridges"][0]["max_uses"], 7);
  // A data cartridge cannot clean: refused for that volume alone.
  TlxRun data = tlx({"set", "clean", "VOL001", "--max-use", "7"});
  EXPECT_EQ(data.status, 1);
  EXPECT_NE(data.err.find("VOL001: STATUS_INCORRECT_ATTRIBUTE"), std::string::npos) << data.err;
}

TEST_F(TlxTest, PoolsAndCapSettings) {
  json defined = tlx_json({"pool", "define", "7", "--low", "1", "--high", "9", "--overflow"});
  EXPECT_EQ(defined["pools"][0]["status"], "STATUS_SUCCESS");
  json pool = tlx_json({"pools", "7"})["pools"][0];
  EXPECT_EQ(pool["high_water_mark"], 9);
  EXPECT_EQ(pool["overflow"], true);
  EXPECT_EQ(tlx_json({"pool", "delete", "7"})["pools"][0]["status"], "STATUS_SUCCESS");
  // Asking for the pool once it is deleted must fail, which proves the deletion beyond its own
  // status.
  EXPECT_EQ(tlx({"pools", "7"}).status, 1);

  json cap = tlx_json({"set", "cap", "0,1,0", "--priority", "5"});
  EXPECT_EQ(cap["priority"], 5);
  // Only the priority was given, so the report leaves the mode null instead of making one up.
  EXPECT_TRUE(cap["mode"].is_null());
  EXPECT_EQ(tlx_json({"caps", "0,1,0"})["caps"][0]["priority"], 5);
}

TEST_F(TlxTest, AuditReportsTheVolumesItFinds) {
  TlxRun text = tlx({"audit", "panel", "0,0,1", "--cap", "0,0,0"});
  EXPECT_EQ(text.status, 0) << text.err;
  // The volumes come first, as the intermediate responses bring them, then the summary.
  EXPECT_EQ(text.out.rfind("VOL001  STATUS_VOLUME_FOUND\n", 0), 0u) << text.out;
  EXPECT_NE(text.out.find("audit of panel done: "), std::string::npos) << text.out;

  json doc = tlx_json({"audit", "lsm", "0,0", "--cap", "0,0,0"});
  EXPECT_EQ(doc["audited"][0]["id"], "0,0");
  EXPECT_EQ(doc["audited"][0]["status"], "STATUS_SUCCESS");
  EXPECT_FALSE(find(doc["volumes"], "volume", "VOL004").is_null()) << doc;
  EXPECT_FALSE(tlx_json({"audit", "server", "--cap", "0,0,0"})["volumes"].empty());
  // The seven numbers are the panel 0,0,1, then the first cell 0,0 and the last cell 0,1: two
  // cells, hence two volumes.
  EXPECT_EQ(tlx_json({"audit", "subpanel", "0,0,1,0,0,0,1", "--cap", "0,0,0"})["volumes"].size(), 2u);
}

TEST_F(TlxTest, DrivesForAVolumeAndVirtualEnter) {
  json doc = tlx_json({"drives-for", "VOL003"});
  json drives = doc["volumes"][0]["drives"];
  // The count is asserted before the loop, which would pass without checking anything on an empty
  // list.
  ASSERT_EQ(drives.size(), 2u) << doc;  // DATA2 is read by the QX2 drives alone
  for (const json& d : drives) EXPECT_EQ(d["drive_type_name"], "QX2");
  EXPECT_EQ(tlx({"drives-for", "NOPE01"}).status, 1);

  json entered = tlx_json({"venter", "0,0,0", "VIRT01"});
  EXPECT_EQ(entered["volumes"][0]["status"], "STATUS_SUCCESS");
  // A separate query shows that the entered volume now has a home in the library.
  EXPECT_EQ(tlx_json({"volumes", "VIRT01"})["volumes"][0]["status"], "STATUS_VOLUME_HOME");

  json ejected = tlx_json({"eject", "0,0,0", "VOL001..VOL003"});
  EXPECT_EQ(ejected["volumes"].size(), 3u);
}

TEST_F(TlxTest, ListsLongerThanARequestGoInBatches) {
  // 43 labels are more than one request holds, so the reports of several requests must be merged
  // into one document with an entry for each label.
  std::vector<std::string> many = labels(43);
  std::vector<std::string> args = {"volumes"};
  args.insert(args.end(), many.begin(), many.end());
  args.insert(args.end(), {"--output-format", "json"});
  TlxRun volumes = tlx(args);
  EXPECT_EQ(volumes.status, 1);  // none of them is in the library
  EXPECT_EQ(volumes.doc()["volumes"].size(), 43u) << volumes.err;

  // VOL001 is the one label here that exists. Its success must survive the merge with 43 failures,
  // while the exit status still becomes 1.
  args = {"eject", "0,0,0", "VOL001"};
  args.insert(args.end(), many.begin(), many.end());
  args.insert(args.end(), {"--output-format", "json"});
  TlxRun ejected = tlx(args);
  EXPECT_EQ(ejected.status, 1);
  json list = ejected.doc()["volumes"];
  EXPECT_EQ(list.size(), 44u) << ejected.err;
  EXPECT_EQ(find(list, "volume", "VOL001")["status"], "STATUS_SUCCESS");

  // Unlock and vary free or vary each id by itself: in batches too.
  ASSERT_EQ(tlx({"lock", "volume", "VOL002"}).status, 0);
  // VOL002 is used because VOL001 was ejected above. The empty lock list further down confirms
  // that its lock is really gone.
  args = {"unlock", "volume", "--clear", "VOL002"};
  args.insert(args.end(), many.begin(), many.end());
  args.insert(args.end(), {"--output-format", "json"});
  TlxRun unlocked = tlx(args);
  EXPECT_EQ(unlocked.doc()["volumes"].size(), 44u) << unlocked.err;
  EXPECT_EQ(find(unlocked.doc()["volumes"], "volume", "VOL002")["status"], "STATUS_SUCCESS");
  EXPECT_TRUE(tlx_json({"locks"})["volumes"].empty());

  // One real drive comes first, then 0,0,11,0 to 0,0,11,42, which makes 44 ids. The state query at
  // the end checks that the real drive went offline although the others failed.
  args = {"vary", "drive", "0,0,10,2"};
  for (int i = 0; i < 43; ++i) args.push_back("0,0,11," + std::to_string(i));
  args.insert(args.end(), {"offline", "--output-format", "json"});
  TlxRun varied = tlx(args);
  EXPECT_EQ(varied.status, 1);  // panel 11 has no drives
  EXPECT_EQ(varied.doc()["components"].size(), 44u) << varied.err;
  EXPECT_EQ(entry_state(tlx_json({"drives", "0,0,10,2"})), "STATE_OFFLINE");
}

TEST_F(TlxTest, RequestRefusalsAndBadInput) {
  struct Case {
    std::vector<std::string> args;
    int status;
    // A piece of text that standard error must contain.
    const char* says;
  };
  // Status 2 goes with arguments that tlx turns down as malformed or incomplete, status 1 with a
  // STATUS_ answer to a well-formed request. For example, 0,0 is no panel id and gives 2, while
  // 0,7 is a proper LSM id that the library lacks and gives 1.
  const Case cases[] = {
      {{"set", "scratch", "x", "VOL001"}, 2, "not a pool number"},
      {{"set", "scratch", "5", "VOL001..VOL0000"}, 2, "not a volume label or a range"},
      {{"set", "scratch", "77", "VOL001"}, 1, "STATUS_POOL_NOT_FOUND"},
      {{"set", "clean", "CLN001"}, 2, "--max-use"},
      {{"set", "cap", "0,0,0"}, 2, "--mode or --priority"},
      {{"set", "cap", "0,0,0", "--mode", "sometimes"}, 2, "sometimes"},
      {{"pool", "define", "7", "--low", "9", "--high", "1"}, 2, "--low is above --high"},
      {{"pool", "delete", "5"}, 1, "5: STATUS_"},
      {{"audit", "panel", "0,0,1"}, 2, "--cap"},
      {{"audit", "panel", "0,0", "--cap", "0,0,0"}, 2, "is not an id"},
      {{"audit", "subpanel", "0,0,1,0,0", "--cap", "0,0,0"}, 2, "is not an id"},
      {{"audit", "lsm", "0,7", "--cap", "0,0,0"}, 1, "STATUS_LSM_NOT_IN_LIBRARY"},
      {{"drives-for", "TOOLONG1"}, 2, "longer than"},
      {{"venter", "0,0", "VOL001"}, 2, "not a CAP id"},
  };
  // The failure text reads args[0] and args[1], so each row needs at least two arguments.
  for (const Case& c : cases) {
    TlxRun r = tlx(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args[1] << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args[0] << " " << c.args[1] << ": " << r.err;
  }
}
