// The state file: the state survives a restart, a crash between changes
// never leaves a torn or stale file, and a change that cannot be saved is
// not reported as done.
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "failing_sync_vfs.h"
#include "library/control.h"
#include "library/model.h"
#include "library/store.h"
#include "library_fixture.h"

namespace {

using namespace libtest;

const DRIVEID D1 = drive(0, 0, 10, 1);

void st_copy_file(const std::string& from, const std::string& to) {
  std::filesystem::remove(to);
  if (std::filesystem::exists(from)) std::filesystem::copy_file(from, to);
}

// A state file, its write-ahead log and its record of saves, copied.
void st_copy_state(const std::string& from, const std::string& to) {
  for (const char* tail : {"", "-wal", "-generation"}) st_copy_file(from + tail, to + tail);
  std::filesystem::remove(to + "-shm");
}

void st_flip(const std::string& path, std::size_t at, unsigned char bits) {
  std::string bytes = read_file(path);
  ASSERT_LT(at, bytes.size());
  bytes[at] = static_cast<char>(bytes[at] ^ bits);
  write_file(path, bytes);
}

// Twelve pools defined, each in a save of its own, by a child that then
// dies without closing the file: the saves are still in the log.
void st_saves_in_the_log(const std::string& state) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Library lib(Library::config(tolma_test::example_inventory(), state));
    for (int pool = 100; pool < 112; ++pool) {
      DEFINE_POOL_REQUEST d{};
      d.high_water_mark = 10;
      d.count = 1;
      d.pool_id[0].pool = static_cast<POOL>(pool);
      if (status_of(lib.send(COMMAND_DEFINE_POOL, d).back()) != STATUS_SUCCESS) _exit(1);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_GT(std::filesystem::file_size(state + "-wal"), 12u * 4096u);
}

// The library the file holds, as inventory text; empty with the reason in
// `error` when it is refused.
std::string st_started(const std::string& state, std::string& error) {
  error.clear();
  auto profile = ssisim::make_library_profile(Library::config(tolma_test::example_inventory(), state), error);
  if (profile == nullptr) return "";
  return ssisim::library::write_inventory(dynamic_cast<ssisim::LibraryControl&>(*profile).view().model);
}

TEST(LibraryState, StateSurvivesReopening) {
  const std::string state = temp_path("state.db");
  {
    Library lib(Library::config(tolma_test::example_inventory(), state));
    ASSERT_EQ(lib.mount("VOL001", D1).message_status.status, STATUS_SUCCESS);
    ENTER_REQUEST e{};
    e.cap_id = cap(0, 0, 0);
    ASSERT_EQ(status_of(lib.send(COMMAND_ENTER, e).back()), STATUS_SUCCESS);
    LOCK_REQUEST l{};
    l.type = TYPE_VOLUME;
    l.count = 1;
    l.identifier.volume_id[0] = vol("VOL002");
    ASSERT_EQ(status_of(lib.send(COMMAND_LOCK, l, {0, 0, 0, "carol"}).back()), STATUS_SUCCESS);
  }
  // The saved state wins over the inventory, which need not even exist now.
  Library lib(Library::config("/nonexistent/inventory", state));
  ASSERT_NE(lib.profile, nullptr);
  EXPECT_EQ(label(lib.query_drive(D1).vol_id), "VOL001");
  EXPECT_EQ(lib.query_volume("NEW001").status, STATUS_VOLUME_HOME);
  EXPECT_EQ(lib.mount("VOL002", drive(0, 0, 10, 2)).message_status.status, STATUS_VOLUME_IN_USE);
  EXPECT_EQ(lib.dismount("VOL001", D1).message_status.status, STATUS_SUCCESS);
}

TEST(LibraryState, BadStartsAreRefusedWithAReason) {
  std::string error;
  ssisim::LibraryConfig c = Library::config("");
  EXPECT_NE(ssisim::make_library_profile(c, error), nullptr) << "no inventory starts the built-in library: " << error;
  c.inventory_path = temp_path("missing.inventory");
  EXPECT_EQ(ssisim::make_library_profile(c, error), nullptr);
  EXPECT_NE(error.find("missing.inventory"), std::string::npos) << error;

  const std::string bad = temp_path("bad.inventory");
  write_file(bad, "acs 0\nlsm 0,0\nvolume X media=0\n");
  c = Library::config(bad);
  EXPECT_EQ(ssisim::make_library_profile(c, error), nullptr);
  EXPECT_NE(error.find("line 3"), std::string::npos) << error;

  const std::string not_a_database = temp_path("junk.db");
  write_file(not_a_database, std::string(4096, 'j'));
  c = Library::config(tolma_test::example_inventory(), not_a_database);
  EXPECT_EQ(ssisim::make_library_profile(c, error), nullptr);
  EXPECT_NE(error.find("state file"), std::string::npos) << error;
}

// Sound rows that together are no valid library: refused with the line of
// the whole text, counted across the rows.
TEST(LibraryState, ASavedStateThatIsNoLibraryIsRefusedAtItsLine) {
  using ssisim::library::Row;
  using ssisim::library::RowKind;
  const std::string state = temp_path("invalid.db");
  {
    ssisim::library::Store store;
    std::string error;
    ASSERT_TRUE(store.open(state, error)) << error;
    const std::vector<Row> rows = {
        {RowKind::server, "", "server state=run\n"},
        {RowKind::drive_type, "000000000000", "drivetype 0 name=T\n"},
        {RowKind::media, "000000000000", "media 0 name=M drives=0\n"},
        {RowKind::acs, "000000000000", "acs 0\n"},
        {RowKind::lsm, "000000000000", "lsm 0,0\n"},
        {RowKind::panel, "000000000001", "panel 0,0,1 rows=2 cols=2\n"},
        {RowKind::volume, "A", "volume A media=0 cell=0,0,1,0,0\n"},
        {RowKind::volume, "B", "volume B media=5 cell=0,0,1,0,1\n"},
    };
    ASSERT_TRUE(store.create(rows, error)) << error;
  }
  std::string error;
  EXPECT_EQ(st_started(state, error), "");
  EXPECT_NE(error.find(state + ": the saved state is not valid: line 8: media type 5 is not defined"),
            std::string::npos)
      << error;
}

// A child changes the library as fast as it can, three changes to a turn,
// and reports each turn's changes once their final responses are handed
// out; it is killed at some point. The file must then hold every reported
// change, and parse.
TEST(LibraryState, KilledWhileChangingLeavesAWholeState) {
  const std::string state = temp_path("crash.db");
  {
    Library seed(Library::config(tolma_test::example_inventory(), state));  // creates the file
  }
  int pipe_fd[2];
  ASSERT_EQ(pipe(pipe_fd), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipe_fd[0]);
    ssisim::LibraryConfig c = Library::config(tolma_test::example_inventory(), state);
    std::string error;
    auto profile = ssisim::make_library_profile(c, error);
    if (profile == nullptr) _exit(2);
    auto& deferred = dynamic_cast<DeferredAnswers&>(*profile);
    for (int pool = 100; pool < 2100; ++pool) {
      DEFINE_POOL_REQUEST d{};
      d.high_water_mark = 10;
      d.count = 1;
      d.pool_id[0].pool = pool;
      std::vector<uint8_t> message(sizeof(MESSAGE_HEADER) + sizeof d);
      MESSAGE_HEADER h{};
      h.command = COMMAND_DEFINE_POOL;
      h.message_options = EXTENDED;
      h.version = VERSION4;
      std::memcpy(message.data(), &h, sizeof h);
      std::memcpy(message.data() + sizeof h, &d, sizeof d);
      ssisim::Request request;
      request.message = message.data();
      request.length = message.size();
      request.message_id = static_cast<MESSAGE_ID>(pool);
      ResponseList out;
      profile->answer(request, out);
      if (pool % 3 != 0) continue;
      std::vector<DeferredAnswers::Deferred> released = end_turns(*profile, &deferred, 0);
      int finals = 0;
      for (const DeferredAnswers::Deferred& r : released)
        if (is_final(r.response) && status_of(r.response) == STATUS_SUCCESS) ++finals;
      if (finals != 3) _exit(3);
      int32_t done = pool;
      if (write(pipe_fd[1], &done, sizeof done) != static_cast<ssize_t>(sizeof done)) _exit(4);
    }
    _exit(0);
  }
  close(pipe_fd[1]);
  int32_t last = 0, value = 0;
  for (int i = 0; i < 25 && read(pipe_fd[0], &value, sizeof value) == static_cast<ssize_t>(sizeof value); ++i)
    last = value;
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  close(pipe_fd[0]);
  ASSERT_GE(last, 100) << "the child reported no change";

  ssisim::library::Store store;
  std::string error, text;
  bool found = false;
  ASSERT_TRUE(store.open(state, error)) << error;
  ASSERT_TRUE(store.load(text, found, error)) << error;
  ASSERT_TRUE(found);
  ssisim::library::Model model;
  ASSERT_TRUE(ssisim::library::parse_inventory(text, model, error)) << error;
  for (POOL p = 100; p <= last; ++p) EXPECT_EQ(model.pools.count(p), 1u) << "reported pool " << p << " lost";
}

std::string st_live_text(Library& lib) {
  if (lib.profile == nullptr) return "no library: it did not start";
  return ssisim::library::write_inventory(dynamic_cast<ssisim::LibraryControl&>(*lib.profile).view().model);
}

// The library as the state file holds it, written as inventory text; read
// as any reader of the file would, also while the library runs.
std::string st_saved_text(const std::string& state) {
  sqlite3* db = nullptr;
  sqlite3_stmt* st = nullptr;
  std::string text, error;
  if (sqlite3_open_v2(state.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, "SELECT text FROM library_rows ORDER BY kind, key", -1, &st, nullptr) == SQLITE_OK)
    while (sqlite3_step(st) == SQLITE_ROW) text += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  sqlite3_close(db);
  ssisim::library::Model model;
  if (!ssisim::library::parse_inventory(text, model, error)) return "unreadable: " + error;
  return ssisim::library::write_inventory(model);
}

TEST(LibraryState, AChangeThatCannotBeSavedIsUndoneAndReported) {
  const std::string state = temp_path("busy.db");
  Library lib(Library::config(tolma_test::example_inventory(), state));
  ASSERT_NE(lib.profile, nullptr);
  ASSERT_EQ(lib.lock_drive(D1, 0, false, "carol").message_status.status, STATUS_SUCCESS);
  const std::string before = st_live_text(lib);

  // Another process holds the file locked: the save fails, and the library
  // is as it was, lock counter and every row the change touched included.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(state.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(lib.mount("VOL001", drive(0, 0, 10, 2)).message_status.status, STATUS_DATABASE_ERROR);
  EXPECT_EQ(lib.lock_drive(drive(0, 0, 10, 2), 0).message_status.status, STATUS_DATABASE_ERROR);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(st_live_text(lib), before);

  EXPECT_EQ(lib.query_drive(drive(0, 0, 10, 2)).status, STATUS_DRIVE_AVAILABLE);
  EXPECT_EQ(lib.mount("VOL001", drive(0, 0, 10, 2)).message_status.status, STATUS_SUCCESS);
  // The lock id the undone lock had taken is handed out again, as by a
  // library that never saw the undone change.
  const std::string twin_inventory = temp_path("busy-twin.txt");
  write_file(twin_inventory, st_live_text(lib));
  Library twin(Library::config(twin_inventory));
  EXPECT_EQ(lock_id_of(lib.lock_drive_responses(drive(0, 0, 10, 2), 0).back()),
            lock_id_of(twin.lock_drive_responses(drive(0, 0, 10, 2), 0).back()));
  lib.profile.reset();
  EXPECT_EQ(st_saved_text(state), [&] {
    Library again(Library::config("/nonexistent/inventory", state));
    return st_live_text(again);
  }());
}

// A save whose sync fails may be on disk or not. The simulator neither
// says that it did not happen nor answers anything from a library that may
// differ from the file, until a restart has read the file again: the file
// cannot later contradict an answer. A child mounts VOL001 while syncs
// fail, then either asks where VOL001 is or dismounts VOL002, and dies
// without closing the file, as in a crash.
TEST(LibraryState, AChangeWhoseSyncFailedIsNeverContradictedByTheFile) {
  const DRIVEID D2 = drive(0, 0, 10, 2);
  for (const bool then_change : {false, true}) {
    SCOPED_TRACE(then_change ? "a change after the failed sync" : "queries after the failed sync");
    const std::string state = temp_path(then_change ? "eio-change.db" : "eio-query.db");
    int pipe_fd[2];
    ASSERT_EQ(pipe(pipe_fd), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipe_fd[0]);
      install_failing_sync_vfs();
      Library lib(Library::config(tolma_test::example_inventory(), state));
      int32_t got[4] = {lib.mount("VOL002", D2).message_status.status, 0, 0, 0};
      const DRIVEID D0 = drive(0, 0, 10, 0);
      lib.lock_drive(D0, 0, false, "alice");
      lib.lock_drive_responses(D0, 0, true, "bob");  // waits for alice's lock
      const MESSAGE_ID bob = lib.last_message_id();
      fail_log_syncs(true);
      got[1] = lib.mount("VOL001", D1).message_status.status;
      fail_log_syncs(false);  // the disk answers again: still nothing is taken from the library
      // Bob's lock request, which nothing can grant now, is answered too.
      for (const DeferredAnswers::Deferred& d : lib.advance(0))
        if (d.message_id == bob && is_final(d.response)) got[3] = status_of(d.response);
      if (then_change) {
        got[2] = lib.dismount("VOL002", D2).message_status.status;
      } else {
        QUERY_REQUEST q{};
        q.type = TYPE_VOLUME;
        q.select_criteria.ids.count = 1;
        q.select_criteria.ids.identifier.volume_id[0] = vol("VOL001");
        auto body = body_of<QUERY_RESPONSE_BODY>(lib.send(COMMAND_QUERY, q).back());
        got[2] = body.message_status.status != STATUS_SUCCESS ? body.message_status.status
                                                              : body.data.list.entries.volume_status[0].status;
      }
      ssize_t ignored = write(pipe_fd[1], got, sizeof got);
      (void)ignored;
      _exit(0);  // no close: the log stays as the crash left it
    }
    close(pipe_fd[1]);
    int32_t got[4] = {};
    ssize_t n = read(pipe_fd[0], got, sizeof got);
    close(pipe_fd[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(n, static_cast<ssize_t>(sizeof got));
    EXPECT_EQ(got[0], STATUS_SUCCESS);
    EXPECT_EQ(got[1], STATUS_DATABASE_ERROR) << "the mount whose sync failed";
    EXPECT_EQ(got[2], STATUS_DATABASE_ERROR) << "what followed the failed sync";
    EXPECT_EQ(got[3], STATUS_DATABASE_ERROR) << "the lock request that waited";

    // The restart reads the file and answers from it again; the file agrees
    // with every answer given before.
    Library again(Library::config(tolma_test::example_inventory(), state));
    ASSERT_NE(again.profile, nullptr);
    const bool mounted = label(again.query_drive(D1).vol_id) == "VOL001";
    if (!then_change && got[2] == STATUS_VOLUME_HOME) {
      EXPECT_FALSE(mounted) << "answered: VOL001 is home";
    }
    const bool d2_empty = label(again.query_drive(D2).vol_id).empty();
    if (then_change && got[2] == STATUS_SUCCESS) {
      EXPECT_TRUE(d2_empty) << "answered: VOL002 dismounted";
    }
    EXPECT_EQ(again.dismount(d2_empty ? "VOL001" : "VOL002", d2_empty ? D1 : D2).message_status.status, STATUS_SUCCESS);
  }
}

// On a small file system the write-ahead log is folded into the file as
// the simulator goes: a long run of changes fits into 2 MiB, the log stays
// small, and the file holds the last of them; on one that is nearly full
// (the log cannot even grow to its usual size) a change that finds no room
// empties the log and is saved. The child mounts a tmpfs of its own in a
// mount namespace of its own (root only; skipped otherwise).
TEST(LibraryState, TheLogStaysSmallOnASmallFileSystem) {
  for (const int ballast_kib : {0, 1700}) {
    SCOPED_TRACE("KiB taken by another file: " + std::to_string(ballast_kib));
    const std::string dir = temp_path("small-fs-" + std::to_string(ballast_kib));
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(std::filesystem::create_directory(dir));
    int pipe_fd[2];
    ASSERT_EQ(pipe(pipe_fd), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipe_fd[0]);
      if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=2m") != 0)
        _exit(77);
      write_file(dir + "/ballast", std::string(static_cast<std::size_t>(ballast_kib) * 1024, 'b'));
      const std::string state = dir + "/state.db";
      int32_t report[3] = {0, -1, 0};  // changes refused, the first refused, the log's largest size in KiB
      {
        Library lib(Library::config(tolma_test::example_inventory(), state));
        for (int i = 0; i < 1501; ++i) {
          const bool ok = (i % 2 == 0 ? lib.mount("VOL001", D1) : lib.dismount("VOL001", D1)).message_status.status ==
                          STATUS_SUCCESS;
          if (!ok && report[0]++ == 0) report[1] = i;
          std::error_code ec;
          const auto size = std::filesystem::file_size(state + "-wal", ec);
          if (!ec) report[2] = std::max(report[2], static_cast<int32_t>(size / 1024));
        }
        // The last change, a mount, is in the file.
        lib.profile.reset();
        Library again(Library::config("/nonexistent/inventory", state));
        if (again.profile == nullptr || label(again.query_drive(D1).vol_id) != "VOL001") report[0] = -1;
      }
      ssize_t ignored = write(pipe_fd[1], report, sizeof report);
      (void)ignored;
      _exit(0);
    }
    close(pipe_fd[1]);
    int32_t report[3] = {};
    ssize_t n = read(pipe_fd[0], report, sizeof report);
    close(pipe_fd[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no tmpfs can be mounted here (needs root)";
    ASSERT_EQ(n, static_cast<ssize_t>(sizeof report));
    EXPECT_EQ(report[0], 0) << "changes refused, the first at change " << report[1];
    EXPECT_LT(report[2], 1536) << "the log grew to " << report[2] << " KiB";
  }
}

// A full file system refuses changes (undone, STATUS_DATABASE_ERROR); once
// there is room again they are saved, and the file opens as a whole one
// holding the last of them. Same tmpfs as above.
TEST(LibraryState, AFullFileSystemRefusesChangesUntilThereIsRoom) {
  const std::string dir = temp_path("full-fs");
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(std::filesystem::create_directory(dir));
  int pipe_fd[2];
  ASSERT_EQ(pipe(pipe_fd), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipe_fd[0]);
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=2m") != 0)
      _exit(77);
    const std::string state = dir + "/state.db";
    int32_t got[4] = {};
    {
      Library lib(Library::config(tolma_test::example_inventory(), state));
      // Every byte left is taken.
      {
        FILE* ballast = std::fopen((dir + "/ballast").c_str(), "w");
        const std::string block(4096, 'b');
        while (ballast != nullptr && std::fwrite(block.data(), 1, block.size(), ballast) == block.size()) {
        }
        if (ballast != nullptr) std::fclose(ballast);
      }
      got[0] = lib.mount("VOL001", D1).message_status.status;
      got[1] = lib.query_drive(D1).status;
      std::filesystem::remove(dir + "/ballast");
      got[2] = lib.mount("VOL001", D1).message_status.status;
    }
    got[3] = label(Library(Library::config("/nonexistent/inventory", state)).query_drive(D1).vol_id) == "VOL001";
    ssize_t ignored = write(pipe_fd[1], got, sizeof got);
    (void)ignored;
    _exit(0);
  }
  close(pipe_fd[1]);
  int32_t got[4] = {};
  ssize_t n = read(pipe_fd[0], got, sizeof got);
  close(pipe_fd[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no tmpfs can be mounted here (needs root)";
  ASSERT_EQ(n, static_cast<ssize_t>(sizeof got));
  EXPECT_EQ(got[0], STATUS_DATABASE_ERROR) << "a change on a full file system";
  EXPECT_EQ(got[1], STATUS_DRIVE_AVAILABLE) << "the refused mount was not undone";
  EXPECT_EQ(got[2], STATUS_SUCCESS) << "a change once there is room";
  EXPECT_EQ(got[3], 1) << "the file did not open, or lost the last change";
}

// The changes of one turn of the event loop are one transaction, and their
// responses leave after it, in the order they were made. A turn that cannot
// be saved is undone as a whole: each of its changes is answered with the
// database error, and a lock request that one of them had released still
// waits.
TEST(LibraryState, TheChangesOfOneTurnAreSavedTogether) {
  const std::string state = temp_path("turn.db");
  Library lib(Library::config(tolma_test::example_inventory(), state));
  ASSERT_NE(lib.profile, nullptr);
  auto& control = dynamic_cast<ssisim::LibraryControl&>(*lib.profile);
  const DRIVEID D2 = drive(0, 0, 10, 2);
  const LOCKID alice = lock_id_of(lib.lock_drive_responses(D2, 0, false, "alice").back());
  ASSERT_EQ(lib.lock_drive_responses(D2, 0, true, "bob").size(), 1u);  // waits for D2
  const MESSAGE_ID bob = lib.last_message_id();
  const std::string before = st_live_text(lib);

  // Three clients' changes in one turn: a mount, alice's unlock (bob's lock
  // is granted) and a new pool.
  auto one_turn = [&](std::vector<MESSAGE_ID>& ids) {
    lib.turn_per_send = false;
    MOUNT_REQUEST m{};
    m.volume_id = vol("VOL001");
    m.count = 1;
    m.drive_id[0] = D1;
    LOCK_REQUEST u{};
    u.type = TYPE_DRIVE;
    u.count = 1;
    u.identifier.drive_id[0] = D2;
    DEFINE_POOL_REQUEST p{};
    p.high_water_mark = 3;
    p.count = 1;
    p.pool_id[0].pool = 42;
    ids.clear();
    EXPECT_TRUE(lib.send(COMMAND_MOUNT, m).empty()) << "a response left before the turn was saved";
    ids.push_back(lib.last_message_id());
    EXPECT_TRUE(lib.send(COMMAND_UNLOCK, u, {0, 0, alice, ""}).empty());
    ids.push_back(lib.last_message_id());
    EXPECT_TRUE(lib.send(COMMAND_DEFINE_POOL, p).empty());
    ids.push_back(lib.last_message_id());
    lib.turn_per_send = true;
    return lib.end_turn();
  };
  std::vector<MESSAGE_ID> ids;

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(state.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  const int64_t commits = control.view().commits;
  std::vector<DeferredAnswers::Deferred> out = one_turn(ids);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  ASSERT_EQ(out.size(), 6u);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(out[2 * i].message_id, ids[i]);
    EXPECT_NE(options_of(out[2 * i].response) & ACKNOWLEDGE, 0);
    EXPECT_EQ(out[2 * i + 1].message_id, ids[i]);
    EXPECT_TRUE(is_final(out[2 * i + 1].response));
    EXPECT_EQ(status_of(out[2 * i + 1].response), STATUS_DATABASE_ERROR);
  }
  EXPECT_EQ(st_live_text(lib), before);
  EXPECT_EQ(control.view().commits, commits);
  EXPECT_TRUE(lib.advance(0).empty()) << "bob's lock was granted by an undone change";

  // The same turn once the file can be written: one transaction.
  out = one_turn(ids);
  EXPECT_EQ(control.view().commits, commits + 1);
  ASSERT_EQ(out.size(), 7u);
  std::vector<MESSAGE_ID> order;
  for (const DeferredAnswers::Deferred& d : out) {
    if (is_final(d.response)) {
      EXPECT_EQ(status_of(d.response), STATUS_SUCCESS) << "request " << d.message_id;
    }
    order.push_back(d.message_id);
  }
  EXPECT_EQ(order, (std::vector<MESSAGE_ID>{ids[0], ids[0], ids[1], ids[1], bob, ids[2], ids[2]}));
  EXPECT_EQ(st_saved_text(state), st_live_text(lib));
}

MOUNT_REQUEST st_mount_request(const char* label, const DRIVEID& d) {
  MOUNT_REQUEST m{};
  m.volume_id = vol(label);
  m.count = 1;
  m.drive_id[0] = d;
  return m;
}

QUERY_REQUEST st_drive_query(const DRIVEID& d) {
  QUERY_REQUEST q{};
  q.type = TYPE_DRIVE;
  q.select_criteria.ids.count = 1;
  q.select_criteria.ids.identifier.drive_id[0] = d;
  return q;
}

// What a response list says, one "id:kind:status" a response ("id:ack" for
// an acknowledgement), in order.
std::vector<std::string> st_told(const std::vector<DeferredAnswers::Deferred>& out) {
  std::vector<std::string> told;
  for (const DeferredAnswers::Deferred& d : out) {
    if ((options_of(d.response) & ACKNOWLEDGE) != 0) {
      told.push_back(std::to_string(d.message_id) + ":ack");
      continue;
    }
    std::string kind = is_final(d.response) ? "final" : "mid";
    told.push_back(std::to_string(d.message_id) + ":" + kind + ":" + std::to_string(status_of(d.response)));
  }
  return told;
}

// A group's save runs on a thread of its own. While its sync hangs the
// profile goes on: the next client's mount is applied and a query answered
// from the library, yet nothing at all leaves, not even an
// acknowledgement, before the sync has ended; then everything leaves in
// the order it was made, the second group in a save of its own.
TEST(LibraryState, TheNextGroupIsAppliedWhileASyncHangsAndNothingLeavesBeforeIt) {
  install_failing_sync_vfs();
  const std::string state = temp_path("hang.db");
  Library lib(Library::config(tolma_test::example_inventory(), state));
  ASSERT_NE(lib.profile, nullptr);
  auto& control = dynamic_cast<ssisim::LibraryControl&>(*lib.profile);
  const DRIVEID D2 = drive(0, 0, 10, 2);
  const int64_t commits = control.view().commits;
  lib.turn_per_send = false;
  hang_log_syncs(true);
  EXPECT_TRUE(lib.send(COMMAND_MOUNT, st_mount_request("VOL001", D1)).empty());
  const MESSAGE_ID first = lib.last_message_id();
  lib.profile->end_turn();  // the group is handed over
  ASSERT_TRUE(a_log_sync_hangs());
  EXPECT_TRUE(lib.send(COMMAND_MOUNT, st_mount_request("VOL002", D2)).empty());
  const MESSAGE_ID second = lib.last_message_id();
  EXPECT_TRUE(lib.send(COMMAND_QUERY, st_drive_query(D2)).empty());
  const MESSAGE_ID query = lib.last_message_id();
  lib.profile->end_turn();
  std::vector<DeferredAnswers::Deferred> early;
  lib.deferred->poll_deferred(DeferredAnswers::Clock::now(), early);
  pollfd ready{lib.deferred->ready_fd(), POLLIN, 0};
  EXPECT_EQ(poll(&ready, 1, 200), 0) << "the hanging save said it had ended";
  EXPECT_TRUE(early.empty()) << "a response left before its sync";
  const ssisim::LibraryView during = control.view();
  EXPECT_EQ(during.model.drives.at(ssisim::library::key_of(D2)).volume, "VOL002") << "the next mount was not applied";

  hang_log_syncs(false);
  std::vector<DeferredAnswers::Deferred> out = lib.end_turn();
  const std::string ok = std::to_string(STATUS_SUCCESS);
  const std::string a = std::to_string(first), b = std::to_string(second), q = std::to_string(query);
  EXPECT_EQ(st_told(out), (std::vector<std::string>{a + ":ack", a + ":final:" + ok, b + ":ack", b + ":final:" + ok,
                                                    q + ":ack", q + ":final:" + ok}));
  ASSERT_FALSE(out.empty());
  const auto answer = body_of<QUERY_RESPONSE_BODY>(out.back().response);
  EXPECT_EQ(label(answer.data.list.entries.drive_status[0].vol_id), "VOL002") << "the query read the library";
  EXPECT_EQ(control.view().commits, commits + 2);
  EXPECT_EQ(st_saved_text(state), st_live_text(lib));
}

// A save that fails while the next group waits for it undoes both groups:
// each change of either, and the query answered from them, is answered
// STATUS_DATABASE_ERROR (acknowledgements stay), and the library is as it
// was. A failed sync (the outcome unknown: every later request is refused
// too) and a file another process holds locked (nothing reached it: the
// next change is saved) alike.
TEST(LibraryState, ASaveThatFailsUndoesTheGroupAppliedOnTopOfIt) {
  install_failing_sync_vfs();
  const DRIVEID D2 = drive(0, 0, 10, 2);
  for (const bool failed_sync : {true, false}) {
    SCOPED_TRACE(failed_sync ? "a failed sync" : "a file locked by another process");
    const std::string state = temp_path(failed_sync ? "fail-sync.db" : "fail-locked.db");
    Library lib(Library::config(tolma_test::example_inventory(), state));
    ASSERT_NE(lib.profile, nullptr);
    auto& control = dynamic_cast<ssisim::LibraryControl&>(*lib.profile);
    const int64_t commits = control.view().commits;
    const std::string before = st_live_text(lib);
    sqlite3* other = nullptr;
    if (failed_sync) {
      hang_log_syncs(true);
      fail_log_syncs(true);
    } else {
      ASSERT_EQ(sqlite3_open(state.c_str(), &other), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    lib.turn_per_send = false;
    EXPECT_TRUE(lib.send(COMMAND_MOUNT, st_mount_request("VOL001", D1)).empty());
    const MESSAGE_ID first = lib.last_message_id();
    lib.profile->end_turn();
    if (failed_sync) {
      ASSERT_TRUE(a_log_sync_hangs());
    }
    // The save waits for the lock (up to the store's 2 s) or for the sync.
    ASSERT_TRUE(lib.deferred->working_elsewhere());
    EXPECT_TRUE(lib.send(COMMAND_MOUNT, st_mount_request("VOL002", D2)).empty());
    const MESSAGE_ID second = lib.last_message_id();
    EXPECT_TRUE(lib.send(COMMAND_QUERY, st_drive_query(D2)).empty());
    const MESSAGE_ID query = lib.last_message_id();
    ASSERT_TRUE(lib.deferred->working_elsewhere()) << "the first save ended before the second group was applied";
    hang_log_syncs(false);
    std::vector<DeferredAnswers::Deferred> out = lib.end_turn();
    fail_log_syncs(false);
    if (other != nullptr) {
      sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close(other);
    }
    const std::string no = std::to_string(STATUS_DATABASE_ERROR);
    const std::string a = std::to_string(first), b = std::to_string(second), q = std::to_string(query);
    EXPECT_EQ(st_told(out), (std::vector<std::string>{a + ":ack", a + ":final:" + no, b + ":ack", b + ":final:" + no,
                                                      q + ":ack", q + ":final:" + no}));
    EXPECT_EQ(st_live_text(lib), before);
    EXPECT_EQ(control.view().commits, commits);
    lib.turn_per_send = true;
    EXPECT_EQ(lib.mount("VOL002", D2).message_status.status, failed_sync ? STATUS_DATABASE_ERROR : STATUS_SUCCESS);
    if (!failed_sync) {
      EXPECT_EQ(st_saved_text(state), st_live_text(lib));
    }
  }
}

// A change made later (a timed request) outside any turn is saved before
// its answer is handed out.
TEST(LibraryState, AChangeAnsweredLaterIsSavedFirst) {
  const std::string state = temp_path("later.db");
  ssisim::LibraryConfig c = Library::config(tolma_test::example_inventory(), state);
  c.delays.push_back({COMMAND_MOUNT, std::chrono::milliseconds(500)});
  Library lib(c);
  ASSERT_NE(lib.profile, nullptr);
  MOUNT_REQUEST m{};
  m.volume_id = vol("VOL001");
  m.count = 1;
  m.drive_id[0] = D1;
  ASSERT_EQ(lib.send(COMMAND_MOUNT, m).size(), 1u);  // the acknowledgement
  std::vector<DeferredAnswers::Deferred> done = lib.advance(500);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(status_of(done[0].response), STATUS_SUCCESS);
  EXPECT_EQ(st_saved_text(state), st_live_text(lib));
  EXPECT_EQ(label(lib.query_drive(D1).vol_id), "VOL001");
}

// Every kind of change writes its rows, and only the rows it changed: the
// file read back is the library, entry for entry.
TEST(LibraryState, TheFileHoldsTheLibraryAfterEveryKindOfChange) {
  const std::string state = temp_path("rows.db");
  Library lib(Library::config(tolma_test::example_inventory(), state));
  ASSERT_NE(lib.profile, nullptr);
  ASSERT_EQ(lib.mount("VOL001", D1).message_status.status, STATUS_SUCCESS);
  ASSERT_EQ(lib.dismount("VOL004", drive(0, 0, 10, 0)).message_status.status, STATUS_SUCCESS);
  ENTER_REQUEST e{};
  e.cap_id = cap(0, 0, 0);
  ASSERT_EQ(status_of(lib.send(COMMAND_ENTER, e).back()), STATUS_SUCCESS);
  EJECT_REQUEST j{};
  j.cap_id = cap(0, 0, 0);
  j.count = 1;
  j.volume_id[0] = vol("VOL002");
  ASSERT_EQ(status_of(lib.send(COMMAND_EJECT, j).back()), STATUS_SUCCESS);
  DEFINE_POOL_REQUEST d{};
  d.high_water_mark = 7;
  d.count = 1;
  d.pool_id[0].pool = 9;
  ASSERT_EQ(status_of(lib.send(COMMAND_DEFINE_POOL, d).back()), STATUS_SUCCESS);
  SET_SCRATCH_REQUEST s{};
  s.pool_id = 9;
  s.count = 1;
  s.vol_range[0] = VOLRANGE{vol("VOL003"), vol("VOL003")};
  ASSERT_EQ(status_of(lib.send(COMMAND_SET_SCRATCH, s).back()), STATUS_SUCCESS);
  ASSERT_EQ(lib.lock_drive(drive(0, 0, 10, 2), 0, false, "odd user%").message_status.status, STATUS_SUCCESS);
  VARY_REQUEST v{};
  v.state = STATE_OFFLINE;
  v.type = TYPE_DRIVE;
  v.count = 1;
  v.identifier.drive_id[0] = drive(0, 0, 10, 0);
  ASSERT_EQ(status_of(lib.send(COMMAND_VARY, v).back()), STATUS_SUCCESS);
  DELETE_POOL_REQUEST p{};
  p.count = 1;
  p.pool_id[0].pool = 5;
  lib.send(COMMAND_DELETE_POOL, p);  // refused: the pool still holds volumes
  EXPECT_EQ(st_saved_text(state), st_live_text(lib));
  const std::string live = st_live_text(lib);
  lib.profile.reset();
  EXPECT_EQ(st_saved_text(state), live);
}

// A state file of the older form, the whole library as one text, opens: it
// is converted to rows, and the file as it was is kept beside it.
TEST(LibraryState, AStateFileOfTheOlderFormIsConvertedAndKept) {
  const std::string state = temp_path("older.db");
  std::string inventory = read_file(tolma_test::example_inventory());
  inventory += "pool 44 low=0 high=3\n";
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(state.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE library_state (id INTEGER PRIMARY KEY CHECK (id = 1),"
                           " generation INTEGER NOT NULL, inventory TEXT NOT NULL)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO library_state VALUES (1, 7, ?1)", -1, &st, nullptr), SQLITE_OK);
    sqlite3_bind_text(st, 1, inventory.c_str(), -1, SQLITE_STATIC);
    ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
  const std::string original = read_file(state);
  std::vector<std::string> warnings;
  {
    ssisim::LibraryConfig c = Library::config("", state);
    c.warn = [&](const std::string& w) { warnings.push_back(w); };
    Library lib(c);
    ASSERT_NE(lib.profile, nullptr);
    EXPECT_EQ(lib.query_pool(44).high_water_mark, 3u);
    EXPECT_EQ(lib.mount("VOL001", D1).message_status.status, STATUS_SUCCESS);
  }
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find(state + ".single-text"), std::string::npos) << warnings[0];
  EXPECT_EQ(read_file(state + ".single-text"), original);
  Library again(Library::config("/nonexistent/inventory", state));
  ASSERT_NE(again.profile, nullptr);
  EXPECT_EQ(again.query_pool(44).high_water_mark, 3u);
  EXPECT_EQ(label(again.query_drive(D1).vol_id), "VOL001");
}

// A state file of the release before row checksums (rows without them)
// opens as it is and is rewritten with them at once: a row damaged after
// that is found.
TEST(LibraryState, AStateFileWithoutChecksumsOpensAndGetsThem) {
  const std::string state = temp_path("unchecked.db");
  for (const char* tail : {"-wal", "-shm", "-generation"}) std::filesystem::remove(state + tail);
  {
    ssisim::library::Model model;
    std::string error;
    ASSERT_TRUE(ssisim::library::parse_inventory(read_file(tolma_test::example_inventory()) + "pool 44 low=0 high=3\n",
                                                 model, error))
        << error;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(state.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(db,
                     "PRAGMA journal_mode=WAL;"
                     "CREATE TABLE library_meta (id INTEGER PRIMARY KEY CHECK (id = 1), generation INTEGER NOT NULL);"
                     "CREATE TABLE library_rows (kind INTEGER NOT NULL, key TEXT NOT NULL, text TEXT NOT NULL,"
                     " PRIMARY KEY (kind, key)) WITHOUT ROWID;"
                     "INSERT INTO library_meta VALUES (1, 9)",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO library_rows VALUES (?1, ?2, ?3)", -1, &st, nullptr), SQLITE_OK);
    for (const ssisim::library::Row& row : ssisim::library::all_rows(model)) {
      sqlite3_bind_int(st, 1, static_cast<int>(row.kind));
      sqlite3_bind_text(st, 2, row.key.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 3, row.text.c_str(), -1, SQLITE_TRANSIENT);
      ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
  {
    Library lib(Library::config("", state));
    ASSERT_NE(lib.profile, nullptr);
    EXPECT_EQ(lib.query_pool(44).high_water_mark, 3u);
    EXPECT_EQ(lib.mount("VOL001", D1).message_status.status, STATUS_SUCCESS);
  }
  Library again(Library::config("/nonexistent/inventory", state));
  ASSERT_NE(again.profile, nullptr);
  EXPECT_EQ(label(again.query_drive(D1).vol_id), "VOL001");
  again.profile.reset();
  const std::size_t at = read_file(state).find("pool 44 low=0 high=3");
  ASSERT_NE(at, std::string::npos);
  st_flip(state, at + 19, '3' ^ '4');
  std::string error;
  EXPECT_EQ(ssisim::make_library_profile(Library::config("", state), error), nullptr) << "a changed row was taken";
  EXPECT_NE(error.find("does not match its checksum"), std::string::npos) << error;
}

// After a session of every kind of change, the saved state opens again.
TEST(LibraryState, EverySavedStateOpensAgain) {
  const std::string inventory = temp_path("bare.inventory");
  write_file(inventory, "acs 0\nlsm 0,0\npanel 0,0,1 rows=1 cols=2\ncap 0,0,0 size=2 priority=1\n");
  const std::string state = temp_path("state.db");
  {
    Library lib(Library::config(inventory, state));
    ASSERT_NE(lib.profile, nullptr);
    // No media type to give a virtual volume.
    VENTER_REQUEST v{};
    v.cap_id = cap(0, 0, 0);
    v.count = 1;
    v.volume_id[0] = vol("VIR001");
    auto body = body_of<EJECT_ENTER_RESPONSE_BODY>(lib.send(COMMAND_ENTER, v, {0, VIRTUAL, 0, ""}).back());
    EXPECT_EQ(body.volume_status[0].vol_status.status, STATUS_INVALID_MEDIA_TYPE);
    DEFINE_POOL_REQUEST d{};
    d.high_water_mark = 3;
    d.count = 1;
    d.pool_id[0].pool = 4;
    lib.send(COMMAND_DEFINE_POOL, d);
    lib.send_bytes(COMMAND_IDLE, nullptr, 0, {});
  }
  Library again(Library::config(inventory, state));
  ASSERT_NE(again.profile, nullptr);
  EXPECT_EQ(again.query_pool(4).high_water_mark, 3u);
}

// A second library on a state file that one already uses would answer from
// a copy that goes stale: it is refused at start, and the file opens again
// once the first has stopped.
TEST(LibraryState, ASecondLibraryOnTheFileIsRefusedAtStart) {
  const std::string state = temp_path("shared.db");
  auto first = std::make_unique<Library>(Library::config(tolma_test::example_inventory(), state));
  ASSERT_NE(first->profile, nullptr);
  EXPECT_EQ(first->mount("VOL001", D1).message_status.status, STATUS_SUCCESS);
  std::string error;
  EXPECT_EQ(ssisim::make_library_profile(Library::config(tolma_test::example_inventory(), state), error), nullptr);
  EXPECT_NE(error.find("in use by another simulator"), std::string::npos) << error;
  // The refused start left the first one's hold on the file alone.
  EXPECT_EQ(first->mount("VOL002", drive(0, 0, 10, 2)).message_status.status, STATUS_SUCCESS);
  first.reset();
  Library again(Library::config(tolma_test::example_inventory(), state));
  EXPECT_EQ(label(again.query_drive(D1).vol_id), "VOL001");
  EXPECT_EQ(label(again.query_drive(drive(0, 0, 10, 2)).vol_id), "VOL002");
}

// A state file that opens but cannot take a change (here: on a read-only
// mount) is refused at start, not at the first change.
TEST(LibraryState, AStateFileThatCannotBeWrittenIsRefusedAtStart) {
  const std::string dir = temp_path("readonly");
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(std::filesystem::create_directory(dir));
  const std::string state = dir + "/state.db";
  {
    Library seed(Library::config(tolma_test::example_inventory(), state));
    ASSERT_NE(seed.profile, nullptr);
  }
  int pipe_fd[2];
  ASSERT_EQ(pipe(pipe_fd), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A mount namespace of its own, with the folder bound read-only.
    close(pipe_fd[0]);
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        mount(nullptr, dir.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
      _exit(77);
    }
    std::string why;
    bool refused = ssisim::make_library_profile(Library::config(tolma_test::example_inventory(), state), why) ==
                   nullptr;
    if (!refused) why.clear();
    ssize_t ignored = write(pipe_fd[1], why.data(), why.size());
    (void)ignored;
    _exit(refused ? 0 : 1);
  }
  close(pipe_fd[1]);
  std::string why;
  char chunk[256];
  for (ssize_t n; (n = read(pipe_fd[0], chunk, sizeof chunk)) > 0;) why.append(chunk, static_cast<std::size_t>(n));
  close(pipe_fd[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no read-only mount can be made here (needs root)";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a state file on a read-only mount was accepted";
  EXPECT_NE(why.find("cannot be written"), std::string::npos) << why;
}

}  // namespace

// A damaged state file is refused at start with a message that says what
// to do; it never starts as another library (the inventory, or a state
// that lost saved changes or holds altered rows).
TEST(LibraryState, ADamagedStateFileIsRefusedWithWhatToDo) {
  const std::string logged = temp_path("logged.db");
  st_saves_in_the_log(logged);
  const std::string closed = temp_path("closed.db");
  {
    Library lib(Library::config(tolma_test::example_inventory(), closed));
    ASSERT_EQ(lib.mount("VOL001", D1).message_status.status, STATUS_SUCCESS);
  }
  ASSERT_FALSE(std::filesystem::exists(closed + "-wal")) << "the log was not folded in at the close";
  const std::size_t frame = 24 + 4096;  // a page of the log behind its header
  struct Damage {
    const char* what;
    const std::string* base;
    std::function<void(const std::string&)> apply;
  };
  const std::vector<Damage> damages = {
      {"the file cut to 0 bytes", &closed, [](const std::string& f) { std::filesystem::resize_file(f, 0); }},
      {"the file cut to 1 byte", &closed, [](const std::string& f) { std::filesystem::resize_file(f, 1); }},
      {"a cap row made a comment", &closed,
       [](const std::string& f) {
         const std::size_t at = read_file(f).find("cap 0,0,0");
         ASSERT_NE(at, std::string::npos);
         st_flip(f, at, 'c' ^ '#');
       }},
      {"the log's header changed", &logged, [](const std::string& f) { st_flip(f + "-wal", 20, 0x01); }},
      {"a byte of the log's second page changed", &logged,
       [&](const std::string& f) { st_flip(f + "-wal", 32 + frame + 24 + 100, 0x10); }},
      {"a byte of the log's last page changed", &logged,
       [](const std::string& f) { st_flip(f + "-wal", std::filesystem::file_size(f + "-wal") - 100, 0x10); }},
      {"the log cut by one byte", &logged,
       [](const std::string& f) {
         std::filesystem::resize_file(f + "-wal", std::filesystem::file_size(f + "-wal") - 1);
       }},
      {"the log cut by two pages", &logged,
       [&](const std::string& f) {
         std::filesystem::resize_file(f + "-wal", std::filesystem::file_size(f + "-wal") - 2 * frame);
       }},
      {"the log removed", &logged, [](const std::string& f) { std::filesystem::remove(f + "-wal"); }},
      // Every later row needs the ACS: the missing row is told, not what
      // the rows after it lack.
      {"the ACS row removed", &closed,
       [](const std::string& f) {
         sqlite3* db = nullptr;
         ASSERT_EQ(sqlite3_open(f.c_str(), &db), SQLITE_OK);
         EXPECT_EQ(sqlite3_exec(db, "DELETE FROM library_rows WHERE kind = 4", nullptr, nullptr, nullptr), SQLITE_OK);
         EXPECT_EQ(sqlite3_changes(db), 1);
         sqlite3_close(db);
       }},
  };
  std::string error;
  for (const std::string* base : {&logged, &closed}) {
    const std::string whole = temp_path("whole.db");
    st_copy_state(*base, whole);
    const std::string library = st_started(whole, error);
    EXPECT_NE(library, "") << "an undamaged copy is refused: " << error;
    if (base == &logged) {
      EXPECT_NE(library.find("pool 111"), std::string::npos) << library;
    }
  }
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    const std::string copy = temp_path("damaged.db");
    st_copy_state(*d.base, copy);
    d.apply(copy);
    EXPECT_EQ(st_started(copy, error), "") << "started";
    EXPECT_NE(error.find(copy), std::string::npos) << error;
    EXPECT_NE(error.find("restore it from a copy"), std::string::npos) << error;
  }
}

// Random single bit flips anywhere in a state file or its log: each one
// either leaves the library as it was or is refused at start.
TEST(LibraryState, NoBitFlipChangesTheLibraryWithoutAWord) {
  const std::string logged = temp_path("flip-logged.db");
  st_saves_in_the_log(logged);
  const std::string closed = temp_path("flip-closed.db");
  st_copy_state(logged, closed);
  {
    Library lib(Library::config(tolma_test::example_inventory(), closed));  // folds the log in at its close
  }
  std::mt19937 random(27);
  std::string error;
  for (const auto& [base, tail] : {std::pair{&closed, ""}, std::pair{&logged, "-wal"}}) {
    const std::string whole = temp_path("flip-whole.db");
    st_copy_state(*base, whole);
    const std::string library = st_started(whole, error);
    ASSERT_NE(library, "") << error;
    const std::size_t size = std::filesystem::file_size(*base + tail);
    int refused = 0;
    for (int i = 0; i < 100; ++i) {
      const std::size_t at = random() % size;
      const unsigned char bit = static_cast<unsigned char>(1u << (random() % 8));
      const std::string copy = temp_path("flipped.db");
      st_copy_state(*base, copy);
      st_flip(copy + tail, at, bit);
      const std::string started = st_started(copy, error);
      if (started.empty()) {
        ++refused;
        EXPECT_NE(error.find("state file"), std::string::npos) << "byte " << at << " of " << tail << ": " << error;
      } else {
        EXPECT_EQ(started, library) << "byte " << at << " bit " << int(bit) << " of the file" << tail
                                    << " changed the library";
      }
    }
    EXPECT_GT(refused, 0) << tail;
  }
}
