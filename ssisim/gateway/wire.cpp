/*
 * Checks and builds the fixed-layout parts of messages and turns two kinds of message into log
 * text. Both string checks and return_port rest on parse_socket_name, so they agree on what a port
 * is. The two formatters share one header line, built from the time stamp, the module type and the
 * identifier, and then add their own body. No state is kept between calls. format_inform does not
 * check the length it needs, so is_inform_message has to accept a message first.
 */
#include "gateway/wire.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "be.h"
#include "cl_el.h"
#include "cl_ipc.h"
#include "cl_names.h"
#include "message_header.h"

namespace ssisim {

int parse_socket_name(const char* name, std::size_t max_length) {
  if (name == nullptr) return -1;
  // Looking one character past the limit tells a name that just fits from one that is too long,
  // without reading further.
  std::size_t n = strnlen(name, max_length + 1);
  if (n == 0 || n > max_length) return -1;
  long value = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    value = value * 10 + (name[i] - '0');
    // Tested after every digit, so value is at most 65535 * 10 + 9 = 655359 here and cannot
    // overflow, however many digits follow.
    if (value > 65535) return -1;
  }
  return static_cast<int>(value);
}

std::string socket_name_problem(const std::string& name) {
  if (name.empty()) return "empty";
  if (name.find_first_not_of("0123456789") != std::string::npos) return "not a decimal port number";
  if (name.size() > static_cast<std::size_t>(SOCKNAME_SIZE))
    return "longer than " + std::to_string(SOCKNAME_SIZE) + " digits";
  // Only digits of an allowed length get this far, so the one reason left for a refusal is the
  // value.
  if (parse_socket_name(name.c_str()) < 0) return "a port above 65535";
  return "";
}

int return_port(const IPC_HEADER& header) {
  // The extra byte stays zero and ends the string even when return_socket fills its whole field
  // without a NUL.
  char name[SOCKNAME_SIZE + 1] = {};
  std::memcpy(name, header.return_socket, SOCKNAME_SIZE);
  int port = parse_socket_name(name);
  // Port 0 parses as a valid name, but nothing can connect to it, so it counts as no port here.
  return port > 0 ? port : -1;
}

int message_byte_count(const uint8_t* header) {
  uint32_t count = load_be32(header);
  // Compared while still unsigned: a count such as 0xFFFFFFFF is refused as too large instead of
  // turning into a negative int.
  if (count < static_cast<uint32_t>(IPC_HEADER_SIZE) || count > static_cast<uint32_t>(MAX_MESSAGE_SIZE)) return -1;
  return static_cast<int>(count);
}

IPC_HEADER make_ipc_header(uint32_t byte_count, uint32_t seq_num, const char* own_socket, uint32_t pid) {
  IPC_HEADER h{};
  h.byte_count = byte_count;
  h.module_type = TYPE_SSI;
  h.options = 0;
  h.seq_num = seq_num;
  // strncpy fills the rest of the field with zeros and writes no NUL when the name takes all of
  // it; return_port reads the field back on those terms.
  std::strncpy(h.return_socket, own_socket, SOCKNAME_SIZE);
  h.return_pid = pid;
  h.ipc_identifier = 0;
  return h;
}

bool is_local_peer(const in_addr& peer, const in_addr& local, const std::vector<in_addr>& host_addresses) {
  if ((ntohl(peer.s_addr) >> 24) == 127) return true;
  if (peer.s_addr == local.s_addr) return true;
  for (const in_addr& a : host_addresses)
    if (a.s_addr == peer.s_addr) return true;
  return false;
}

std::string address_text(const in_addr& address) {
  char text[INET_ADDRSTRLEN] = "?";
  inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

std::vector<in_addr> lookup_host_addresses() {
  std::vector<in_addr> out;
  char host[256] = {};
  // The last byte is held back from gethostname, since a name that is cut short may come without a
  // NUL.
  if (gethostname(host, sizeof host - 1) != 0) return out;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Naming one socket type keeps getaddrinfo from listing the same address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &list) != 0) return out;
  for (addrinfo* a = list; a != nullptr; a = a->ai_next) {
    if (a->ai_family != AF_INET || a->ai_addrlen < sizeof(sockaddr_in)) continue;
    sockaddr_in sin{};
    std::memcpy(&sin, a->ai_addr, sizeof sin);
    out.push_back(sin.sin_addr);
  }
  freeaddrinfo(list);
  return out;
}

std::string time_stamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  // localtime_r fills the caller's own tm, so threads do not share a buffer. Months count from 0
  // and years from 1900: a tm_year of 124 is printed as 24.
  localtime_r(&now, &tm);
  char text[40];
  // month-day-year with a two-digit year, then the time of day
  std::snprintf(text, sizeof text, "%02d-%02d-%02d %02d:%02d:%02d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year % 100,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

namespace {

std::string st_header_line(const char* what, const uint8_t* message) {
  IPC_HEADER h;
  // Copies a whole header without knowing the length, so callers must make sure that many bytes
  // are there.
  std::memcpy(&h, message, sizeof h);
  char line[160];
  std::snprintf(line, sizeof line, "%s %s %s[%u]:\n", time_stamp().c_str(), what, cl_type(h.module_type.get()),
                static_cast<unsigned>(h.ipc_identifier.get()));
  return line;
}

}  // namespace

bool format_event_log(const uint8_t* message, std::size_t length, std::string& text) {
  constexpr std::size_t TEXT_AT = offsetof(EVENT_LOG_MESSAGE, text);
  if (message == nullptr || length < TEXT_AT) {
    text = "event-log message too short to hold a log type";
    return false;
  }
  uint32_t log_type = load_be32(message + offsetof(EVENT_LOG_MESSAGE, log_type));
  char what[32];
  if (log_type == CL_EL_LOG_EVENT) {
    std::snprintf(what, sizeof what, "event");
  } else if (log_type == CL_EL_LOG_TRACE) {
    std::snprintf(what, sizeof what, "trace");
  } else {
    std::snprintf(what, sizeof what, "log type %u", static_cast<unsigned>(log_type));
  }
  text = st_header_line(what, message);
  // The text ends at its NUL or at the end of the message, whichever is first.
  const char* start = reinterpret_cast<const char*>(message + TEXT_AT);
  std::size_t room = length - TEXT_AT;
  const void* nul = std::memchr(start, '\0', room);
  std::size_t n = nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - start) : room;
  text.append(start, n);
  // With an empty text the last character is the header line's own newline, so no blank line is
  // added.
  if (text.empty() || text.back() != '\n') text.push_back('\n');
  return true;
}

bool is_inform_message(const uint8_t* message, std::size_t length) {
  if (message == nullptr || length < static_cast<std::size_t>(REQUEST_HEADER_SIZE)) return false;
  // The request header starts right after the IPC header, so its field offsets are counted from
  // IPC_HEADER_SIZE.
  if ((message[IPC_HEADER_SIZE + offsetof(MESSAGE_HEADER, message_options)] & EXTENDED) != 0) return false;
  return load_be32(message + IPC_HEADER_SIZE + offsetof(MESSAGE_HEADER, command)) == COMMAND_UNSOLICITED_EVENT;
}

std::string format_inform(const uint8_t* message, std::size_t length) {
  std::string text = st_header_line("inform", message);
  // The message as far as it came; missing bytes read as zero.
  INFORM_MESSAGE inform{};
  std::memcpy(&inform, message, std::min(sizeof inform, length));
  char line[256];
  std::snprintf(line, sizeof line, "status %s, type %s, error %u, identifier", cl_status(inform.status),
                cl_type(inform.type), static_cast<unsigned>(inform.error));
  text += line;
  for (uint8_t byte : inform.identifier) {
    std::snprintf(line, sizeof line, " %02x", byte);
    text += line;
  }
  text += '\n';
  return text;
}

}  // namespace ssisim
