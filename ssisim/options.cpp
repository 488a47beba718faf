/*
 * Turns the command line and the TOLMA_SSI_SOCKET variable into the Options the simulator starts
 * from, and holds the help and version texts. parse_options works in two passes: a getopt_long
 * loop stores the values and stops at the first bad one, then the socket names and the profile are
 * checked on the final result. Errors end the parse with a message, while options that would have
 * no effect only add warnings. The scan uses getopt's global variables, so two parses must not run
 * at the same time.
 */
#include "options.h"

#include <getopt.h>
#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "gateway/wire.h"
#include "profiles.h"

#ifndef TOLMA_VERSION
#error "the build passes the project's version as TOLMA_VERSION"
#endif

namespace ssisim {

namespace {

// Identifiers of the long options; those without a short form start above
// the character range.
enum OptionId : int {
  // The long option shares the value of the short one, so -h and --help reach the same case.
  OPT_HELP = 'h',
  // Starting at 256 also keeps these values apart from ':' and '?', which getopt_long returns for
  // errors.
  OPT_SOCKET = 256,
  OPT_EVENT_LOG_SOCKET,
  OPT_NO_EVENT_LOG,
  OPT_EVENT_LOG,
  OPT_PROFILE,
  OPT_TRACE,
  OPT_READY_FILE,
  OPT_INVENTORY,
  OPT_STATE,
  OPT_DELAY,
  OPT_FAIL,
  OPT_READ_TIMEOUT,
  OPT_VERSION,
  OPT_HTTP,
  OPT_PCAP,
  OPT_THREADS,
  OPT_MEDIA,
  OPT_TOKEN_FILE,
};

// With a null flag field, getopt_long returns the last field of the matching row. The row of zeros
// ends the table, both for getopt_long and for the loop that looks for similar names.
const struct option st_long_options[] = {
    {"help", no_argument, nullptr, OPT_HELP},
    {"version", no_argument, nullptr, OPT_VERSION},
    {"socket", required_argument, nullptr, OPT_SOCKET},
    {"event-log-socket", required_argument, nullptr, OPT_EVENT_LOG_SOCKET},
    {"no-event-log", no_argument, nullptr, OPT_NO_EVENT_LOG},
    {"event-log", required_argument, nullptr, OPT_EVENT_LOG},
    {"profile", required_argument, nullptr, OPT_PROFILE},
    {"trace", required_argument, nullptr, OPT_TRACE},
    {"pcap", required_argument, nullptr, OPT_PCAP},
    {"ready-file", required_argument, nullptr, OPT_READY_FILE},
    {"inventory", required_argument, nullptr, OPT_INVENTORY},
    {"state", required_argument, nullptr, OPT_STATE},
    {"media", required_argument, nullptr, OPT_MEDIA},
    {"delay", required_argument, nullptr, OPT_DELAY},
    {"fail", required_argument, nullptr, OPT_FAIL},
    {"read-timeout", required_argument, nullptr, OPT_READ_TIMEOUT},
    {"http", required_argument, nullptr, OPT_HTTP},
    {"threads", required_argument, nullptr, OPT_THREADS},
    {"token-file", required_argument, nullptr, OPT_TOKEN_FILE},
    {nullptr, 0, nullptr, 0},
};

// Threads that --threads accepts.
constexpr int MAX_THREADS = 64;

// Reads a whole decimal number from low to high and leaves out untouched when it fails. Text such
// as "30x" is refused because the scan stops before its end. A number too large for long comes
// back as the largest long, which the range check refuses.
bool st_number(const char* text, int low, int high, int& out) {
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (*end != '\0' || v < low || v > high) return false;
  out = static_cast<int>(v);
  return true;
}

// The option as the user wrote it, for messages: "--name" without a value.
std::string st_written(const char* arg) {
  std::string text = arg == nullptr ? "" : arg;
  // Cuts the value off, so "--http=80" is shown as "--http".
  std::size_t eq = text.find('=');
  return eq == std::string::npos ? text : text.substr(0, eq);
}

// Warnings for options that only the library profile uses.
void st_warn_unused(Options& options, bool delays_given, bool failures_given) {
  // The library profile reads all of these options, so there is nothing to warn about. For the
  // others, each option that was given adds a warning and the start goes on.
  if (options.profile == "library") return;
  auto unused = [&](const char* option, bool given) {
    if (given)
      options.warnings.push_back(std::string(option) + " is not used: only the library profile reads it, not \"" +
                                 options.profile + "\"");
  };
  // A path counts as given when it is not empty. Delays and failures come with flags from the
  // parse loop.
  unused("--inventory", !options.library.inventory_path.empty());
  unused("--state", !options.library.state_path.empty());
  unused("--media", !options.library.media_path.empty());
  unused("--delay", delays_given);
  unused("--fail", failures_given);
}

}  // namespace

std::string version_text() { return std::string("ssisim ") + TOLMA_VERSION + "\n"; }

int default_thread_count() {
  // The cores this process may run on (taskset, a container's cpuset), not
  // those of the machine.
  cpu_set_t usable;
  CPU_ZERO(&usable);
  // If the affinity cannot be read, the machine's thread count is used, which may be 0 when
  // unknown. The clamp covers that as well: 2 cores give 4 threads, 6 give 6 and 16 give 8.
  int cores = sched_getaffinity(0, sizeof usable, &usable) == 0 ? CPU_COUNT(&usable)
                                                                : static_cast<int>(std::thread::hardware_concurrency());
  // At least 4 on a machine of few cores: its clients take their turns on
  // the same cores, and each thread of ssisim gets its share of them.
  return std::clamp(cores, 4, 8);
}

std::string usage_text() {
  std::string profiles;
  // The names come from the profile table, so a new profile shows up in the help by itself. The
  // first one is shown as the default.
  for (std::string_view p : profile_names()) {
    if (!profiles.empty()) profiles += ", ";
    profiles += p;
  }
  return "Usage: ssisim [OPTION]...\n"
         "Simulated SSI and library server: takes client requests of packet versions 2 to 4\n"
         "and answers each with an acknowledgement, intermediate and final responses.\n"
         "Options with a value take it as --name=VALUE or --name VALUE.\n"
         "\n"
         "  --socket NAME            SSI socket to listen on (default: $TOLMA_SSI_SOCKET, else 50004):\n"
         "                           a decimal port number from 0 to 65535 written in 1 to 14\n"
         "                           digits; 0 lets the system choose a free port\n"
         "  --event-log-socket NAME  event logger socket (default 50001; 0: the system chooses)\n"
         "  --no-event-log           do not act as the event logger\n"
         "  --event-log FILE         append received event-log and inform messages to FILE\n"
         "                           (default: standard output)\n"
         "  --profile NAME           how the library server answers: " +
         profiles + " (default " + std::string(profile_names().front()) +
         ")\n"
         "  --inventory FILE         library profile: the library to start from\n"
         "  --state FILE             library profile: keep the library's state in FILE (SQLite);\n"
         "                           a later run starts from it and ignores --inventory\n"
         "  --media DIR              library profile: keep each cartridge's data in\n"
         "                           DIR/cartridges/LABEL; a loaded drive's device path is\n"
         "                           DIR/drives/ACS,LSM,PANEL,DRIVE\n"
         "  --delay COMMAND=SECONDS  library profile: COMMAND takes this long (repeatable)\n"
         "  --fail COMMAND=STATUS[:COUNT]\n"
         "                           library profile: COMMAND fails with STATUS, COUNT times or\n"
         "                           always (repeatable)\n"
         "  --trace FILE             record every request and response in FILE as a packet trace\n"
         "  --pcap FILE              write every message received and sent to FILE as TCP traffic\n"
         "                           (pcap format)\n"
         "  --ready-file FILE        write the ready line to FILE as well\n"
         "  --read-timeout SECONDS   drop a peer that has not sent its whole message within this\n"
         "                           time (1 to 3600, default 5)\n"
         "  --http PORT              serve the status page, the state and the fault API on\n"
         "                           127.0.0.1:PORT (0: a free port)\n"
         "  --token-file FILE        with --http: write the status server's access token to FILE\n"
         "                           (default: the unit's runtime folder under systemd, else a\n"
         "                           new folder under $TMPDIR or /tmp)\n"
         "  --threads N              threads that carry connections, 1 to 64: one reads the\n"
         "                           requests and answers them, the others deliver the responses\n"
         "                           (default: the cores it may run on, 4 to 8)\n"
         "  --version                print the version and exit\n"
         "  --help                   show this text and exit\n"
         "\n"
         "When it listens, ssisim prints \"ssisim: ready on socket N\" with the actual port\n"
         "(followed by \", event log on socket M\" when the event logger's port was 0, and by\n"
         "\", http on port P, token file PATH\" with --http).\n"
         "It stops on SIGTERM or SIGINT.\n"
         "\n"
         "Exit status: 0 stopped by SIGTERM or SIGINT; 1 it could not start; 2 the command line\n"
         "is wrong; 3 stopped, but the trace, capture file or event log could not be written in full\n"
         "(a full disk): it ends with the last message written whole.\n";
}

// Fills options and returns true, or returns false with a message in error. Fields set before a
// failure keep their new values, so options should not be used after false.
bool parse_options(int argc, char** argv, Options& options, std::string& error) {
  bool socket_from_environment = false;
  const char* env = std::getenv("TOLMA_SSI_SOCKET");
  // An empty variable counts as unset. The name is not checked yet, because --socket may still
  // replace it.
  if (env != nullptr && *env != '\0') {
    options.server.ssi_socket = env;
    socket_from_environment = true;
  }
  bool delays_given = false;
  bool failures_given = false;
  // Set before the scan, so that --threads can override it.
  options.server.threads = default_thread_count();

  opterr = 0;  // the messages below say what is wrong
  optind = 0;  // a full new scan on every call
  for (;;) {
    // Options end at the first argument that is none ("+"); a missing value
    // is told apart from an unknown option (":").
    int previous = optind == 0 ? 1 : optind;
    // An optind of 0 makes getopt start over at argument 1, which is why previous is 1 then. It
    // keeps the position of the argument being read, since optind has already moved on when an
    // error is reported.
    int id = getopt_long(argc, argv, "+:h", st_long_options, nullptr);
    if (id == -1) break;
    const char* value = optarg;
    switch (id) {
      case OPT_HELP: options.help = true; break;
      case OPT_VERSION: options.version = true; break;
      case OPT_SOCKET:
        options.server.ssi_socket = value;
        // The name now comes from the command line, so an error about it must not blame the
        // environment.
        socket_from_environment = false;
        break;
      case OPT_EVENT_LOG_SOCKET: options.server.event_log_socket = value; break;
      case OPT_NO_EVENT_LOG: options.server.event_log = false; break;
      case OPT_EVENT_LOG: options.server.event_log_file = value; break;
      case OPT_PROFILE: options.profile = value; break;
      case OPT_TRACE: options.server.trace_file = value; break;
      case OPT_PCAP: options.server.pcap_file = value; break;
      case OPT_READY_FILE: options.ready_file = value; break;
      case OPT_INVENTORY: options.library.inventory_path = value; break;
      case OPT_STATE: options.library.state_path = value; break;
      case OPT_MEDIA: options.library.media_path = value; break;
      case OPT_DELAY: {
        std::string why;
        // Each --delay goes to the same library options, which is how the option can be repeated.
        // The parser's reason is added to the message.
        if (!parse_library_delay(value, options.library, why)) {
          error = std::string("invalid --delay \"") + value + "\": " + why;
          return false;
        }
        delays_given = true;
        break;
      }
      case OPT_FAIL: {
        std::string why;
        if (!parse_library_failure(value, options.library, why)) {
          error = std::string("invalid --fail \"") + value + "\": " + why;
          return false;
        }
        failures_given = true;
        break;
      }
      case OPT_READ_TIMEOUT: {
        int seconds = 0;
        if (!st_number(value, 1, 3600, seconds)) {
          error = std::string("invalid --read-timeout \"") + value + "\": 1 to 3600 seconds";
          return false;
        }
        // At most 3600 seconds, so the product of 3600000 fits in an int.
        options.server.read_timeout_ms = seconds * 1000;
        break;
      }
      case OPT_THREADS:
        // The number is written straight into the options; on failure the default stays there and
        // the parse ends.
        if (!st_number(value, 1, MAX_THREADS, options.server.threads)) {
          error = std::string("invalid --threads \"") + value + "\": 1 to " + std::to_string(MAX_THREADS);
          return false;
        }
        break;
      case OPT_TOKEN_FILE:
        // An empty name is refused here because the check after the loop takes an empty token_file
        // to mean that the option was not given.
        if (*value == '\0') {
          error = "invalid --token-file \"\": a file name";
          return false;
        }
        options.token_file = value;
        break;
      case OPT_HTTP:
        // Port 0 is accepted and asks for a free port. A negative number cannot be given, which
        // leaves it to mean that there is no status server.
        if (!st_number(value, 0, 65535, options.http_port)) {
          error = std::string("invalid --http \"") + value + "\": a port number from 0 to 65535";
          return false;
        }
        break;
      // The leading ':' in the option string makes getopt_long return this for a missing value.
      case ':': error = "option " + st_written(argv[previous]) + " needs a value"; return false;
      default: {
        // An unknown or ambiguous option, or a value given to one that takes none.
        const char* arg = previous < argc ? argv[previous] : "";
        std::string written = st_written(arg);
        bool takes_none = false;
        std::string candidates;
        // Compares what the user wrote with every long name to find out which mistake it was.
        // "--help=1" is cut to "--help", which exactly matches an option without a value.
        for (const struct option* o = st_long_options; o->name != nullptr; ++o) {
          std::string name = std::string("--") + o->name;
          takes_none = takes_none || (o->has_arg == no_argument && written == name);
          // Collects the names that begin with the written text, since getopt_long accepts unique
          // abbreviations. "--event" fits --event-log-socket and --event-log. The length test
          // keeps a bare "--" or a short option from matching.
          if (written.size() > 2 && name.compare(0, written.size(), written) == 0)
            candidates += (candidates.empty() ? "" : ", ") + name;
        }
        // The most specific finding comes first. A comma in candidates means at least two names
        // fit, so the abbreviation is ambiguous. Only an argument without "--" is reported by the
        // single letter in optopt.
        if (takes_none)
          error = "option " + written + " takes no value";
        else if (candidates.find(',') != std::string::npos)
          error = "ambiguous option " + written + " (" + candidates + ")";
        else if (optopt != 0 && optopt != '?' && std::strncmp(arg, "--", 2) != 0)
          error = std::string("unknown option -") + static_cast<char>(optopt);
        else
          error = "unknown option " + written;
        return false;
      }
    }
  }
  // The scan stops at the first argument that is not an option, and ssisim takes none of those.
  // Whatever is left, even after a "--", is an error.
  if (optind < argc) {
    error = std::string("unexpected argument \"") + argv[optind] + "\"";
    return false;
  }
  // Help and version skip the checks below, so a bad socket name in the environment does not keep
  // the help from being shown.
  if (options.help || options.version) return true;

  // Checks the name that won, whether it came from the option, the environment or the default. An
  // empty answer means the name is good.
  std::string problem = socket_name_problem(options.server.ssi_socket);
  if (!problem.empty()) {
    error = "invalid SSI socket name \"" + options.server.ssi_socket + "\"" +
            (socket_from_environment ? " (from TOLMA_SSI_SOCKET)" : "") + ": " + problem;
    return false;
  }
  // With --no-event-log the event logger's socket is not used, so a bad name for it is let
  // through.
  if (options.server.event_log) {
    problem = socket_name_problem(options.server.event_log_socket);
    if (!problem.empty()) {
      error = "invalid event-log socket name \"" + options.server.event_log_socket + "\": " + problem;
      return false;
    }
  }
  bool known = false;
  // The comparison is exact, so a profile name can be neither shortened nor written in another
  // case.
  for (std::string_view p : profile_names()) known = known || p == options.profile;
  if (!known) {
    error = "unknown profile \"" + options.profile + "\"";
    return false;
  }
  // Runs once the profile is known to exist and all options are read, so the order of the options
  // on the command line makes no difference.
  st_warn_unused(options, delays_given, failures_given);
  // A negative port means --http was not given, so the token file would never be written. The
  // start still goes on, with a warning.
  if (!options.token_file.empty() && options.http_port < 0)
    options.warnings.push_back("--token-file is not used: only the status server (--http) has a token");
  return true;
}

}  // namespace ssisim
