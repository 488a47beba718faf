/*
 * Keeps the changer's state in a text file that one process at a time may use. The constructor
 * takes the lock, then reads the file into homes and current; the lock stays held until the
 * destructor, so reading, changing and saving form one step for other calls. Callers check error()
 * first, change the public members, call changed() and then save(). Without changed(), save()
 * writes nothing.
 */
#include "changer_memory.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "ids.h"

namespace {

constexpr size_t MAX_STATE_BYTES = 4 << 20;
// How often a lock that another call holds is tried again.
constexpr auto LOCK_RETRY = std::chrono::milliseconds(10);

// Takes the exclusive lock on `fd` within `wait_seconds`: 0 when taken,
// else the errno (EWOULDBLOCK when the wait ran out).
int st_lock(int fd, double wait_seconds) {
  using Clock = std::chrono::steady_clock;
  // A steady clock keeps the deadline right when the system time is changed.
  const Clock::time_point until =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(wait_seconds));
  for (;;) {
    // The lock is tried before the clock is looked at, so even a wait of 0 gets one attempt.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return errno;
    Clock::duration left = until - Clock::now();
    if (left <= Clock::duration::zero()) return EWOULDBLOCK;
    // Sleeps no longer than the time left, so the last attempt comes close to the deadline.
    std::this_thread::sleep_for(std::min<Clock::duration>(left, LOCK_RETRY));
  }
}

// What a refusal of the state file's folder asks of the user: the file, its
// lock and the files saved beside it are made by the user each call runs
// as, which is the backup software's own.
std::string st_permission_hint(int error) {
  if (error != EACCES && error != EPERM && error != EROFS) return "";
  // A uid without a passwd entry gives a null pointer; the number is shown then.
  const struct passwd* user = getpwuid(geteuid());
  std::string name = user != nullptr ? user->pw_name : "uid " + std::to_string(geteuid());
  return " (the state file's folder must be writable by the user the changer runs as, here " + name +
         ": Debian runs Bacula's storage daemon as bacula and Amanda as backup)";
}

}  // namespace

ChangerMemory::ChangerMemory(std::string path, double wait_seconds) : path_(std::move(path)) {
  if (path_.empty()) return;
  std::string lock_path = path_ + ".lock";
  // The lock sits on a file of its own because save() replaces the state file by renaming, and a
  // lock on the replaced file would no longer exclude calls that open the new one.
  lock_fd_ = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  int failed = lock_fd_ < 0 ? errno : st_lock(lock_fd_, wait_seconds);
  if (failed == EWOULDBLOCK) {
    error_ = lock_path + ": another changer call held the lock until the timeout ran out";
    timed_out_ = true;
    return;
  }
  if (failed != 0) {
    error_ = lock_path + ": cannot be locked: " + std::strerror(failed) + st_permission_hint(failed);
    return;
  }
  std::ifstream in(path_, std::ios::binary);
  if (!in) {
    // A missing file is the normal first run and leaves the members at their defaults.
    if (errno != ENOENT) error_ = path_ + ": cannot be read: " + std::strerror(errno);
    return;
  }
  std::string line;
  int number = 0;
  size_t total = 0;
  while (std::getline(in, line)) {
    ++number;
    // The added 1 stands for the newline that getline removes.
    total += line.size() + 1;
    if (total > MAX_STATE_BYTES) {
      error_ = path_ + ": larger than " + std::to_string(MAX_STATE_BYTES) + " bytes";
      return;
    }
    std::istringstream words(line);
    std::string kind, a, b, c, rest;
    // rest catches a word too many, so a longer line is refused and not cut short.
    words >> kind >> a >> b >> c >> rest;
    char* end = nullptr;
    // "home LABEL 12" leaves c empty and the cell unset; a cell that is present but cannot be
    // parsed makes the line invalid. A later line for the same label replaces the earlier one.
    if (kind == "home" && parse_volume(a) && !b.empty() && rest.empty()) {
      long slot = std::strtol(b.c_str(), &end, 10);
      std::optional<CELLID> cell = c.empty() ? std::nullopt : parse_cell(c);
      if (*end == '\0' && slot > 0 && slot < 1000000000 && (c.empty() || cell)) {
        homes[a] = {static_cast<int>(slot), cell};
        continue;
      }
    } else if (kind == "current" && !a.empty() && b.empty()) {
      long slot = std::strtol(a.c_str(), &end, 10);
      if (*end == '\0' && slot >= 0 && slot < 1000000000) {
        current = static_cast<int>(slot);
        continue;
      }
    } else if (kind.empty()) {
      continue;
    }
    // Good lines end in continue, so only a malformed one arrives here. Entries read before it
    // stay in homes.
    error_ = path_ + ":" + std::to_string(number) + ": not a line of the changer's state";
    return;
  }
}

ChangerMemory::~ChangerMemory() {
  // Closing the descriptor releases the lock; the lock file itself stays.
  if (lock_fd_ >= 0) close(lock_fd_);
}

bool ChangerMemory::save() {
  if (path_.empty() || !dirty_) return true;
  std::string text;
  for (const auto& [label, home] : homes)
    text += "home " + label + " " + std::to_string(home.slot) + (home.cell ? " " + text_of(*home.cell) : "") + "\n";
  // 0 is left out because it is also the value a reader starts with.
  if (current > 0) text += "current " + std::to_string(current) + "\n";
  // A fresh file of its own beside the state file, then renamed over it.
  std::string temp = path_ + ".XXXXXX";
  // mkstemp fills in the X characters in temp itself, so temp names the real file from here on. It
  // creates the file for its owner alone, hence the fchmod.
  int fd = mkstemp(temp.data());
  bool ok = fd >= 0 && fchmod(fd, 0644) == 0;
  size_t done = 0;
  // write may take only part of the text, so the loop goes on from where it stopped.
  while (ok && done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0)
      ok = false;
    else
      done += static_cast<size_t>(n);
  }
  // The data must reach the disk before the rename, or a crash could leave the new name on
  // incomplete content.
  if (ok && fsync(fd) != 0) ok = false;
  if (fd >= 0 && close(fd) != 0) ok = false;
  if (ok && std::rename(temp.c_str(), path_.c_str()) != 0) ok = false;
  if (!ok) {
    const int why = errno;
    error_ = path_ + ": cannot be written: " + std::strerror(why) + st_permission_hint(why);
    // A valid fd means mkstemp made a file, which is removed here. dirty_ stays set, so a later
    // save() tries again.
    if (fd >= 0) std::remove(temp.c_str());
    return false;
  }
  dirty_ = false;
  return true;
}
