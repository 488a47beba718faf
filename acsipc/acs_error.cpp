// Numbered error messages of the client API.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "acsipc.h"
#include "ml_log.h"

// Composes one error line and logs it. acs_error turns acs_caller into a function name through
// fname_table, turns the message number into a printf format through msg_table, appends the
// expanded text and hands the line to ml_log_event. A number without a row in its table yields
// "Format undefined for message N" in that place, so a line is logged either way. The caller
// number and the line buffer are shared by the whole process without a lock, so set acs_caller
// right before the call and let no two calls overlap.
int32_t acs_caller = 0;

namespace {

// Row shape of both tables. In msg_table `format` is expanded with the caller's arguments; in
// fname_table it is a plain name, printed through "%s: ".
struct st_message {
  int number;
  const char* format;
};

// Numbers 14, 17 and 19 have no format.
const st_message msg_table[] = {
    {1, "FATAL_ERROR! cl_select_input() failed.\n"},
    {2, "FATAL_ERROR! cl_ipc_read() failed.\n"},
    {3, "FATAL_ERROR! cl_ipc_write() failed.\n"},
    {4, "FATAL_ERROR! cl_ipc_create() failed.\n"},
    {5, "FATAL_ERROR! extended options not set.\n"},
    {6, "FATAL_ERROR! Bad packet version, #%d, cannot recover.\n"},
    {7, "WARNING. invalid packet version - %d - specified.\n Using default version %d.\n"},
    {8, "FATAL_ERROR! Number of objects requested, %d, greater than %d.\n"},
    {9, "FATAL_ERROR! Socket name supplied, %s, has alphabetic characters.\n"},
    {10, "FATAL_ERROR! bad final response for query request.\n"},
    {11, "FATAL_ERROR! bad intermediate response for query request.\n"},
    {12, "FATAL_ERROR! acs_query_response() failed.\n"},
    {13, "FATAL_ERROR! Bad command value for response packet.\n"},
    {15, "FATAL_ERROR! Library entity type returned, %d, is invalid for audits.\n"},
    {16, "FATAL_ERROR! Library entity type returned, %d, is invalid for queries.\n"},
    {18, "FATAL_ERROR! Library entity type returned, %d is invalid for varies.\n"},
    {20, "FATAL_ERROR! acs_vary_response() failed.\n"},
    {21, "FATAL_ERROR! Invalid ACS_RESPONSE_TYPE %d as input argument.\n"},
    {22, "FATAL_ERROR! Invalid TYPE found in packet\n"},
};

// The numbers must agree with ACS_CALLER. They have gaps, for instance at 34 and 105, so a row is
// found by its number and never by its position.
const st_message fname_table[] = {
    {0, "acs_audit_acs"},
    {1, "acs_audit_lsm"},
    {2, "acs_audit_panel"},
    {3, "acs_audit_subpanel"},
    {4, "acs_cancel"},
    {5, "acs_clear_lock_drive"},
    {6, "acs_clear_lock_volume"},
    {7, "acs_define_pool"},
    {8, "acs_delete_pool"},
    {9, "acs_dismount"},
    {10, "acs_eject"},
    {11, "acs_enter"},
    {12, "acs_idle"},
    {13, "acs_lock_drive"},
    {14, "acs_lock_volume"},
    {15, "acs_mount"},
    {16, "acs_mount_scratch"},
    {17, "acs_query_acs"},
    {18, "acs_query_lsm"},
    {19, "acs_query_clean"},
    {20, "acs_query_drive"},
    {21, "acs_query_lock_drive"},
    {22, "acs_query_lock_volume"},
    {23, "acs_query_cap"},
    {24, "acs_query_mount"},
    {25, "acs_query_mount_scratch"},
    {26, "acs_query_pool"},
    {27, "acs_query_port"},
    {28, "acs_query_request"},
    {29, "acs_query_scratch"},
    {30, "acs_query_server"},
    {31, "acs_query_volume"},
    {32, "acs_response"},
    {33, "acs_set_cap"},
    {35, "acs_set_clean"},
    {36, "acs_set_scratch"},
    {37, "acs_unlock_drive"},
    {38, "acs_unlock_volume"},
    {39, "acs_vary_acs"},
    {40, "acs_vary_drive"},
    {41, "acs_vary_lsm"},
    {42, "acs_vary_port"},
    {43, "acs_venter"},
    {44, "acs_xeject"},
    {45, "acs_query_mm_info"},
    {46, "acs_vary_cap"},
    {47, "acs_audit_server"},
    {100, "acs_verify_ssi_running"},
    {101, "acs_build_header"},
    {102, "acs_error"},
    {103, "acs_ipc_read"},
    {104, "acs_ipc_write"},
    {106, "acs_get_sockname"},
    {107, "acs_get_packet_version"},
    {108, "acs_type"},
    {201, "acs_query_response"},
    {202, "acs_audit_fin_response"},
    {203, "acs_audit_int_response"},
    {204, "acs_vary_response"},
    {205, "acs_select_input"},
};

// Counts the terminating NUL, so a line holds at most 511 characters.
constexpr size_t ACS_ERROR_LINE_SIZE = 512;
char st_line[ACS_ERROR_LINE_SIZE];

// Linear search; the first row with the number wins. nullptr means there is no such row, which
// acs_error replaces with the undefined text.
const char* st_lookup(const st_message* table, size_t n, int number) {
  for (size_t i = 0; i < n; ++i)
    if (table[i].number == number) return table[i].format;
  return nullptr;
}

// Appends formatted text at `used`, keeping the line within its buffer: a
// text that does not fit is cut.
size_t st_append(size_t used, const char* format, va_list args) {
  // Offset 511 is kept for the NUL, so nothing can be added from there on.
  if (used >= ACS_ERROR_LINE_SIZE - 1) return used;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  // vsnprintf returns the length the full text would have had, not what it stored. With `used` at
  // 500 and a text of 40, it stores 11 characters and a NUL, and the end of 540 is brought back to
  // 511 below.
  int n = std::vsnprintf(st_line + used, ACS_ERROR_LINE_SIZE - used, format, args);
#pragma GCC diagnostic pop
  if (n < 0) return used;
  size_t end = used + static_cast<size_t>(n);
  return end < ACS_ERROR_LINE_SIZE ? end : ACS_ERROR_LINE_SIZE - 1;
}

// Follows the same cutting rules as st_append, but with a fixed format, so it needs no argument
// list.
size_t st_append_undefined(size_t used, int number) {
  if (used >= ACS_ERROR_LINE_SIZE - 1) return used;
  int n = std::snprintf(st_line + used, ACS_ERROR_LINE_SIZE - used, "Format undefined for message %d", number);
  if (n < 0) return used;
  size_t end = used + static_cast<size_t>(n);
  return end < ACS_ERROR_LINE_SIZE ? end : ACS_ERROR_LINE_SIZE - 1;
}

}  // namespace

void acs_error(int message, ...) {
  std::memset(st_line, 0, sizeof st_line);
  size_t used = 0;
  const char* name = st_lookup(fname_table, sizeof fname_table / sizeof fname_table[0], acs_caller);
  if (name != nullptr)
    used = static_cast<size_t>(std::snprintf(st_line, sizeof st_line, "%s: ", name));
  else
    used = st_append_undefined(0, acs_caller);

  const char* format = st_lookup(msg_table, sizeof msg_table / sizeof msg_table[0], message);
  if (format != nullptr) {
    va_list args;
    // The arguments are read as the format dictates, with no check of their number or type:
    // message 8, for example, needs exactly two ints.
    va_start(args, message);
    st_append(used, format, args);
    va_end(args);
  } else {
    // The extra arguments are never read here. Caller 100 with message 19 gives
    // "acs_verify_ssi_running: Format undefined for message 19".
    st_append_undefined(used, message);
  }
  // The line goes in as an argument, not as the format, so a percent sign inside an expanded value
  // is not interpreted a second time.
  ml_log_event("%s\n", st_line);
}
