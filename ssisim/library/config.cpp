// The library profile's options: scripted durations and failures.
#include "library/config.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "cl_names.h"

namespace ssisim {

// Parses the texts of the --delay and --fail options into entries of LibraryConfig. Both functions
// split at the first "=", look up the command name, then check the value. A refused text sets
// `error` and leaves `config` unchanged; an accepted one is appended, so repeated options add up
// in order.
bool parse_library_delay(std::string_view text, LibraryConfig& config, std::string& error) {
  std::size_t eq = text.find('=');
  COMMAND command{};
  if (eq == std::string_view::npos || !command_from_name(text.substr(0, eq), command)) {
    error = "--delay takes COMMAND=SECONDS with a command such as MOUNT or DISMOUNT";
    return false;
  }
  // strtod needs a terminating NUL, which a string_view does not promise.
  std::string number(text.substr(eq + 1));
  char* end = nullptr;
  double seconds = std::strtod(number.c_str(), &end);
  // The test of *end refuses trailing text such as "2.5s"; isfinite is needed because strtod
  // accepts "nan", which would pass both comparisons.
  if (number.empty() || end == nullptr || *end != '\0' || !std::isfinite(seconds) || seconds < 0 || seconds > 86400) {
    error = "--delay: the duration must be a number of seconds from 0 to 86400";
    return false;
  }
  // Rounded to whole milliseconds: 2.5 becomes 2500, 0.0004 becomes 0.
  config.delays.push_back(
      LibraryConfig::Delay{command, std::chrono::milliseconds(static_cast<int64_t>(std::llround(seconds * 1000)))});
  return true;
}

bool parse_library_failure(std::string_view text, LibraryConfig& config, std::string& error) {
  std::size_t eq = text.find('=');
  COMMAND command{};
  if (eq == std::string_view::npos || !command_from_name(text.substr(0, eq), command)) {
    error = "--fail takes COMMAND=STATUS_NAME[:COUNT] with a command such as MOUNT";
    return false;
  }
  std::string_view rest = text.substr(eq + 1);
  std::size_t colon = rest.find(':');
  STATUS status{};
  if (!status_from_name(rest.substr(0, colon), status)) {
    error = "--fail: unknown status \"" + std::string(rest.substr(0, colon)) + "\"";
    return false;
  }
  // Stays 0, meaning every request, when no count is given; an explicit ":0" is refused below.
  int count = 0;
  if (colon != std::string_view::npos) {
    std::string_view c = rest.substr(colon + 1);
    auto [p, ec] = std::from_chars(c.data(), c.data() + c.size(), count);
    if (ec != std::errc() || p != c.data() + c.size() || count < 1) {
      error = "--fail: the count must be a positive number";
      return false;
    }
  }
  config.failures.push_back(LibraryConfig::Failure{command, status, count});
  return true;
}

}  // namespace ssisim
