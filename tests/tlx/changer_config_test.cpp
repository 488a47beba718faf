// The changer configuration: the slot numbering and the errors of the file.
#include <gtest/gtest.h>

#include "changer_config.h"
#include "ids.h"

namespace {

// The sample leaves out the device of drive 1. Its two panel lines differ in shape, so a mix-up of
// rows and columns or of panel lines shifts the expected slots.
const char* const example = R"(# two panels of 2 x 3, one of 1 x 2
socket 50004
timeout 120
state /var/lib/tolma/changer.state
panel 0,0,1-2 rows=2 cols=3
panel 0,1,5 rows=1 cols=2
drive 0 0,0,10,1 /dev/nst0
drive 1 0,0,10,2
cap 0,0,0
)";

}  // namespace

// The parser takes the text itself, so no file is needed; the name passed with it is what error
// messages begin with.
TEST(ChangerConfig, SlotsAreNumberedByPanelLineThenRowThenColumn) {
  std::string error;
  auto config = parse_changer_config(example, "changer.conf", error);
  ASSERT_TRUE(config) << error;
  EXPECT_EQ(config->socket, "50004");
  EXPECT_EQ(config->timeout, 120);
  // Two panels of 2 x 3 and one of 1 x 2: 6 + 6 + 2 = 14.
  EXPECT_EQ(config->storage_slots(), 14);
  ASSERT_EQ(config->drives.size(), 2u);
  EXPECT_EQ(text_of(config->drives.at(1).drive), "0,0,10,2");
  EXPECT_EQ(config->drives.at(0).device, "/dev/nst0");
  ASSERT_EQ(config->caps.size(), 1u);

  // Slots count from 1 while rows and columns count from 0. Slot 12 is the 6 cells of panel 0,0,1,
  // then row 1 (3 cells) and column 2 of panel 0,0,2: 6 + 3 + 2 + 1.
  const std::pair<int, const char*> slots[] = {{1, "0,0,1,0,0"},  {3, "0,0,1,0,2"},  {4, "0,0,1,1,0"}, {7, "0,0,2,0,0"},
                                               {12, "0,0,2,1,2"}, {13, "0,1,5,0,0"}, {14, "0,1,5,0,1"}};
  for (const auto& [slot, cell] : slots) {
    auto c = config->cell_of(slot);
    ASSERT_TRUE(c) << slot;
    EXPECT_EQ(text_of(*c), cell) << slot;
    EXPECT_EQ(config->slot_of(*parse_cell(cell)), slot) << cell;
  }
  EXPECT_FALSE(config->cell_of(0));
  EXPECT_FALSE(config->cell_of(15));
  // Each cell is well formed but misses the map by one part: panel, row, column, then the first
  // number. Slot 0 means no slot.
  for (const char* outside : {"0,0,3,0,0", "0,0,1,2,0", "0,0,1,0,3", "1,0,1,0,0"})
    EXPECT_EQ(config->slot_of(*parse_cell(outside)), 0) << outside;
}

// `count` panel lines of `rows` x `cols`, each a range of 128 panels of its
// own LSM, and a drive.
std::string st_panel_lines(int count, int rows, int cols) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += "panel " + std::to_string(i / 128) + "," + std::to_string(i % 128) + ",0-127 rows=" + std::to_string(rows) +
            " cols=" + std::to_string(cols) + "\n";
  // A map without a drive line is refused, so the text ends with one.
  return text + "drive 0 0,0,10,1\n";
}

TEST(ChangerConfig, ErrorsNameTheFileAndLine) {
  std::string caps;
  // The <= makes one CAP more than the limit, each with its own id, so the count is refused and
  // not a duplicate.
  for (int i = 0; i <= MAX_CHANGER_CAPS; ++i)
    caps += "cap " + std::to_string(i / 128) + "," + std::to_string(i % 128) + ",0\n";
  const std::pair<std::string, const char*> cases[] = {
      // 60 KB that once made more than 2^31 slots
      {st_panel_lines(1792, 100, 100), "c.conf:1: the panels make more than 1000000 storage slots"},
      {"panel 0,0,0-99 rows=100 cols=100\npanel 0,0,100 rows=1 cols=1\n",
       "c.conf:2: the panels make more than 1000000 storage slots"},
      {caps, "c.conf:1001: more than 1000 CAPs"},
      {"cap 0,0,1\ncap 0,0,2\ncap 0,0,1\n", "c.conf:3: CAP 0,0,1 is named twice"},
      {"panel 0,0,1 rows=2 cols=3\nfrobnicate 1\n", "c.conf:2: unknown keyword \"frobnicate\""},
      {"panel 0,0,1 rows=0 cols=3\n", "c.conf:1: panel needs rows=R and cols=C"},
      {"panel 0,0,1 cols=3 rows=2\n", "c.conf:1: panel needs rows=R"},
      {"panel 0,0 rows=2 cols=3\n", "c.conf:1: \"0,0\" is not a panel id"},
      {"panel 0,0,3-1 rows=2 cols=3\n", "c.conf:1: panel range \"0,0,3-1\" ends before it begins"},
      {"panel 0,0,1 rows=2 cols=3\npanel 0,0,0-1 rows=1 cols=1\n", "c.conf:2: panel 0,0,1 is named twice"},
      {"panel 0,0,1 rows=2 cols=3\ndrive 0 0,0,10\n", "c.conf:2: \"0,0,10\" is not a drive id"},
      {"panel 0,0,1 rows=2 cols=3\ndrive 0 0,0,10,1\ndrive 0 0,0,10,2\n", "c.conf:3: drive index 0 is named twice"},
      {"panel 0,0,1 rows=2 cols=3\ndrive 0 0,0,10,1\ndrive 1 0,0,10,1\n",
       "c.conf:3: drive 0,0,10,1 already has index 0"},
      {"panel 0,0,1 rows=2 cols=3\ndrive x 0,0,10,1\n", "c.conf:2: \"x\" is not a drive index"},
      {"socket 50x04\n", "c.conf:1: socket takes one port number"},
      {"timeout 0\n", "c.conf:1: timeout takes a number of seconds"},
      {"state\n", "c.conf:1: state takes one file name"},
      {"cap 0,0\n", "c.conf:1: cap takes one CAP id"},
      {"drive 0 0,0,10,1\n", "c.conf: no panel line"},
      {"panel 0,0,1 rows=2 cols=3\n", "c.conf: no drive line"},
      {"# " + std::string(2000, 'x') + "\n", "c.conf:1: line longer than 1024 characters"},
  };
  for (const auto& [text, expected] : cases) {
    std::string error;
    EXPECT_FALSE(parse_changer_config(text, "c.conf", error)) << text;
    // Only the beginning is compared, so an expected text may stop before the message does.
    EXPECT_EQ(error.rfind(expected, 0), 0u) << "got: " << error;
  }
}

TEST(ChangerConfig, TheLargestMapIsNumberedThroughout) {
  // A million panels of one cell each: the most panels a map may have.
  std::string error;
  // 1000000 / 128 rounds down to 7812 lines, which make 999936 slots; the added line brings the
  // last 64. Its first number, 100, lies beyond the 61 the helper reaches.
  auto config = parse_changer_config(st_panel_lines(MAX_CHANGER_SLOTS / 128, 1, 1) + "panel 100,0,0-63 rows=1 cols=1\n",
                                     "c.conf", error);
  ASSERT_TRUE(config) << error;
  ASSERT_EQ(config->storage_slots(), MAX_CHANGER_SLOTS);
  // The slots sit on the seams: the end of the first line and start of the second, the helper's
  // last panel, and the last slot of all.
  const std::pair<int, const char*> slots[] = {
      {1, "0,0,0,0,0"}, {128, "0,0,127,0,0"}, {129, "0,1,0,0,0"}, {999936, "61,3,127,0,0"}, {1000000, "100,0,63,0,0"}};
  for (const auto& [slot, cell] : slots) {
    auto c = config->cell_of(slot);
    ASSERT_TRUE(c) << slot;
    EXPECT_EQ(text_of(*c), cell) << slot;
    EXPECT_EQ(config->slot_of(*parse_cell(cell)), slot) << cell;
  }
  EXPECT_FALSE(config->cell_of(MAX_CHANGER_SLOTS + 1));
  EXPECT_EQ(config->slot_of(*parse_cell("100,0,64,0,0")), 0);
}
