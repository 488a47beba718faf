// Checked reads and writes of the big-endian fields of a message held in a
// byte buffer, for code that walks a body by offsets and counts taken from
// the message itself.
//
// A view knows how many bytes the message has. A field that does not lie
// wholly inside is never touched: a checked read returns false and leaves
// its output as it was, the plain accessors give zero, a write is dropped
// and returns false. Offsets and widths may be anything (they are compared
// without overflow), so a count or an offset from outside can lead nowhere
// past the buffer. A count read from the message is bounded by the caller's
// limit.
//
// C++ only: the client library's unpackers, the simulator's body readers and
// writers, and the trace decoder's field accessors.
#ifndef TOLMA_BYTE_VIEW_H
#define TOLMA_BYTE_VIEW_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "be.h"

class byte_view {
 public:
  constexpr byte_view() = default;
  constexpr byte_view(const uint8_t* data, std::size_t size) : data_(data), size_(data == nullptr ? 0 : size) {}

  constexpr const uint8_t* data() const { return data_; }
  constexpr std::size_t size() const { return size_; }

  // Whether `width` bytes from offset `at` lie inside.
  constexpr bool has(std::size_t at, std::size_t width) const { return at <= size_ && width <= size_ - at; }

  // Checked reads.
  bool read(std::size_t at, void* out, std::size_t width) const {
    if (!has(at, width)) return false;
    if (width > 0) std::memcpy(out, data_ + at, width);
    return true;
  }
  bool read_u32(std::size_t at, uint32_t& out) const {
    if (!has(at, 4)) return false;
    out = load_be32(data_ + at);
    return true;
  }

  // The field's value, or zero when it does not lie inside.
  uint8_t u8(std::size_t at) const { return has(at, 1) ? data_[at] : 0; }
  int8_t i8(std::size_t at) const { return static_cast<int8_t>(u8(at)); }
  uint16_t u16(std::size_t at) const { return has(at, 2) ? load_be16(data_ + at) : 0; }
  uint32_t u32(std::size_t at) const { return has(at, 4) ? load_be32(data_ + at) : 0; }
  int32_t i32(std::size_t at) const { return static_cast<int32_t>(u32(at)); }

  // The 16-bit count at `at`, at most `limit`.
  std::size_t count(std::size_t at, std::size_t limit) const { return std::min<std::size_t>(u16(at), limit); }

  // Copies the part of the `width` bytes from `at` that lies inside and
  // zero-fills the rest of `out`, for printers that show a field cut off by
  // the end of a message as far as it goes.
  void copy_clipped(std::size_t at, void* out, std::size_t width) const {
    auto* to = static_cast<uint8_t*>(out);
    std::memset(to, 0, width);
    if (at < size_) std::memcpy(to, data_ + at, std::min(width, size_ - at));
  }

 private:
  const uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// A view that may also be written.
class byte_span : public byte_view {
 public:
  constexpr byte_span() = default;
  constexpr byte_span(uint8_t* data, std::size_t size) : byte_view(data, size), bytes_(data) {}

  uint8_t* bytes() const { return bytes_; }

  bool write(std::size_t at, const void* from, std::size_t width) {
    if (!has(at, width)) return false;
    if (width > 0) std::memmove(bytes_ + at, from, width);
    return true;
  }
  bool put8(std::size_t at, uint8_t value) { return write(at, &value, 1); }
  bool put16(std::size_t at, uint16_t value) {
    if (!has(at, 2)) return false;
    store_be16(bytes_ + at, value);
    return true;
  }
  bool put32(std::size_t at, uint32_t value) {
    if (!has(at, 4)) return false;
    store_be32(bytes_ + at, value);
    return true;
  }
  // Copies `width` bytes from offset `at` of `from`; nothing unless both
  // fields lie inside their views.
  bool copy_from(std::size_t to, const byte_view& from, std::size_t at, std::size_t width) {
    if (!has(to, width) || !from.has(at, width)) return false;
    if (width > 0) std::memmove(bytes_ + to, from.data() + at, width);
    return true;
  }

 private:
  uint8_t* bytes_ = nullptr;
};

#endif
