// The simulator with its status server, for one test: the program started
// with --http 0, the status server's port and access token read from its
// ready line, and requests to it; plus the client library's responses read
// up to a request's final one.
#ifndef SSISIM_HTTP_TESTS_HTTP_SIM_H
#define SSISIM_HTTP_TESTS_HTTP_SIM_H

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "acsapi.h"
#include "test_process.h"

namespace http_test {

struct Reply {
  int status = -1;  // HTTP status, -1 when no answer came
  std::string body;
  nlohmann::json json() const;
};

class HttpSim {
 public:
  // Starts ssisim with the example inventory, --http 0 and `args`; as the
  // event logger on its fixed socket when `event_logger`, else with
  // --no-event-log; with at most `fd_limit` open descriptors when not 0.
  explicit HttpSim(std::vector<std::string> args = {}, bool event_logger = false, int fd_limit = 0);
  bool ready() const { return http_port_ > 0; }
  int http_port() const { return http_port_; }
  const std::string& token_path() const { return token_path_; }
  const std::string& token() const { return token_; }
  tolma_test::SimProcess& process() { return sim_; }

  Reply get(const std::string& path);
  // A change with the token (`token` "" sends none).
  Reply post(const std::string& path, const std::string& body, const std::string& token);
  Reply post(const std::string& path, const std::string& body) { return post(path, body, token_); }
  Reply del(const std::string& path);
  // Points the client library at this simulator.
  void use_for_client() const;

 private:
  tolma_test::SimProcess sim_;
  int http_port_ = -1;
  std::string token_path_;
  std::string token_;
};

struct Responses {
  std::vector<ACS_RESPONSE_TYPE> types;  // of request `seq`, in order
  std::vector<STATUS> statuses;
  STATUS final_status = STATUS_PENDING;
  std::vector<uint8_t> final_record;
  std::vector<std::vector<uint8_t>> records;  // every intermediate and final record
};
// Reads responses with acs_response(timeout_s) until the final one of
// `seq`, or until `reads` reads were made.
Responses until_final(SEQ_NO seq, int timeout_s = 5, int reads = 30);

VOLID volume(const char* label);

}  // namespace http_test

#endif
