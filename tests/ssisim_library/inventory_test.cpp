// The inventory text: the shipped example, the round trip through the
// writer, and refusals of bad files with the line and the reason.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "library/model.h"
#include "library_fixture.h"

namespace {

using namespace ssisim::library;

// Compares the writer's output before and after a second reading, not with the file itself, so
// layout and comments in the example do not matter.
TEST(Inventory, ExampleReadsAndWritesBackUnchanged) {
  Model model;
  std::string error;
  ASSERT_TRUE(load_inventory_file(tolma_test::example_inventory(), model, error)) << error;
  EXPECT_EQ(model.acss.size(), 1u);
  EXPECT_EQ(model.lsms.size(), 2u);
  EXPECT_EQ(model.drives.size(), 4u);
  EXPECT_EQ(model.media.size(), 3u);
  EXPECT_EQ(model.pool_volume_count(5), 3u);
  ASSERT_EQ(model.volumes.count("VOL004"), 1u);
  // A mounted volume is recorded on both sides, so the drive has to name it as well.
  EXPECT_TRUE(model.volumes.at("VOL004").in_drive);
  EXPECT_EQ(model.drives.at(key_of(libtest::drive(0, 0, 10, 0))).volume, "VOL004");
  EXPECT_EQ(model.caps.at(key_of(libtest::cap(0, 0, 0))).waiting.size(), 2u);

  std::string text = write_inventory(model);
  Model again;
  ASSERT_TRUE(parse_inventory(text, again, error)) << error << "\n" << text;
  EXPECT_EQ(write_inventory(again), text);
}

TEST(Inventory, LocksAndOddUserNamesSurviveTheRoundTrip) {
  Model model;
  std::string error;
  ASSERT_TRUE(load_inventory_file(tolma_test::example_inventory(), model, error)) << error;
  // The blanks, the equals sign and the percent sign all mean something in the text format, so
  // this name survives only if the writer escapes them and the reader undoes it.
  model.volumes.edit("VOL001")->lock = LockHold{12, "a user = 100%", 4242};
  // A lock without a user name is the other edge: the id has to come back even though the name is
  // empty.
  model.drives.edit(key_of(libtest::drive(0, 0, 10, 1)))->lock = LockHold{13, "", 7};
  // Kept above the two ids in use, 12 and 13. The counter has to survive too, or a reloaded
  // library could hand out an id that is still held.
  model.next_lock_id = 14;
  Model again;
  ASSERT_TRUE(parse_inventory(write_inventory(model), again, error)) << error;
  EXPECT_EQ(again.volumes.at("VOL001").lock.user, "a user = 100%");
  EXPECT_EQ(again.volumes.at("VOL001").lock.id, 12);
  EXPECT_EQ(again.volumes.at("VOL001").lock.since, 4242);
  EXPECT_EQ(again.drives.at(key_of(libtest::drive(0, 0, 10, 1))).lock.id, 13);
  EXPECT_EQ(again.next_lock_id, 14);
}

// Valid by itself, so a refusal comes from the lines put behind it. The cases lean on its values:
// panel 0,0,1 has rows 0 and 1 only, which is why cell 0,0,1,2,0 is on no panel.
const char* const st_base =
    "drivetype 0 name=QX1\n"
    "media 0 name=DATA drives=0\n"
    "acs 0\n"
    "lsm 0,0\n"
    "panel 0,0,1 rows=2 cols=2\n"
    "cap 0,0,0 size=2\n"
    "drive 0,0,10,0 type=0\n";  // 7 lines

struct BadCase {
  const char* extra;   // appended behind the base as line 8 on
  const char* expect;  // part of the message
};

TEST(Inventory, BadLinesAreRefusedWithLineAndReason) {
  const BadCase cases[] = {
      {"robot 0\n", "line 8: unknown line kind \"robot\""},
      {"acs 0\n", "line 8: ACS defined twice"},
      {"acs 300\n", "line 8: ACS must be a number"},
      {"lsm 1,0\n", "line 8: the LSM's ACS is not defined"},
      {"panel 0,0,2 rows=0 cols=2\n", "line 8: rows must be a number from 1 to 100"},
      {"panel 0,0,2 cols=2\n", "line 8: missing attribute \"rows\""},
      {"volume VOL001 media=0 cell=0,0,1,2,0\n", "line 8: cell 0,0,1,2,0 is on no panel"},
      {"volume VOL001 media=0 cell=0,0,1,0,0\nvolume VOL001 media=0 cell=0,0,1,0,1\n",
       "line 9: volume VOL001 is defined twice"},
      {"volume VOL001 media=0 cell=0,0,1,0,0\nvolume VOL002 media=0 cell=0,0,1,0,0\n",
       "line 9: cell 0,0,1,0,0 already holds"},
      {"volume VOL001 media=4 cell=0,0,1,0,0\n", "line 8: media type 4 is not defined"},
      {"volume TOOLONG7 media=0 cell=0,0,1,0,0\n", "line 8: bad volume label"},
      {"volume VOL001 media=0 cell=0,0,1,0,0 pool=9\n", "line 8: pool 9 is not defined"},
      {"volume VOL001 media=0 cell=0,0,1,0,0 color=red\n", "line 8: unknown attribute \"color\""},
      {"volume VOL001 media=0 cell=0,0,1,0,0 media=0\n", "line 8: attribute \"media\" given twice"},
      {"volume VOL001 media=0 cell=0,0,1,0,0 drive=0,0,10,0\nvolume VOL002 media=0 cell=0,0,1,0,1 drive=0,0,10,0\n",
       "line 9: drive already holds volume VOL001"},
      {"volume VOL001 media=0 cell=0,0,1,0,0 lock=3 user=%G1\n", "line 8: bad %XX escape"},
      {"volume VOL001 media=0 cell=0,0,1,0,0 user=bob\n", "line 8: user and since belong to a lock="},
      {"volume VOL001 media=0 cell=0,0,1,0,0 clean=5,1\n", "line 8: the media type is never a cleaning cartridge"},
      {"waiting 0,0,1 NEW001 media=0\n", "line 8: CAP 0,0,1 is not defined"},
      {"pool 3 low=9 high=2\n", "line 8: low water mark above the high water mark"},
      {"media 1 name=ELEVENCHARS drives=0\n", "line 8: media needs a name of 1 to 10 characters"},
      {"media 1 name=X drives=0,\n", "line 8: drives ends with a comma"},
      {"drive 0,0,10,1 type=5\n", "line 8: drive type 5 is not defined"},
      {"server state=sleepy\n", "line 8: server state must be run or idle"},
      {"cap 0,0,1 size=2 mode=sometimes\n", "line 8: mode must be manual or automatic"},
  };
  for (const BadCase& c : cases) {
    // A new model for each case keeps what one case defined, such as VOL001, from causing a
    // refusal in the next.
    Model model;
    std::string error;
    EXPECT_FALSE(parse_inventory(std::string(st_base) + c.extra, model, error)) << c.extra;
    // Looks for a part of the message only, so a case may leave out its end, as the one about a
    // cell that already holds a volume does.
    EXPECT_NE(error.find(c.expect), std::string::npos) << "got: " << error << "\nfor: " << c.extra;
  }
}

TEST(Inventory, BoundsOfTablesAndLinesAreEnforced) {
  Model model;
  std::string error;
  std::string text = "drivetype 0 name=QX1\n";
  for (int i = 0; i < 43; ++i) text += "media " + std::to_string(i) + " name=M" + std::to_string(i) + " drives=0\n";
  EXPECT_FALSE(parse_inventory(text + "acs 0\n", model, error));
  EXPECT_NE(error.find("line 44: more than 42 media types"), std::string::npos) << error;

  // The length limit holds for comment lines too, although their content is ignored.
  EXPECT_FALSE(parse_inventory(std::string(st_base) + "# " + std::string(2000, 'x') + "\n", model, error));
  EXPECT_NE(error.find("line 8: longer than 1024"), std::string::npos) << error;

  EXPECT_FALSE(parse_inventory(std::string("acs 0\n\0acs 1\n", 13), model, error));
  EXPECT_NE(error.find("line 2: holds a NUL"), std::string::npos) << error;

  // No single line is at fault here, so the message names what is lacking and not a line.
  EXPECT_FALSE(parse_inventory("# nothing\n", model, error));
  EXPECT_NE(error.find("no ACS"), std::string::npos);

  EXPECT_FALSE(load_inventory_file("/nonexistent/inventory", model, error));
  EXPECT_NE(error.find("/nonexistent/inventory"), std::string::npos);
}

// A library beyond the 200,000 volumes once the limit is read; the limit
// named when an inventory is too large is the one enforced.
TEST(Inventory, LargeLibrariesAreReadUpToTheVolumeLimit) {
  constexpr long volumes = 250000;
  std::string text = "drivetype 0 name=QX1\nmedia 0 name=M drives=0\nacs 0\nlsm 0,0\n";
  // Each panel holds 100 * 100 volumes, so 250000 of them need 25 panels, numbered from 1.
  for (long p = 0; p * 10000 < volumes; ++p) text += "panel 0,0," + std::to_string(p + 1) + " rows=100 cols=100\n";
  char line[80];
  for (long i = 0; i < volumes; ++i) {
    // Spreads the number over panel, row and column so that no two volumes share a cell: 123456
    // goes to panel 13, row 34, column 56. The label has six digits with leading zeros.
    std::snprintf(line, sizeof line, "volume %06ld media=0 cell=0,0,%ld,%ld,%ld\n", i, i / 10000 + 1, i % 10000 / 100,
                  i % 100);
    text += line;
  }
  Model model;
  std::string error;
  ASSERT_TRUE(parse_inventory(text, model, error)) << error;
  EXPECT_EQ(model.volumes.size(), static_cast<std::size_t>(volumes));

  // One byte over the limit. This text is also a single line far beyond 1024 characters, so the
  // exact message shows that the size is checked first.
  EXPECT_FALSE(parse_inventory(std::string(MAX_INVENTORY_BYTES + 1, '#'), model, error));
  EXPECT_EQ(error, std::string("inventory larger than ") + MAX_INVENTORY_TEXT);
}

// An inventory given in pieces, of any size, reads as the whole text does:
// the same library, or the same refusal at the same line.
TEST(Inventory, PiecesOfAnySizeReadAsTheWholeText) {
  const std::string example = libtest::read_file(tolma_test::example_inventory());
  ASSERT_FALSE(example.empty());
  // The start of the first volume line, one past the newline found. Faults put in here have valid
  // lines before and after them.
  const std::size_t middle = example.find("\nvolume ") + 1;
  // With its "# " in front, the comment of 1023 characters makes a line of 1025, one too many, and
  // that of 1022 makes exactly 1024.
  const std::vector<std::string> texts = {
      example,
      example.substr(0, example.size() - 1),  // no newline at the end
      example.substr(0, middle) + "volume BAD! media=0\n" + example.substr(middle),
      example.substr(0, middle) + "# " + std::string(1023, 'x') + "\n" + example.substr(middle),  // too long
      example.substr(0, middle) + "# " + std::string(1022, 'x') + "\n" + example.substr(middle),  // just fits
      example.substr(0, middle) + std::string("# a\0b\n", 6) + example.substr(middle),
      example + "\n\n# the end",
  };
  for (std::size_t t = 0; t < texts.size(); ++t) {
    Model whole;
    std::string whole_error;
    const bool whole_ok = parse_inventory(texts[t], whole, whole_error);
    // A size of 1 splits every line at every byte, while 1025 is more than the longest line
    // allowed and can bring several lines at once.
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{100}, std::size_t{1025}}) {
      SCOPED_TRACE("text " + std::to_string(t) + ", pieces of " + std::to_string(piece));
      Model model;
      std::string error;
      InventoryParser parser(model);
      bool ok = true;
      // Stops at the first refusal, as a caller would. The last piece may be shorter, since substr
      // cuts it at the end of the text.
      for (std::size_t at = 0; ok && at < texts[t].size(); at += piece)
        ok = parser.feed(std::string_view(texts[t]).substr(at, piece), error);
      // Called only when all pieces were accepted. A last line without a newline, as in the second
      // text, is known to be complete only here.
      ok = ok && parser.finish(error);
      ASSERT_EQ(ok, whole_ok) << error;
      EXPECT_EQ(error, whole_error);
      if (ok) {
        EXPECT_EQ(write_inventory(model), write_inventory(whole));
      }
    }
  }
}

// Damaged copies of the example (bytes flipped, lines cut) are read or
// refused, never followed past their text.
TEST(Inventory, DamagedTextNeverCrashes) {
  const std::string example = libtest::read_file(tolma_test::example_inventory());
  ASSERT_FALSE(example.empty());
  // The fixed seed makes the 300 damaged texts the same on each run.
  std::mt19937 random(12345);
  const char alphabet[] = "0123456789,= \n#-abcdefghijklmnopqrstuvwxyzVOL%\xff";
  for (int round = 0; round < 300; ++round) {
    std::string text = example;
    int edits = 1 + static_cast<int>(random() % 8);
    for (int e = 0; e < edits; ++e) {
      std::size_t at = random() % text.size();
      if (random() % 4 == 0)
        text.erase(at, random() % 20);
      else
        text[at] = alphabet[random() % (sizeof alphabet - 1)];
      // An empty text would make the next random() % text.size() divide by zero.
      if (text.empty()) text = "x";
    }
    Model model;
    std::string error;
    if (parse_inventory(text, model, error)) {
      Model again;
      // Text that was damaged but accepted must have given a consistent library, one that the
      // writer can put into words the reader takes again.
      EXPECT_TRUE(parse_inventory(write_inventory(model), again, error)) << error;
    } else {
      // A refusal either starts with the line it is about or speaks of an ACS, as the message for
      // an inventory without one does.
      EXPECT_EQ(error.rfind("line ", 0) == 0 || error.find("ACS") != std::string::npos, true) << error;
    }
  }
}

}  // namespace
