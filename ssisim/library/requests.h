// Request bodies read into their records, for the library's commands: a
// body shorter than its record leaves the rest zero, and a count from the
// request is bounded by the room its list has.
#ifndef SSISIM_LIBRARY_REQUESTS_H
#define SSISIM_LIBRARY_REQUESTS_H

#include <algorithm>
#include <cstring>
#include <string>

#include "acs_query.h"
#include "acs_requests.h"
#include "library/model.h"
#include "protocol/profile.h"

namespace ssisim::library {

template <typename T>
T request_body(const Request& r) {
  T t{};
  std::memcpy(&t, r.body(), std::min(sizeof t, r.body_length()));
  return t;
}

inline std::size_t bounded_count(uint16_t count) { return std::min<std::size_t>(count, MAX_ID_COUNT); }

inline std::string request_user(const Request& r) {
  const char* user = reinterpret_cast<const char*>(r.message) + offsetof(MESSAGE_HEADER, access_id);
  std::size_t n = 0;
  while (n < MAX_USER_LENGTH && user[n] != '\0') ++n;
  return std::string(user, n);
}

}  // namespace ssisim::library

#endif
