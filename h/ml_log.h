// Message log, event and trace log, and hexadecimal trace dumps.
//
// Each family ends in one output function that hands the finished text to a
// hook, when one is registered, or writes it to standard error. Message-log
// and event/trace-log lines on standard error follow a timestamp line made
// with TIME_FORMAT (default "%m-%d-%y %H:%M:%S"); each output function reads
// that variable once, on its first standard-error line, and keeps the result.
//
// Every text is built in a 4096-character buffer (NUL included); longer
// output is cut to fit. Nothing here fails: output that cannot be written is
// lost. Single-threaded: the hooks are plain process-wide variables.
#ifndef TOLMA_ML_LOG_H
#define TOLMA_ML_LOG_H

#include <cstdarg>
#include <cstdint>

#include "defs.h"

#define ML_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

constexpr int ML_TEXT_SIZE = 4096;       // every formatted text, NUL included
constexpr int ML_TIMESTAMP_SIZE = 256;   // timestamp buffer
constexpr int CL_TRACE_MAX_WORDS = 232;  // words of one cl_trace text
#define ML_DEFAULT_TIME_FORMAT "%m-%d-%y %H:%M:%S"

// A hook receives one finished, NUL-terminated text.
typedef void (*ML_OUTPUT_FUNCTION)(const char* text);

extern ML_OUTPUT_FUNCTION p_Output_function;  // ml_output
extern ML_OUTPUT_FUNCTION p_Event_function;   // cl_log_event
extern ML_OUTPUT_FUNCTION p_Trace_function;   // cl_log_trace
extern ML_OUTPUT_FUNCTION p_Function;         // cl_trace

// Formats a message-log line (no newline is added) and passes it to ml_output.
void ml_log_event(const char* format, ...) ML_PRINTF(1, 2);
void ml_log_event_v(const char* format, va_list args) ML_PRINTF(1, 0);

// Logs "<caller>: <routine>() unexpected status = <STATUS name>", followed by
// `format` with its arguments when `format` is non-null and non-empty. Pass
// nullptr for no detail.
void ml_log_unexpected(const char* caller, const char* routine, STATUS status, const char* format, ...) ML_PRINTF(4, 5);

// The single output point of the message log; `text` is never used as a format.
void ml_output(const char* text);

// Store a hook; nullptr restores standard-error output.
void ml_output_register(ML_OUTPUT_FUNCTION hook);
void cl_log_event_register(ML_OUTPUT_FUNCTION hook);
void cl_log_trace_register(ML_OUTPUT_FUNCTION hook);
void cl_trace_register(ML_OUTPUT_FUNCTION hook);

// Event-log and trace-log lines; a newline is appended when missing.
void cl_log_event(const char* format, ...) ML_PRINTF(1, 2);
void cl_log_trace(const char* format, ...) ML_PRINTF(1, 2);

// Prints `count` 32-bit words (pass them as uint32_t or unsigned int) in
// hexadecimal behind the routine name, four words per row. At most
// CL_TRACE_MAX_WORDS words are shown; a negative count shows none.
void cl_trace(const char* routine, int count, ...);
// The same with the words in an array.
void cl_trace_words(const char* routine, int count, const uint32_t* words);

#endif
