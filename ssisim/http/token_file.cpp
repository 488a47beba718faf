#include "http/token_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace ssisim {

namespace {

constexpr std::string_view FOLDER_PREFIX = "ssisim-http.";
constexpr std::size_t FOLDER_SUFFIX = 6;  // mkdtemp's XXXXXX
constexpr const char* TOKEN_NAME = "token";
constexpr const char* RECORD_NAME = "pid";
constexpr std::size_t MAX_RECORD = 64;

// Whether `name` is one of the folders' names: the prefix and six letters or
// digits, as mkdtemp makes them.
bool st_folder_name(std::string_view name) {
  if (name.size() != FOLDER_PREFIX.size() + FOLDER_SUFFIX || name.substr(0, FOLDER_PREFIX.size()) != FOLDER_PREFIX)
    return false;
  for (char c : name.substr(FOLDER_PREFIX.size()))
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// The start time of process `pid` in clock ticks since boot (field 22 of
// /proc/PID/stat); 0 when it cannot be read.
unsigned long long st_start_time(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%ld/stat", static_cast<long>(pid));
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[1024];
  ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got <= 0) return 0;
  text[got] = '\0';
  // The command name (field 2) is in parentheses and may hold any
  // character: the fields after it start behind the last ')'.
  const char* p = std::strrchr(text, ')');
  if (p == nullptr) return 0;
  ++p;
  for (int field = 3; field < 22; ++field) {
    while (*p == ' ') ++p;
    while (*p != ' ' && *p != '\0') ++p;
  }
  char* end = nullptr;
  unsigned long long ticks = std::strtoull(p, &end, 10);
  return end == p ? 0 : ticks;
}

// Whether the process recorded as `pid` with `start_time` still runs.
bool st_still_runs(pid_t pid, unsigned long long start_time) {
  if (kill(pid, 0) != 0 && errno == ESRCH) return false;
  // The id is taken: by the same process unless it started at another time.
  if (start_time == 0) return true;
  unsigned long long now = st_start_time(pid);
  return now == 0 || now == start_time;
}

// Reads the record of folder `dir`: false when it has none or an unreadable
// one, which leaves the folder alone.
bool st_read_record(int dir, pid_t& pid, unsigned long long& start_time) {
  int fd = openat(dir, RECORD_NAME, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  char text[MAX_RECORD + 1];
  ssize_t got = -1;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()) got = read(fd, text, MAX_RECORD);
  close(fd);
  if (got <= 0) return false;
  text[got] = '\0';
  long long id = 0;
  unsigned long long ticks = 0;
  char newline = 0;
  if (std::sscanf(text, "%lld %llu%c", &id, &ticks, &newline) != 3 || newline != '\n' || id <= 1 || id > 0x7fffffff)
    return false;
  pid = static_cast<pid_t>(id);
  start_time = ticks;
  return true;
}

// Whether folder `dir` holds nothing but the token and the record.
bool st_only_ours(int dir) {
  DIR* listing = fdopendir(dup(dir));
  if (listing == nullptr) return false;
  bool only = true;
  while (dirent* entry = readdir(listing)) {
    std::string_view name = entry->d_name;
    only = only && (name == "." || name == ".." || name == TOKEN_NAME || name == RECORD_NAME);
  }
  closedir(listing);
  return only;
}

bool st_write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t w = write(fd, text.data() + done, text.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += static_cast<std::size_t>(w);
  }
  return true;
}

// Writes `text` to the new file `path`, mode 0600.
bool st_write_new(const std::string& path, const std::string& text) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  bool ok = fchmod(fd, 0600) == 0 && st_write_all(fd, text);
  int saved = errno;
  ok = close(fd) == 0 && ok;
  if (!ok) {
    unlink(path.c_str());
    errno = saved;
  }
  return ok;
}

// Writes `text` to `path` through a new file beside it, so that a reader
// sees the old token or the new one, never a part.
bool st_replace(const std::string& path, const std::string& text) {
  std::string temporary = path + ".XXXXXX";
  int fd = mkstemp(temporary.data());  // mode 0600
  if (fd < 0) return false;
  bool ok = st_write_all(fd, text);
  int saved = errno;
  ok = close(fd) == 0 && ok;
  if (ok && rename(temporary.c_str(), path.c_str()) == 0) return true;
  saved = ok ? errno : saved;
  unlink(temporary.c_str());
  errno = saved;
  return false;
}

std::string st_in_own_folder(const std::string& token, std::string& error) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  remove_stale_token_folders(base);
  std::string folder = base + "/" + std::string(FOLDER_PREFIX) + "XXXXXX";
  if (mkdtemp(folder.data()) == nullptr) {  // mode 0700
    error = "cannot make a directory for the access token: " + std::string(std::strerror(errno));
    return "";
  }
  // The record first: a folder with a token always tells whose it is.
  const std::string record = std::to_string(getpid()) + " " + std::to_string(st_start_time(getpid())) + "\n";
  std::string path = folder + "/" + TOKEN_NAME;
  if (!st_write_new(folder + "/" + RECORD_NAME, record) || !st_write_new(path, token + "\n")) {
    error = "cannot write the access token to " + path + ": " + std::strerror(errno);
    remove_token_file(path);
    return "";
  }
  return path;
}

}  // namespace

std::string write_token_file(const std::string& token, const std::string& requested, std::string& error) {
  std::string path = requested;
  if (path.empty()) {
    const char* runtime = std::getenv("RUNTIME_DIRECTORY");
    if (runtime == nullptr || *runtime != '/') return st_in_own_folder(token, error);
    std::string folder(runtime);
    folder = folder.substr(0, folder.find(':'));
    path = folder + "/" + TOKEN_NAME;
  }
  if (!st_replace(path, token + "\n")) {
    error = "cannot write the access token to " + path + ": " + std::strerror(errno);
    return "";
  }
  return path;
}

void remove_token_file(const std::string& path) {
  if (path.empty()) return;
  unlink(path.c_str());
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return;
  const std::string folder = path.substr(0, slash);
  const std::size_t name_at = folder.rfind('/') == std::string::npos ? 0 : folder.rfind('/') + 1;
  if (path.compare(slash + 1, std::string::npos, TOKEN_NAME) != 0 || !st_folder_name(folder.substr(name_at))) return;
  unlink((folder + "/" + RECORD_NAME).c_str());
  rmdir(folder.c_str());
}

int remove_stale_token_folders(const std::string& base) {
  int base_fd = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (base_fd < 0) return 0;
  DIR* listing = fdopendir(dup(base_fd));
  if (listing == nullptr) {
    close(base_fd);
    return 0;
  }
  int removed = 0;
  const uid_t me = geteuid();
  while (dirent* entry = readdir(listing)) {
    const char* name = entry->d_name;
    if (!st_folder_name(name)) continue;
    struct stat before {};
    if (fstatat(base_fd, name, &before, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(before.st_mode) || before.st_uid != me ||
        (before.st_mode & 07777) != 0700)
      continue;
    int dir = openat(base_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) continue;
    struct stat opened {};
    pid_t pid = 0;
    unsigned long long start_time = 0;
    // The folder opened is the one looked at, and its process is gone.
    const bool stale = fstat(dir, &opened) == 0 && opened.st_dev == before.st_dev && opened.st_ino == before.st_ino &&
                       st_read_record(dir, pid, start_time) && !st_still_runs(pid, start_time) && st_only_ours(dir);
    if (stale) {
      unlinkat(dir, TOKEN_NAME, 0);
      unlinkat(dir, RECORD_NAME, 0);
      if (unlinkat(base_fd, name, AT_REMOVEDIR) == 0) ++removed;
    }
    close(dir);
  }
  closedir(listing);
  close(base_fd);
  return removed;
}

}  // namespace ssisim
