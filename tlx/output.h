// The report of a subcommand: one JSON document and its text form, printed
// in the format the user chose, and the error reports that go with each
// exit status.
#ifndef TOLMA_TLX_OUTPUT_H
#define TOLMA_TLX_OUTPUT_H

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "defs.h"

using Json = nlohmann::ordered_json;

// `doc` as JSON text, on one line (indent -1) or indented. Outside text
// goes in through json_text (json_text.h); should a byte that is not UTF-8
// get past it all the same, it is written as U+FFFD rather than ending tlx.
std::string dump_json(const Json& doc, int indent = -1);

class Output {
 public:
  explicit Output(std::string format) : format_(std::move(format)) {}

  bool json() const { return format_ != "text"; }
  bool pretty() const { return format_ == "json-pretty"; }

  // Prints a successful report: `doc` in the JSON formats, `text` otherwise.
  // Returns EXIT_OK.
  int success(const Json& doc, const std::string& text) const;

  // Prints the report like success(), then `problems` (the entities the
  // server did not know, for one) on standard error. Returns EXIT_REFUSED.
  int partial(const Json& doc, const std::string& text, const std::vector<std::string>& problems) const;
  // The second half of partial(), for a report already written: the
  // problems on standard error. Returns EXIT_REFUSED.
  int partial_problems(const std::vector<std::string>& problems) const;

  // The server answered `what` with `status`: the status name on standard
  // error and, in the JSON formats, an error document on standard output.
  // Returns EXIT_REFUSED.
  // `detail` (may be empty) says what made the server refuse, as tlx found
  // it out after the refusal; it follows the status and is the error
  // document's "detail".
  int refused(const std::string& what, STATUS status, const std::string& detail = "") const;

  // No (usable) answer: `reason` on standard error and in the error
  // document, with the members of `extra` (may be null). Returns
  // EXIT_NO_ANSWER.
  int no_answer(const std::string& what, const std::string& reason, const Json* extra = nullptr) const;

  // A usage or configuration error found before anything was sent: on
  // standard error only. Returns EXIT_USAGE.
  int usage(const std::string& message) const;

  // The error document of the JSON formats, and the one-line message on
  // standard error, for an outcome other than success.
  std::string error_document(int exit_status, const std::string& message, const char* status_name,
                             const Json* extra = nullptr) const;
  static std::string error_line(const std::string& message);

 private:
  std::string dump(const Json& doc) const;
  std::string format_;
};

#endif
