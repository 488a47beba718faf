// The SQLite state file.
#include "library_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ssisim::library {

namespace {

// Finalizes a statement on every path.
struct Statement {
  // Stays null when preparing fails, and finalizing a null statement does nothing.
  sqlite3_stmt* stmt = nullptr;
  ~Statement() { sqlite3_finalize(stmt); }
};

// Reads the connection's latest error, so it must be called before another SQLite call on that
// connection replaces it.
std::string st_message(sqlite3* db, const char* what) {
  return std::string("state file: ") + what + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory");
}

}  // namespace

Store::~Store() { close_all(); }

// Also serves for a store that is only partly open, and can be called repeatedly, since both
// handles are reset once closed.
void Store::close_all() {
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
  // LOCK_NB makes a second holder fail at once and not wait. The lock lasts as long as this
  // descriptor's open file does, so the kernel drops it even when the process dies.
  if (flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    error = errno == EWOULDBLOCK ? "state file: " + path + " is in use by another simulator"
                                 : "state file: " + path + ": cannot be locked: " + std::strerror(errno);
    return false;
  }
  // A file that opens but cannot take a change (a read-only file or mount)
  // is found now, not at the first change.
  std::string why;
  // Three tests in turn: whether SQLite opened the file read-only, whether a write transaction can
  // start, and whether a table can be created in it.
  bool writable = sqlite3_db_readonly(db_, "main") == 0;
  if (!writable) {
    why = "the file is read-only";
  } else if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK ||
             sqlite3_exec(db_, "CREATE TABLE library_write_test (x)", nullptr, nullptr, nullptr) != SQLITE_OK) {
    writable = false;
    // The message is copied before the rollback below, which would replace it.
    why = sqlite3_errmsg(db_);
  }
  // Autocommit is off only while a transaction is open, so this is skipped when BEGIN itself
  // failed. Rolling back removes the test table.
  if (sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  if (!writable) {
    error = "state file: " + path + " cannot be written: " + why;
    return false;
  }
  return true;
}

bool Store::exec(const char* sql, std::string& error) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    error = std::string("state file: ") + (message != nullptr ? message : sqlite3_errmsg(db_));
    // The message is allocated by SQLite and must be released with its own function; a null
    // pointer is accepted.
    sqlite3_free(message);
    return false;
  }
  return true;
}

// Closes what was open before, then opens, prepares and locks the file. On failure the store is
// left closed.
bool Store::open(const std::string& path, std::string& error) {
  close_all();
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually hands back a connection even when opening fails. It supplies the message
    // first and must still be closed.
    error = st_message(db, path.c_str());
    sqlite3_close(db);
    return false;
  }
  db_ = db;
  // Waits up to 2000 milliseconds for a database lock held by another connection before giving up.
  sqlite3_busy_timeout(db_, 2000);
  // A rollback journal with full synchronisation: a commit is on disk when
  // it returns, and an interrupted one is rolled back at the next open.
  if (!exec("PRAGMA journal_mode=DELETE", error) || !exec("PRAGMA synchronous=FULL", error) ||
      !exec("CREATE TABLE IF NOT EXISTS library_state ("
            " id INTEGER PRIMARY KEY CHECK (id = 1),"
            " generation INTEGER NOT NULL,"
            " inventory TEXT NOT NULL)",
            error) ||
      !lock_and_test_writing(path, error)) {
    close_all();
    return false;
  }
  return true;
}

// Reads the single row and remembers its generation, which save later compares with the file.
bool Store::load(std::string& text, bool& found, std::string& error) {
  found = false;
  if (db_ == nullptr) {
    error = "state file: not open";
    return false;
  }
  Statement s;
  if (sqlite3_prepare_v2(db_, "SELECT generation, inventory FROM library_state WHERE id = 1", -1, &s.stmt, nullptr) !=
      SQLITE_OK) {
    error = st_message(db_, "read");
    return false;
  }
  int rc = sqlite3_step(s.stmt);
  // A file without a saved row is no error: the call returns true, with found false and text
  // untouched.
  if (rc == SQLITE_DONE) return true;
  if (rc != SQLITE_ROW) {
    error = st_message(db_, "read");
    return false;
  }
  generation_ = sqlite3_column_int64(s.stmt, 0);
  // The text is fetched before its length, so that the length is that of the converted text. It is
  // copied because the pointer ends with the statement.
  const unsigned char* p = sqlite3_column_text(s.stmt, 1);
  int n = sqlite3_column_bytes(s.stmt, 1);
  text.assign(p != nullptr ? reinterpret_cast<const char*>(p) : "", p != nullptr ? static_cast<std::size_t>(n) : 0);
  found = true;
  return true;
}

// Compares the generation and writes the row inside one transaction. BEGIN IMMEDIATE takes the
// write lock first, so no other connection can save between the check and the write.
bool Store::save(const std::string& text, std::string& error) {
  if (db_ == nullptr) {
    error = "state file: not open";
    return false;
  }
  if (!exec("BEGIN IMMEDIATE", error)) return false;
  bool ok = false;
  // Another process that saved in the meantime would lose its changes to
  // this save: refuse it instead.
  {
    Statement s;
    // Stays 0 when the file has no row, which matches a store that has neither loaded nor saved.
    // Its first save then writes generation 1.
    int64_t on_file = 0;
    if (sqlite3_prepare_v2(db_, "SELECT generation FROM library_state WHERE id = 1", -1, &s.stmt, nullptr) !=
        SQLITE_OK) {
      error = st_message(db_, "read");
    } else {
      int rc = sqlite3_step(s.stmt);
      if (rc == SQLITE_ROW) on_file = sqlite3_column_int64(s.stmt, 0);
      if (rc != SQLITE_ROW && rc != SQLITE_DONE) error = st_message(db_, "read");
      else if (on_file != generation_) error = "state file: changed by another process since it was read";
      else ok = true;
    }
  }
  if (ok) {
    ok = false;
    Statement s;
    // The fixed id of 1 makes a later save update the same row. The text is bound by its length,
    // and SQLite makes its own copy.
    if (sqlite3_prepare_v2(db_,
                           "INSERT INTO library_state (id, generation, inventory) VALUES (1, ?1, ?2)"
                           " ON CONFLICT (id) DO UPDATE SET generation = excluded.generation,"
                           " inventory = excluded.inventory",
                           -1, &s.stmt, nullptr) == SQLITE_OK &&
        sqlite3_bind_int64(s.stmt, 1, generation_ + 1) == SQLITE_OK &&
        sqlite3_bind_text(s.stmt, 2, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) == SQLITE_OK &&
        sqlite3_step(s.stmt) == SQLITE_DONE) {
      ok = true;
    } else {
      error = st_message(db_, "write");
    }
  }
  if (!ok) {
    std::string ignored;
    // The rollback's own message goes into a separate string, so the caller still sees why the
    // save failed.
    exec("ROLLBACK", ignored);
    return false;
  }
  if (!exec("COMMIT", error)) {
    std::string ignored;
    exec("ROLLBACK", ignored);
    return false;
  }
  // Counted only after the commit. Had it moved on a failed save, the next one would be refused as
  // changed by another process.
  ++generation_;
  return true;
}

}  // namespace ssisim::library
