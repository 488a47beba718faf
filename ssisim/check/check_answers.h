// What the check profile's answers share: the reader of the request body,
// the response body of at most one response's room, and the lists of
// query-like bodies. Internal to check_profile.cpp and check_queries.cpp.
#ifndef SSISIM_CHECK_CHECK_ANSWERS_H
#define SSISIM_CHECK_CHECK_ANSWERS_H

#include <algorithm>
#include <cstddef>

#include "acs_query.h"
#include "acs_requests.h"
#include "acs_responses.h"
#include "byte_view.h"
#include "protocol/profile.h"
#include "protocol/response_body.h"

namespace ssisim::check_answers {

constexpr std::size_t HEADER = sizeof(MESSAGE_HEADER);
constexpr std::size_t RS = sizeof(RESPONSE_STATUS);

// Short names of the records whose offsets the answers use.
using VSE = VOLUME_STATUS_ELEMENT;
using ISE = IDENTIFIER_STATUS_ELEMENT;
using SSE = SUBPANEL_STATUS_ELEMENT;
using QRB = QUERY_RESPONSE_BODY;
// Where a query body's count and entries stand.
constexpr std::size_t QUERY_TYPE = offsetof(QRB, type);
constexpr std::size_t QUERY_COUNT = offsetof(QRB, data.list.count);
constexpr std::size_t QUERY_ENTRIES = offsetof(QRB, data.list.entries);
// The lists of the lock, unlock and clear-lock bodies and of the query-lock body.
static_assert(offsetof(LOCK_RESPONSE_BODY, type) == QUERY_TYPE && offsetof(LOCK_RESPONSE_BODY, count) == QUERY_COUNT &&
              offsetof(LOCK_RESPONSE_BODY, list) == QUERY_ENTRIES);
static_assert(offsetof(QUERY_LOCK_RESPONSE_BODY, type) == QUERY_TYPE &&
              offsetof(QUERY_LOCK_RESPONSE_BODY, count) == QUERY_COUNT &&
              offsetof(QUERY_LOCK_RESPONSE_BODY, list) == QUERY_ENTRIES);
// Room for a body in one response.
constexpr std::size_t MAX_BODY = MAX_RESPONSE_SIZE - HEADER;

// The request id every acknowledgement of this server carries.
constexpr MESSAGE_ID CHECK_MESSAGE_ID = 1;

// Checked reads of the request body: fields beyond the body read as zero.
class RequestReader : public byte_view {
 public:
  explicit RequestReader(const Request& request) : byte_view(request.body(), request.body_length()) {}
  // `n` bytes from `at`, as far as the body holds them; the rest zero.
  void copy(std::size_t at, void* to, std::size_t n) const { copy_clipped(at, to, n); }
  // A list count, at most MAX_ID_COUNT.
  std::size_t count(std::size_t at) const { return byte_view::count(at, MAX_ID_COUNT); }
};

// A response body of `size` bytes, at most the room one response has.
inline ResponseBody new_body(std::size_t size) { return ResponseBody(std::min(size, MAX_BODY)); }

inline void add_final(const Request& request, const ResponseBody& body, ResponseList& out) {
  out.push_back(make_final(request, body.data(), body.size()));
}

// How many list entries of `entry_size` bytes fit behind `fixed` body bytes.
inline std::size_t fit(std::size_t wanted, std::size_t fixed, std::size_t entry_size) {
  std::size_t room = MAX_BODY > fixed ? (MAX_BODY - fixed) / entry_size : 0;
  return std::min({wanted, room, static_cast<std::size_t>(MAX_ID_COUNT)});
}

// The body of an answer that lists up to `wanted` entries of `entry` bytes
// for a request of type `what`: the status (of `status_type`), the type and
// the count `n` in front of the list.
inline ResponseBody type_list(TYPE status_type, TYPE what, std::size_t wanted, std::size_t entry, std::size_t& n) {
  n = fit(wanted, QUERY_ENTRIES, entry);
  ResponseBody b = new_body(QUERY_ENTRIES + n * entry);
  b.status(0, STATUS_SUCCESS, status_type);
  b.i32(QUERY_TYPE, what);
  b.u16(QUERY_COUNT, static_cast<uint32_t>(n));
  return b;
}

// The final response to a query (check_queries.cpp).
void answer_query(const Request& request, ResponseList& out);

}  // namespace ssisim::check_answers

#endif
