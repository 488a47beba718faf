#include "ssisim.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "gateway/server.h"
#include "gateway/wire.h"
#include "http/status_server.h"
#include "options.h"
#include "profiles.h"
#include "ready_line.h"
#include "service_notify.h"

namespace ssisim {

namespace {

volatile sig_atomic_t st_wake_fd = -1;

extern "C" void st_on_signal(int) {
  int saved = errno;
  char byte = 1;
  if (st_wake_fd >= 0) {
    ssize_t ignored = write(st_wake_fd, &byte, 1);
    (void)ignored;
  }
  errno = saved;
}

// Writes the ready line to `path` through a temporary file, so that a reader
// never sees a partial line.
bool st_write_ready_file(const std::string& path, const char* line) {
  std::string temporary = path + ".tmp";
  std::FILE* f = std::fopen(temporary.c_str(), "w");
  if (f == nullptr) return false;
  bool ok = std::fputs(line, f) >= 0;
  ok = (std::fclose(f) == 0) && ok;
  if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

int run_main(int argc, char** argv) {
  Options options;
  std::string error;
  if (!parse_options(argc, argv, options, error)) {
    std::fprintf(stderr, "ssisim: %s\nTry 'ssisim --help'.\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(usage_text().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::fputs(version_text().c_str(), stdout);
    return 0;
  }
  for (const std::string& warning : options.warnings) std::fprintf(stderr, "ssisim: warning: %s\n", warning.c_str());
  // Faults and request records, shared with the status server.
  auto faults = std::make_shared<FaultTable>();
  auto monitor = std::make_shared<RequestMonitor>();
  options.library.faults = faults;
  options.server.faults = faults;
  if (options.http_port >= 0) options.server.monitor = monitor;
  options.library.warn = [](const std::string& warning) {
    std::fprintf(stderr, "ssisim: warning: %s\n", warning.c_str());
  };
  std::unique_ptr<Profile> profile = make_profile(options.profile, options.library, error);
  if (profile == nullptr) {
    // An unknown name is a usage error (the option check refuses it first).
    bool known = false;
    for (std::string_view name : profile_names()) known = known || name == options.profile;
    std::fprintf(stderr, "ssisim: %s\n", error.c_str());
    return known ? 1 : 2;
  }

  signal(SIGPIPE, SIG_IGN);
  Server server(options.server, std::move(profile));
  if (!server.start(error)) {
    std::fprintf(stderr, "ssisim: %s\n", error.c_str());
    return 1;
  }
  std::unique_ptr<HttpService> http;
  if (options.http_port >= 0) {
    http = std::make_unique<HttpService>(server, faults, monitor);
    http->set_token_file(options.token_file);
    if (!http->start(options.http_port, error)) {
      std::fprintf(stderr, "ssisim: %s\n", error.c_str());
      return 1;
    }
  }
  st_wake_fd = server.wake_fd();
  struct sigaction action {};
  action.sa_handler = st_on_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);

  // A system-chosen event logger port follows the SSI port, so that clients
  // of the logger can find it too, and then the status server's port and its
  // access token file.
  ReadyLine ready;
  ready.ssi_port = server.ssi_port();
  if (options.server.event_log && parse_socket_name(options.server.event_log_socket.c_str()) == 0)
    ready.event_log_port = server.event_log_port();
  if (http) {
    ready.http_port = http->port();
    ready.token_file = http->token_path();
  }
  const std::string line = ready_line(ready);
  // The file first: whoever sees the line on standard output finds the file
  // in place too.
  if (!options.ready_file.empty() && !st_write_ready_file(options.ready_file, line.c_str())) {
    std::fprintf(stderr, "ssisim: cannot write ready file %s: %s\n", options.ready_file.c_str(), std::strerror(errno));
    return 1;
  }
  std::fputs(line.c_str(), stdout);
  std::fflush(stdout);
  // A unit of Type=notify waits for this; without it there is no one to tell.
  const std::string status = line.substr(0, line.size() - 1);
  if (!notify_service_manager("READY=1\nMAINPID=" + std::to_string(getpid()) + "\nSTATUS=" + status + "\n", error))
    std::fprintf(stderr, "ssisim: warning: %s\n", error.c_str());
  server.run();
  if (!notify_service_manager("STOPPING=1\n", error)) std::fprintf(stderr, "ssisim: warning: %s\n", error.c_str());
  if (http) http->stop();
  return server.records_complete() ? 0 : EXIT_RECORDS_INCOMPLETE;
}

}  // namespace ssisim
