// What lets the public headers compile as C99 and later and as C++: the
// integer headers, C linkage, the exported-symbol mark, enumerations with a
// 32-bit base, named constants, big-endian fields and layout checks.
//
// A C program sees the same records byte for byte: a big-endian field is a
// struct of its bytes (read it with load_be16/load_be32 of be.h), an
// enumeration is a plain enum (32 bits wide on every supported ABI), a named
// constant an enumerator.
#ifndef TOLMA_C_COMPAT_H
#define TOLMA_C_COMPAT_H

#ifdef __cplusplus
#include <cstddef>
#include <cstdint>
#else
#include <stddef.h>
#include <stdint.h>
#endif

#ifdef __cplusplus
#define TOLMA_EXTERN_C_BEGIN extern "C" {
#define TOLMA_EXTERN_C_END }
#else
#define TOLMA_EXTERN_C_BEGIN
#define TOLMA_EXTERN_C_END
#endif

// Marks a function or table of the public API: the only symbols the shared
// library exports (its sources are compiled with hidden visibility).
#if defined(__GNUC__) || defined(__clang__)
#define TOLMA_API __attribute__((visibility("default")))
#else
#define TOLMA_API
#endif

// enum NAME TOLMA_ENUM_BASE { ... }; TOLMA_C_TYPEDEF(enum, NAME);
#ifdef __cplusplus
#define TOLMA_ENUM_BASE : int32_t
#else
#define TOLMA_ENUM_BASE
#endif

// struct NAME { ... }; TOLMA_C_TYPEDEF(struct, NAME);
// gives C the plain type name that C++ has already (C++ gets no typedef, so
// that a local name may still shadow it without a warning).
#ifdef __cplusplus
#define TOLMA_C_TYPEDEF(kind, name) static_assert(sizeof(kind name) > 0, #name)
#else
#define TOLMA_C_TYPEDEF(kind, name) typedef kind name name
#endif

// A named integer constant: constexpr of its type in C++, an enumerator in C
// (so that it can size an array there too).
#ifdef __cplusplus
#define TOLMA_CONSTANT(type, name, value) constexpr type name = (value)
#else
#define TOLMA_CONSTANT(type, name, value) enum { name = (value) }
#endif

// A big-endian integer field of type T: be<T> in C++, its bytes in C.
#ifdef __cplusplus
#define TOLMA_BE(T) be<T>
#else
#define TOLMA_BE(T)           \
  struct {                    \
    uint8_t bytes[sizeof(T)]; \
  }
#endif

// Layout checks, in both languages.
#ifdef __cplusplus
#define TOLMA_STATIC_ASSERT(condition) static_assert(condition, #condition)
#define TOLMA_ALIGNOF(T) alignof(T)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define TOLMA_STATIC_ASSERT(condition) _Static_assert(condition, #condition)
#define TOLMA_ALIGNOF(T) _Alignof(T)
#else
// C99: a false condition gives an array of negative size; every check
// declares the same array, which C allows any number of times.
#define TOLMA_STATIC_ASSERT(condition) extern char tolma_layout_check[(condition) ? 1 : -1]
#define TOLMA_ALIGNOF(T) \
  offsetof(              \
      struct {           \
        char c;          \
        T t;             \
      },                 \
      t)
#endif

#endif
