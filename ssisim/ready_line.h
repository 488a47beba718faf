// The line ssisim prints on standard output, and writes to its ready file,
// once it listens:
//
//   ssisim: ready on socket N[, event log on socket E][, http on port P, token file PATH]
//
// The SSI port stays the first number of the line; each later field is
// found by its key and runs to the next comma or the end of the line. Header
// only: the simulator writes the line, tlx and the tests read it.
#ifndef TOLMA_SSISIM_READY_LINE_H
#define TOLMA_SSISIM_READY_LINE_H

#include <optional>
#include <string>
#include <string_view>

namespace ssisim {

inline constexpr std::string_view READY_PREFIX = "ssisim: ready on socket ";
inline constexpr std::string_view READY_EVENT_LOG_KEY = ", event log on socket ";
inline constexpr std::string_view READY_HTTP_KEY = ", http on port ";
inline constexpr std::string_view READY_TOKEN_FILE_KEY = ", token file ";

// Where the packaged service (ssisim.service) has its ready file written: in
// its runtime folder, beside the status server's token. tlx sim looks there
// when it is told of no other simulator.
inline constexpr const char* SERVICE_READY_FILE = "/run/ssisim/ready";

struct ReadyLine {
  int ssi_port = 0;
  std::optional<int> event_log_port;  // when the system chose it
  std::optional<int> http_port;       // with the status server
  std::string token_file;             // the status server's access token
};

// The line, ending in a newline.
inline std::string ready_line(const ReadyLine& ready) {
  std::string line(READY_PREFIX);
  line += std::to_string(ready.ssi_port);
  if (ready.event_log_port) line.append(READY_EVENT_LOG_KEY).append(std::to_string(*ready.event_log_port));
  if (ready.http_port)
    line.append(READY_HTTP_KEY)
        .append(std::to_string(*ready.http_port))
        .append(READY_TOKEN_FILE_KEY)
        .append(ready.token_file);
  return line + "\n";
}

// The text after `key` up to the next comma or newline; empty when the line
// has no such field.
inline std::string ready_field(const std::string& line, std::string_view key) {
  std::size_t at = line.find(key);
  if (at == std::string::npos) return "";
  at += key.size();
  std::size_t end = line.find_first_of(",\n", at);
  return line.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

}  // namespace ssisim

#endif
