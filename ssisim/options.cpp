#include "options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "profile.h"
#include "wire.h"

namespace ssisim {

namespace {

bool st_number(const char* text, int low, int high, int& out) {
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (*end != '\0' || v < low || v > high) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

std::string usage_text() {
  std::string profiles;
  for (std::string_view p : profile_names()) {
    if (!profiles.empty()) profiles += ", ";
    profiles += p;
  }
  return "Usage: ssisim [OPTION]...\n"
         "Simulated SSI and library server: takes client requests of packet versions 2 to 4\n"
         "and answers each with an acknowledgement, intermediate and final responses.\n"
         "\n"
         "  --socket NAME            SSI socket to listen on (default: $TOLMA_SSI_SOCKET, else 50004);\n"
         "                           0 lets the system choose a free port\n"
         "  --event-log-socket NAME  event logger socket (default 50001)\n"
         "  --no-event-log           do not act as the event logger\n"
         "  --event-log FILE         append received event-log and inform messages to FILE\n"
         "                           (default: standard output)\n"
         "  --profile NAME           how the library server answers: " +
         profiles +
         " (default " + std::string(profile_names().front()) +
         ")\n"
         "  --inventory FILE         library profile: the library to start from\n"
         "  --state FILE             library profile: keep the library's state in FILE (SQLite);\n"
         "                           a later run starts from it\n"
         "  --delay COMMAND=SECONDS  library profile: COMMAND takes this long (repeatable)\n"
         "  --fail COMMAND=STATUS[:COUNT]\n"
         "                           library profile: COMMAND fails with STATUS, COUNT times or\n"
         "                           always (repeatable)\n"
         "  --trace FILE             record every request and response in FILE as a packet trace\n"
         "  --ready-file FILE        write the ready line to FILE as well\n"
         "  --read-timeout SECONDS   drop a peer that has not sent its whole message within this\n"
         "                           time (default 5)\n"
         "  --help                   show this text and exit\n"
         "\n"
         "When it listens, ssisim prints \"ssisim: ready on socket N\" with the actual port.\n"
         "It stops on SIGTERM or SIGINT.\n";
}

bool parse_options(int argc, char** argv, Options& options, std::string& error) {
  const char* env = std::getenv("TOLMA_SSI_SOCKET");
  if (env != nullptr && *env != '\0') options.server.ssi_socket = env;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    auto value = [&](const char*& out) {
      if (i + 1 >= argc) {
        error = std::string("option ") + arg + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    const char* v = nullptr;
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      options.help = true;
    } else if (std::strcmp(arg, "--socket") == 0) {
      if (!value(v)) return false;
      options.server.ssi_socket = v;
    } else if (std::strcmp(arg, "--event-log-socket") == 0) {
      if (!value(v)) return false;
      options.server.event_log_socket = v;
    } else if (std::strcmp(arg, "--no-event-log") == 0) {
      options.server.event_log = false;
    } else if (std::strcmp(arg, "--event-log") == 0) {
      if (!value(v)) return false;
      options.server.event_log_file = v;
    } else if (std::strcmp(arg, "--profile") == 0) {
      if (!value(v)) return false;
      options.profile = v;
    } else if (std::strcmp(arg, "--trace") == 0) {
      if (!value(v)) return false;
      options.server.trace_file = v;
    } else if (std::strcmp(arg, "--ready-file") == 0) {
      if (!value(v)) return false;
      options.ready_file = v;
    } else if (std::strcmp(arg, "--inventory") == 0) {
      if (!value(v)) return false;
      options.library.inventory_path = v;
    } else if (std::strcmp(arg, "--state") == 0) {
      if (!value(v)) return false;
      options.library.state_path = v;
    } else if (std::strcmp(arg, "--delay") == 0) {
      if (!value(v)) return false;
      std::string why;
      if (!parse_library_delay(v, options.library, why)) {
        error = std::string("invalid --delay \"") + v + "\": " + why;
        return false;
      }
    } else if (std::strcmp(arg, "--fail") == 0) {
      if (!value(v)) return false;
      std::string why;
      if (!parse_library_failure(v, options.library, why)) {
        error = std::string("invalid --fail \"") + v + "\": " + why;
        return false;
      }
    } else if (std::strcmp(arg, "--read-timeout") == 0) {
      int seconds = 0;
      if (!value(v)) return false;
      if (!st_number(v, 1, 3600, seconds)) {
        error = std::string("invalid --read-timeout \"") + v + "\": 1 to 3600 seconds";
        return false;
      }
      options.server.read_timeout_ms = seconds * 1000;
    } else {
      error = std::string("unknown option ") + arg;
      return false;
    }
  }
  if (options.help) return true;
  if (parse_socket_name(options.server.ssi_socket.c_str()) < 0) {
    error = "invalid SSI socket name \"" + options.server.ssi_socket + "\": a port number of 1 to 14 digits";
    return false;
  }
  if (options.server.event_log && parse_socket_name(options.server.event_log_socket.c_str()) < 0) {
    error = "invalid event-log socket name \"" + options.server.event_log_socket + "\"";
    return false;
  }
  bool known = false;
  for (std::string_view p : profile_names()) known = known || p == options.profile;
  if (!known) {
    error = "unknown profile \"" + options.profile + "\"";
    return false;
  }
  return true;
}

}  // namespace ssisim
