/*
 * Turns the result of a subcommand into output and an exit status. Reports go to standard output
 * as JSON or text, whichever the format asks for; error messages go to standard error, and
 * refusals and missing answers also put an error document on standard output in the JSON formats.
 * Each method returns the exit status that belongs to its kind of report, so a caller can return
 * the call directly. Each write is flushed at once, which keeps the two streams in the order of
 * the calls.
 */
#include "output.h"

#include <cstdio>

#include "acsapi.h"
#include "exit_status.h"
#include "json_text.h"

std::string dump_json(const Json& doc, int indent) {
  return doc.dump(indent, ' ', false, Json::error_handler_t::replace);
}

std::string Output::dump(const Json& doc) const { return dump_json(doc, format_ == "json-pretty" ? 2 : -1); }

int Output::success(const Json& doc, const std::string& text) const {
  // Only the JSON form gets a newline here; `text` must bring its own.
  std::string out = json() ? dump(doc) + "\n" : text;
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  return EXIT_OK;
}

std::string Output::error_line(const std::string& message) { return "tlx: " + message + "\n"; }

std::string Output::error_document(int exit_status, const std::string& message, const char* status_name,
                                   const Json* extra) const {
  Json error = {{"exit_status", exit_status}, {"message", json_text(message)}};
  if (status_name != nullptr) error["status"] = status_name;
  // update() overwrites members of the same name, so a "message" in `extra` would replace the one
  // set above.
  if (extra != nullptr) error.update(*extra);
  return dump(Json{{"error", error}}) + "\n";
}

namespace {
void st_write(FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}
}  // namespace

int Output::refused(const std::string& what, STATUS status, const std::string& detail) const {
  std::string message = what + ": " + acs_status(status) + (detail.empty() ? "" : ": " + detail);
  st_write(stderr, error_line(message));
  // Passed on only when `detail` is not empty, so the document leaves the member out rather than
  // showing "".
  Json extra = {{"detail", detail}};
  if (json())
    st_write(stdout, error_document(EXIT_REFUSED, message, acs_status(status), detail.empty() ? nullptr : &extra));
  return EXIT_REFUSED;
}

int Output::no_answer(const std::string& what, const std::string& reason, const Json* extra) const {
  std::string message = what + ": " + reason;
  st_write(stderr, error_line(message));
  if (json()) st_write(stdout, error_document(EXIT_NO_ANSWER, message, nullptr, extra));
  return EXIT_NO_ANSWER;
}

int Output::usage(const std::string& message) const {
  st_write(stderr, error_line(message));
  return EXIT_USAGE;
}

int Output::partial(const Json& doc, const std::string& text, const std::vector<std::string>& problems) const {
  success(doc, text);
  return partial_problems(problems);
}

int Output::partial_problems(const std::vector<std::string>& problems) const {
  for (const std::string& p : problems) st_write(stderr, error_line(p));
  return EXIT_REFUSED;
}
