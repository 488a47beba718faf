// The byte side of the library profile: request bodies read into the
// request records, and response bodies, status elements and lists written
// at the offsets of the response records. The profile's rooms work on
// records and the model and leave the bytes to these helpers.
#ifndef SSISIM_LIBRARY_RECORDS_H
#define SSISIM_LIBRARY_RECORDS_H

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "acs_query.h"
#include "acs_requests.h"
#include "acs_responses.h"
#include "byte_view.h"
#include "library_model.h"
#include "profile.h"

namespace ssisim::library {


// ---------------------------------------------------------------------------
// Reading a request body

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

// ---------------------------------------------------------------------------
// Building a response body

// Writes beyond its size are dropped.
class Body {
 public:
  explicit Body(std::size_t size) : bytes_(size) {}
  void u16(std::size_t o, uint32_t v) { span().put16(o, static_cast<uint16_t>(v)); }
  void u32(std::size_t o, uint32_t v) { span().put32(o, v); }
  void i32(std::size_t o, int32_t v) { span().put32(o, static_cast<uint32_t>(v)); }
  void i8(std::size_t o, int v) { span().put8(o, static_cast<uint8_t>(v)); }
  void bytes(std::size_t o, const void* p, std::size_t n) { span().write(o, p, n); }
  void status(std::size_t o, STATUS s, TYPE t, const void* id = nullptr, std::size_t n = 0) {
    if (span().has(o, sizeof(RESPONSE_STATUS))) put_response_status(bytes_.data() + o, s, t, id, n);
  }
  void resize(std::size_t n) { bytes_.resize(n); }
  std::size_t size() const { return bytes_.size(); }
  const uint8_t* data() const { return bytes_.data(); }

 private:
  byte_span span() { return byte_span(bytes_.data(), bytes_.size()); }
  std::vector<uint8_t> bytes_;
};

// A body of `fixed` bytes, a count at `count_at` and list elements of
// `element` bytes: as many responses as the elements need, `per` elements in
// each, the last one final and the others intermediate.
inline void emit_list(const Request& r, ResponseList& out, const Body& fixed, std::size_t count_at, std::size_t element,
                  const std::vector<std::vector<uint8_t>>& elements, std::size_t per) {
  per = std::max<std::size_t>(per, 1);
  std::size_t i = 0;
  do {
    std::size_t k = std::min(per, elements.size() - i);
    Body b = fixed;
    b.resize(fixed.size() + k * element);
    b.u16(count_at, static_cast<uint32_t>(k));
    for (std::size_t j = 0; j < k; ++j) b.bytes(fixed.size() + j * element, elements[i + j].data(), element);
    i += k;
    if (i < elements.size())
      out.push_back(make_intermediate(r, b.data(), b.size()));
    else
      out.push_back(make_final(r, b.data(), b.size()));
  } while (i < elements.size());
}

// A 48-byte volume status element.
inline std::vector<uint8_t> volume_element(const VOLID& vol, STATUS s, TYPE t, const void* id, std::size_t n) {
  std::vector<uint8_t> e(sizeof(VOLUME_STATUS_ELEMENT));
  std::memcpy(e.data(), &vol, sizeof vol);
  put_response_status(e.data() + offsetof(VOLUME_STATUS_ELEMENT, vol_status), s, t, id, n);
  return e;
}

inline std::vector<uint8_t> volume_element(const VOLID& vol, STATUS s) {
  return volume_element(vol, s, TYPE_VOLUME, &vol, sizeof vol);
}

// A 44-byte identifier status element.
inline std::vector<uint8_t> id_element(const void* id, std::size_t n, STATUS s, TYPE t) {
  std::vector<uint8_t> e(sizeof(IDENTIFIER_STATUS_ELEMENT));
  std::memcpy(e.data(), id, std::min<std::size_t>(n, sizeof(IDENTIFIER_SLOT)));
  put_response_status(e.data() + offsetof(IDENTIFIER_STATUS_ELEMENT, id_status), s, t, id, n);
  return e;
}

// The distance of a lock entry's field from its lock id: the same in the
// drive and the volume entry.
constexpr std::size_t after_lock_id(std::size_t field_of_drive_entry) {
  return field_of_drive_entry - offsetof(DRV_LOCK_INFO, lock_id);
}
static_assert(offsetof(DRV_LOCK_INFO, status) - offsetof(DRV_LOCK_INFO, lock_id) ==
                  offsetof(VOL_LOCK_INFO, status) - offsetof(VOL_LOCK_INFO, lock_id) &&
              offsetof(DRV_LOCK_INFO, user_id) - offsetof(DRV_LOCK_INFO, lock_id) ==
                  offsetof(VOL_LOCK_INFO, user_id) - offsetof(VOL_LOCK_INFO, lock_id) &&
              offsetof(DRV_LOCK_INFO, lock_pending) - offsetof(DRV_LOCK_INFO, lock_id) ==
                  offsetof(VOL_LOCK_INFO, lock_pending) - offsetof(VOL_LOCK_INFO, lock_id) &&
              offsetof(DRV_LOCK_INFO, lock_duration) - offsetof(DRV_LOCK_INFO, lock_id) ==
                  offsetof(VOL_LOCK_INFO, lock_duration) - offsetof(VOL_LOCK_INFO, lock_id));

inline void set_lock_id(Response& r, LOCKID id) {
  if (r.size() >= sizeof(MESSAGE_HEADER)) store_be16(r.data() + offsetof(MESSAGE_HEADER, lock_id), static_cast<uint16_t>(id));
}

// ---------------------------------------------------------------------------
// The profile

}  // namespace ssisim::library

#endif
