// Dynamic variables: named run-time settings read from the environment.
//
// A variable is asked for by tag and by kind. The first successful read
// fixes its kind and value for the rest of the process; later changes of the
// environment are not seen. The library supplies no defaults: a caller keeps
// its own default when the result is not STATUS_SUCCESS (the result is
// written only on success).
#ifndef TOLMA_DV_API_H
#define TOLMA_DV_API_H

#include <cstdint>

#include "defs.h"

enum DV_TAG : int {
  DV_TAG_PLACE_HOLDER = 0,  // not a valid tag
  DV_TAG_EVENT_FILE_NUMBER = 1,
  DV_TAG_LOG_PATH = 2,
  DV_TAG_LOG_SIZE = 3,
  DV_TAG_TIME_FORMAT = 4,
  DV_TAG_UNIFORM_CLEAN_USE = 5,
  DV_TAG_AC_CMD_ACCESS = 6,
  DV_TAG_AC_CMD_DEFAULT = 7,
  DV_TAG_AC_VOL_ACCESS = 8,
  DV_TAG_AC_VOL_DEFAULT = 9,
  DV_TAG_AC_LOG_ACCESS = 10,
  DV_TAG_CSI_CONNECT_AGETIME = 11,
  DV_TAG_CSI_RETRY_TIMEOUT = 12,
  DV_TAG_CSI_RETRY_TRIES = 13,
  DV_TAG_CSI_TCP_RPCSERVICE = 14,
  DV_TAG_CSI_UDP_RPCSERVICE = 15,
  DV_TAG_AUTO_CLEAN = 16,
  DV_TAG_AUTO_START = 17,
  DV_TAG_MAX_PALEM = 18,
  DV_TAG_MAX_ACS_PROCESSES = 19,
  DV_TAG_TRACE_ENTER = 20,
  DV_TAG_TRACE_VOLUME = 21,
  DV_TAG_VELDA_MIN_VERSION = 22,
  DV_TAG_DI_TRACE_FILE = 23,
  DV_TAG_DI_TRACE_VALUE = 24,
  DV_TAG_LM_RP_TRAIL = 25,
  DV_TAG_VELDA_ALLOW_BRELO = 26,
  DV_TAG_LAST = 26,
};

// Kinds of value; the numbers appear in messages.
enum DV_KIND : int {
  DV_KIND_NONE = 0,  // nothing loaded
  DV_KIND_BOOLEAN = 1,
  DV_KIND_MASK = 2,
  DV_KIND_NUMBER = 3,
  DV_KIND_STRING = 4,
};

constexpr int DV_TAG_COUNT = 27;     // entries of dv_getenv_names, tag 0 included
constexpr int DV_STRING_MAX = 128;   // characters of a string value
constexpr int DV_STRING_SIZE = 129;  // a string result buffer, NUL included
constexpr int DV_VALUE_SIZE = 132;   // value area of one cache entry

// Environment variable names, indexed by tag; entry 0 is "-PLACE_HOLDER-".
extern const char* const dv_getenv_names[DV_TAG_COUNT];

// Each returns STATUS_SUCCESS, STATUS_INVALID_VALUE (tag outside 1 to 26),
// STATUS_MISSING_OPTION (variable not set), STATUS_INVALID_TYPE (read before
// with another kind) or STATUS_PROCESS_FAILURE (no memory for the cache).
STATUS dv_get_boolean(int tag, int32_t* value);  // 1 only for exactly "TRUE"
STATUS dv_get_number(int tag, int32_t* value);   // decimal, 0x hexadecimal, 0 octal
STATUS dv_get_mask(int tag, uint32_t* value);    // parsed as a number
STATUS dv_get_string(int tag, char* value);      // buffer of DV_STRING_SIZE characters

#endif
