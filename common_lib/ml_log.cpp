// Message log, event/trace log and trace dumps.
#include "ml_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "cl_names.h"

// Formats messages and passes them to a registered hook, or to standard error when the hook is
// null. The ml_ calls all end in ml_output, while cl_log_event and cl_log_trace share a formatter
// that ensures a closing newline. The time stamp is added only on the standard-error path of these
// two groups; hooks get the bare text and word traces carry no stamp. Formatted text lives in a
// stack buffer, so a hook must copy whatever it wants to keep.
ML_OUTPUT_FUNCTION p_Output_function = nullptr;
ML_OUTPUT_FUNCTION p_Event_function = nullptr;
ML_OUTPUT_FUNCTION p_Trace_function = nullptr;
ML_OUTPUT_FUNCTION p_Function = nullptr;

namespace {

// The TIME_FORMAT of one output function, read on its first standard-error
// line and kept for the rest of the process.
struct st_time_format {
  bool looked_up = false;
  bool present = false;
  std::string value;

  // A variable that is set but empty differs from an unset one: it yields an empty stamp, not the
  // default format. The text is copied, so later environment changes have no effect.
  const char* get() {
    if (!looked_up) {
      looked_up = true;
      const char* env = std::getenv("TIME_FORMAT");
      if (env != nullptr) {
        present = true;
        value = env;
      }
    }
    return present ? value.c_str() : ML_DEFAULT_TIME_FORMAT;
  }
};

st_time_format st_output_format;  // ml_output
st_time_format st_log_format;     // cl_log_event and cl_log_trace

void st_stderr_with_time(st_time_format& format, const char* text) {
  char stamp[ML_TIMESTAMP_SIZE];
  time_t now = time(nullptr);
  struct tm local {};
  stamp[0] = '\0';
  if (localtime_r(&now, &local) != nullptr) {
    // A format that yields nothing or too much leaves the stamp empty.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    if (strftime(stamp, sizeof stamp, format.get(), &local) == 0) stamp[0] = '\0';
#pragma GCC diagnostic pop
  }
  fprintf(stderr, "\n%s\n%s", stamp, text);
  fflush(stderr);
}

// vsnprintf into a fixed buffer; output past the buffer is cut.
void st_vformat(char* buffer, size_t size, const char* format, va_list args) ML_PRINTF(3, 0);
// size must be at least 1, since the terminator is written first. A null format or a formatting
// error gives an empty string.
void st_vformat(char* buffer, size_t size, const char* format, va_list args) {
  buffer[0] = '\0';
  if (format == nullptr) return;
  if (vsnprintf(buffer, size, format, args) < 0) buffer[0] = '\0';
}

void st_log_formatter(ML_OUTPUT_FUNCTION hook, const char* format, va_list args) ML_PRINTF(2, 0);
void st_log_formatter(ML_OUTPUT_FUNCTION hook, const char* format, va_list args) {
  char text[ML_TEXT_SIZE];
  st_vformat(text, sizeof text, format, args);
  size_t len = strlen(text);
  if (len == 0 || text[len - 1] != '\n') {
    // A full buffer has len equal to size - 1; cutting to size - 2 gives up the last character so
    // that both newline and NUL fit.
    if (len + 1 >= sizeof text) len = sizeof text - 2;  // cut to make room for the newline
    text[len] = '\n';
    text[len + 1] = '\0';
  }
  if (hook != nullptr)
    hook(text);
  else
    st_stderr_with_time(st_log_format, text);
}

}  // namespace

void ml_output(const char* text) {
  if (text == nullptr) text = "";
  if (p_Output_function != nullptr) {
    p_Output_function(text);
    return;
  }
  st_stderr_with_time(st_output_format, text);
}

// Adds no newline, unlike cl_log_event, so the text goes out as formatted.
void ml_log_event_v(const char* format, va_list args) {
  char text[ML_TEXT_SIZE];
  st_vformat(text, sizeof text, format, args);
  ml_output(text);
}

void ml_log_event(const char* format, ...) {
  va_list args;
  va_start(args, format);
  ml_log_event_v(format, args);
  va_end(args);
}

// The optional detail follows the status name directly, so format has to bring its own separator.
void ml_log_unexpected(const char* caller, const char* routine, STATUS status, const char* format, ...) {
  char text[ML_TEXT_SIZE];
  int n = snprintf(text, sizeof text, "%s: %s() unexpected status = %s", caller ? caller : "", routine ? routine : "",
                   cl_status(status));
  if (n < 0) text[0] = '\0';
  // Measured again because snprintf returns the untruncated length, which could point past the
  // buffer.
  size_t len = strlen(text);
  if (format != nullptr && format[0] != '\0' && len + 1 < sizeof text) {
    va_list args;
    va_start(args, format);
    st_vformat(text + len, sizeof text - len, format, args);
    va_end(args);
  }
  ml_output(text);
}

// Registering null switches the output back to standard error; the same holds for the three
// functions below.
void ml_output_register(ML_OUTPUT_FUNCTION hook) { p_Output_function = hook; }
void cl_log_event_register(ML_OUTPUT_FUNCTION hook) { p_Event_function = hook; }
void cl_log_trace_register(ML_OUTPUT_FUNCTION hook) { p_Trace_function = hook; }
void cl_trace_register(ML_OUTPUT_FUNCTION hook) { p_Function = hook; }

void cl_log_event(const char* format, ...) {
  va_list args;
  va_start(args, format);
  st_log_formatter(p_Event_function, format, args);
  va_end(args);
}

void cl_log_trace(const char* format, ...) {
  va_list args;
  va_start(args, format);
  st_log_formatter(p_Trace_function, format, args);
  va_end(args);
}

void cl_trace_words(const char* routine, int count, const uint32_t* words) {
  // 33 characters of name and colon, 9 per word, 34 per continuation line
  // break, a newline and the NUL: 232 words fit in 4096 characters.
  char text[ML_TEXT_SIZE];
  // The name is padded or cut to exactly 32 characters, so the words start in the same column
  // whatever the name.
  int len = snprintf(text, sizeof text, "%-32.32s:", routine ? routine : "");
  if (len < 0) len = 0;
  if (count > CL_TRACE_MAX_WORDS) count = CL_TRACE_MAX_WORDS;
  // Each pass needs room for a line break (34), a word (9) and the final newline and NUL (2). A
  // negative count prints only the name.
  for (int i = 0; i < count && len < ML_TEXT_SIZE - 2 - 34 - 9; ++i) {
    // Four words go on a line, and the 33 blanks match the name and colon. Six words give four on
    // the first line and two aligned below.
    if (i != 0 && i % 4 == 0) len += snprintf(text + len, sizeof text - len, "\n%33s", "");
    len += snprintf(text + len, sizeof text - len, " %08lx", static_cast<unsigned long>(words[i]));
  }
  snprintf(text + len, sizeof text - len, "\n");
  if (p_Function != nullptr) {
    p_Function(text);
    return;
  }
  fputs(text, stderr);
  fflush(stderr);
}

void cl_trace(const char* routine, int count, ...) {
  uint32_t words[CL_TRACE_MAX_WORDS];
  if (count < 0) count = 0;
  if (count > CL_TRACE_MAX_WORDS) count = CL_TRACE_MAX_WORDS;  // the rest are not read
  va_list args;
  va_start(args, count);
  // Each argument must be passed as a 32-bit unsigned value, and count must not exceed the number
  // passed, because va_arg cannot check either.
  for (int i = 0; i < count; ++i) words[i] = va_arg(args, unsigned int);
  va_end(args);
  cl_trace_words(routine, count, words);
}
