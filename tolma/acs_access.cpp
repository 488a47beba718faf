// The access id carried by requests, the packet version in force, and the
// printable names of the client API.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "acs_request_util.h"
#include "acsapi.h"
#include "acsipc.h"

namespace {
bool st_version_warned = false;
}

STATUS acs_set_access(const char* user_id) {
  STATUS status = acs_verify_ssi_running();
  if (status != STATUS_SUCCESS) return status;
  if (user_id == nullptr) {
    // Only the first byte: the rest of the access id stays as it was.
    global_aid.user_id.user_label[0] = '\0';
    return STATUS_SUCCESS;
  }
  size_t length = strnlen(user_id, USERID_SIZE + 1);
  if (length > static_cast<size_t>(USERID_SIZE)) return STATUS_INVALID_VALUE;
  // A 64-character text fills the user id; its terminator lands on the first
  // byte of the password, which the client never sets.
  std::memcpy(&global_aid, user_id, length + 1);
  return STATUS_SUCCESS;
}

int acs_get_packet_version() {
  const char* value = std::getenv("TOLMA_PACKET_VERSION");
  if (value == nullptr) return VERSION4;
  // Leading blanks, an optional sign, decimal digits up to the first other
  // character; no digits give 0. Out-of-range values are held at the limits.
  const char* p = value;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long long number = 0;
  for (; *p >= '0' && *p <= '9'; ++p)
    if (number <= INT_MAX) number = number * 10 + (*p - '0');
  if (negative) number = -number;
  if (number > INT_MAX) number = INT_MAX;
  if (number < INT_MIN) number = INT_MIN;
  int version = static_cast<int>(number);
  if (version >= VERSION2 && version <= VERSION4) return version;
  if (!st_version_warned) {
    acs_caller = ACS_CALLER_GET_PACKET_VERSION;
    acs_error(ACSMSG_INVALID_PACKET_VERSION, version, static_cast<int>(VERSION4));
    st_version_warned = true;
  }
  return VERSION4;
}

const char* acs_status(STATUS status) { return cl_status(status); }
const char* acs_command(COMMAND command) { return cl_command(command); }
const char* acs_type(TYPE type) { return cl_type(type); }
const char* acs_state(STATE state) { return cl_state(state); }
