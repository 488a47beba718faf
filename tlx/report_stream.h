// A list report written while its entries arrive, for lists as long as the
// library: in the text format a table whose rows are printed at once, its
// columns padded to widths fixed up front (a longer cell pushes the rest of
// its row to the right); in the JSON formats one document {"MEMBER": [...]}
// whose entries are written one by one, never held. Standard output is
// written in large pieces.
#ifndef TOLMA_TLX_REPORT_STREAM_H
#define TOLMA_TLX_REPORT_STREAM_H

#include <cstddef>
#include <string>
#include <vector>

#include "json_writer.h"
#include "output.h"

class ReportStream {
 public:
  ReportStream(const Output& output, std::string member, std::vector<std::string> heading,
               std::vector<std::size_t> widths);
  ~ReportStream();
  ReportStream(const ReportStream&) = delete;
  ReportStream& operator=(const ReportStream&) = delete;

  bool json() const { return output_.json(); }
  // One entry: its JSON in the JSON formats, its cells in the text format
  // (each writer is called only in its own format).
  void json_entry(const Json& entry);
  // The next entry in the JSON formats, written by the caller straight as
  // text: one value, through the writer returned (for long lists, where
  // building each entry's JSON first costs more than the rest together).
  JsonWriter& next_json_entry();
  void text_row(const std::vector<std::string>& cells);
  // Whether anything was written (or buffered) yet.
  bool begun() const { return begun_; }
  // Begins the report if nothing was written yet, closes the document (or
  // the table) and writes out what is buffered; the destructor does so for
  // a report that has begun.
  void finish();

 private:
  void begin();
  void flush_when_full();
  // Before an entry: the comma and line break that go between entries.
  void separate_entry();
  const Output output_;
  std::string member_;
  std::vector<std::string> heading_;
  std::vector<std::size_t> widths_;
  std::string buffer_;
  JsonWriter writer_;
  std::size_t entries_ = 0;
  bool begun_ = false;
  bool finished_ = false;
};

#endif
