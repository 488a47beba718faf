// The status page's pieces taken from a model: the counts of each panel's
// tile, a panel cell by cell, where a label is, the parameters as a request
// gives them, and the bounds on the page and on each piece for a library
// that overflows every list.
#include "http/library_pieces.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace ssisim;
using library::Model;

// A parse error fails the test but does not stop it: the model is returned as the parser left it,
// and the checks that follow may fail as well.
Model st_model(const std::string& inventory) {
  Model m;
  std::string error;
  EXPECT_TRUE(library::parse_inventory(inventory, m, error)) << error;
  return m;
}

// A read of `m` with `pending` requests waiting, none of them listed.
LibraryReading st_reading(const Model& m, std::size_t pending = 0) {
  return LibraryReading{"library", true, m, 0, pending, [](std::size_t) { return std::vector<PendingWork>{}; }};
}

TEST(LibraryPieces, EachTileCountsWhatItsPanelHolds) {
  const Model m = st_model(std::string(library::builtin_inventory()));
  const Overview o = take_overview(st_reading(m), {});
  // The loop below indexes three tiles, so a wrong count has to end the test here.
  ASSERT_EQ(o.tiles.size(), 3u);
  struct Want {
    const char* panel;
    uint32_t volumes, scratch, cleaning, reserved;
  };
  // VOL004 is in a drive, its cell kept; CLN001 cleans; SCR* are scratch.
  const Want want[] = {{"0,0,1", 4, 0, 0, 1}, {"0,0,2", 5, 4, 1, 0}, {"0,1,1", 1, 0, 0, 0}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(want[i].panel);
    EXPECT_EQ(id_text(o.tiles[i].id), want[i].panel);
    EXPECT_EQ(o.tiles[i].volumes, want[i].volumes);
    EXPECT_EQ(o.tiles[i].scratch, want[i].scratch);
    EXPECT_EQ(o.tiles[i].cleaning, want[i].cleaning);
    EXPECT_EQ(o.tiles[i].reserved, want[i].reserved);
  }
  ASSERT_EQ(o.lsms.size(), 2u);
  EXPECT_EQ(o.cells_total, 50u);
  EXPECT_EQ(o.mounted, 1u);

  // The list from the second panel on, and the drives from the fourth.
  const Overview later = take_overview(st_reading(m), {1, 3});
  ASSERT_EQ(later.tiles.size(), 2u);
  EXPECT_EQ(id_text(later.tiles[0].id), "0,0,2");
  ASSERT_EQ(later.drives.size(), 1u);
  EXPECT_EQ(id_text(later.drives[0].id), "0,1,10,0");
  // The total stays that of the whole library, not of the part listed.
  EXPECT_EQ(later.drives_total, 4u);
  const nlohmann::json j = overview_json(later);
  EXPECT_EQ(j["panels"]["from"], 1);
  EXPECT_EQ(j["panels"]["total"], 3);
  // The JSON groups only the listed tiles by LSM, so the first tile here is panel 0,0,2 with its
  // four scratch volumes.
  EXPECT_EQ(j["panels"]["lsms"][0]["tiles"][0]["scratch"], 4);
}

TEST(LibraryPieces, APanelHoldsEachVolumeInItsOwnCell) {
  const Model m = st_model(std::string(library::builtin_inventory()));
  auto p = take_panel(m, PANELID{{0, 0}, 1});
  ASSERT_TRUE(p);
  const nlohmann::json j = panel_json(*p);
  EXPECT_EQ(j["rows"], 4);
  EXPECT_EQ(j["cols"], 5);
  // Each row is one string with a character per column: three volumes, the cell kept for the
  // mounted VOL004, and an empty cell.
  EXPECT_EQ(j["marks"][0], "VVVR.");
  EXPECT_EQ(j["labels"][0][3], "VOL004");
  EXPECT_EQ(j["labels"][1][0], "");
  // The panel has 4 x 5 = 20 cells. Three hold volumes and one is reserved, and a reserved cell
  // does not count as empty, which leaves 16.
  EXPECT_EQ(j["counts"]["empty"], 16);
  EXPECT_EQ(panel_json(*take_panel(m, PANELID{{0, 0}, 2}))["marks"][3], "....C");
  // A panel that its LSM lacks and an LSM that the library lacks both give an empty result, so
  // callers must test it before panel_json.
  EXPECT_FALSE(take_panel(m, PANELID{{0, 0}, 3}));
  EXPECT_FALSE(take_panel(m, PANELID{{0, 2}, 1}));
}

TEST(LibraryPieces, ALabelIsFoundInItsCellItsDriveOrItsCap) {
  const Model m = st_model(std::string(library::builtin_inventory()));
  struct Case {
    const char* asked;
    int status;  // 0 not found
    const char* where;
    const char* label;
    const char* cell;
    const char* drive;
    const char* cap;
  };
  const Case cases[] = {
      {"VOL003", 1, "cell", "VOL003", "0,0,1,0,2", nullptr, nullptr},
      {"VOL004", 1, "drive", "VOL004", "0,0,1,0,3", "0,0,10,0", nullptr},
      {"NEW002", 1, "cap", "NEW002", nullptr, nullptr, "0,0,0"},
      {"scr001", 1, "cell", "SCR001", "0,0,2,0,0", nullptr, nullptr},  // typed in small letters
      {"VOL999", 0, nullptr, "VOL999", nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    // `j` is const, and reading an absent key of a const JSON object is undefined. Every key read
    // below must therefore be present, with null for a place that does not apply.
    const nlohmann::json j = find_json(find_label(m, c.asked));
    EXPECT_EQ(j["label"], c.label);
    EXPECT_EQ(j["found"], c.status == 1);
    if (c.status == 0) {
      // The message names VOL999 outright, so a second case that is not found would need its own
      // text.
      EXPECT_EQ(j["error"], "no volume VOL999 in the library or in a CAP");
      continue;
    }
    EXPECT_EQ(j["where"], c.where);
    // A null pointer must become JSON null explicitly, because a JSON string cannot be built from
    // a null char pointer.
    EXPECT_EQ(j["cell"], c.cell ? nlohmann::json(c.cell) : nlohmann::json(nullptr));
    EXPECT_EQ(j["drive"], c.drive ? nlohmann::json(c.drive) : nlohmann::json(nullptr));
    EXPECT_EQ(j["cap"], c.cap ? nlohmann::json(c.cap) : nlohmann::json(nullptr));
  }
}

TEST(LibraryPieces, ParametersOutsideTheirRangeAreRefusedWithTheReason) {
  struct Case {
    const char* text;
    bool good;
  };
  LSMID lsm{};
  // The parsers return the reason for a refusal, so an empty string means the text was accepted.
  // Signs, spaces, hex and a third number are refused along with values above 127.
  for (const Case& c :
       {Case{"0,0", true}, Case{"127,127", true}, Case{"0", false}, Case{"0,", false}, Case{"0,128", false},
        Case{"-1,0", false}, Case{"0,0,1", false}, Case{" 0,0", false}, Case{"0x1,0", false}, Case{"", false}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(lsm_from_text(c.text, lsm).empty(), c.good);
  }
  // Parsed again to give `lsm` a known value after the mixed cases above; the panel cases below
  // use it.
  EXPECT_EQ(lsm_from_text("0,1", lsm), "");
  EXPECT_EQ(lsm.lsm, 1);
  PANELID panel{};
  for (const Case& c : {Case{"0", true}, Case{"127", true}, Case{"128", false}, Case{"1.5", false},
                        Case{"99999999999999999999", false}, Case{"", false}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(panel_from_text(lsm, c.text, panel).empty(), c.good);
  }
  std::size_t at = 0;
  // The last case is 2^64 + 1, which would wrap to 1 in 64 bits and pass a range check made after
  // the conversion.
  for (const Case& c : {Case{"0", true}, Case{"10000", true}, Case{"10001", false}, Case{"-1", false},
                        Case{"1e3", false}, Case{"18446744073709551617", false}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(start_from_text("from", c.text, at).empty(), c.good);
  }
  EXPECT_EQ(start_from_text("from", "x", at), "from must be a whole number from 0 to 10000");
  // Six characters are the most a label may have: VOL0012, with seven, is refused.
  for (const Case& c : {Case{"VOL001", true}, Case{"A$#-_1", true}, Case{"VOL0012", false}, Case{"", false},
                        Case{"V<b>", false}, Case{"V 1", false}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(label_from_text(c.text).empty(), c.good);
  }
}

// A library past every list's length: 2,521 panels, 630 drives each
// locked by a user whose name is all quotes (six bytes each as markup), 210
// full CAPs, 200 pools, a 100 x 100 panel full of volumes; with as many
// fault rules and recent requests as are kept. The page and each piece
// stay within their bounds.
TEST(LibraryPieces, ThePageAndEachPieceStayWithinTheirBoundsPastEveryList) {
  // Identifiers as long as they come, "126,120,121,29".
  auto lsm = [](int l) { return "126," + std::to_string(100 + l); };
  // The inventory is built as text and goes through the parser, so every line below must be valid
  // in it. The LSMs are 126,100 to 126,120.
  std::string inv = "drivetype 0 name=QX1\nmedia 0 name=DATA1 drives=0\nacs 126\n";
  for (int l = 0; l < 21; ++l) inv += "lsm " + lsm(l) + "\n";
  inv += "panel " + lsm(0) + ",0 rows=100 cols=100\n";
  // 21 LSMs x 120 panels, plus the large panel 0 of the first LSM, make 2,521.
  for (int l = 0; l < 21; ++l)
    for (int p = 1; p <= 120; ++p) inv += "panel " + lsm(l) + "," + std::to_string(p) + " rows=1 cols=1\n";
  for (int l = 0; l < 21; ++l)
    for (int c = 0; c < 10; ++c) inv += "cap " + lsm(l) + "," + std::to_string(c) + " size=1000\n";
  std::string quotes;
  // %22 is an escaped quote. The 63 quotes of one name become 63 x 6 = 378 bytes once written as
  // &quot;.
  for (int i = 0; i < 63; ++i) quotes += "%22";
  // Lock ids run from 1 to 630, one for each drive. The mounted volumes below repeat the same
  // formula, so a volume carries its drive's lock id and user.
  for (int l = 0; l < 21; ++l)
    for (int d = 0; d < 30; ++d)
      inv += "drive " + lsm(l) + ",121," + std::to_string(d) + " type=0 lock=" + std::to_string(l * 30 + d + 1) +
             " user=" + quotes + " since=1\n";
  for (int p = 1; p <= 200; ++p) inv += "pool " + std::to_string(p) + " low=5 high=10\n";
  char label[8];
  // Fills the large panel row by row, and odd numbers also get a pool: 1235 is F01235 in row 12,
  // column 35, pool 36.
  for (int i = 0; i < 10000; ++i) {
    std::snprintf(label, sizeof label, "F%05d", i);
    inv += std::string("volume ") + label + " media=0 cell=" + lsm(0) + ",0," + std::to_string(i / 100) + "," +
           std::to_string(i % 100) + (i % 2 ? " pool=" + std::to_string(i % 200 + 1) : std::string()) + "\n";
  }
  // Each drive holds a volume whose home is the single cell of panel d + 1 in the same LSM. For l
  // = 2 and d = 5 that is D00065, cell 126,102,6,0,0, drive 126,102,121,5 and lock 66.
  for (int l = 0; l < 21; ++l)
    for (int d = 0; d < 30; ++d) {
      std::snprintf(label, sizeof label, "D%05d", l * 30 + d);
      inv += std::string("volume ") + label + " media=0 cell=" + lsm(l) + "," + std::to_string(d + 1) +
             ",0,0 drive=" + lsm(l) + ",121," + std::to_string(d) + " lock=" + std::to_string(l * 30 + d + 1) +
             " user=" + quotes + "\n";
    }
  for (int l = 0; l < 21; ++l)
    for (int c = 0; c < 10; ++c)
      for (int w = 0; w < 25; ++w) {
        // The number is unique across all CAPs: l = 1, c = 2, w = 3 gives 12 x 25 + 3, W00303.
        std::snprintf(label, sizeof label, "W%05d", (l * 10 + c) * 25 + w);
        inv += "waiting " + lsm(l) + "," + std::to_string(c) + " " + label + " media=0\n";
      }
  const Model m = st_model(inv);
  // 5000 is only the count of waiting requests; the entries shown are made separately below.
  const Overview o = take_overview(st_reading(m, 5000), {});
  // Lists are cut at their limits while the totals keep the full numbers, which the page needs for
  // its "of 2521" texts.
  EXPECT_EQ(o.tiles.size(), MAX_TILES);
  EXPECT_EQ(o.panels_total, 21u * 120 + 1);
  EXPECT_EQ(o.drives.size(), MAX_DRIVES);
  EXPECT_EQ(o.caps.size(), MAX_CAPS);
  EXPECT_EQ(o.caps[0].cap.waiting.size(), MAX_CAP_LABELS);
  EXPECT_EQ(o.caps[0].waiting_total, 25u);
  EXPECT_EQ(o.pools.size(), MAX_POOLS);

  // The pending requests, recent requests and fault rules are filled to their limits with long
  // values, so that the size checks measure wide entries and not just many.
  std::vector<PendingWork> pending(MAX_PENDING);
  for (PendingWork& p : pending) {
    p.message_id = 65535;
    p.command = COMMAND_MOUNT;
    p.volume = "F00001";
    p.has_drive = true;
    p.drive = DRIVEID{{{126, 120}, 121}, 29};
    p.waits_for_lock = true;
  }
  std::vector<RequestRecord> recent(RequestMonitor::RECENT);
  for (RequestRecord& r : recent) {
    r.command = COMMAND_MOUNT_SCRATCH;
    r.finished = true;
    r.status = STATUS_INCOMPATIBLE_MEDIA_TYPE;
    r.faults = "no_ack no_final final_twice cut=1000000 slow_write=1000000/1000000ms";
  }
  std::vector<FaultRule> faults(FaultTable::MAX_RULES);
  for (FaultRule& f : faults) {
    f.kind = FaultKind::slow_write;
    f.command = COMMAND_MOUNT_SCRATCH;
    f.bytes = 1000000;
    f.delay_ms = 1000000;
    f.probability = 0.123456789;
    // The largest seed prints as 20 digits.
    f.seed = UINT64_MAX;
    f.count = 1000000;
  }
  // The panel with all 10,000 cells filled makes the largest panel piece of this library.
  const auto panel = take_panel(m, PANELID{{126, 100}, 0});
  ASSERT_TRUE(panel);
  // F09999 sits in the last cell of that panel, row 99, column 99, and belongs to pool 200.
  const FindPiece found = find_label(m, "F09999");
  ASSERT_TRUE(found.volume);

  const std::string page = status_page(o, pending, recent, faults, panel, found);
  EXPECT_LE(page.size(), PAGE_BYTES_MAX);
  EXPECT_NE(page.find("&quot;&quot;&quot;"), std::string::npos);  // the users are on it, written as markup
  // The lists cut short link to their next parts, the panel and the label
  // kept; the links stand after the part the script redraws (#tiles, #drives).
  EXPECT_NE(
      page.find(
          "</div></div></div><p class=\"pager\">panels 1 to 1024 of 2521 · <a href=\"/?from=1024&amp;lsm=126,100&amp;panel=0&amp;label=F09999\">next</a>"),
      std::string::npos);
  // The text counts from one and the link from zero: after drives 1 to 256, drives_from=256 starts
  // at the 257th.
  EXPECT_NE(
      page.find(
          "</table></div><p class=\"pager\">drives 1 to 256 of 630 · <a href=\"/?drives_from=256&amp;lsm=126,100&amp;panel=0&amp;label=F09999\">next</a>"),
      std::string::npos);
  // The same data is measured again as JSON, since its size differs from the markup's and each
  // piece has its own bound.
  EXPECT_LE(overview_json(o).dump().size(), PAGE_BYTES_MAX);
  EXPECT_LE(panel_json(*panel).dump().size(), PANEL_BYTES_MAX);
  EXPECT_LE(find_json(found).dump().size(), PIECE_BYTES_MAX);
  EXPECT_LE(pending_json(pending, 5000).dump().size(), PIECE_BYTES_MAX);
  // Puts the page size in the test report, so growth towards the bound can be seen before the
  // check fails.
  RecordProperty("page_bytes", static_cast<int>(page.size()));
}

}  // namespace
