// The state file of the simulated library: an SQLite database holding the
// library's state as rows, one per entry (rows.h), so that a change
// writes only the rows it altered. Every save is one transaction in a
// write-ahead log with full synchronisation, on disk before it returns: a
// state that was reported saved survives a crash of the process or the host,
// and a crash during a save leaves the previous state.
//
// A file in the older form (the whole state as one inventory text) opens
// too: a copy of it is kept beside it, and the first save_all converts it.
#ifndef SSISIM_LIBRARY_STORE_H
#define SSISIM_LIBRARY_STORE_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "library/rows.h"
#include "library/store_check.h"

struct sqlite3;
struct sqlite3_stmt;

namespace ssisim::library {

class Store {
 public:
  Store() = default;
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Opens the state file at `path` and locks it for as long as it is open;
  // refused when another simulator holds it, when it cannot be written, or
  // when it is damaged (store_check.h; SQLite's check of its structure),
  // with a message that says what to do. A missing file is no error: it is
  // then not open, and create() makes it.
  bool open(const std::string& path, std::string& error);
  bool is_open() const { return db_ != nullptr; }
  // Makes the missing file that open() was given, holding `rows`, whole
  // before it takes its name, and opens it.
  bool create(const std::vector<Row>& rows, std::string& error);
  // Gives each row of a library to its argument, which writes it; false
  // when that refused one (each_row in rows.h is one).
  using RowFeed = std::function<bool(const std::function<bool(const Row&)>& write)>;
  // The same with the rows made one at a time as they are written.
  bool create(const RowFeed& rows, std::string& error);
  // The saved state as inventory text, each row checked against its
  // checksum, the rows against the digest and the saves against the record
  // beside the file; `found` false when the file is missing. False with a
  // message in `error` when the file is damaged or cannot be read.
  bool load(std::string& text, bool& found, std::string& error);
  // The same, the text given to `each` a row (whole lines) at a time as it
  // is read, never held whole. When `each` returns false (with its reason
  // in its `error`), no more rows go to it but the rest is still checked:
  // damage is told first (`found` false), else the reason `each` gave, with
  // `found` true.
  using RowText = std::function<bool(std::string_view text, std::string& error)>;
  bool load(const RowText& each, bool& found, std::string& error);
  // Replaces the whole saved state with `rows`, durably (the first save, a
  // reset, the conversion of an older file).
  bool save_all(const std::vector<Row>& rows, std::string& error);
  bool save_all(const RowFeed& rows, std::string& error);
  // Writes the rows of a change (an empty text deletes the row), durably;
  // nothing to write costs nothing.
  bool save_rows(const std::vector<Row>& rows, std::string& error);
  // How many saves the file has seen.
  int64_t generation() const { return generation_; }
  // True once a save or a checkpoint failed with an I/O error (a failed
  // sync, above all): whether that save reached the disk is unknown, and
  // after a failed sync the system may have dropped what it had not
  // written yet, so nothing more is written to the file by this process.
  // Every later save is refused; a restart reads the file again.
  bool broken() const { return broken_; }
  // True when the file was in the older form at open (the first save_all
  // converts it); original_copy() names the copy of it kept.
  bool opened_older_form() const { return older_form_; }
  // True when the file must be rewritten whole before a change is saved:
  // the older form, or rows written before they had checksums.
  bool needs_rewrite() const { return older_table_ || unchecked_; }
  const std::string& original_copy() const { return original_copy_; }

 private:
  bool exec(const char* sql, std::string& error);
  bool open_db(const std::string& file, bool create, std::string& error);
  bool setup_log(std::string& error);
  bool prepare(std::string& error);
  // The message of the last SQLite error, as damage when it is one.
  std::string message(const char* what) const;
  // Steps a prepared statement that returns no row, and resets it.
  bool run(sqlite3_stmt* statement, const char* what, std::string& error);
  bool lock_and_test_writing(const std::string& path, std::string& error);
  bool keep_original(const std::string& path, std::string& error);
  bool begin_checked(std::string& error);
  bool write_row(const Row& row, std::string& error);
  bool finish(bool ok, std::string& error);
  // Runs one save: a transaction that `write` fills; on a full file system
  // the log is folded into the file and emptied, and the save tried once
  // more.
  template <typename Write>
  bool save(Write&& write, std::string& error);
  // Keeps the SQLite error of a failed step: its message in `error`, and
  // whether it leaves the file in doubt.
  void failed(const char* what, std::string& error);
  // Folds the log into the file once it holds CHECKPOINT_FRAMES pages.
  void checkpoint_when_due();
  bool truncate_log();
  void close_all();
  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* remove_ = nullptr;
  sqlite3_stmt* old_checksum_ = nullptr;
  // Prepared once: every save runs them.
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* read_generation_ = nullptr;
  sqlite3_stmt* write_generation_ = nullptr;
  bool older_form_ = false;
  bool older_table_ = false;  // the older form's table is still to be dropped
  std::string original_copy_;
  int lock_fd_ = -1;  // holds the exclusive lock on the file
  int64_t generation_ = 0;
  std::string path_;
  bool missing_ = false;         // open() found no file
  bool unchecked_ = false;       // rows without checksums, to be rewritten
  uint64_t digest_ = 0;          // the sum of the rows' checksums, as saved
  uint64_t pending_digest_ = 0;  // the same for the open transaction
  GenerationRecord record_;
  bool broken_ = false;
  int last_failure_ = 0;  // the SQLite result of the last failed step
  int log_frames_ = 0;    // pages in the write-ahead log after the last commit
  // The log is folded into the file (a checkpoint) after the commit that
  // takes it to this many pages, about 1 MiB: it stays that small however
  // long the simulator runs.
  static constexpr int CHECKPOINT_FRAMES = 256;
  // Below this much free room on its file system, after every commit.
  static constexpr uint64_t LITTLE_ROOM_BYTES = 4u << 20;
  std::string folder_;  // the file's folder
};

}  // namespace ssisim::library

#endif
