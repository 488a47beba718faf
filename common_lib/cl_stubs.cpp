// Placeholders until the IPC layer, queue manager and event-log forwarding land.
#include <cstdarg>

#include "cl_el.h"
#include "cl_ipc.h"
#include "cl_qm.h"


int sd_in = -1;
char my_sock_name[SOCKNAME_SIZE + 1] = {};
TYPE my_module_type = static_cast<TYPE>(0);
int n_fds = 0;
int fd_list[CL_MAX_FDS] = {};
int max_retries = CL_DEFAULT_MAX_RETRIES;
QM_QID cl_write_q = 0;
uint16_t request_id = 0;
STATUS cl_ipc_create(const char*) { return STATUS_PROCESS_FAILURE; }
int cl_ipc_open(const char*, char*) { return -1; }
STATUS cl_ipc_xmit(const char*, void*, int) { return STATUS_PROCESS_FAILURE; }
int cl_select_input(int, const int*, long) { return -1; }
int cl_chk_input(long) { return 0; }
STATUS cl_ipc_write(const char*, void*, int) { return STATUS_PROCESS_FAILURE; }
STATUS cl_ipc_read(void*, int*) { return STATUS_PROCESS_FAILURE; }
STATUS cl_ipc_send(const char*, const void*, int, int) { return STATUS_PROCESS_FAILURE; }
int write_q_add(const char*, const void*, int, int) { return -1; }
void write_q_del(QM_MID) {}
void cl_inform(STATUS, TYPE, const void*, int) {}

void cl_el_log_register() {}
void cl_el_log_event(const char*) {}
void cl_el_log_trace(const char*) {}
void cl_el_trace(const char*) {}
STATUS ml_log_csi(STATUS status, const char*, const char*, const char*, ...) { return status; }
