// The transport seam of the client library: the one-time set-up of the
// process's own socket, the write of a request to the SSI, the wait for
// input and the read of one message. The request and response paths reach
// the sockets only through the table in force, which is bound to the
// sockets unless a benchmark or a fuzzer puts its own table in place; the
// logging, checks and conversions around each call stay the library's own.
#ifndef TOLMA_ACS_TRANSPORT_H
#define TOLMA_ACS_TRANSPORT_H

#include <cstdint>

#include "defs.h"

struct ACS_TRANSPORT {
  STATUS (*verify_ssi_running)();                         // what acs_verify_ssi_running does
  STATUS (*ipc_write)(void* packet, int32_t byte_count);  // what acs_ipc_write does
  STATUS (*select_input)(long timeout_ms);                // what acs_select_input_ms does
  STATUS (*ipc_read)(void* buffer, int* byte_count);      // one whole message, IPC header first (cl_ipc_read)
};

// The table bound to the sockets.
extern const ACS_TRANSPORT acs_socket_transport;

// Puts `transport` in force for every later call (its members must all be
// set, and it must outlive its use); null puts the sockets back.
void acs_set_transport(const ACS_TRANSPORT* transport);

// The socket implementations behind acs_socket_transport.
STATUS acs_socket_verify_ssi_running();
STATUS acs_socket_ipc_write(void* packet, int32_t byte_count);
STATUS acs_socket_select_input_ms(long timeout_ms);

#endif
