#include "sim_client.h"

#include <httplib.h>
// The resolver header it includes names a macro STATUS, the status type of
// the client library.
#undef STATUS

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "ready_line.h"

namespace {

constexpr std::size_t MAX_READY_LINE = 4096;
constexpr std::size_t MAX_TOKEN = 256;

// Leaves port untouched on failure. "8080x" fails because parsing stops at the x, and an overlong
// number is clamped by strtol to a value above 65535.
bool st_port(const std::string& text, int& port) {
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v < 1 || v > 65535) return false;
  port = static_cast<int>(v);
  return true;
}

// 2.5 becomes 2 s and 500000 µs. The limit applies to connecting, reading and writing separately,
// so a request may last longer than `seconds`.
void st_timeouts(httplib::Client& c, double seconds) {
  if (seconds <= 0) seconds = 0.001;
  auto whole = static_cast<time_t>(seconds);
  auto micro = static_cast<time_t>((seconds - static_cast<double>(whole)) * 1e6);
  c.set_connection_timeout(whole, micro);
  c.set_read_timeout(whole, micro);
  c.set_write_timeout(whole, micro);
}

// Any HTTP response counts as an answer here, even a 500; only a transport failure leaves status
// at -1.
SimReply st_reply(const httplib::Result& r) {
  SimReply out;
  if (!r) {
    out.failure = "the status server does not answer (" + httplib::to_string(r.error()) + ")";
    return out;
  }
  out.status = r->status;
  out.body = r->body;
  return out;
}

}  // namespace

std::string SimClient::resolve(const SimEndpoint& endpoint) {
  std::string ready = endpoint.ready_file;
  if (ready.empty()) {
    const char* env = std::getenv("TOLMA_SIM_READY_FILE");
    if (env != nullptr) ready = env;
  }
  // Told of no simulator: the packaged service's, where it runs.
  if (ready.empty() && endpoint.port == 0 && access(ssisim::SERVICE_READY_FILE, F_OK) == 0)
    ready = ssisim::SERVICE_READY_FILE;
  std::string line;
  if (!ready.empty()) {
    std::ifstream in(ready);
    if (!in) return "cannot read the ready file " + ready;
    std::getline(in, line);
    if (line.size() > MAX_READY_LINE || line.rfind(ssisim::READY_PREFIX, 0) != 0)
      return ready + " is not an ssisim ready file";
  }
  port_ = endpoint.port;
  // Port 0 means not given, so the file's port is read only then; an explicit port stands even
  // beside a ready file.
  if (port_ == 0 && !line.empty() && !st_port(ssisim::ready_field(line, ssisim::READY_HTTP_KEY), port_))
    return "the simulator of " + ready + " runs without --http";
  if (port_ == 0)
    return std::string(
               "name the simulator: --ready-file FILE (or TOLMA_SIM_READY_FILE), or --http PORT (the ssisim "
               "service's ") +
           ssisim::SERVICE_READY_FILE + " is not there)";
  token_file_ = !endpoint.token_file.empty() ? endpoint.token_file
                                             : ssisim::ready_field(line, ssisim::READY_TOKEN_FILE_KEY);
  return "";
}

SimReply SimClient::get(const std::string& path, double timeout_seconds) const {
  httplib::Client c("127.0.0.1", port_);
  st_timeouts(c, timeout_seconds);
  return st_reply(c.Get(path));
}

SimReply SimClient::send(const std::string& method, const std::string& path, const std::string& body,
                         double timeout_seconds) const {
  SimReply out;
  if (token_file_.empty()) {
    out.failure = "a change needs the access token: --token-file FILE or --ready-file FILE";
    out.not_sent = true;
    return out;
  }
  // Read anew for each change, so a replaced token file takes effect with the next request.
  std::ifstream in(token_file_);
  std::string token;
  if (!in || !std::getline(in, token) || token.empty() || token.size() > MAX_TOKEN) {
    out.failure = "cannot read the access token from " + token_file_;
    out.not_sent = true;
    return out;
  }
  httplib::Client c("127.0.0.1", port_);
  st_timeouts(c, timeout_seconds);
  httplib::Headers headers{{"Authorization", "Bearer " + token}};
  // Methods other than DELETE go out as POST; DELETE ignores the body.
  if (method == "DELETE") return st_reply(c.Delete(path, headers));
  return st_reply(c.Post(path, headers, body, "application/json"));
}
