// tlx mtx against the example library: the status report in the media
// changer program's format, the moves and their refusals with its exit
// statuses, and a drive whose volume has no known home.
#include "tlx_fixture.h"

class TlxMtx : public TlxTest {
 protected:
  void SetUp() override {
    TlxTest::SetUp();
    // Slots 1-20: panel 0,0,1 (VOL001 to VOL004 in 1 to 4); the 4 cells
    // of CAP 0,0,0 are 21 to 24. Drive 2 holds VOL004 from the start.
    config = dir.write("changer.conf", "socket " + sim->socket() + "\nstate " + dir.file("changer.state") +
                                           "\npanel 0,0,1 rows=4 cols=5\n"
                                           "drive 0 0,0,10,1\ndrive 1 0,0,10,2\ndrive 2 0,0,10,0\ncap 0,0,0\n");
  }
  TlxRun mtx(std::vector<std::string> words) {
    words.insert(words.begin(), {"mtx", "-f", config});
    return run_tlx(words);
  }
  std::vector<std::string> status_lines() {
    TlxRun s = mtx({"status"});
    EXPECT_EQ(s.status, 0) << s.err;
    return tolma_test::lines_of(s.out);
  }
  std::string config;
};

TEST_F(TlxMtx, StatusInTheChangerProgramsFormat) {
  std::vector<std::string> lines = status_lines();
  ASSERT_EQ(lines.size(), 1u + 3u + 20u + 4u);
  EXPECT_EQ(lines[0], "  Storage Changer " + config + ":3 Drives, 24 Slots ( 4 Import/Export )");
  EXPECT_EQ(lines[1], "Data Transfer Element 0:Empty");
  EXPECT_EQ(lines[3], "Data Transfer Element 2:Full (Unknown Storage Element Loaded):VolumeTag = VOL004");
  EXPECT_EQ(lines[4], "      Storage Element 1:Full :VolumeTag=VOL001");
  EXPECT_EQ(lines[7], "      Storage Element 4:Empty");  // VOL004's cell, while it is in drive 2
  EXPECT_EQ(lines[24], "      Storage Element 21 IMPORT/EXPORT:Empty");
  EXPECT_EQ(lines[27], "      Storage Element 24 IMPORT/EXPORT:Empty");
}

TEST_F(TlxMtx, LoadUnloadAndStepThroughTheSlots) {
  TlxRun load = mtx({"load", "2", "1"});
  EXPECT_EQ(load.status, 0) << load.err;
  EXPECT_EQ(load.out, "Loading media from Storage Element 2 into drive 1...done\n");
  EXPECT_EQ(status_lines()[2], "Data Transfer Element 1:Full (Storage Element 2 Loaded):VolumeTag = VOL002");
  EXPECT_EQ(status_lines()[5], "      Storage Element 2:Empty");

  // Several commands on one line run in order.
  TlxRun several = mtx({"unload", "2", "1", "load", "3", "first", "1"});
  EXPECT_EQ(several.status, 0) << several.err;
  std::vector<std::string> lines = status_lines();
  EXPECT_EQ(lines[1], "Data Transfer Element 0:Full (Storage Element 3 Loaded):VolumeTag = VOL003");
  EXPECT_EQ(lines[2], "Data Transfer Element 1:Full (Storage Element 1 Loaded):VolumeTag = VOL001");

  EXPECT_EQ(mtx({"next", "1"}).status, 0);  // slot 2 (3 is in drive 0)
  EXPECT_EQ(status_lines()[2], "Data Transfer Element 1:Full (Storage Element 2 Loaded):VolumeTag = VOL002");
  EXPECT_EQ(mtx({"previous", "1"}).status, 0);
  EXPECT_EQ(status_lines()[2], "Data Transfer Element 1:Full (Storage Element 1 Loaded):VolumeTag = VOL001");
  EXPECT_EQ(mtx({"eject", "unload", "0", "1"}).status, 0);  // eject unloads drive 0
  lines = status_lines();
  EXPECT_EQ(lines[1], "Data Transfer Element 0:Empty");
  EXPECT_EQ(lines[2], "Data Transfer Element 1:Empty");

  // A volume whose home was never seen in a slot still leaves its drive,
  // by an unload or by a load, which takes it out first.
  TlxRun unknown = mtx({"unload", "4", "2"});
  EXPECT_EQ(unknown.status, 0) << unknown.err;
  EXPECT_EQ(status_lines()[3], "Data Transfer Element 2:Empty");
  EXPECT_EQ(status_lines()[7], "      Storage Element 4:Full :VolumeTag=VOL004");
}

TEST_F(TlxMtx, ALoadTakesOutAVolumeWhoseHomeIsNotKnown) {
  TlxRun load = mtx({"load", "1", "2"});
  EXPECT_EQ(load.status, 0) << load.err;
  EXPECT_NE(load.err.find("VOL004, whose home slot was not known, was unloaded from drive 2 first; it went to slot 4"),
            std::string::npos)
      << load.err;
  std::vector<std::string> lines = status_lines();
  EXPECT_EQ(lines[3], "Data Transfer Element 2:Full (Storage Element 1 Loaded):VolumeTag = VOL001");
  EXPECT_EQ(lines[7], "      Storage Element 4:Full :VolumeTag=VOL004");
}

// Transfers through the import/export elements are ejects and enters.
TEST_F(TlxMtx, TransfersThroughTheCapEjectAndEnter) {
  TlxRun out = mtx({"transfer", "3", "22"});
  EXPECT_EQ(out.status, 0) << out.err;
  EXPECT_NE(out.err.find("VOL003 ejected through CAP 0,0,0"), std::string::npos) << out.err;
  EXPECT_EQ(status_lines()[6], "      Storage Element 3:Empty");
  TlxRun in = mtx({"transfer", "21", "3"});
  EXPECT_EQ(in.status, 0) << in.err;
  EXPECT_NE(in.err.find("NEW001 entered through CAP 0,0,0 into slot 3"), std::string::npos) << in.err;
  EXPECT_EQ(status_lines()[6], "      Storage Element 3:Full :VolumeTag=NEW001");
}

TEST_F(TlxMtx, RefusalsExitOneWithTheReason) {
  struct Case {
    std::vector<std::string> words;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"load", "5"}, "Storage Element 5 is Empty"},
      {{"load", "30"}, "Invalid Storage Element 30"},
      {{"load", "1", "7"}, "Invalid Data Transfer Element 7"},
      {{"load", "2", "1", "load", "3", "1"}, "Drive 1 Full (Storage Element 2 Loaded)"},
      {{"unload", "1", "0"}, "Data Transfer Element 0 is Empty"},
      {{"transfer", "1", "2"}, "not from one storage slot to another"},
      {{"transfer", "21", "22"}, "not from one import/export slot to another"},
      {{"transfer", "1", "25"}, "slot 25 is not in the map (1 to 24)"},
      {{"load"}, "load: a number is missing"},
      {{"rewind"}, "unrecognized command 'rewind'"},
      {{}, "no command"},
  };
  for (const Case& c : cases) {
    TlxRun r = mtx(c.words);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // A command after a failed one is not run.
  EXPECT_EQ(mtx({"load", "5", "load", "1"}).status, 1);
  EXPECT_EQ(status_lines()[1], "Data Transfer Element 0:Empty");
  // No gateway: a failure too, within the timeout.
  TlxRun gone = run_tlx({"mtx", "-f", config, "--socket", "1", "--timeout", "2", "status"});
  EXPECT_EQ(gone.status, 1);
}
