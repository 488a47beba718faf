// Placeholders until the IPC layer, queue manager and event-log forwarding land.
#include <cstdarg>

#include "cl_el.h"
#include "cl_ipc.h"
#include "cl_qm.h"


uint16_t request_id = 0;

void cl_el_log_register() {}
void cl_el_log_event(const char*) {}
void cl_el_log_trace(const char*) {}
void cl_el_trace(const char*) {}
STATUS ml_log_csi(STATUS status, const char*, const char*, const char*, ...) { return status; }
