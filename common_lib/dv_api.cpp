// Dynamic variables read from the environment, cached per tag.
#include "dv_api.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ml_log.h"

// Reads typed settings from environment variables and caches each one under its tag, which is also
// the index into this name list. The accessors check the tag, then st_getenv converts the text on
// the first successful read and answers later reads from the cache, so later changes to the
// environment go unnoticed. The first load also fixes the kind of the tag. A missing variable is
// not cached and is looked up again on the next call.
const char* const dv_getenv_names[DV_TAG_COUNT] = {
    "-PLACE_HOLDER-",     "EVENT_FILE_NUMBER",   "LOG_PATH",          "LOG_SIZE",        "TIME_FORMAT",
    "UNIFORM_CLEAN_USE",  "AC_CMD_ACCESS",       "AC_CMD_DEFAULT",    "AC_VOL_ACCESS",   "AC_VOL_DEFAULT",
    "AC_LOG_ACCESS",      "CSI_CONNECT_AGETIME", "CSI_RETRY_TIMEOUT", "CSI_RETRY_TRIES", "CSI_TCP_RPCSERVICE",
    "CSI_UDP_RPCSERVICE", "AUTO_CLEAN",          "AUTO_START",        "MAX_PALEM",       "MAX_ACS_PROCESSES",
    "TRACE_ENTER",        "TRACE_VOLUME",        "VELDA_MIN_VERSION", "DI_TRACE_FILE",   "DI_TRACE_VALUE",
    "LM_RP_TRAIL",        "VELDA_ALLOW_BRELO",
};

namespace {

constexpr const char* st_lookup_name = "dv_get: st_getenv";

// kind tells which union member is valid: text for DV_KIND_STRING, word for the other kinds.
struct st_entry {
  int kind;  // DV_KIND_NONE while nothing is loaded
  union {
    uint32_t word;
    char text[DV_VALUE_SIZE];
  } value;
};

st_entry* st_cache = nullptr;  // one entry per tag, kept for the life of the process

// Integer text with automatic base, kept as its low 32 bits. Trailing junk
// is ignored; no digits give 0.
uint32_t st_parse_integer(const char* text) {
  errno = 0;
  // Base 0 accepts decimal, hex and octal: "0x1F" gives 31 and "010" gives 8. "-1" is kept as
  // 0xFFFFFFFF, which dv_get_number casts back to -1.
  long long v = strtoll(text, nullptr, 0);
  return static_cast<uint32_t>(v);
}

// The tag must already have passed st_tag_ok, since it indexes both arrays unchecked.
STATUS st_getenv(int tag, int kind, st_entry** found) {
  if (st_cache == nullptr) {
    // Zeroed entries count as not loaded, which relies on DV_KIND_NONE being 0.
    st_cache = new (std::nothrow) st_entry[DV_TAG_COUNT]();
    if (st_cache == nullptr) {
      ml_log_event("%s: Failed to calloc %d bytes", st_lookup_name, static_cast<int>(sizeof(st_entry) * DV_TAG_COUNT));
      return STATUS_PROCESS_FAILURE;
    }
  }
  st_entry& entry = st_cache[tag];
  if (entry.kind == DV_KIND_NONE) {
    const char* name = dv_getenv_names[tag];
    const char* text = getenv(name);
    if (text == nullptr) return STATUS_MISSING_OPTION;
    switch (kind) {
      // Only the exact text "TRUE" gives 1; "true" or "1" gives 0.
      case DV_KIND_BOOLEAN: entry.value.word = strcmp(text, "TRUE") == 0 ? 1 : 0; break;
      case DV_KIND_MASK:
      case DV_KIND_NUMBER: entry.value.word = st_parse_integer(text); break;
      case DV_KIND_STRING: {
        memset(entry.value.text, 0, sizeof entry.value.text);
        size_t len = strlen(text);
        memcpy(entry.value.text, text, len > DV_STRING_MAX ? DV_STRING_MAX : len);
        if (len > DV_STRING_MAX)
          ml_log_event(
              "%s: Value <%s>\nof environment variable <%s> is longer than allowed length of %d. "
              "Truncating to \n<%s>",
              st_lookup_name, text, name, DV_STRING_MAX, entry.value.text);
        break;
      }
      default: ml_log_event("%s: Invalid type %d", st_lookup_name, kind); return STATUS_INVALID_TYPE;
    }
    // Set only after a successful conversion, so an invalid kind leaves the entry unloaded.
    entry.kind = kind;
  }
  // A tag loaded by dv_get_number is refused to dv_get_mask, even though both parse the text
  // alike.
  if (entry.kind != kind) {
    ml_log_event("%s: Type mismatch. Parameter=%d, stored=%d", st_lookup_name, kind, entry.kind);
    return STATUS_INVALID_TYPE;
  }
  *found = &entry;
  return STATUS_SUCCESS;
}

// Tag 0 is rejected as well, because its name is only a placeholder.
bool st_tag_ok(const char* accessor, int tag) {
  if (tag >= 1 && tag <= DV_TAG_LAST) return true;
  ml_log_event("%s: Tag %d is out of range\n", accessor, tag);
  return false;
}

STATUS st_get_word(const char* accessor, int tag, int kind, uint32_t* word) {
  if (!st_tag_ok(accessor, tag)) return STATUS_INVALID_VALUE;
  st_entry* entry = nullptr;
  STATUS status = st_getenv(tag, kind, &entry);
  if (status == STATUS_SUCCESS) *word = entry->value.word;
  return status;
}

}  // namespace

// As in the other accessors, *value is written only on success. A null value still loads the cache
// and returns the status.
STATUS dv_get_boolean(int tag, int32_t* value) {
  uint32_t word = 0;
  STATUS status = st_get_word("dv_get_boolean", tag, DV_KIND_BOOLEAN, &word);
  if (status == STATUS_SUCCESS && value != nullptr) *value = static_cast<int32_t>(word);
  return status;
}

STATUS dv_get_number(int tag, int32_t* value) {
  uint32_t word = 0;
  STATUS status = st_get_word("dv_get_number", tag, DV_KIND_NUMBER, &word);
  if (status == STATUS_SUCCESS && value != nullptr) *value = static_cast<int32_t>(word);
  return status;
}

STATUS dv_get_mask(int tag, uint32_t* value) {
  uint32_t word = 0;
  STATUS status = st_get_word("dv_get_mask", tag, DV_KIND_MASK, &word);
  if (status == STATUS_SUCCESS && value != nullptr) *value = word;
  return status;
}

// The caller's buffer must hold DV_STRING_MAX + 1 bytes, because the full length is copied however
// short the string is.
STATUS dv_get_string(int tag, char* value) {
  if (!st_tag_ok("dv_get_string", tag)) return STATUS_INVALID_VALUE;
  st_entry* entry = nullptr;
  STATUS status = st_getenv(tag, DV_KIND_STRING, &entry);
  if (status == STATUS_SUCCESS && value != nullptr) {
    memcpy(value, entry->value.text, DV_STRING_MAX);
    value[DV_STRING_MAX] = '\0';
  }
  return status;
}
