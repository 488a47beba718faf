// What the state file keeps to tell a damaged file from a whole one: a
// checksum of each row, the sum of them (the digest) with a checksum of its
// own in the file's summary row, and beside the file a record of the last
// generation saved (FILE-generation). A file whose rows do not match their
// checksums or the digest has been changed behind SQLite's back; one that
// holds fewer saves than the record lost saved changes (a damaged or cut
// write-ahead log, an older copy put in its place).
#ifndef SSISIM_LIBRARY_STORE_CHECK_H
#define SSISIM_LIBRARY_STORE_CHECK_H

#include <cstdint>
#include <string>
#include <string_view>

namespace ssisim::library {

uint64_t row_checksum(int kind, std::string_view key, std::string_view text);
uint64_t summary_checksum(int64_t generation, uint64_t digest);

// The message that refuses a damaged state file, with what to do.
std::string damaged_message(const std::string& path, const std::string& what);

// FILE-generation: one line of fixed length with the generation and a
// checksum of it, rewritten in place after each save. It is not synced
// after a save (that would cost a second sync per save); written only once
// a save is on disk, it can lag the file after a crash of the host but
// never run ahead of it.
class GenerationRecord {
 public:
  GenerationRecord() = default;
  ~GenerationRecord() { close(); }
  GenerationRecord(const GenerationRecord&) = delete;
  GenerationRecord& operator=(const GenerationRecord&) = delete;

  static std::string path_of(const std::string& state_path) { return state_path + "-generation"; }
  // The recorded generation; `found` false when there is no record. False
  // with a message when the record is damaged.
  static bool read(const std::string& state_path, int64_t& generation, bool& found, std::string& error);
  // Writes the record of a new state file and syncs it, before the file
  // takes its name.
  static bool write_synced(const std::string& state_path, int64_t generation, std::string& error);

  bool open(const std::string& state_path, std::string& error);
  // Best effort: a record that cannot be written only checks less.
  void write(int64_t generation);
  void close();

 private:
  int fd_ = -1;
};

}  // namespace ssisim::library

#endif
