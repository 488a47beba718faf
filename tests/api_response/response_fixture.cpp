#include "response_fixture.h"

#include "acs_outstanding.h"
#include "acsipc.h"
#include "be.h"
#include "cl_ipc.h"
#include "fake_gateway.h"
#include "ml_log.h"

#include <utility>

namespace resp_test {

namespace {
std::vector<std::string> st_lines;
void st_hook(const char* text) { st_lines.emplace_back(text); }
}  // namespace

LogCapture::LogCapture() {
  st_lines.clear();
  ml_output_register(st_hook);
}
LogCapture::~LogCapture() { ml_output_register(nullptr); }
const std::vector<std::string>& LogCapture::lines() { return st_lines; }
std::string LogCapture::all() {
  std::string s;
  for (const auto& l : st_lines) s += l;
  return s;
}
bool LogCapture::contains(const std::string& text) { return all().find(text) != std::string::npos; }
void LogCapture::clear() { st_lines.clear(); }

bool deliver(const Bytes& message) {
  if (acs_verify_ssi_running() != STATUS_SUCCESS) return false;
  // The set-up connects the log hooks to the event logger; keep them here.
  ml_output_register(st_hook);
  // As if the process had sent the request this message answers.
  if (message.size() >= 64) acs_outstanding_add(load_be16(&message[56]), static_cast<COMMAND>(load_be32(&message[60])));
  return tolma_test::FakeGateway::send_to(my_sock_name, from_ssi(message));
}

Bytes from_ssi(Bytes message) {
  const char* ssi = acs_get_sockname();
  return tolma_test::FakeGateway::with_return_socket(std::move(message), ssi != nullptr ? ssi : "");
}

}  // namespace resp_test
