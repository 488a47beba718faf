// tlx status and the queries against the example library.
#include <algorithm>
#include <cstdio>
#include <thread>

#include "tlx_fixture.h"

namespace {

// The entry of `list` whose `key` is `value` (null when none is).
json entry(const json& list, const char* key, const std::string& value) {
  // contains() is tested first because the list is const, and const operator[] must not be used
  // with a key that an entry lacks. The first match is returned as a copy.
  for (const json& e : list)
    if (e.contains(key) && e[key] == value) return e;
  return json();
}

}  // namespace

// The expected numbers are those of the example library, so a change to its inventory has to be
// followed here and in the tests below.
TEST_F(TlxTest, StatusSummarisesTheLibrary) {
  json doc = tlx_json({"status"});
  EXPECT_EQ(doc["server"]["state"], "STATE_RUN");
  EXPECT_EQ(doc["server"]["free_cells"], 40);
  EXPECT_EQ(doc["acss"].size(), 1u);
  EXPECT_EQ(doc["lsms"].size(), 2u);
  ASSERT_EQ(doc["drives"].size(), 4u);
  // Found by id and not by position, so the order of the drives does not matter.
  json full = entry(doc["drives"], "id", "0,0,10,0");
  EXPECT_EQ(full["volume"], "VOL004");
  // Panel and drive are the last two parts of the id 0,0,10,0, given as numbers.
  EXPECT_EQ(full["panel"], 10);
  EXPECT_EQ(full["drive"], 0);
  EXPECT_EQ(entry(doc["drives"], "id", "0,1,10,0")["state"], "STATE_OFFLINE");
  EXPECT_TRUE(entry(doc["drives"], "id", "0,0,10,1")["volume"].is_null());
  EXPECT_EQ(doc["caps"].size(), 2u);
  // The volumes query lists ten volumes, among them VOL004 in its drive, so the 10 used cells
  // include the one VOL004 left. The 40 free cells agree with the server's own count above.
  EXPECT_EQ(doc["cells"]["used"], 10);
  EXPECT_EQ(doc["cells"]["free"], 40);
  EXPECT_EQ(doc["cells"]["volumes_in_drives"], 1);
  ASSERT_EQ(doc["pools"].size(), 2u);
  EXPECT_EQ(doc["pools"][0]["pool"], 0);
  EXPECT_EQ(doc["pools"][0]["scratch_volumes"], 1);
  // The second entry is pool 5, as the text output below shows with the same count of 3.
  EXPECT_EQ(doc["pools"][1]["scratch_volumes"], 3);

  TlxRun text = tlx({"status"});
  EXPECT_EQ(text.status, 0) << text.err;
  for (const char* line : {"Server: STATE_RUN, 40 free cells", "Drive 0,0,10,0: STATE_ONLINE, Full (VOL004)",
                           "Cells: 10 used, 40 free", "Pool 5: 3 scratch volumes"})
    EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
}

TEST_F(TlxTest, EveryQueryInTextAndJson) {
  struct Case {
    std::vector<std::string> args;
    const char* list;
    size_t entries;
    const char* text;
  };
  // Each row gives the words, the key of the list in the JSON document, its length, and a text
  // that the table must show. The rows with no entries look for a column heading, which is printed
  // for an empty list too.
  const Case cases[] = {
      {{"volumes"}, "volumes", 10, "drive 0,0,10,0"},
      {{"volumes", "VOL001", "SCR003"}, "volumes", 2, "cell 0,0,2,0,2"},
      {{"drives"}, "drives", 4, "STATUS_DRIVE_IN_USE"},
      {{"drives", "0,0,10,2"}, "drives", 1, "STATUS_DRIVE_AVAILABLE"},
      {{"pools"}, "pools", 2, "OVERFLOW"},
      {{"pools", "5"}, "pools", 1, "yes"},
      {{"caps"}, "caps", 2, "automatic"},
      {{"locks"}, "drives", 0, "KIND"},
      {{"requests"}, "requests", 0, "REQUEST"},
      {{"media"}, "media_types", 3, "CLEAN1"},
  };
  for (const Case& c : cases) {
    json doc = tlx_json(c.args);
    // Without this check a missing key would be added as null by operator[], and the size of null
    // is 0, so the rows that expect no entries would pass.
    ASSERT_TRUE(doc.contains(c.list)) << c.args[0] << ": " << doc.dump();
    EXPECT_EQ(doc[c.list].size(), c.entries) << c.args[0] << ": " << doc.dump();
    TlxRun text = tlx(c.args);
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find(c.text), std::string::npos) << c.args[0] << ":\n" << text.out;
  }

  json volumes = tlx_json({"volumes"})["volumes"];
  json mounted = entry(volumes, "volume", "VOL004");
  EXPECT_EQ(mounted["location"]["type"], "drive");
  EXPECT_EQ(mounted["location"]["id"], "0,0,10,0");
  // VOL003 is the counterpart to VOL004: a volume at home in a cell, whose location has a panel
  // and column in place of a drive.
  json stored = entry(volumes, "volume", "VOL003");
  EXPECT_EQ(stored["media_type"], 1);
  EXPECT_EQ(stored["location"]["type"], "cell");
  EXPECT_EQ(stored["location"]["panel"], 1);
  EXPECT_EQ(stored["location"]["column"], 2);
  EXPECT_EQ(stored["status"], "STATUS_VOLUME_HOME");

  json media = tlx_json({"media"});
  json cleaning = entry(media["media_types"], "name", "CLEAN1");
  EXPECT_EQ(cleaning["cleaning"], "always");
  // The cleaning cartridge fits both drive types of the library, 0 and 1.
  EXPECT_EQ(cleaning["drive_types"], json::array({0, 1}));
  EXPECT_EQ(media["drive_types"].size(), 2u);

  json pool = tlx_json({"pools", "5"})["pools"][0];
  EXPECT_EQ(pool["overflow"], true);
  EXPECT_EQ(pool["low_water_mark"], 1);
}

// The report of every volume is written as the entries arrive; it is the
// report of the same volumes asked by label, byte for byte, in each format.
TEST_F(TlxTest, EveryVolumeStreamedIsTheReportOfAllItsLabels) {
  // The list begins with the subcommand itself, so it can be passed as the words of a run. That is
  // why the size expected below is 11 for ten volumes.
  std::vector<std::string> labels = {"volumes"};
  // The document is kept in a variable because a loop over a part of a temporary one would read it
  // after its destruction.
  const json every = tlx_json({"volumes"});
  for (const json& v : every["volumes"]) labels.push_back(v["volume"]);
  ASSERT_EQ(labels.size(), 11u);
  for (const char* format : {"text", "json", "json-pretty"}) {
    TlxRun streamed = tlx({"volumes", "--output-format", format});
    // A fresh copy for each format, or the options of the earlier rounds would pile up in the
    // list.
    std::vector<std::string> asked = labels;
    asked.insert(asked.end(), {"--output-format", format});
    TlxRun gathered = tlx(asked);
    EXPECT_EQ(streamed.status, 0) << streamed.err;
    EXPECT_EQ(streamed.out, gathered.out) << format;
  }
}

// The lists written while their entries arrive are, in each JSON format,
// the JSON library's dump of the document they hold; every drive streamed
// is the report of all the drives asked by id; an unknown pool makes the
// streamed report partial.
TEST_F(TlxTest, StreamedListsAreTheDumpOfTheirDocuments) {
  using ordered = nlohmann::ordered_json;
  // The comparison needs ordered_json, which keeps the keys in the order they were read. The plain
  // json type sorts them, so its dump could differ from the output though the data were the same.
  const std::vector<std::vector<std::string>> calls = {
      {"volumes"}, {"drives"},       {"pools"},    {"pools", "5", "77"},
      {"scratch"}, {"scratch", "5"}, {"cleaning"}, {"requests"},
  };
  for (const auto& call : calls) {
    for (const char* format : {"json", "json-pretty"}) {
      std::vector<std::string> args = call;
      args.insert(args.end(), {"--output-format", format});
      TlxRun r = tlx(args);
      const std::string what = call[0] + (call.size() > 1 ? " " + call[1] : "") + ", " + format;
      // With exceptions turned off, output that is not JSON gives a discarded value. The check for
      // an object then fails with the output in its message.
      const ordered doc = ordered::parse(r.out, nullptr, false);
      ASSERT_TRUE(doc.is_object()) << what << ": " << r.out << r.err;
      // An indent of -1 writes the document on one line, 2 writes it indented by two spaces; the
      // final newline is tlx's own.
      EXPECT_EQ(r.out, doc.dump(std::string(format) == "json" ? -1 : 2) + "\n") << what;
      // Three words mark the one partial call, pools 5 77, where 77 is unknown. Another call of
      // three words would be expected to exit with 1 as well.
      EXPECT_EQ(r.status, call.size() == 3 ? 1 : 0) << what << ": " << r.err;
    }
  }
  // The comparison above would also hold for empty lists, so these two lines make sure that there
  // was something to write.
  EXPECT_FALSE(tlx_json({"scratch"})["scratch_volumes"].empty());
  EXPECT_FALSE(tlx_json({"cleaning"})["cleaning_cartridges"].empty());
  TlxRun partial = tlx({"pools", "5", "77", "--output-format", "json"});
  EXPECT_NE(partial.err.find("pools: 77: STATUS_POOL_NOT_FOUND"), std::string::npos) << partial.err;

  std::vector<std::string> ids = {"drives"};
  const json every = tlx_json({"drives"});
  for (const json& d : every["drives"]) ids.push_back(d["id"]);
  // The subcommand plus at least two drives, so that the comparison covers the separator between
  // entries.
  ASSERT_GT(ids.size(), 2u);
  for (const char* format : {"json", "json-pretty"}) {
    std::vector<std::string> asked = ids;
    asked.insert(asked.end(), {"--output-format", format});
    EXPECT_EQ(tlx({"drives", "--output-format", format}).out, tlx(asked).out) << format;
  }
}

// More volumes than tlx once gathered (100,000): every one is reported.
TEST_F(TlxTest, EveryVolumeOfALargeLibraryIsReported) {
  // Chosen just above 100,000 and not a multiple of 10,000, so the last panel is partly filled.
  constexpr long volumes = 100500;
  std::string text = "server state=run\ndrivetype 0 name=BENCH\nmedia 0 name=DATA drives=0\nacs 0\nlsm 0,0\n";
  // A panel has 100 rows of 100 columns, 10,000 cells. The loop runs for p from 0 to 10 and writes
  // panels 1 to 11, the last for the remaining 500 volumes.
  for (long p = 0; p * 10000 < volumes; ++p) text += "panel 0,0," + std::to_string(p + 1) + " rows=100 cols=100\n";
  text += "drive 0,0,90,0 type=0\npool 0 low=0 high=100\n";
  char line[80];
  for (long i = 0; i < volumes; ++i) {
    // The number is split into a cell: 100499 goes to panel 100499 / 10000 + 1 = 11, row 499 / 100
    // = 4, column 99. No two volumes share a cell. The longest line has about 40 characters, well
    // within the buffer.
    std::snprintf(line, sizeof line, "volume %06ld media=0 cell=0,0,%ld,%ld,%ld\n", i, i / 10000 + 1, i % 10000 / 100,
                  i % 100);
    text += line;
  }
  restart_sim({"--profile", "library", "--inventory", dir.write("large.inventory", text)});
  json doc = tlx_json({"volumes"});
  ASSERT_EQ(doc["volumes"].size(), static_cast<std::size_t>(volumes));
  // Labels are padded to six digits, so the order by label is the order by number and the last is
  // one less than the count.
  EXPECT_EQ(doc["volumes"].back()["volume"], "100499");
  TlxRun rows = tlx({"volumes"});
  EXPECT_EQ(rows.status, 0) << rows.err;
  // One line for each volume and one for the heading.
  EXPECT_EQ(std::count(rows.out.begin(), rows.out.end(), '\n'), volumes + 1);
}

// Labels that exist and labels that do not are asked for together; the failure of one must not
// cost the report of the other.
TEST_F(TlxTest, AskedEntitiesTheLibraryLacksGiveExit1WithTheWholeReport) {
  TlxRun r = tlx({"volumes", "VOL001", "NOPE", "--output-format", "json"});
  EXPECT_EQ(r.status, 1);
  json doc = r.doc();
  ASSERT_EQ(doc["volumes"].size(), 2u) << r.out;
  // The status stands in the entry itself, so a reader of the JSON sees which label failed without
  // parsing standard error.
  EXPECT_EQ(entry(doc["volumes"], "volume", "NOPE")["status"], "STATUS_VOLUME_NOT_IN_LIBRARY");
  EXPECT_TRUE(entry(doc["volumes"], "volume", "NOPE")["location"].is_null());
  EXPECT_NE(r.err.find("NOPE: STATUS_VOLUME_NOT_IN_LIBRARY"), std::string::npos) << r.err;

  TlxRun drive = tlx({"drives", "0,0,10,9"});
  EXPECT_EQ(drive.status, 1);
  EXPECT_NE(drive.err.find("STATUS_DRIVE_NOT_IN_LIBRARY"), std::string::npos) << drive.err;
}

// A mount runs in a thread while the list of requests is polled. The delay of 3 must be long
// enough for a poll to see it, yet here the mount is left to finish.
TEST_F(TlxTest, RequestsListsAMountThatIsStillRunning) {
  restart_sim({"--delay", "MOUNT=3"});
  TlxRun mount;
  std::thread slow([&] { mount = tlx({"mount", "VOL001", "0,0,10,1"}); });
  json running;
  // Up to 50 tries with 50 ms between them, 2.5 seconds of sleep plus the queries; the loop ends
  // at the first sight of the mount.
  for (int i = 0; i < 50 && running.is_null(); ++i) {
    running = entry(tlx_json({"requests"})["requests"], "command", "MOUNT");
    if (running.is_null()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Joined before the ASSERT, which may leave the test, and before mount is read, which the thread
  // writes.
  slow.join();
  ASSERT_FALSE(running.is_null());
  EXPECT_EQ(running["status"], "STATUS_CURRENT");
  EXPECT_TRUE(running["request_id"].is_number_integer());
  EXPECT_EQ(mount.status, 0) << mount.err;
}

TEST_F(TlxTest, OlderPacketVersionsGiveTheSameReports) {
  for (const char* version : {"2", "3"}) {
    // The environment of these runs is given in full, with the socket beside the packet version,
    // since run_tlx is called directly.
    std::vector<std::string> env = {"TOLMA_SSI_SOCKET=" + sim->socket(),
                                    std::string("TOLMA_PACKET_VERSION=") + version};
    TlxRun status = run_tlx({"status", "--output-format", "json"}, env);
    ASSERT_EQ(status.status, 0) << version << ": " << status.err;
    json doc = status.doc();
    EXPECT_EQ(doc["drives"].size(), 4u) << version;
    EXPECT_EQ(doc["cells"]["used"], 10) << version;
    EXPECT_EQ(doc["pools"][1]["scratch_volumes"], 3) << version;

    TlxRun mount = run_tlx({"mount", "VOL001", "0,0,10,1", "--output-format", "json"}, env);
    EXPECT_EQ(mount.status, 0) << version << ": " << mount.err;
    EXPECT_EQ(mount.doc()["drive"]["id"], "0,0,10,1");
    // The dismount also clears the way for the next version, which mounts the same volume on the
    // same drive.
    EXPECT_EQ(run_tlx({"dismount", "VOL001", "0,0,10,1"}, env).status, 0) << version;

    // Versions 2 and 3 have no media query: the server says so.
    TlxRun media = run_tlx({"media"}, env);
    EXPECT_EQ(media.status, 1) << version;
    EXPECT_NE(media.err.find("STATUS_INVALID_TYPE"), std::string::npos) << media.err;
  }
}

// An entity the library lacks keeps its id and status; its other values
// are null in JSON and "unknown" in text, never the server's placeholders.
TEST_F(TlxTest, UnknownEntitiesShowNoPlaceholderAsData) {
  // null_keys names the values that cannot be known for a missing entity; each must be present and
  // null, so the shape of an entry stays the same for its readers.
  struct Case {
    std::vector<std::string> args;
    const char* list;
    std::vector<const char*> null_keys;
  };
  const Case cases[] = {
      {{"drives", "0,0,10,7"}, "drives", {"drive_type", "drive_type_name", "state", "volume"}},
      {{"volumes", "NOPE01"}, "volumes", {"media_type", "media_type_name", "location"}},
      {{"caps", "0,0,9"}, "caps", {"state", "size", "mode", "priority"}},
      {{"pools", "77"}, "pools", {"scratch_volumes", "low_water_mark", "high_water_mark", "overflow"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--output-format", "json"});
    TlxRun r = tlx(args);
    EXPECT_EQ(r.status, 1) << c.args[0];
    json e = r.doc()[c.list][0];
    // contains() comes first here too, because reading a missing key of e would create it as null.
    for (const char* key : c.null_keys)
      EXPECT_TRUE(e.contains(key) && e[key].is_null()) << c.args[0] << " " << key << ": " << e;
    TlxRun text = tlx(c.args);
    EXPECT_NE(text.out.find("unknown"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("-3"), std::string::npos) << text.out;
  }
  // Known entries name their types beside the numbers.
  json drive = entry(tlx_json({"drives", "0,0,10,1"})["drives"], "id", "0,0,10,1");
  // The type's number keeps its own key and the name is added under another. Text output joins the
  // two, as in "DATA1 (0)".
  EXPECT_EQ(drive["drive_type"], 1);
  EXPECT_EQ(drive["drive_type_name"], "QX2");
  EXPECT_NE(tlx({"volumes", "VOL001"}).out.find("DATA1 (0)"), std::string::npos);
}

// A query, a mount and a dismount are tried with lower or mixed case, and all report the label in
// upper case. The dismount needs the mount before it.
TEST_F(TlxTest, LowerCaseLabelsAreTheUpperCaseOnes) {
  EXPECT_EQ(tlx_json({"volumes", "vol001"})["volumes"][0]["volume"], "VOL001");
  EXPECT_EQ(tlx_json({"mount", "vol001", "0,0,10,1"})["volume"], "VOL001");
  EXPECT_EQ(tlx_json({"dismount", "Vol001", "0,0,10,1"})["volume"], "VOL001");
}

// One volume of each kind is asked for: scratch, cleaning and plain data.
TEST_F(TlxTest, VolumesSayScratchPoolAndCleaning) {
  json list = tlx_json({"volumes", "SCR001", "CLN001", "VOL001"})["volumes"];
  json scr = entry(list, "volume", "SCR001"), cln = entry(list, "volume", "CLN001"),
       vol = entry(list, "volume", "VOL001");
  EXPECT_EQ(scr["scratch"], true);
  EXPECT_EQ(scr["pool"], 5);
  EXPECT_EQ(scr["cleaning"], false);
  EXPECT_EQ(cln["cleaning"], true);
  EXPECT_EQ(cln["cleaning_max_uses"], 100);
  EXPECT_EQ(vol["scratch"], false);
  // Null and not 0, because 0 is the number of a real pool in this library.
  EXPECT_TRUE(vol["pool"].is_null());
  std::string text = tlx({"volumes", "SCR001", "CLN001"}).out;
  EXPECT_NE(text.find("pool 5"), std::string::npos) << text;
  // The text begins at the slash, so the number of uses so far is left open and just the limit of
  // 100 is checked.
  EXPECT_NE(text.find("/100 uses"), std::string::npos) << text;
}
