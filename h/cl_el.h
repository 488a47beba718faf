// Forwarding of log output to the event logger on socket "50001".
//
// cl_el_log_register points the message-log, trace-log and trace-dump hooks
// at the forwarders below. Each wraps its text in an event-log message and
// sends it through the write queue; a message-log or trace-log text that
// cannot be delivered is written to standard error instead. A log call made
// while a forwarder is sending is dropped, so nothing loops back.
#ifndef TOLMA_CL_EL_H
#define TOLMA_CL_EL_H

#include <cstddef>
#include <cstdint>

#include "be.h"
#include "defs.h"
#include "ipc_header.h"
#include "ml_log.h"

// Log types of an event-log message.
constexpr int32_t CL_EL_LOG_EVENT = 1;
constexpr int32_t CL_EL_LOG_TRACE = 2;

// Event-log message: the IPC header (ipc_identifier holds request_id), the
// log type, then the NUL-terminated text. byte_count is 61 + text length.
struct EVENT_LOG_MESSAGE {
  IPC_HEADER ipc_header;
  be<int32_t> log_type;
  char text[ML_TEXT_SIZE];
};
static_assert(sizeof(EVENT_LOG_MESSAGE) == 4156);
static_assert(offsetof(EVENT_LOG_MESSAGE, log_type) == 56 && offsetof(EVENT_LOG_MESSAGE, text) == 60);

constexpr int CL_EL_TEXT_OFFSET = offsetof(EVENT_LOG_MESSAGE, text);
// Longest text an event-log message can carry within MAX_MESSAGE_SIZE.
constexpr int CL_EL_MAX_TEXT = MAX_MESSAGE_SIZE - CL_EL_TEXT_OFFSET - 1;

// Registers cl_el_log_event, cl_el_log_trace and cl_el_trace as the hooks of
// ml_output, cl_log_trace and cl_trace. cl_log_event is left alone.
void cl_el_log_register();

void cl_el_log_event(const char* text);
void cl_el_log_trace(const char* text);
void cl_el_trace(const char* text);

// Logs an outcome of the remote-procedure-call layer through ml_output and,
// for STATUS_NI_FAILURE and STATUS_NI_TIMEDOUT, informs the gateway. `detail`
// may be null. Returns `status`.
STATUS ml_log_csi(STATUS status, const char* routine, const char* detail, const char* format, ...) ML_PRINTF(4, 5);

#endif
