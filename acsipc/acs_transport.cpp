// The table of transport calls in force, and the library's entry points that
// go through it.
#include "acs_transport.h"

#include "acs_response_util.h"
#include "acsipc.h"
#include "cl_ipc.h"

// Sends the library's transport calls through one table of function pointers, chosen for the whole
// process. Until acs_set_transport installs another table, they reach the socket implementations.
const ACS_TRANSPORT acs_socket_transport = {acs_socket_verify_ssi_running, acs_socket_ipc_write,
                                            acs_socket_select_input_ms, cl_ipc_read};

namespace {
// Never null: it starts at the socket table and acs_set_transport replaces null by that table, so
// the entry points use it unchecked.
const ACS_TRANSPORT* st_transport = &acs_socket_transport;
}  // namespace

void acs_set_transport(const ACS_TRANSPORT* transport) {
  st_transport = transport != nullptr ? transport : &acs_socket_transport;
}

STATUS acs_verify_ssi_running() { return st_transport->verify_ssi_running(); }
STATUS acs_ipc_write(void* packet, int32_t byte_count) { return st_transport->ipc_write(packet, byte_count); }
STATUS acs_select_input_ms(long timeout_ms) { return st_transport->select_input(timeout_ms); }
STATUS acs_transport_read(void* buffer, int* byte_count) { return st_transport->ipc_read(buffer, byte_count); }
