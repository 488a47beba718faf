// Small tools shared by the driver's sources: plain values of record
// fields, the index as lines show it, names that survive a second lookup.
#ifndef APIPROBE_VALUES_H
#define APIPROBE_VALUES_H

#include <cstdio>
#include <cstring>
#include <type_traits>

#include "apiprobe.h"

namespace apiprobe {

// The value of a record field, big-endian or plain.
template <typename T>
constexpr T v(const be<T>& field) {
  return field.get();
}
template <typename T>
requires(std::is_arithmetic_v<T> || std::is_enum_v<T>) constexpr T v(T field) { return field; }

// An index as "[%d]" shows it: an unsigned 16-bit number.
inline int ix(int index) { return static_cast<uint16_t>(index); }

// A copy of a name, for lines that show two names of one lookup family
// (the lookups may share one text buffer for unknown values).
struct NameCopy {
  char text[64];
  explicit NameCopy(const char* name) { std::snprintf(text, sizeof text, "%s", name != nullptr ? name : ""); }
  const char* c_str() const { return text; }
};
inline NameCopy status_name(STATUS value) { return NameCopy(acs_status(value)); }
inline NameCopy state_name(STATE value) { return NameCopy(acs_state(value)); }
inline NameCopy command_name(COMMAND value) { return NameCopy(acs_command(value)); }

// The request summary: row r holds the current and pending counts of one
// kind of request.
inline int req_current(const REQ_SUMMARY& summary, int row) { return v(summary.requests[row][0]); }
inline int req_pending(const REQ_SUMMARY& summary, int row) { return v(summary.requests[row][1]); }
// What the prepared server reports: row k has k current and k + 1 pending.
inline REQ_SUMMARY expected_summary() {
  REQ_SUMMARY summary{};
  for (int row = 0; row < 5; ++row) {
    summary.requests[row][0] = static_cast<uint16_t>(row);
    summary.requests[row][1] = static_cast<uint16_t>(row + 1);
  }
  return summary;
}

// A volume label record from text (cut to 6 characters).
inline VOLID volid(const char* label) {
  VOLID id{};
  std::snprintf(id.external_label, sizeof id.external_label, "%s", label);
  return id;
}

}  // namespace apiprobe

#endif
