// Big-endian integer fields of wire records.
//
// In C++ a be<T> stores the bytes of a T most significant first and converts on
// access. It has alignment 1, so a record made of these fields is a plain
// struct whose layout is exactly its wire table, with explicit padding
// members. Copy between byte buffers and records with memcpy. A C program
// sees the same field as a struct of its bytes (TOLMA_BE of c_compat.h) and
// reads it with load_be16 and load_be32.
#ifndef TOLMA_BE_H
#define TOLMA_BE_H

#include "c_compat.h"

#ifdef __cplusplus
#include <type_traits>

template <typename T, bool = std::is_enum_v<T>>
struct be_underlying {
  using type = T;
};
template <typename T>
struct be_underlying<T, true> {
  using type = std::underlying_type_t<T>;
};

template <typename T>
struct be {
  static_assert(std::is_integral_v<T> || std::is_enum_v<T>, "be<T> holds integers and enumerations");
  using value_type = T;
  using raw_type = std::make_unsigned_t<typename be_underlying<T>::type>;

  uint8_t bytes[sizeof(T)];

  constexpr T get() const {
    raw_type v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) v = static_cast<raw_type>((v << 8) | bytes[i]);
    return static_cast<T>(v);
  }
  constexpr void set(T value) {
    raw_type v = static_cast<raw_type>(value);
    for (std::size_t i = sizeof(T); i-- > 0;) {
      bytes[i] = static_cast<uint8_t>(v & 0xFFu);
      v = static_cast<raw_type>(v >> 8);
    }
  }
  constexpr operator T() const { return get(); }
  constexpr be& operator=(T value) {
    set(value);
    return *this;
  }
};

using be_u16 = be<uint16_t>;
using be_i16 = be<int16_t>;
using be_u32 = be<uint32_t>;
using be_i32 = be<int32_t>;

static_assert(sizeof(be_u32) == 4 && alignof(be_u32) == 1);
static_assert(sizeof(be_u16) == 2 && alignof(be_u16) == 1);
#define TOLMA_BE_INLINE inline
#else
#define TOLMA_BE_INLINE static inline
#endif

// Reads and writes of big-endian values at a byte pointer, for code that
// walks a buffer instead of overlaying a record (and for C programs).
TOLMA_BE_INLINE uint16_t load_be16(const uint8_t* p) { return (uint16_t)((p[0] << 8) | p[1]); }
TOLMA_BE_INLINE uint32_t load_be32(const uint8_t* p) {
  return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | (uint32_t)p[3];
}
TOLMA_BE_INLINE void store_be16(uint8_t* p, uint16_t v) {
  p[0] = (uint8_t)(v >> 8);
  p[1] = (uint8_t)v;
}
TOLMA_BE_INLINE void store_be32(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)(v >> 24);
  p[1] = (uint8_t)(v >> 16);
  p[2] = (uint8_t)(v >> 8);
  p[3] = (uint8_t)v;
}

#undef TOLMA_BE_INLINE

#endif
