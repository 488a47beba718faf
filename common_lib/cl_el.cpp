// Forwarding of message-log, trace-log and trace-dump output to the event
// logger, and the log call of the remote-procedure-call layer.
#include "cl_el.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "cl_ipc.h"
#include "cl_names.h"
#include "dv_api.h"

uint16_t request_id = 0;

namespace {

// Set while the matching forwarder sends; a log call made meanwhile (by the
// IPC layer, say) is dropped instead of coming back here.
bool st_in_event = false;
bool st_in_trace = false;
bool st_in_dump = false;

EVENT_LOG_MESSAGE st_message;

STATUS st_send_log(const char* text, int32_t log_type) {
  size_t len = strnlen(text, sizeof st_message.text);
  if (len > static_cast<size_t>(CL_EL_MAX_TEXT)) return STATUS_COUNT_TOO_LARGE;
  memset(&st_message, 0, sizeof st_message);
  st_message.ipc_header.ipc_identifier = request_id;
  st_message.log_type = log_type;
  memcpy(st_message.text, text, len);
  return cl_ipc_send(CL_EVENT_LOGGER_SOCKET, &st_message, CL_EL_TEXT_OFFSET + static_cast<int>(len) + 1,
                     CL_LOG_ATTEMPTS);
}

// The text on standard error when the event logger cannot take it.
void st_fallback(const char* text) {
  char format[DV_STRING_SIZE];
  if (dv_get_string(DV_TAG_TIME_FORMAT, format) != STATUS_SUCCESS)
    snprintf(format, sizeof format, "%s", ML_DEFAULT_TIME_FORMAT);
  char stamp[ML_TIMESTAMP_SIZE] = "";
  time_t now = time(nullptr);
  struct tm local {};
  if (localtime_r(&now, &local) != nullptr) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    if (strftime(stamp, sizeof stamp, format, &local) == 0) stamp[0] = '\0';
#pragma GCC diagnostic pop
  }
  fprintf(stderr, "\n%s %s[%d]:\n%s", stamp, cl_type(my_module_type), static_cast<int>(request_id), text);
  fflush(stderr);
}

void st_forward(bool& guard, const char* text, int32_t log_type, bool fall_back) {
  if (guard) return;
  guard = true;
  if (text == nullptr) text = "";
  if (st_send_log(text, log_type) != STATUS_SUCCESS && fall_back) st_fallback(text);
  guard = false;
}

}  // namespace

void cl_el_log_register() {
  ml_output_register(cl_el_log_event);
  cl_log_trace_register(cl_el_log_trace);
  cl_trace_register(cl_el_trace);
}

void cl_el_log_event(const char* text) { st_forward(st_in_event, text, CL_EL_LOG_EVENT, true); }
void cl_el_log_trace(const char* text) { st_forward(st_in_trace, text, CL_EL_LOG_TRACE, true); }
void cl_el_trace(const char* text) { st_forward(st_in_dump, text, CL_EL_LOG_TRACE, false); }

STATUS ml_log_csi(STATUS status, const char* routine, const char* detail, const char* format, ...) {
  char text[ML_TEXT_SIZE];
  bool has_detail = detail != nullptr && detail[0] != '\0';
  int n;
  if (status != STATUS_SUCCESS)
    n = snprintf(text, sizeof text, "%s: %s: status:%s; %s %s\n", "ONC RPC", routine ? routine : "", cl_status(status),
                 has_detail ? "failed:" : "", has_detail ? detail : "");
  else
    n = snprintf(text, sizeof text, "%s: %s: ", "ONC RPC", routine ? routine : "");
  if (n < 0) text[0] = '\0';
  size_t len = strlen(text);
  if (format != nullptr && len + 1 < sizeof text) {
    va_list args;
    va_start(args, format);
    if (vsnprintf(text + len, sizeof text - len, format, args) < 0) text[len] = '\0';
    va_end(args);
    len = strlen(text);
  }
  // Room for the ending; a text that filled the buffer loses its last characters.
  if (status != STATUS_SUCCESS) {
    if (len > 0 && text[len - 1] == '\n') --len;
    if (len > sizeof text - 3) len = sizeof text - 3;
    memcpy(text + len, ";\n", 3);
  } else {
    if (len > sizeof text - 2) len = sizeof text - 2;
    memcpy(text + len, "\n", 2);
  }
  ml_output(text);
  if (status == STATUS_NI_FAILURE || status == STATUS_NI_TIMEDOUT) cl_inform(status, TYPE_STORAGE_SERVER, nullptr, 0);
  return status;
}
