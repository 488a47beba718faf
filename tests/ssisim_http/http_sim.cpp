/*
 * Starts a simulator process for a test, sends requests to its status server and collects the
 * client library's responses. The constructor waits for the ready line and takes the HTTP port and
 * the token file from it, so requests make sense only once ready() holds. Each request opens its
 * own client on that port, and changes carry the token. Client calls go another way, through the
 * socket that use_for_client puts in the environment.
 */
#include "http_sim.h"

#include <httplib.h>
// The resolver header it includes names a macro STATUS, the status type here.
#undef STATUS

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ready_line.h"

namespace http_test {

namespace {

tolma_test::SimOptions st_options(std::vector<std::string> args, bool event_logger, int fd_limit) {
  tolma_test::SimOptions o;
  o.fd_limit = fd_limit;
  o.args = {"--inventory", tolma_test::example_inventory(), "--http", "0"};
  if (!event_logger) o.args.push_back("--no-event-log");
  o.args.insert(o.args.end(), args.begin(), args.end());
  return o;
}

Reply st_reply(const httplib::Result& r) {
  Reply out;
  if (r) {
    out.status = r->status;
    out.body = r->body;
  }
  return out;
}

}  // namespace

// Parses without exceptions: a body that is not JSON gives a discarded value, which is_discarded()
// tells.
nlohmann::json Reply::json() const { return nlohmann::json::parse(body, nullptr, false); }

HttpSim::HttpSim(std::vector<std::string> args, bool event_logger, int fd_limit)
    : sim_(st_options(std::move(args), event_logger, fd_limit)) {
  // The port stays -1 here, so ready() is false.
  if (!sim_.wait_ready()) return;
  std::string line = tolma_test::read_file(sim_.dir().file("ready"));
  token_path_ = ssisim::ready_field(line, ssisim::READY_TOKEN_FILE_KEY);
  token_ = tolma_test::read_file(token_path_);
  while (!token_.empty() && token_.back() == '\n') token_.pop_back();
  // A missing or non-numeric field gives 0, which ready() also takes as not started.
  http_port_ = std::atoi(ssisim::ready_field(line, ssisim::READY_HTTP_KEY).c_str());
}

Reply HttpSim::get(const std::string& path) {
  httplib::Client c("127.0.0.1", http_port_);
  c.set_read_timeout(10, 0);
  return st_reply(c.Get(path));
}

Reply HttpSim::post(const std::string& path, const std::string& body, const std::string& token) {
  httplib::Client c("127.0.0.1", http_port_);
  c.set_read_timeout(10, 0);
  httplib::Headers headers;
  if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
  return st_reply(c.Post(path, headers, body, "application/json"));
}

Reply HttpSim::del(const std::string& path) {
  httplib::Client c("127.0.0.1", http_port_);
  c.set_read_timeout(10, 0);
  return st_reply(c.Delete(path, httplib::Headers{{"Authorization", "Bearer " + token_}}));
}

// This changes the environment of the whole test process, replacing an earlier simulator's socket.
void HttpSim::use_for_client() const { setenv("TOLMA_SSI_SOCKET", sim_.socket().c_str(), 1); }

Responses until_final(SEQ_NO seq, int timeout_s, int reads) {
  Responses out;
  static uint8_t buffer[ACS_RESPONSE_BUFFER_SIZE];
  for (int i = 0; i < reads; ++i) {
    SEQ_NO got = 0;
    REQ_ID req = 0;
    ACS_RESPONSE_TYPE type = RT_NONE;
    STATUS s = acs_response(timeout_s, &got, &req, &type, buffer);
    // Another request's response is dropped but still uses up one of `reads`.
    if (type != RT_NONE && got != seq) continue;
    out.types.push_back(type);
    out.statuses.push_back(s);
    // The static buffer is overwritten by the next read, so the record is copied.
    if (type == RT_INTERMEDIATE || type == RT_FINAL) out.records.emplace_back(buffer, buffer + sizeof buffer);
    if (type == RT_FINAL) {
      out.final_status = s;
      out.final_record.assign(buffer, buffer + sizeof buffer);
      break;
    }
    // STATUS_PENDING without a response means keep reading; another status ends the loop.
    if (type == RT_NONE && s != STATUS_PENDING) break;
  }
  return out;
}

VOLID volume(const char* label) {
  VOLID v{};
  std::snprintf(v.external_label, sizeof v.external_label, "%s", label);
  return v;
}

}  // namespace http_test
