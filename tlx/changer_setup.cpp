#include "changer_setup.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "cl_ipc.h"
#include "commands.h"
#include "exit_status.h"

namespace {

// True when nothing listens on the gateway's port at the address the
// client library sends to (this host's, else loopback). The library
// retries a refused connection for seconds; a changer call, which backup
// software makes many of, says so at once instead.
bool st_gateway_refuses(const std::string& port_text) {
  const long port = std::strtol(port_text.c_str(), nullptr, 10);
  if (port <= 0 || port > 65535) return false;
  struct in_addr address {};
  address.s_addr = htonl(INADDR_LOOPBACK);
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0) {
    struct in_addr own {};
    if (cl_ipc_host_address(host, &own, nullptr, 0)) address = own;
  }
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  struct sockaddr_in to {};
  to.sin_family = AF_INET;
  to.sin_addr = address;
  to.sin_port = htons(static_cast<uint16_t>(port));
  const bool refused = connect(fd, reinterpret_cast<struct sockaddr*>(&to), sizeof to) != 0 && errno == ECONNREFUSED;
  close(fd);
  return refused;
}

}  // namespace

bool changer_gateway_refuses(const Context& ctx, std::string& error) {
  if (!st_gateway_refuses(ctx.socket_name())) return false;
  error = "the gateway refuses connections on socket " + ctx.socket_name() + ": is it running?";
  return true;
}

std::optional<int> changer_number(const std::string& text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

std::optional<ChangerSetup> set_up_changer(Context& ctx, const std::string& config_path, std::string& error,
                                           int& exit_status, bool talks_to_gateway) {
  exit_status = EXIT_USAGE;
  ChangerSetup setup;
  std::optional<ChangerConfig> config = read_changer_config(config_path, error);
  if (!config) return std::nullopt;
  setup.config = std::move(*config);
  if (ctx.socket.empty()) ctx.socket = setup.config.socket;
  error = ctx.set_up_requests(setup.config.timeout.value_or(OPERATION_TIMEOUT_SECONDS));
  if (!error.empty()) return std::nullopt;
  if (talks_to_gateway && changer_gateway_refuses(ctx, error)) {
    exit_status = EXIT_NO_ANSWER;
    return std::nullopt;
  }
  // The wait for another call's lock counts against this call's timeout.
  setup.memory = std::make_unique<ChangerMemory>(setup.config.state_file, ctx.remaining());
  if (!setup.memory->error().empty()) {
    error = setup.memory->error();
    if (setup.memory->timed_out()) exit_status = EXIT_NO_ANSWER;
    return std::nullopt;
  }
  return setup;
}
