// What the converters of requests and of responses share: the offsets of
// the message header, the short names of records, and the identifier codes
// of version 2. Internal to convert_request.cpp and convert_response.cpp.
#ifndef SSISIM_PROTOCOL_CONVERT_CODES_H
#define SSISIM_PROTOCOL_CONVERT_CODES_H

#include <cstddef>
#include <cstdint>

#include "acs_query.h"
#include "acs_requests.h"
#include "acs_requests_v2v3.h"
#include "acs_responses.h"
#include "acs_responses_v2v3.h"
#include "byte_view.h"
#include "ipc_header.h"
#include "message_header.h"

namespace ssisim::convert_codes {

constexpr std::size_t HEADER = sizeof(MESSAGE_HEADER);
constexpr std::size_t VERSION_AT = offsetof(MESSAGE_HEADER, version);
constexpr std::size_t COMMAND_AT = offsetof(MESSAGE_HEADER, command);
constexpr std::size_t OPTIONS_AT = offsetof(MESSAGE_HEADER, message_options);
constexpr std::size_t EXTENDED_AT = offsetof(MESSAGE_HEADER, extended_options);
constexpr std::size_t MAX_BODY = MAX_MESSAGE_SIZE - IPC_HEADER_SIZE - HEADER;  // 3872

// Short names of the records whose offsets the converters use.
using VSE = VOLUME_STATUS_ELEMENT;
using ISE = IDENTIFIER_STATUS_ELEMENT;
using SSE = SUBPANEL_STATUS_ELEMENT;
using QRB = QUERY_RESPONSE_BODY;
using QRB3 = QUERY_RESPONSE_BODY_V3;

// A body within a message: every read outside it yields 0, every write
// outside it is dropped, so no count taken from a packet can lead past the
// bytes that arrived.
using Body = byte_span;

// ---- Identifier codes of version 2 ------------------------------------

// Direction of a code conversion: towards version 2 (wildcards become codes)
// or from it (codes become wildcards).
enum class Codes { to_v2, from_v2 };

inline int8_t map_code(int8_t value, int8_t wildcard, int8_t code, Codes dir) {
  if (dir == Codes::to_v2) return value == wildcard ? code : value;
  return value == code ? wildcard : value;
}

inline void acs_codes(Body& b, std::size_t at, Codes dir) { b.put8(at, map_code(b.i8(at), -1, V2_ANY_ACS, dir)); }
inline void lsmid_codes(Body& b, std::size_t at, Codes dir) {
  acs_codes(b, at + offsetof(LSMID, acs), dir);
  constexpr std::size_t lsm = offsetof(LSMID, lsm);
  b.put8(at + lsm, map_code(b.i8(at + lsm), -1, V2_ANY_LSM, dir));
}
inline void capid_codes(Body& b, std::size_t at, Codes dir) {
  constexpr std::size_t at_cap = offsetof(CAPID, cap);
  int8_t cap = b.i8(at + at_cap);
  if (dir == Codes::to_v2) {
    cap = cap == -1 ? V2_ANY_CAP : cap == -2 ? V2_ALL_CAP : cap;
  } else {
    cap = cap == V2_ANY_CAP ? -1 : cap == V2_ALL_CAP ? -2 : cap;
  }
  b.put8(at + at_cap, cap);
  lsmid_codes(b, at + offsetof(CAPID, lsm_id), dir);
}
inline void pool_codes(Body& b, std::size_t at, Codes dir) {
  int32_t pool = b.i32(at);
  if (dir == Codes::to_v2 && pool == -1) b.put32(at, V2_ANY_POOL);
  if (dir == Codes::from_v2 && pool == V2_ANY_POOL) b.put32(at, -1);
}
inline void priority_codes(Body& b, std::size_t at, Codes dir) {
  b.put8(at, map_code(b.i8(at), SAME_PRIORITY, V2_SAME_PRIORITY, dir));
}

using IdConvert = void (*)(Body&, std::size_t, Codes);

// Applies `convert` to the identifier of each list entry.
inline void list_codes(Body& b, std::size_t count_at, std::size_t first, std::size_t stride, std::size_t id_at,
                       IdConvert convert, Codes dir) {
  std::size_t n = b.count(count_at, MAX_ID_COUNT);
  for (std::size_t i = 0; i < n; ++i) convert(b, first + i * stride + id_at, dir);
}

// The identifier converter for a list of TYPE `type` entries in requests,
// vary bodies and query bodies.
inline IdConvert id_codes_for(int32_t type) {
  switch (type) {
    case TYPE_ACS:
    case TYPE_PORT: return acs_codes;  // a PORTID's ACS byte
    case TYPE_CAP: return capid_codes;
    case TYPE_DRIVE:
    case TYPE_LSM:
    case TYPE_PANEL:
    case TYPE_SUBPANEL: return lsmid_codes;
    default: return nullptr;
  }
}

}  // namespace ssisim::convert_codes

#endif
