// Checksums of the state file's rows and the record of its last generation.
#include "library/store_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace ssisim::library {

namespace {

// FNV-1a, 64 bits: any one changed byte changes the sum.
constexpr uint64_t FNV_OFFSET = 0xcbf29ce484222325ull;
// The running sum comes in as h, so calls chain: summing two pieces in turn equals summing them
// joined, and a size of 0 returns h unchanged.
uint64_t sc_fnv(uint64_t h, const void* data, std::size_t size) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    h ^= p[i];
    h *= 0x100000001b3ull;
  }
  return h;
}

// Feeds the eight bytes lowest first by shifting, so the sum is the same whatever the host's byte
// order.
uint64_t sc_number(uint64_t h, uint64_t v) {
  unsigned char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(v >> (8 * i));
  return sc_fnv(h, bytes, sizeof bytes);
}

// "generation NNNNNNNNNNNNNNNNNNNN CCCCCCCCCCCCCCCC\n"
constexpr std::size_t RECORD_SIZE = 11 + 20 + 1 + 16 + 1;

// Zero padding gives each record the same 49 bytes, so one written over another in place leaves no
// tail of the old. Generation 7 becomes 19 zeros and a 7, then its checksum in 16 hex digits.
std::string sc_record(int64_t generation) {
  char line[RECORD_SIZE + 1];
  std::snprintf(line, sizeof line, "generation %020" PRId64 " %016" PRIx64 "\n", generation,
                sc_number(FNV_OFFSET, static_cast<uint64_t>(generation)));
  return std::string(line, RECORD_SIZE);
}

// A short write counts as a failure.
bool sc_write_at_start(int fd, const std::string& line) {
  return pwrite(fd, line.data(), line.size(), 0) == static_cast<ssize_t>(line.size());
}

}  // namespace

uint64_t row_checksum(int kind, std::string_view key, std::string_view text) {
  uint64_t h = sc_number(FNV_OFFSET, static_cast<uint32_t>(kind));
  h = sc_fnv(h, key.data(), key.size());
  // One byte between key and text marks where the key ends: without it, key "ab" with text "c"
  // would feed the same bytes as "a" with "bc".
  h = sc_fnv(h, "", 1);
  return sc_fnv(h, text.data(), text.size());
}

uint64_t summary_checksum(int64_t generation, uint64_t digest) {
  return sc_number(sc_number(FNV_OFFSET, static_cast<uint64_t>(generation)), digest);
}

std::string damaged_message(const std::string& path, const std::string& what) {
  return "state file: " + path + " is damaged: " + what + "; restore it from a copy, or remove it (with " + path +
         "-wal and " + GenerationRecord::path_of(path) + ") to start afresh from the inventory";
}

// A missing or empty record is no error: it returns true with `found` false and leaves
// `generation` untouched.
bool GenerationRecord::read(const std::string& state_path, int64_t& generation, bool& found, std::string& error) {
  found = false;
  const std::string path = path_of(state_path);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return true;
    error = "state file: " + path + ": " + std::strerror(errno);
    return false;
  }
  char buffer[RECORD_SIZE + 1];
  // The buffer has room for one byte more than a record, so a longer file gives 50 and fails the
  // size test below.
  ssize_t n = pread(fd, buffer, sizeof buffer, 0);
  ::close(fd);
  if (n == 0) return true;  // created, and the host stopped before it was written
  int64_t value = 0;
  char check[17] = {};
  // Formatting the parsed value again and comparing all 49 bytes checks the checksum, padding and
  // newline at once.
  if (n != static_cast<ssize_t>(RECORD_SIZE) ||
      std::sscanf(std::string(buffer, RECORD_SIZE).c_str(), "generation %20" SCNd64 " %16s", &value, check) != 2 ||
      sc_record(value) != std::string(buffer, RECORD_SIZE)) {
    error = "state file: " + path + ", the record of the saves made to " + state_path + ", is damaged; remove it if " +
            state_path + " is known to be whole";
    return false;
  }
  generation = value;
  found = true;
  return true;
}

bool GenerationRecord::write_synced(const std::string& state_path, int64_t generation, std::string& error) {
  const std::string path = path_of(state_path);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // Each step runs only if the one before succeeded; the sync puts the record's bytes on disk
  // before this returns true.
  bool ok = fd >= 0 && sc_write_at_start(fd, sc_record(generation)) && fsync(fd) == 0;
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  if (!ok) error = "state file: " + path + " cannot be written: " + std::strerror(errno);
  return ok;
}

bool GenerationRecord::open(const std::string& state_path, std::string& error) {
  close();
  const std::string path = path_of(state_path);
  // Opened without truncation, so the existing record stays readable until the first write
  // replaces it.
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    error = "state file: " + path + " cannot be written: " + std::strerror(errno);
    return false;
  }
  return true;
}

void GenerationRecord::write(int64_t generation) {
  // One that fails leaves the record behind the file, which a start accepts.
  if (fd_ >= 0) (void)sc_write_at_start(fd_, sc_record(generation));
}

void GenerationRecord::close() {
  if (fd_ >= 0) ::close(fd_);
  // Resetting to -1 makes a second close, or a later write, do nothing.
  fd_ = -1;
}

}  // namespace ssisim::library
