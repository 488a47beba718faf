/*
 * Finds the end of a request by reading the same bytes twice: first for the empty line that closes
 * the head, then header by header for the length of the body. It keeps nothing between calls, so
 * the caller passes everything received so far each time. The size limits and the header checks
 * turn a request down before its body has arrived.
 */
#include "http/request_extent.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace ssisim {

namespace {

bool st_name_is(std::string_view name, std::string_view wanted) {
  // `wanted` must be in lower case already, since only `name` is folded. The cast keeps bytes
  // above 127 from reaching tolower as negative numbers.
  return name.size() == wanted.size() && std::equal(name.begin(), name.end(), wanted.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

std::string_view st_trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

RequestExtent st_refused(int status) {
  RequestExtent e;
  e.kind = RequestExtent::refused;
  e.status = status;
  return e;
}

}  // namespace

RequestExtent request_extent(std::string_view sent, std::size_t max_head, std::size_t max_body) {
  // The head ends with an empty line; each line ends in LF (CR LF as sent).
  std::size_t head_end = std::string_view::npos;
  for (std::size_t at = 0; at < sent.size();) {
    const std::size_t lf = sent.find('\n', at);
    if (lf == std::string_view::npos) break;
    // An empty line at the very start does not end the head.
    if (st_trim(sent.substr(at, lf - at)).empty() && at > 0) {
      head_end = lf + 1;
      break;
    }
    at = lf + 1;
  }
  if (head_end == std::string_view::npos) {
    if (sent.size() > max_head) return st_refused(431);
    return RequestExtent{};
  }
  if (head_end > max_head) return st_refused(431);

  std::size_t body = 0;
  bool has_length = false;
  RequestExtent extent;
  std::size_t at = sent.find('\n') + 1;  // past the request line
  while (at < head_end) {
    const std::size_t lf = sent.find('\n', at);
    const std::string_view line = sent.substr(at, lf - at);
    at = lf + 1;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = st_trim(line.substr(colon + 1));
    if (st_name_is(name, "transfer-encoding")) return st_refused(411);
    if (st_name_is(name, "expect")) extent.expects_continue = st_name_is(value, "100-continue");
    if (!st_name_is(name, "content-length")) continue;
    // Nine digits give at most 999999999, so stoul cannot throw and the sum with head_end cannot
    // wrap.
    if (value.empty() || value.size() > 9 ||
        !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return st_refused(400);
    const std::size_t length = std::stoul(std::string(value));
    // A repeated length must agree as a number: 5 and 05 pass, 5 and 6 do not.
    if (has_length && length != body) return st_refused(400);
    body = length;
    has_length = true;
  }
  if (body > max_body) return st_refused(413);
  // With a head of 60 bytes and a length of 10, 69 bytes are incomplete; 75 are whole with length
  // 70.
  if (sent.size() < head_end + body) return extent;
  extent.kind = RequestExtent::whole;
  extent.length = head_end + body;
  return extent;
}

}  // namespace ssisim
