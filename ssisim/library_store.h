// The state file of the simulated library: an SQLite database holding the
// library's state as inventory text. Every save is one transaction, written
// with full synchronisation before it returns, so a state that was reported
// saved survives a crash of the process or the host, and a crash during a
// save leaves the previous state.
#ifndef SSISIM_LIBRARY_STORE_H
#define SSISIM_LIBRARY_STORE_H

#include <cstdint>
#include <string>

struct sqlite3;

namespace ssisim::library {

class Store {
 public:
  Store() = default;
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Opens (creating it when missing) the state file at `path` and locks it
  // for as long as it is open; refused when another simulator holds it or
  // when it cannot be written.
  bool open(const std::string& path, std::string& error);
  bool is_open() const { return db_ != nullptr; }
  // The saved state; false with `found` false when the file holds none yet,
  // false with a message in `error` when it cannot be read.
  bool load(std::string& text, bool& found, std::string& error);
  // Replaces the saved state with `text`, durably.
  bool save(const std::string& text, std::string& error);
  // How many saves the file has seen.
  int64_t generation() const { return generation_; }

 private:
  bool exec(const char* sql, std::string& error);
  bool lock_and_test_writing(const std::string& path, std::string& error);
  void close_all();
  sqlite3* db_ = nullptr;
  int lock_fd_ = -1;  // holds the exclusive lock on the file
  int64_t generation_ = 0;
};

}  // namespace ssisim::library

#endif
