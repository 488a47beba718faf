// Internal interface of the client API library: the one-time set-up of the
// process's communication, the SSI socket, the packet version in force and
// the numbered error messages.
#ifndef TOLMA_ACSIPC_H
#define TOLMA_ACSIPC_H

#include <cstdint>

#include "acsapi.h"
#include "defs.h"

// Number of the API function on whose behalf the next acs_error line is
// reported. Set it immediately before calling acs_error.
extern int32_t acs_caller;

// Caller numbers (acs_caller): each selects the function name that
// prefixes an error line.
enum ACS_CALLER : int32_t {
  ACS_CALLER_AUDIT_ACS = 0,
  ACS_CALLER_AUDIT_LSM = 1,
  ACS_CALLER_AUDIT_PANEL = 2,
  ACS_CALLER_AUDIT_SUBPANEL = 3,
  ACS_CALLER_CANCEL = 4,
  ACS_CALLER_CLEAR_LOCK_DRIVE = 5,
  ACS_CALLER_CLEAR_LOCK_VOLUME = 6,
  ACS_CALLER_DEFINE_POOL = 7,
  ACS_CALLER_DELETE_POOL = 8,
  ACS_CALLER_DISMOUNT = 9,
  ACS_CALLER_EJECT = 10,
  ACS_CALLER_ENTER = 11,
  ACS_CALLER_IDLE = 12,
  ACS_CALLER_LOCK_DRIVE = 13,
  ACS_CALLER_LOCK_VOLUME = 14,
  ACS_CALLER_MOUNT = 15,
  ACS_CALLER_MOUNT_SCRATCH = 16,
  ACS_CALLER_QUERY_ACS = 17,
  ACS_CALLER_QUERY_LSM = 18,
  ACS_CALLER_QUERY_CLEAN = 19,
  ACS_CALLER_QUERY_DRIVE = 20,
  ACS_CALLER_QUERY_LOCK_DRIVE = 21,
  ACS_CALLER_QUERY_LOCK_VOLUME = 22,
  ACS_CALLER_QUERY_CAP = 23,
  ACS_CALLER_QUERY_MOUNT = 24,
  ACS_CALLER_QUERY_MOUNT_SCRATCH = 25,
  ACS_CALLER_QUERY_POOL = 26,
  ACS_CALLER_QUERY_PORT = 27,
  ACS_CALLER_QUERY_REQUEST = 28,
  ACS_CALLER_QUERY_SCRATCH = 29,
  ACS_CALLER_QUERY_SERVER = 30,
  ACS_CALLER_QUERY_VOLUME = 31,
  ACS_CALLER_RESPONSE = 32,
  ACS_CALLER_SET_CAP = 33,
  ACS_CALLER_SET_CLEAN = 35,
  ACS_CALLER_SET_SCRATCH = 36,
  ACS_CALLER_UNLOCK_DRIVE = 37,
  ACS_CALLER_UNLOCK_VOLUME = 38,
  ACS_CALLER_VARY_ACS = 39,
  ACS_CALLER_VARY_DRIVE = 40,
  ACS_CALLER_VARY_LSM = 41,
  ACS_CALLER_VARY_PORT = 42,
  ACS_CALLER_VENTER = 43,
  ACS_CALLER_XEJECT = 44,
  ACS_CALLER_QUERY_MM_INFO = 45,
  ACS_CALLER_VARY_CAP = 46,
  ACS_CALLER_AUDIT_SERVER = 47,
  ACS_CALLER_VERIFY_SSI_RUNNING = 100,
  ACS_CALLER_BUILD_HEADER = 101,
  ACS_CALLER_ERROR = 102,
  ACS_CALLER_IPC_READ = 103,
  ACS_CALLER_IPC_WRITE = 104,
  ACS_CALLER_GET_SOCKNAME = 106,
  ACS_CALLER_GET_PACKET_VERSION = 107,
  ACS_CALLER_TYPE = 108,
  ACS_CALLER_QUERY_RESPONSE = 201,
  ACS_CALLER_AUDIT_FIN_RESPONSE = 202,
  ACS_CALLER_AUDIT_INT_RESPONSE = 203,
  ACS_CALLER_VARY_RESPONSE = 204,
  ACS_CALLER_SELECT_INPUT = 205,
};

// Message numbers of acs_error. The comment gives the arguments the
// message's format takes, in order.
enum ACS_MESSAGE : int {
  ACSMSG_SELECT_INPUT_FAILED = 1,
  ACSMSG_IPC_READ_FAILED = 2,
  ACSMSG_IPC_WRITE_FAILED = 3,
  ACSMSG_IPC_CREATE_FAILED = 4,
  ACSMSG_EXTENDED_NOT_SET = 5,
  ACSMSG_BAD_PACKET_VERSION = 6,      // int version
  ACSMSG_INVALID_PACKET_VERSION = 7,  // int given, int default
  ACSMSG_COUNT_TOO_LARGE = 8,         // int count, int maximum
  ACSMSG_BAD_SOCKET_NAME = 9,         // const char* value
  ACSMSG_BAD_QUERY_FINAL = 10,
  ACSMSG_BAD_QUERY_INTERMEDIATE = 11,
  ACSMSG_QUERY_RESPONSE_FAILED = 12,
  ACSMSG_BAD_RESPONSE_COMMAND = 13,
  ACSMSG_BAD_AUDIT_TYPE = 15,  // int type
  ACSMSG_BAD_QUERY_TYPE = 16,  // int type
  ACSMSG_SETUP_FAILED = 19,    // no format: "Format undefined for message 19"
  ACSMSG_BAD_VARY_TYPE = 18,   // int type
  ACSMSG_VARY_RESPONSE_FAILED = 20,
  ACSMSG_BAD_RESPONSE_TYPE = 21,  // int response type
  ACSMSG_BAD_PACKET_TYPE = 22,
};

// One-time set-up of the process's communication: module type, log
// forwarding to the event logger, the process's own input socket on a port
// the system chooses. The first call does the work and returns its result
// (the socket creation's failure status, after message 4); every later call
// returns STATUS_SUCCESS without retrying.
STATUS acs_verify_ssi_running();

// Formats message `message` with the arguments that follow (see
// ACS_MESSAGE), prefixed with the name of the function numbered acs_caller
// and ": ", and logs it with ml_log_event. The line is composed in a
// 512-byte buffer; a longer expansion is cut to fit.
void acs_error(int message, ...);

// acs_get_packet_version (acsapi.h): the packet version in force,
// TOLMA_PACKET_VERSION if it holds 2, 3 or 4, else 4 (an invalid value is
// warned about once per process, message 7). Read anew on every call.

// The SSI socket name: TOLMA_SSI_SOCKET, or "50004" when unset; fixed for
// the process once determined. Returns nullptr (after message 9) while the
// variable holds anything but decimal digits or more than 16 characters.
const char* acs_get_sockname();

// Writes a packet of `byte_count` bytes to the SSI socket.
// STATUS_SUCCESS or STATUS_IPC_FAILURE (after message 3).
STATUS acs_ipc_write(void* packet, int32_t byte_count);

#endif
