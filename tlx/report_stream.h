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

#include "exchange.h"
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

// Ends a streamed report whose query ended with `o`: the report is closed
// (a document begun stays valid JSON); a failure is told as usual when
// nothing was written yet, else on standard error alone. Then the
// entities the server did not know (`missing`) on standard error. Returns
// the exit status.
int end_streamed_report(ReportStream& report, const Output& output, const std::string& what, const Outcome& o,
                        const std::vector<std::string>& missing);

// A list report in the JSON formats, {"MEMBER": [...]}, written while the
// entries of `query` arrive (it is called with the function that takes
// each entry): `to_json` makes each entry's JSON, and `problem` says what
// an entry tells of an entity the server does not know ("" for nothing).
template <typename Entry, typename Query, typename ToJson, typename Problem>
int stream_json_list(const Output& output, const std::string& what, const std::string& member, const Query& query,
                     const ToJson& to_json, const Problem& problem) {
  ReportStream report(output, member, {}, {});
  std::vector<std::string> missing;
  const Outcome o = query([&](const Entry& e) {
    report.json_entry(to_json(e));
    std::string p = problem(e);
    if (!p.empty()) missing.push_back(std::move(p));
  });
  return end_streamed_report(report, output, what, o, missing);
}

#endif
