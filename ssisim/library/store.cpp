// The SQLite state file.
#include "library/store.h"

#include "library/model.h"
#include "library/store_check.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace ssisim::library {

namespace {

// The folder of a file's path, with its trailing slash; "." for a bare name.
std::string st_folder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

// Finalizes a statement on every path.
struct Statement {
  sqlite3_stmt* stmt = nullptr;
  ~Statement() { sqlite3_finalize(stmt); }
};

std::string st_message(sqlite3* db, const char* what) {
  return std::string("state file: ") + what + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory");
}

}  // namespace

Store::~Store() { close_all(); }

void Store::close_all() {
  record_.close();
  for (sqlite3_stmt** st :
       {&upsert_, &remove_, &old_checksum_, &begin_, &commit_, &read_generation_, &write_generation_}) {
    sqlite3_finalize(*st);
    *st = nullptr;
  }
  if (db_ != nullptr) sqlite3_close(db_);
  db_ = nullptr;
  // Closed after the database: closing any descriptor of the file drops the
  // record locks SQLite holds on it.
  if (lock_fd_ >= 0) close(lock_fd_);
  lock_fd_ = -1;
}

bool Store::lock_and_test_writing(const std::string& path, std::string& error) {
  lock_fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (lock_fd_ < 0) {
    error = "state file: " + path + ": " + std::strerror(errno);
    return false;
  }
  if (flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    error = errno == EWOULDBLOCK ? "state file: " + path + " is in use by another simulator"
                                 : "state file: " + path + ": cannot be locked: " + std::strerror(errno);
    return false;
  }
  // A file that opens but cannot take a change (a read-only file or mount)
  // is found now, not at the first change.
  std::string why;
  bool writable = sqlite3_db_readonly(db_, "main") == 0;
  if (!writable) {
    why = "the file is read-only";
  } else if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK ||
             sqlite3_exec(db_, "CREATE TABLE library_write_test (x)", nullptr, nullptr, nullptr) != SQLITE_OK) {
    writable = false;
    why = sqlite3_errmsg(db_);
  }
  if (sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  if (!writable) {
    error = "state file: " + path + " cannot be written: " + why;
    return false;
  }
  return true;
}

void Store::failed(const char* what, std::string& error) {
  last_failure_ = sqlite3_extended_errcode(db_);
  error = st_message(db_, what);
  // An I/O error (SQLITE_IOERR and its extended codes: a failed sync, read
  // or write) may have left part of the save on disk or dropped what the
  // system had not written yet; a full disk, a lock held elsewhere or a
  // constraint leave the file as it was.
  if ((last_failure_ & 0xff) == SQLITE_IOERR) broken_ = true;
}

bool Store::run(sqlite3_stmt* statement, const char* what, std::string& error) {
  bool ok = sqlite3_step(statement) == SQLITE_DONE;
  if (!ok) failed(what, error);
  sqlite3_reset(statement);
  return ok;
}

bool Store::exec(const char* sql, std::string& error) {
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
    failed(sql, error);
    return false;
  }
  return true;
}

namespace {

bool st_table_exists(sqlite3* db, const char* name) {
  Statement s;
  if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1", -1, &s.stmt, nullptr) !=
      SQLITE_OK)
    return false;
  sqlite3_bind_text(s.stmt, 1, name, -1, SQLITE_STATIC);
  return sqlite3_step(s.stmt) == SQLITE_ROW;
}

bool st_write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// The file as it was before its conversion, byte for byte, beside it; on
// disk before anything in the file changes.
bool Store::keep_original(const std::string& path, std::string& error) {
  original_copy_ = path + ".single-text";
  const std::string part = original_copy_ + ".part";
  int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  int out = in < 0 ? -1 : ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  bool ok = in >= 0 && out >= 0;
  char buffer[65536];
  for (ssize_t n; ok && (n = ::read(in, buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0 && st_write_all(out, buffer, static_cast<std::size_t>(n));
  }
  ok = ok && fsync(out) == 0;
  if (out >= 0 && close(out) != 0) ok = false;
  if (in >= 0) close(in);
  ok = ok && rename(part.c_str(), original_copy_.c_str()) == 0;
  if (ok) {
    std::string dir = st_folder(path);
    int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d >= 0) {
      fsync(d);
      close(d);
    }
  }
  if (!ok) {
    error = "state file: " + path + " is in the older single-text format and no copy of it could be kept as " +
            original_copy_ + " (" + std::strerror(errno) +
            "): free space or make the folder writable, then start again";
    unlink(part.c_str());
  }
  return ok;
}

namespace {

// A damaged file reads as corrupt or as no database at all.
bool st_damage(sqlite3* db) {
  const int code = sqlite3_errcode(db) & 0xff;
  return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

// SQLite's own check of the file's structure: "ok", or the first fault.
std::string st_quick_check(sqlite3* db) {
  Statement s;
  if (sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &s.stmt, nullptr) != SQLITE_OK ||
      sqlite3_step(s.stmt) != SQLITE_ROW)
    return sqlite3_errmsg(db);
  const unsigned char* p = sqlite3_column_text(s.stmt, 0);
  return p != nullptr ? reinterpret_cast<const char*>(p) : "no answer";
}

bool st_has_column(sqlite3* db, const char* table, const char* column) {
  Statement s;
  const std::string sql = std::string("SELECT 1 FROM pragma_table_info('") + table + "') WHERE name = ?1";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s.stmt, nullptr) != SQLITE_OK) return false;
  sqlite3_bind_text(s.stmt, 1, column, -1, SQLITE_STATIC);
  return sqlite3_step(s.stmt) == SQLITE_ROW;
}

// The page cache of an open file, 32 MiB (setup_log): at 1,000,000 volumes
// it holds about half the file once changes have run, as fast as 64 MiB
// and 25 MB less resident; a smaller cache cost changes (16 MiB: a tenth).
constexpr const char* CACHE_SIZE_PRAGMA = "PRAGMA cache_size=-32768";

// No smaller file is a state file: an SQLite file is at least one page.
constexpr off_t MIN_FILE_BYTES = 512;

}  // namespace

std::string Store::message(const char* what) const {
  if (db_ != nullptr && st_damage(db_)) return damaged_message(path_, std::string(what) + ": " + sqlite3_errmsg(db_));
  return st_message(db_, what);
}

bool Store::open(const std::string& path, std::string& error) {
  close_all();
  older_form_ = older_table_ = unchecked_ = missing_ = false;
  original_copy_.clear();
  generation_ = 0;
  digest_ = 0;
  path_ = path;
  struct stat file {};
  if (stat(path.c_str(), &file) != 0) {
    if (errno != ENOENT) {
      error = "state file: " + path + ": " + std::strerror(errno);
      return false;
    }
    missing_ = true;  // create() makes it
    return true;
  }
  // The log beside the file needs a writable folder, even to read the file.
  const std::string dir = st_folder(path);
  if (access(path.c_str(), W_OK) != 0 || access(dir.c_str(), W_OK) != 0) {
    error = "state file: " + path + " cannot be written: " + std::strerror(errno);
    return false;
  }
  if (file.st_size < MIN_FILE_BYTES) {
    error = damaged_message(path, "it is " + std::to_string(file.st_size) + " bytes long, shorter than any state file");
    return false;
  }
  if (!open_db(path, false, error)) return false;
  if (!st_table_exists(db_, "library_meta") && !older_form_) {
    error = "state file: " + path +
            " holds no saved library (another kind of file, or a state file whose first save never ended); "
            "remove it to start afresh from the inventory";
    close_all();
    return false;
  }
  const std::string check = st_quick_check(db_);
  if (check != "ok") {
    error = damaged_message(path, "SQLite's check of it says: " + check);
    close_all();
    return false;
  }
  if ((older_form_ && !keep_original(path, error)) || !setup_log(error)) {
    close_all();
    return false;
  }
  // Tables of an older form get what this one needs; their rows are checked
  // and summed by the rewrite that start() makes at once (unchecked_).
  if (!exec("CREATE TABLE IF NOT EXISTS library_meta (id INTEGER PRIMARY KEY CHECK (id = 1),"
            " generation INTEGER NOT NULL, digest INTEGER, checksum INTEGER)",
            error) ||
      !exec("CREATE TABLE IF NOT EXISTS library_rows (kind INTEGER NOT NULL, key TEXT NOT NULL,"
            " text TEXT NOT NULL, checksum INTEGER, PRIMARY KEY (kind, key)) WITHOUT ROWID",
            error) ||
      (!st_has_column(db_, "library_rows", "checksum") && !exec("BEGIN IMMEDIATE;"
                                                                " ALTER TABLE library_rows ADD COLUMN checksum INTEGER;"
                                                                " ALTER TABLE library_meta ADD COLUMN digest INTEGER;"
                                                                " ALTER TABLE library_meta ADD COLUMN checksum INTEGER;"
                                                                " COMMIT",
                                                                error)) ||
      !prepare(error)) {
    if (st_damage(db_)) error = message("open");
    close_all();
    return false;
  }
  return record_.open(path, error) || (close_all(), false);
}

// The connection to `file` and what every use of it needs; `create` makes
// a new file's tables.
bool Store::open_db(const std::string& file, bool create, std::string& error) {
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    error = st_message(db, file.c_str());
    sqlite3_close(db);
    return false;
  }
  db_ = db;
  folder_ = st_folder(file);
  sqlite3_busy_timeout(db_, 2000);
  if (!exec("PRAGMA synchronous=FULL", error) || !lock_and_test_writing(file, error)) {
    if (st_damage(db_)) error = message("open");
    close_all();
    return false;
  }
  older_form_ = older_table_ = st_table_exists(db_, "library_state");
  sqlite3_wal_hook(
      db_,
      [](void* self, sqlite3*, const char*, int frames) {
        static_cast<Store*>(self)->log_frames_ = frames;
        return SQLITE_OK;
      },
      this);
  if (create && (!setup_log(error) ||
                 !exec("CREATE TABLE library_meta (id INTEGER PRIMARY KEY CHECK (id = 1),"
                       " generation INTEGER NOT NULL, digest INTEGER, checksum INTEGER)",
                       error) ||
                 !exec("CREATE TABLE library_rows (kind INTEGER NOT NULL, key TEXT NOT NULL,"
                       " text TEXT NOT NULL, checksum INTEGER, PRIMARY KEY (kind, key)) WITHOUT ROWID",
                       error) ||
                 !prepare(error))) {
    close_all();
    return false;
  }
  return true;
}

bool Store::setup_log(std::string& error) {
  // A write-ahead log with full synchronisation: a commit is on disk when
  // it returns (one sync of the log), and an interrupted one is dropped at
  // the next open.
  // The pages of a large library stay in memory (a change reads its rows'
  // pages before it writes them).
  // The log is folded into the file by checkpoint_when_due after a commit,
  // not by SQLite inside the commit (a checkpoint that fails there makes a
  // commit that is on disk answer an error); a log that grew large once (a
  // first save of a large library) is cut back to 4 MiB when it starts over.
  if (exec("PRAGMA journal_mode=WAL", error) && exec(CACHE_SIZE_PRAGMA, error) &&
      exec("PRAGMA journal_size_limit=4194304", error))
    return true;
  if (st_damage(db_)) error = message("open");
  return false;
}

bool Store::prepare(std::string& error) {
  if (sqlite3_prepare_v2(db_,
                         "INSERT INTO library_rows (kind, key, text, checksum) VALUES (?1, ?2, ?3, ?4)"
                         " ON CONFLICT (kind, key) DO UPDATE SET text = excluded.text, checksum = excluded.checksum",
                         -1, &upsert_, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db_, "DELETE FROM library_rows WHERE kind = ?1 AND key = ?2", -1, &remove_, nullptr) !=
          SQLITE_OK ||
      sqlite3_prepare_v2(db_, "SELECT checksum FROM library_rows WHERE kind = ?1 AND key = ?2", -1, &old_checksum_,
                         nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db_, "BEGIN IMMEDIATE", -1, &begin_, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db_, "COMMIT", -1, &commit_, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db_, "SELECT generation FROM library_meta WHERE id = 1", -1, &read_generation_, nullptr) !=
          SQLITE_OK ||
      sqlite3_prepare_v2(db_,
                         "INSERT INTO library_meta (id, generation, digest, checksum) VALUES (1, ?1, ?2, ?3)"
                         " ON CONFLICT (id) DO UPDATE SET generation = excluded.generation,"
                         " digest = excluded.digest, checksum = excluded.checksum",
                         -1, &write_generation_, nullptr) != SQLITE_OK) {
    error = st_message(db_, "prepare");
    return false;
  }
  return true;
}

namespace {

Store::RowFeed st_feed(const std::vector<Row>& rows) {
  return [&rows](const std::function<bool(const Row&)>& write) {
    for (const Row& row : rows)
      if (!write(row)) return false;
    return true;
  };
}

}  // namespace

bool Store::create(const std::vector<Row>& rows, std::string& error) { return create(st_feed(rows), error); }

bool Store::create(const RowFeed& rows, std::string& error) {
  if (!missing_) {
    error = "state file: " + path_ + " exists";
    return false;
  }
  // Made whole under a name of its own and given its name at the end, so
  // that a state file is never empty or half made: one that is counts as
  // damaged at the next start.
  const std::string path = path_;
  const std::string part = path + ".new-" + std::to_string(getpid());
  for (const char* tail : {"", "-wal", "-shm"}) unlink((part + tail).c_str());
  bool ok = open_db(part, true, error) && save_all(rows, error);
  const int64_t generation = generation_;
  close_all();
  // The record of the new file's saves replaces any of an earlier file of
  // that name before the file appears.
  ok = ok && GenerationRecord::write_synced(path, generation, error);
  if (ok && link(part.c_str(), path.c_str()) != 0) {
    error = errno == EEXIST ? "state file: " + path + " was made by another process meanwhile; start again"
                            : "state file: " + path + " cannot be made: " + std::strerror(errno);
    ok = false;
  }
  unlink(part.c_str());
  if (ok) {
    int d = ::open(st_folder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d >= 0) {
      fsync(d);
      close(d);
    }
  }
  if (!ok) return false;
  bool found = false;
  return open(path, error) && load([](std::string_view, std::string&) { return true; }, found, error);
}

bool Store::load(std::string& text, bool& found, std::string& error) {
  text.clear();
  return load(
      [&](std::string_view row, std::string&) {
        text.append(row);
        return true;
      },
      found, error);
}

bool Store::load(const RowText& each, bool& found, std::string& error) {
  found = false;
  if (missing_) return true;
  if (db_ == nullptr) {
    error = "state file: not open";
    return false;
  }
  Statement s;
  const char* sql = older_table_ ? "SELECT generation, inventory FROM library_state WHERE id = 1"
                                 : "SELECT generation, digest, checksum FROM library_meta WHERE id = 1";
  if (sqlite3_prepare_v2(db_, sql, -1, &s.stmt, nullptr) != SQLITE_OK) {
    error = message("read");
    return false;
  }
  int rc = sqlite3_step(s.stmt);
  if (rc == SQLITE_DONE) {
    error = "state file: " + path_ +
            " holds no saved library (a state file whose first save never ended); remove it to start afresh "
            "from the inventory";
    return false;
  }
  if (rc != SQLITE_ROW) {
    error = message("read");
    return false;
  }
  generation_ = sqlite3_column_int64(s.stmt, 0);
  if (older_table_) {
    const unsigned char* p = sqlite3_column_text(s.stmt, 1);
    int n = sqlite3_column_bytes(s.stmt, 1);
    found = true;
    return p == nullptr || each(std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)), error);
  }
  // A file of the release before checksums: read as it is, and rewritten
  // with them at once.
  unchecked_ = sqlite3_column_type(s.stmt, 1) == SQLITE_NULL;
  digest_ = static_cast<uint64_t>(sqlite3_column_int64(s.stmt, 1));
  if (!unchecked_ && static_cast<uint64_t>(sqlite3_column_int64(s.stmt, 2)) != summary_checksum(generation_, digest_)) {
    error = damaged_message(path_, "its summary row does not match its checksum");
    return false;
  }
  int64_t recorded = 0;
  bool have_record = false;
  if (!GenerationRecord::read(path_, recorded, have_record, error)) return false;
  if (have_record && recorded > generation_) {
    error = damaged_message(path_, "it holds " + std::to_string(generation_) + " saves, but " +
                                       std::to_string(recorded) + " were made (" + GenerationRecord::path_of(path_) +
                                       "): the changes of the last " + std::to_string(recorded - generation_) +
                                       " are missing (a damaged or cut write-ahead log " + path_ +
                                       "-wal, or an older copy of the file)") +
            "; to go on from the state it holds, remove " + GenerationRecord::path_of(path_);
    return false;
  }
  Statement rows;
  if (sqlite3_prepare_v2(db_, "SELECT kind, key, text, checksum FROM library_rows ORDER BY kind, key", -1, &rows.stmt,
                         nullptr) != SQLITE_OK) {
    error = message("read");
    return false;
  }
  // One pass over every row fills the page cache with pages no change
  // needs soon: the pass reads through a small cache instead.
  std::string ignored;
  exec("PRAGMA cache_size=-2000", ignored);
  struct CacheBack {
    Store& store;
    ~CacheBack() {
      std::string e;
      store.exec(CACHE_SIZE_PRAGMA, e);
    }
  } cache_back{*this};
  uint64_t sum = 0;
  std::size_t total = 0;
  bool given = true;  // each row so far went to `each`, which took it
  std::string each_error;
  while ((rc = sqlite3_step(rows.stmt)) == SQLITE_ROW) {
    const int kind = sqlite3_column_int(rows.stmt, 0);
    const unsigned char* k = sqlite3_column_text(rows.stmt, 1);
    const std::size_t k_size = static_cast<std::size_t>(sqlite3_column_bytes(rows.stmt, 1));
    const unsigned char* p = sqlite3_column_text(rows.stmt, 2);
    const std::size_t n = static_cast<std::size_t>(sqlite3_column_bytes(rows.stmt, 2));
    const std::string_view key(k != nullptr ? reinterpret_cast<const char*>(k) : "", k != nullptr ? k_size : 0);
    const std::string_view row(p != nullptr ? reinterpret_cast<const char*>(p) : "", p != nullptr ? n : 0);
    const uint64_t checksum = static_cast<uint64_t>(sqlite3_column_int64(rows.stmt, 3));
    if (!unchecked_ && checksum != row_checksum(kind, key, row)) {
      error = damaged_message(path_, "the row of kind " + std::to_string(kind) + " and key \"" +
                                         std::string(key.substr(0, 40)) + "\" does not match its checksum");
      return false;
    }
    sum += checksum;
    total += row.size();
    if (total > MAX_INVENTORY_BYTES) {
      error = std::string("state file: the saved state is larger than ") + MAX_INVENTORY_TEXT;
      return false;
    }
    if (given) given = each(row, each_error);
  }
  if (rc != SQLITE_DONE) {
    error = message("read");
    return false;
  }
  if (!unchecked_ && sum != digest_) {
    error = damaged_message(path_, "rows are missing or were added (the sum of their checksums differs)");
    return false;
  }
  if (!have_record || recorded != generation_) record_.write(generation_);
  found = true;
  if (!given) error = each_error;
  return given;
}

// Opens a write transaction, refused when another process saved since this
// one read the file (its changes would be lost to this save).
bool Store::begin_checked(std::string& error) {
  if (db_ == nullptr) {
    error = "state file: not open";
    return false;
  }
  if (!run(begin_, "begin", error)) return false;
  bool ok = false;
  int rc = sqlite3_step(read_generation_);
  int64_t on_file = rc == SQLITE_ROW ? sqlite3_column_int64(read_generation_, 0) : 0;
  if (older_table_ && rc == SQLITE_DONE) on_file = generation_;  // not converted yet
  if (rc != SQLITE_ROW && rc != SQLITE_DONE)
    failed("read", error);
  else if (on_file != generation_)
    error = "state file: changed by another process since it was read";
  else
    ok = true;
  pending_digest_ = digest_;
  sqlite3_reset(read_generation_);
  if (!ok) {
    std::string ignored;
    exec("ROLLBACK", ignored);
  }
  return ok;
}

bool Store::write_row(const Row& row, std::string& error) {
  const int kind = static_cast<int>(row.kind);
  const int key_size = static_cast<int>(row.key.size());
  // The row's checksum as it was leaves the digest, the new one joins it.
  sqlite3_stmt* old = old_checksum_;
  bool ok = sqlite3_bind_int(old, 1, kind) == SQLITE_OK &&
            sqlite3_bind_text(old, 2, row.key.data(), key_size, SQLITE_STATIC) == SQLITE_OK;
  int rc = ok ? sqlite3_step(old) : SQLITE_ERROR;
  if (rc == SQLITE_ROW) pending_digest_ -= static_cast<uint64_t>(sqlite3_column_int64(old, 0));
  ok = rc == SQLITE_ROW || rc == SQLITE_DONE;
  if (!ok) failed("read", error);
  sqlite3_reset(old);
  sqlite3_clear_bindings(old);
  if (!ok) return false;
  sqlite3_stmt* st = row.text.empty() ? remove_ : upsert_;
  const uint64_t checksum = row_checksum(kind, row.key, row.text);
  ok = sqlite3_bind_int(st, 1, kind) == SQLITE_OK &&
       sqlite3_bind_text(st, 2, row.key.data(), key_size, SQLITE_STATIC) == SQLITE_OK &&
       (row.text.empty() ||
        (sqlite3_bind_text(st, 3, row.text.data(), static_cast<int>(row.text.size()), SQLITE_STATIC) == SQLITE_OK &&
         sqlite3_bind_int64(st, 4, static_cast<sqlite3_int64>(checksum)) == SQLITE_OK)) &&
       sqlite3_step(st) == SQLITE_DONE;
  if (!ok) failed("write", error);
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  if (ok && !row.text.empty()) pending_digest_ += checksum;
  return ok;
}

// Ends the transaction: the next generation committed when `ok`, else
// nothing of it.
bool Store::finish(bool ok, std::string& error) {
  const int64_t next = generation_ + 1;
  ok = ok && sqlite3_bind_int64(write_generation_, 1, next) == SQLITE_OK &&
       sqlite3_bind_int64(write_generation_, 2, static_cast<sqlite3_int64>(pending_digest_)) == SQLITE_OK &&
       sqlite3_bind_int64(write_generation_, 3, static_cast<sqlite3_int64>(summary_checksum(next, pending_digest_))) ==
           SQLITE_OK &&
       run(write_generation_, "write", error) && run(commit_, "commit", error);
  if (!ok) {
    std::string ignored;
    const int failure = last_failure_;
    if (sqlite3_get_autocommit(db_) == 0) exec("ROLLBACK", ignored);
    last_failure_ = failure;
    return false;
  }
  ++generation_;
  digest_ = pending_digest_;
  record_.write(generation_);
  checkpoint_when_due();
  return true;
}

void Store::checkpoint_when_due() {
  if (log_frames_ == 0) return;
  // On a file system with little room left the log is folded in after each
  // commit, while there is still room for the file to take its pages.
  struct statvfs fs {};
  const bool little_room = statvfs(folder_.c_str(), &fs) == 0 &&
                           static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize < LITTLE_ROOM_BYTES;
  if (log_frames_ < CHECKPOINT_FRAMES && !little_room) return;
  // Passive: it copies what no reader of the file still needs and waits for
  // none; the next save then starts the log over. What it cannot copy now
  // (another process reads an older state) the next one does. A failure
  // leaves the saved changes in the log; only an I/O error matters here.
  if ((sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) & 0xff) == SQLITE_IOERR)
    broken_ = true;
  log_frames_ = 0;
}

bool Store::truncate_log() {
  const int rc = sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  if ((rc & 0xff) == SQLITE_IOERR) broken_ = true;
  log_frames_ = 0;
  return rc == SQLITE_OK;
}

namespace {

const char* const BROKEN =
    "state file: an earlier save failed with an I/O error, and whether it reached the disk is unknown: "
    "no change is saved until the simulator is restarted (it then reads the file again)";

}  // namespace

template <typename Write>
bool Store::save(Write&& write, std::string& error) {
  if (broken_) {
    error = BROKEN;
    return false;
  }
  for (int attempt = 0;; ++attempt) {
    last_failure_ = SQLITE_OK;
    if (begin_checked(error) && finish(write(error), error)) return true;
    // No room for the log to grow: with the log folded into the file and
    // emptied, the save may fit.
    if (attempt > 0 || (last_failure_ & 0xff) != SQLITE_FULL || !truncate_log()) return false;
  }
}

bool Store::save_all(const std::vector<Row>& rows, std::string& error) { return save_all(st_feed(rows), error); }

bool Store::save_all(const RowFeed& rows, std::string& error) {
  bool ok = save(
      [&](std::string& e) {
        pending_digest_ = 0;
        bool written = exec("DELETE FROM library_rows", e);
        written = written && rows([&](const Row& row) { return write_row(row, e); });
        if (written && older_table_) written = exec("DROP TABLE library_state", e);
        return written;
      },
      error);
  if (ok) older_table_ = unchecked_ = false;
  return ok;
}

bool Store::save_rows(const std::vector<Row>& rows, std::string& error) {
  if (rows.empty()) return true;
  if (older_table_ || unchecked_) {
    error = "state file: still in an older format";
    return false;
  }
  return save(
      [&](std::string& e) {
        bool written = true;
        for (std::size_t i = 0; written && i < rows.size(); ++i) written = write_row(rows[i], e);
        return written;
      },
      error);
}

}  // namespace ssisim::library
