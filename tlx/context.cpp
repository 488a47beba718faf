/*
 * Settles which socket an invocation talks to and how long it may take. set_up_requests checks the
 * timeout, then the socket, and starts the clock last, so a usage error leaves the deadline
 * untouched. After that, remaining() measures against that one deadline, however many exchanges
 * follow.
 */
#include "context.h"

#include <cstdlib>

namespace {

constexpr double MAX_TIMEOUT_SECONDS = 86400;

// A socket name the client library takes: a decimal port of this host.
bool st_valid_port(const std::string& name) {
  // At most five characters keeps strtol far from overflow; "65536" passes here and fails the
  // range test below, while "+80" fails on its sign.
  if (name.empty() || name.size() > 5) return false;
  for (char c : name)
    if (c < '0' || c > '9') return false;
  long port = std::strtol(name.c_str(), nullptr, 10);
  return port >= 1 && port <= 65535;
}

}  // namespace

void Context::start_clock(double default_seconds) {
  limit_seconds = timeout ? *timeout : default_seconds;
  deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                    std::chrono::duration<double>(limit_seconds));
}

double Context::remaining() const {
  return std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
}

std::string Context::socket_name() const {
  if (!socket.empty()) return socket;
  // A variable that is set but empty gives an empty name, which prepare_socket then refuses.
  const char* env = std::getenv("TOLMA_SSI_SOCKET");
  return env != nullptr ? env : "50004";
}

std::string Context::prepare_socket() const {
  std::string name = socket_name();
  if (!st_valid_port(name)) {
    std::string origin = socket.empty() ? "TOLMA_SSI_SOCKET" : "--socket";
    return origin + " \"" + name + "\" is not a port number (1 to 65535)";
  }
  if (setenv("TOLMA_SSI_SOCKET", name.c_str(), 1) != 0) return "cannot set TOLMA_SSI_SOCKET";
  return "";
}

std::string Context::set_up_requests(double default_seconds) {
  // Written as a negated range so that NaN, which fails both comparisons, is refused too.
  if (timeout && !(*timeout > 0 && *timeout <= MAX_TIMEOUT_SECONDS))
    return "--timeout must be more than 0 and at most 86400 seconds";
  std::string problem = prepare_socket();
  if (!problem.empty()) return problem;
  start_clock(default_seconds);
  return "";
}
