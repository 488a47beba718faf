// The response side of the client library (acs_get_response and
// acs_response), compiled once more with the wait for input and the socket
// read replaced by a copy of a prepared message, so that the conversion up
// to version 4, the classification and the unpacking into the caller's
// record can be timed without a socket. Everything after the read is the
// library's own code: its sources are included here, inside a namespace in
// which the transport calls they make resolve to the stand-ins below.
//
// Every header the included sources use is included first, at file scope, so
// that their own #include lines add nothing inside the namespace. The names
// of the functions on the way from the socket are changed for the included
// code, so that neither ordinary nor argument-dependent lookup can reach the
// library's own definitions.
#include "response_shim.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "acs_query.h"
#include "acs_response_util.h"
#include "acs_responses.h"
#include "acsapi.h"
#include "acsapi_response.h"
#include "acsipc.h"
#include "be.h"
#include "cl_ipc.h"
#include "defs.h"
#include "ipc_header.h"
#include "message_header.h"
#include "ml_log.h"

namespace bench_response {

namespace {
const uint8_t* st_message = nullptr;
int st_byte_count = 0;
}  // namespace

void set_message(const uint8_t* message, int byte_count) {
  st_message = message;
  st_byte_count = byte_count;
}

#define acs_verify_ssi_running bench_verify_ssi_running
#define acs_select_input bench_select_input
#define cl_ipc_read bench_cl_ipc_read
#define acs_ipc_read bench_ipc_read
#define acs_get_response bench_get_response
#define cvtRespFuncs bench_cvtRespFuncs

// Stand-ins of the transport: the set-up is done, input is waiting, and the
// read delivers the prepared message as the IPC layer would.
static STATUS acs_verify_ssi_running() { return STATUS_SUCCESS; }
static STATUS acs_select_input(int) { return STATUS_SUCCESS; }
static STATUS cl_ipc_read(void* buffer, int* byte_count) {
  if (st_message == nullptr || st_byte_count < IPC_HEADER_SIZE || st_byte_count > MAX_MESSAGE_SIZE)
    return STATUS_IPC_FAILURE;
  std::memcpy(buffer, st_message, static_cast<size_t>(st_byte_count));
  *byte_count = st_byte_count;
  return STATUS_SUCCESS;
}

// Declared as the library declares them (the definitions in the included
// sources do not repeat the default argument).
STATUS acs_ipc_read(void* buffer, int* byte_count);
STATUS acs_get_response(void* buffer, int* byte_count, RESPONSE_FORM* form = nullptr);
extern ACS_CVT_RESP_FUNC const cvtRespFuncs[2];

#include "../acsutl/acs_get_response.cpp"
#define acs_response bench_acs_response
#include "../tolma/acs_response.cpp"
#undef acs_response

#undef acs_verify_ssi_running
#undef acs_select_input
#undef cl_ipc_read
#undef acs_ipc_read
#undef acs_get_response
#undef cvtRespFuncs

STATUS respond(SEQ_NO* seq_nmbr, REQ_ID* req_id, ACS_RESPONSE_TYPE* type, void* buffer) {
  return bench_acs_response(-1, seq_nmbr, req_id, type, buffer);
}

}  // namespace bench_response
