// The exposition tlx exporter serves, from snapshots made up here: what each
// family counts, the labels of outside text, and the poll account.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "exporter_text.h"

namespace {

VOLID st_label(const char* text) {
  VOLID v{};
  std::memcpy(v.external_label, text, std::strlen(text));
  return v;
}

QU_VOL_STATUS st_volume_in_cell(const char* label, ACS acs, LSM lsm) {
  QU_VOL_STATUS v{};
  v.vol_id = st_label(label);
  v.location_type = LOCATION_CELL;
  v.location.cell_id.panel_id.lsm_id = {acs, lsm};
  v.status = STATUS_VOLUME_HOME;
  return v;
}

bool st_has_line(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

LibrarySnapshot st_library() {
  LibrarySnapshot s;
  s.server.state = STATE_RUN;
  s.server.freecells = 7;
  QU_LSM_STATUS l0{};
  l0.lsm_id = {0, 0};
  l0.state = STATE_ONLINE;
  l0.freecells = 5;
  QU_LSM_STATUS l1 = l0;
  l1.lsm_id = {0, 1};
  l1.freecells = 2;
  s.lsms = {l0, l1};
  QU_DRIVE_STATUS full{};
  full.drive_id.panel_id.lsm_id = {0, 1};
  full.drive_id.panel_id.panel = 10;
  full.vol_id = st_label("VOL009");
  full.state = STATE_ONLINE;
  full.status = STATUS_DRIVE_IN_USE;
  QU_DRIVE_STATUS empty{};
  empty.drive_id.panel_id.panel = 10;
  empty.drive_id.drive = 1;
  empty.state = STATE_OFFLINE;
  empty.status = STATUS_DRIVE_AVAILABLE;
  QU_DRIVE_STATUS missing = empty;
  missing.drive_id.drive = 9;
  missing.status = STATUS_DRIVE_NOT_IN_LIBRARY;
  s.drives = {full, empty, missing};
  // Two volumes in cells of LSM 0,0; the one in the drive keeps a cell of
  // the drive's LSM, 0,1; a volume the library does not hold and one that
  // is neither in a cell nor in a drive count nowhere.
  QU_VOL_STATUS in_drive{};
  in_drive.vol_id = st_label("VOL009");
  in_drive.location_type = LOCATION_DRIVE;
  in_drive.location.drive_id = full.drive_id;
  in_drive.status = STATUS_VOLUME_IN_DRIVE;
  QU_VOL_STATUS unknown = st_volume_in_cell("VOL404", 0, 0);
  unknown.status = STATUS_VOLUME_NOT_IN_LIBRARY;
  QU_VOL_STATUS nowhere = st_volume_in_cell("VOL005", 0, 1);
  nowhere.location_type = LOCATION_FIRST;
  for (const QU_VOL_STATUS& v :
       {st_volume_in_cell("VOL001", 0, 0), unknown, st_volume_in_cell("VOL002", 0, 0), in_drive, nowhere})
    s.used_cells.count(v);
  QU_POOL_STATUS pool{};
  pool.pool_id.pool = 5;
  pool.volume_count = 2;
  pool.low_water_mark = 3;
  pool.high_water_mark = 10;
  s.pools = {pool};
  QU_REQ_STATUS mount{};
  mount.command = COMMAND_MOUNT;
  QU_REQ_STATUS enter{};
  enter.command = COMMAND_ENTER;
  s.requests = {mount, enter, mount};
  return s;
}

TEST(ExporterText, LibraryFamiliesCountWhatTheSnapshotHolds) {
  std::string text = library_metrics_text(st_library());
  for (const char* line : {
           "tlx_server_state{state=\"run\"} 1",
           "tlx_server_free_cells 7",
           "tlx_lsm_free_cells{lsm=\"0,0\"} 5",
           "tlx_lsm_used_cells{lsm=\"0,0\"} 2",
           "tlx_lsm_used_cells{lsm=\"0,1\"} 1",
           "tlx_drive_loaded{drive=\"0,1,10,0\",volume=\"VOL009\"} 1",
           "tlx_drive_loaded{drive=\"0,0,10,1\",volume=\"\"} 0",
           "tlx_drive_state{drive=\"0,0,10,1\",state=\"offline\"} 1",
           "tlx_pool_scratch_volumes{pool=\"5\"} 2",
           "tlx_pool_low_water_mark_volumes{pool=\"5\"} 3",
           "tlx_pool_high_water_mark_volumes{pool=\"5\"} 10",
           "tlx_requests_in_flight{command=\"mount\"} 2",
           "tlx_requests_in_flight{command=\"enter\"} 1",
       })
    EXPECT_TRUE(st_has_line(text, line)) << line << "\nin:\n" << text;
  // A drive the library does not have is no drive of it.
  EXPECT_EQ(text.find("0,0,10,9"), std::string::npos) << text;
  EXPECT_TRUE(st_has_line(text, "# TYPE tlx_drive_loaded gauge"));
}

// Counts of a large library in digits: Prometheus reads "8e+05" too, but
// people and their scripts do not expect it.
TEST(ExporterText, LargeCountsAreWrittenInDigits) {
  for (const auto& [count, text] : std::initializer_list<std::pair<int, const char*>>{
           {800000, "800000"}, {1000000, "1000000"}, {1234567, "1234567"}, {0, "0"}}) {
    LibrarySnapshot s = st_library();
    s.server.freecells = count;
    EXPECT_TRUE(st_has_line(library_metrics_text(s), std::string("tlx_server_free_cells ") + text)) << count;
  }
}

// Each command code has a word of its own, the scratch mount too, whose
// printable name elsewhere is MOUNT.
TEST(ExporterText, RequestsInFlightTellEachCommandApart) {
  LibrarySnapshot s;
  QU_REQ_STATUS r{};
  for (COMMAND c :
       {COMMAND_MOUNT, COMMAND_MOUNT_SCRATCH, COMMAND_MOUNT_SCRATCH, COMMAND_SET_OWNER, static_cast<COMMAND>(99)}) {
    r.command = c;
    s.requests.push_back(r);
  }
  const std::string text = library_metrics_text(s);
  for (const char* line : {
           "tlx_requests_in_flight{command=\"mount\"} 1",
           "tlx_requests_in_flight{command=\"mount_scratch\"} 2",
           "tlx_requests_in_flight{command=\"set_owner\"} 1",
           "tlx_requests_in_flight{command=\"unknown_command(99)\"} 1",
       })
    EXPECT_TRUE(st_has_line(text, line)) << line << "\nin:\n" << text;
}

TEST(ExporterText, LabelValuesStayInsideTheirQuotes) {
  struct Case {
    std::string raw, written;
  } cases[] = {
      {"VOL001", "VOL001"},
      {"A\"B", "A\\\"B"},
      {"A\\B", "A\\\\B"},
      {"A\nB", "A\\nB"},
      {"A\xff", "A\xEF\xBF\xBD"},  // not UTF-8: U+FFFD
      {std::string("A\0B", 3),
       "A\xEF\xBF\xBD"
       "B"},
  };
  for (const Case& c : cases) EXPECT_EQ(label_value(c.raw), c.written) << c.raw;

  LibrarySnapshot s = st_library();
  s.drives[0].vol_id = st_label("V\"}x 1");
  std::string text = library_metrics_text(s);
  EXPECT_TRUE(st_has_line(text, "tlx_drive_loaded{drive=\"0,1,10,0\",volume=\"V\\\"}x 1\"} 1")) << text;
}

TEST(ExporterText, PollAccountBeforeAndAfterAGoodPoll) {
  PollAccount a;
  a.success_age_seconds = 2.5;
  a.polls = 3;
  a.failures = 3;
  a.interval_seconds = 15;
  std::string text = poll_metrics_text(a);
  EXPECT_TRUE(st_has_line(text, "tlx_up 0"));
  EXPECT_TRUE(st_has_line(text, "tlx_last_success_age_seconds 2.5"));
  EXPECT_TRUE(st_has_line(text, "tlx_poll_failures_total 3"));
  EXPECT_TRUE(st_has_line(text, "# TYPE tlx_poll_failures_total counter"));
  // No duration of a good poll before there was one.
  EXPECT_EQ(text.find("\ntlx_last_success_duration_seconds "), std::string::npos) << text;

  a.last_ok = a.ever_ok = true;
  a.success_duration_seconds = 0.25;
  text = poll_metrics_text(a);
  EXPECT_TRUE(st_has_line(text, "tlx_up 1"));
  EXPECT_TRUE(st_has_line(text, "tlx_last_success_duration_seconds 0.25"));
  EXPECT_TRUE(st_has_line(build_info_text("1.2.3"), "tlx_build_info{version=\"1.2.3\"} 1"));
}

}  // namespace
