// A response body being built for a profile's answer: zero-filled at the
// size it is made with, fields written big-endian at their offsets. Writes
// beyond its size are dropped, so a count that does not fit cannot lead past
// the body.
#ifndef SSISIM_PROTOCOL_RESPONSE_BODY_H
#define SSISIM_PROTOCOL_RESPONSE_BODY_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "acs_responses.h"
#include "byte_view.h"
#include "protocol/profile.h"

namespace ssisim {

class ResponseBody {
 public:
  explicit ResponseBody(std::size_t size) : bytes_(size, 0) {}

  void u8(std::size_t at, uint8_t v) { span().put8(at, v); }
  void i8(std::size_t at, int v) { u8(at, static_cast<uint8_t>(v)); }
  void u16(std::size_t at, uint32_t v) { span().put16(at, static_cast<uint16_t>(v)); }
  void u32(std::size_t at, uint32_t v) { span().put32(at, v); }
  void i32(std::size_t at, int32_t v) { u32(at, static_cast<uint32_t>(v)); }
  void bytes(std::size_t at, const void* from, std::size_t n) { span().write(at, from, n); }
  // An external label field: `text`, NUL-padded, cut to the label's size.
  void label(std::size_t at, const char* text) {
    char v[EXTERNAL_LABEL_SIZE + 1] = {};
    std::snprintf(v, sizeof v, "%s", text);
    bytes(at, v, sizeof v);
  }
  // A RESPONSE_STATUS at `at` (put_response_status), when it fits.
  void status(std::size_t at, STATUS s, TYPE t, const void* identifier = nullptr, std::size_t n = 0) {
    if (span().has(at, sizeof(RESPONSE_STATUS))) put_response_status(bytes_.data() + at, s, t, identifier, n);
  }
  // New bytes are zero.
  void resize(std::size_t n) { bytes_.resize(n); }

  std::size_t size() const { return bytes_.size(); }
  const uint8_t* data() const { return bytes_.data(); }

 private:
  byte_span span() { return byte_span(bytes_.data(), bytes_.size()); }
  std::vector<uint8_t> bytes_;
};

}  // namespace ssisim

#endif
