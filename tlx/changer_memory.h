// What the changer remembers between calls, in the state file its
// configuration names: the home slot of every volume it has seen in a slot
// (the library server reports where a mounted volume is, the drive, but not
// the cell it returns to), and the Amanda contract's current slot.
//
// The file holds lines "home LABEL SLOT CELL" and "current SLOT" (a home
// line of older files has no CELL). It is read and
// written under an exclusive lock on FILE.lock, and replaced whole by
// renaming a new file (FILE.XXXXXX) over it, so that a crash leaves the old
// or the new content. Without a state file nothing is kept between calls.
#ifndef TOLMA_TLX_CHANGER_MEMORY_H
#define TOLMA_TLX_CHANGER_MEMORY_H

#include <map>
#include <optional>
#include <string>

#include "identifier.h"

// Where a volume returns to: its cell, and the slot that cell was when the
// changer saw it (the slot map may have changed since).
struct ChangerHome {
  int slot = 0;
  std::optional<CELLID> cell;  // unknown in lines of older files
};

class ChangerMemory {
 public:
  // Locks and reads `path` ("" for none), waiting at most `wait_seconds`
  // for a lock that another call holds. A file that is missing is empty;
  // one that cannot be read or has lines of another form sets error(), and
  // so does a lock still held when the wait is over (then timed_out()).
  ChangerMemory(std::string path, double wait_seconds);
  ~ChangerMemory();
  ChangerMemory(const ChangerMemory&) = delete;
  ChangerMemory& operator=(const ChangerMemory&) = delete;

  const std::string& error() const { return error_; }
  bool timed_out() const { return timed_out_; }

  std::map<std::string, ChangerHome> homes;  // by label
  int current = 0;                           // Amanda's current slot, 0 before the first

  // Writes the file if anything changed; false (and error()) when it could
  // not be written.
  bool save();
  void changed() { dirty_ = true; }

 private:
  std::string path_;
  std::string error_;
  int lock_fd_ = -1;
  bool dirty_ = false;
  bool timed_out_ = false;
};

#endif
