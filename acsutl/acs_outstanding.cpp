// The table of outstanding requests.
#include "acs_outstanding.h"

#include <cstring>
#include <deque>

#include "acs_response_util.h"
#include "acsipc.h"
#include "ipc_header.h"

namespace {

struct Outstanding {
  uint16_t packet_id;
  COMMAND command;
  uint16_t message_id;  // from the acknowledgement; 0 until one came
};

std::deque<Outstanding> st_table;

// The digits of a socket name without its leading zeros; false when the
// name is empty or holds anything but digits. `name` ends at its first NUL
// or after `size` characters.
bool st_port_digits(const char* name, size_t size, const char** digits, size_t* length) {
  size_t end = 0;
  while (end < size && name[end] != '\0') {
    if (name[end] < '0' || name[end] > '9') return false;
    ++end;
  }
  if (end == 0) return false;
  size_t start = 0;
  while (start + 1 < end && name[start] == '0') ++start;
  *digits = name + start;
  *length = end - start;
  return true;
}

}  // namespace

void acs_outstanding_add(uint16_t packet_id, COMMAND command) {
  if (st_table.size() >= static_cast<size_t>(ACS_MAX_OUTSTANDING)) st_table.pop_front();
  st_table.push_back(Outstanding{packet_id, command, 0});
}

bool acs_outstanding_take(const uint8_t* message, int byte_count) {
  if (message == nullptr || byte_count < PKT_MESSAGE_OPTIONS + static_cast<int>(sizeof(uint8_t))) return false;
  const uint16_t packet_id = load_be16(message + PKT_PACKET_ID);
  const auto command = static_cast<COMMAND>(load_be32(message + PKT_COMMAND));
  const uint8_t options = message[PKT_MESSAGE_OPTIONS];
  auto same = [&](const Outstanding& o) { return o.packet_id == packet_id && o.command == command; };
  // Without the extended header the message is not classified at all: it
  // neither acknowledges nor ends its request.
  if ((options & EXTENDED) == 0) {
    for (const Outstanding& o : st_table)
      if (same(o)) return true;
    return false;
  }

  if ((options & INTERMEDIATE) == 0 && (options & ACKNOWLEDGE) != 0) {
    uint16_t message_id = 0;
    if (byte_count >= ACK_MESSAGE_ID_OFFSET + static_cast<int>(sizeof(MESSAGE_ID)))
      message_id = load_be16(message + ACK_MESSAGE_ID_OFFSET);
    // The request this acknowledgement already named, else the first one
    // still without an acknowledgement.
    for (Outstanding& o : st_table)
      if (same(o) && o.message_id != 0 && o.message_id == message_id) return true;
    for (Outstanding& o : st_table) {
      if (same(o) && o.message_id == 0) {
        o.message_id = message_id;
        return true;
      }
    }
    return false;
  }
  for (auto it = st_table.begin(); it != st_table.end(); ++it) {
    if (!same(*it)) continue;
    if ((options & INTERMEDIATE) == 0) st_table.erase(it);  // a final response ends the request
    return true;
  }
  return false;
}

bool acs_from_ssi(const uint8_t* message, int byte_count) {
  if (message == nullptr || byte_count < PKT_RETURN_SOCKET + SOCKNAME_SIZE) return false;
  const char* ssi = acs_get_sockname();
  if (ssi == nullptr) return false;
  const char* want;
  size_t want_length;
  const char* got;
  size_t got_length;
  if (!st_port_digits(ssi, std::strlen(ssi), &want, &want_length)) return false;
  if (!st_port_digits(reinterpret_cast<const char*>(message + PKT_RETURN_SOCKET), SOCKNAME_SIZE, &got, &got_length))
    return false;
  return got_length == want_length && std::memcmp(got, want, got_length) == 0;
}

int acs_outstanding_count() { return static_cast<int>(st_table.size()); }

void acs_outstanding_clear() { st_table.clear(); }
