// ssisim --media: each cartridge keeps its data in a store of its own, and
// a loaded drive's device path leads to the store of the cartridge it
// holds, through mounts, dismounts (forced too), read-only mounts and
// restarts with and without a state file. Driven with tlx, as an operator
// or a changer script would.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "test_process.h"

namespace {

namespace fs = std::filesystem;
using tolma_test::SimProcess;
using tolma_test::TempDir;

struct Library {
  std::vector<std::string> args;
  std::unique_ptr<SimProcess> sim;
  void start() {
    sim = std::make_unique<SimProcess>(args);
    ASSERT_TRUE(sim->wait_ready()) << sim->errors();
  }
  // Runs tlx against the simulator: its exit status.
  int tlx(std::vector<std::string> words) {
    words.push_back("--socket");
    words.push_back(sim->socket());
    tolma_test::RunResult r = tolma_test::run_program(TLX_PATH, words);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return r.status;
  }
};

std::string drive_path(const std::string& media, const char* drive) { return media + "/drives/" + drive; }

bool exists_no_follow(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

void put(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

std::string get(const std::string& path) { return fs::exists(path) ? tolma_test::read_file(path) : "<none>"; }

class Media : public ::testing::TestWithParam<bool> {};  // with a state file or without

TEST_P(Media, TheDrivePathFollowsTheCartridgeAndItsDataStays) {
  const bool with_state = GetParam();
  TempDir dir;
  const std::string media = dir.file("media");
  Library lib;
  lib.args = {"--profile",      "library", "--inventory", tolma_test::example_inventory(),
              "--no-event-log", "--media", media};
  if (with_state) lib.args.insert(lib.args.end(), {"--state", dir.file("library.db")});
  lib.start();
  const std::string d1 = drive_path(media, "0,0,10,1"), d2 = drive_path(media, "0,0,10,2");

  // A first mount makes an empty store; what is written through the drive
  // is the cartridge's.
  ASSERT_EQ(lib.tlx({"mount", "VOL001", "0,0,10,1"}), 0);
  ASSERT_TRUE(fs::is_directory(d1));
  EXPECT_TRUE(fs::is_empty(d1));
  put(d1 + "/tape", "one");
  ASSERT_EQ(lib.tlx({"dismount", "VOL001", "0,0,10,1"}), 0);
  EXPECT_FALSE(exists_no_follow(d1));

  // Another cartridge in the same drive: another store, empty.
  ASSERT_EQ(lib.tlx({"mount", "VOL002", "0,0,10,1"}), 0);
  EXPECT_EQ(get(d1 + "/tape"), "<none>");
  put(d1 + "/tape", "two");
  // The first cartridge in another drive brings its data.
  ASSERT_EQ(lib.tlx({"mount", "VOL001", "0,0,10,2"}), 0);
  EXPECT_EQ(get(d2 + "/tape"), "one");
  // A forced dismount empties the drive's path too.
  ASSERT_EQ(lib.tlx({"dismount", "VOL009", "0,0,10,1", "--force"}), 0);
  EXPECT_FALSE(exists_no_follow(d1));

  // A link that a crash left behind (switched, never saved) is rebuilt
  // from the library's state at the next start.
  lib.sim.reset();
  fs::create_symlink("../cartridges/VOL003", d1);
  lib.start();
  EXPECT_FALSE(exists_no_follow(d1));
  if (with_state) {
    EXPECT_EQ(get(d2 + "/tape"), "one");  // still loaded
    ASSERT_EQ(lib.tlx({"dismount", "VOL001", "0,0,10,2"}), 0);
  } else {
    EXPECT_FALSE(exists_no_follow(d2));  // the inventory's empty drives, the data kept
  }
  ASSERT_EQ(lib.tlx({"mount", "VOL002", "0,0,10,2"}), 0);
  EXPECT_EQ(get(d2 + "/tape"), "two");
  ASSERT_EQ(lib.tlx({"dismount", "VOL002", "0,0,10,2"}), 0);
  EXPECT_FALSE(exists_no_follow(d2));
}

INSTANTIATE_TEST_SUITE_P(State, Media, ::testing::Bool());

// A cartridge out of the library keeps its data, as one on a shelf: the
// same label entered again brings it back; another label never shares it.
TEST(MediaShelf, AnEjectedCartridgeKeepsItsDataUntilItIsEnteredAgain) {
  TempDir dir;
  const std::string media = dir.file("media");
  Library lib;
  lib.args = {"--profile",      "library", "--inventory", tolma_test::example_inventory(),
              "--no-event-log", "--media", media};
  lib.start();
  const std::string d1 = drive_path(media, "0,0,10,1");
  ASSERT_EQ(lib.tlx({"mount", "VOL001", "0,0,10,1"}), 0);
  put(d1 + "/tape", "shelved");
  ASSERT_EQ(lib.tlx({"dismount", "VOL001", "0,0,10,1"}), 0);
  ASSERT_EQ(lib.tlx({"eject", "0,0,0", "VOL001"}), 0);
  ASSERT_EQ(lib.tlx({"venter", "0,0,0", "VOL001"}), 0);
  ASSERT_EQ(lib.tlx({"mount", "VOL001", "0,0,10,1"}), 0);
  EXPECT_EQ(get(d1 + "/tape"), "shelved");
  ASSERT_EQ(lib.tlx({"dismount", "VOL001", "0,0,10,1"}), 0);
  ASSERT_EQ(lib.tlx({"mount", "VOL002", "0,0,10,1"}), 0);
  EXPECT_EQ(get(d1 + "/tape"), "<none>");
}

TEST(MediaReadOnly, AReadOnlyMountNeverChangesTheCartridge) {
  TempDir dir;
  const std::string media = dir.file("media");
  Library lib;
  lib.args = {"--profile",      "library", "--inventory", tolma_test::example_inventory(),
              "--no-event-log", "--media", media};
  lib.start();
  const std::string d1 = drive_path(media, "0,0,10,1");
  ASSERT_EQ(lib.tlx({"mount", "VOL001", "0,0,10,1"}), 0);
  put(d1 + "/tape", "kept");
  ASSERT_EQ(lib.tlx({"dismount", "VOL001", "0,0,10,1"}), 0);

  ASSERT_EQ(lib.tlx({"mount", "VOL001", "0,0,10,1", "--readonly"}), 0);
  EXPECT_EQ(get(d1 + "/tape"), "kept");
  const fs::perms no_write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  EXPECT_EQ(fs::status(d1 + "/tape").permissions() & no_write, fs::perms::none);
  EXPECT_EQ(fs::status(d1).permissions() & no_write, fs::perms::none);
  // Whoever may write anyway (root) writes to a copy that the dismount drops.
  if (::geteuid() == 0) put(d1 + "/tape", "changed");
  ASSERT_EQ(lib.tlx({"dismount", "VOL001", "0,0,10,1"}), 0);
  EXPECT_FALSE(exists_no_follow(d1));
  EXPECT_EQ(get(media + "/cartridges/VOL001/tape"), "kept");
  EXPECT_FALSE(fs::exists(media + "/views/VOL001"));
}

}  // namespace
