// One-time set-up of the client process's communication.
#include "acs_transport.h"
#include "acsipc.h"
#include "cl_el.h"
#include "cl_ipc.h"

namespace {
bool st_setup_done = false;
}

STATUS acs_socket_verify_ssi_running() {
  if (st_setup_done) return STATUS_SUCCESS;
  // Set before anything can fail: a failed set-up is reported once and
  // never retried; later requests then fail in the IPC layer.
  st_setup_done = true;
  my_module_type = TYPE_NONE;
  cl_el_log_register();
  // "0": the system chooses the port; its number becomes the return
  // address of every request.
  STATUS status = cl_ipc_create("0");
  if (status != STATUS_SUCCESS) {
    acs_caller = ACS_CALLER_VERIFY_SSI_RUNNING;
    acs_error(ACSMSG_IPC_CREATE_FAILED);
  }
  return status;
}
