/*
 * Collects report text in one buffer and writes it to standard output in pieces, with the same
 * begin, entry and finish steps behind the table and the JSON document. The opening is written on
 * the first entry or at the finish, so a query that fails early can still be reported in the usual
 * way.
 */
#include "report_stream.h"

#include <cstdio>

#include "exit_status.h"
#include "json_text.h"

namespace {

constexpr std::size_t FLUSH_AT = 64 * 1024;

void st_write(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

}  // namespace

// Members are initialised in the order of their declaration, so output_ and buffer_ must stay
// declared ahead of writer_, which is built from both.
ReportStream::ReportStream(const Output& output, std::string member, std::vector<std::string> heading,
                           std::vector<std::size_t> widths)
    : output_(output),
      member_(std::move(member)),
      heading_(std::move(heading)),
      widths_(std::move(widths)),
      // The entries of the indented document stand two levels in.
      writer_(buffer_, output_.pretty(), 2) {
  // A column is at least as wide as its heading: "VOLUME" with width 4 gets 6.
  for (std::size_t i = 0; i < heading_.size(); ++i) {
    if (widths_.size() <= i) widths_.push_back(0);
    if (widths_[i] < heading_[i].size()) widths_[i] = heading_[i].size();
  }
}

ReportStream::~ReportStream() {
  if (begun_) finish();
}

void ReportStream::begin() {
  if (begun_) return;
  // Set before the heading is written, because text_row calls begin while this is false and would
  // recurse without end.
  begun_ = true;
  if (json()) {
    buffer_ += output_.pretty() ? "{\n  " : "{";
    append_json_string(buffer_, member_);
    buffer_ += output_.pretty() ? ": [" : ":[";
  } else {
    text_row(heading_);
  }
}

void ReportStream::separate_entry() {
  begin();
  // Flushing comes before the separator, so the buffer may pass FLUSH_AT by the size of one entry.
  flush_when_full();
  if (output_.pretty())
    buffer_ += entries_ == 0 ? "\n    " : ",\n    ";
  else if (entries_ != 0)
    buffer_ += ',';
  ++entries_;
}

JsonWriter& ReportStream::next_json_entry() {
  separate_entry();
  return writer_;
}

void ReportStream::json_entry(const Json& entry) {
  separate_entry();
  if (output_.pretty()) {
    // As the whole document would be indented: the entry two levels in.
    std::string text = dump_json(entry, 2);
    std::string indented;
    indented.reserve(text.size() + 64);
    for (char c : text) {
      indented += c;
      if (c == '\n') indented += "    ";
    }
    buffer_ += indented;
  } else {
    buffer_ += dump_json(entry);
  }
}

void ReportStream::text_row(const std::vector<std::string>& cells) {
  if (!begun_) begin();
  flush_when_full();
  for (std::size_t i = 0; i < cells.size(); ++i) {
    buffer_ += cells[i];
    if (i + 1 < cells.size()) {
      const std::size_t width = i < widths_.size() ? widths_[i] : 0;
      // With width 8, "ABC" is followed by 7 spaces and a cell of 10 characters by 2.
      buffer_.append(width > cells[i].size() ? width - cells[i].size() + 2 : 2, ' ');
    }
  }
  // No spaces at the end of a line (from empty cells at its end).
  const std::size_t end = buffer_.find_last_not_of(' ');
  // The search stops at the line break of the previous row, so earlier rows stay whole.
  buffer_.resize(end == std::string::npos ? 0 : end + 1);
  buffer_ += '\n';
}

void ReportStream::flush_when_full() {
  if (buffer_.size() < FLUSH_AT) return;
  st_write(buffer_);
  buffer_.clear();
}

void ReportStream::finish() {
  if (finished_) return;
  finished_ = true;
  // A report without entries still gets its opening, or its heading row.
  begin();
  if (json()) {
    if (output_.pretty())
      buffer_ = entries_ == 0 ? buffer_ + "]\n}\n" : buffer_ + "\n  ]\n}\n";
    else
      buffer_ += "]}\n";
  }
  st_write(buffer_);
  buffer_.clear();
  std::fflush(stdout);
}

int end_streamed_report(ReportStream& report, const Output& output, const std::string& what, const Outcome& o,
                        const std::vector<std::string>& missing) {
  if (!o.ok()) {
    // Nothing has been printed here, and the destructor stays silent for a report that never
    // began.
    if (!report.begun()) return report_failure(output, what, o);
    // What came is out already, as a whole document; the failure goes to
    // standard error.
    report.finish();
    return report_failure(Output("text"), what, o);
  }
  report.finish();
  if (missing.empty()) return EXIT_OK;
  return output.partial_problems(missing);
}
