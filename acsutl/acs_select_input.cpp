// The wait for a response on the process's own socket. Failures are
// logged to the message log, which the event logger receives.
#include <sys/select.h>

#include <cerrno>

#include "acs_response_util.h"
#include "acs_transport.h"
#include "cl_ipc.h"
#include "ml_log.h"

STATUS acs_select_input(int timeout) { return acs_select_input_ms(timeout < 0 ? -1L : timeout * 1000L); }

STATUS acs_socket_select_input_ms(long timeout_ms) {
  // A descriptor that select cannot watch (none created, or beyond the set)
  // fails like a bad descriptor instead of corrupting the set.
  if (sd_in < 0 || sd_in >= FD_SETSIZE) {
    ml_log_event("acs_select_input: select() failed, errno=%d\n", EBADF);
    return STATUS_IPC_FAILURE;
  }
  fd_set readfds;
  FD_ZERO(&readfds);
  FD_SET(sd_in, &readfds);
  struct timeval limit = {timeout_ms / 1000, static_cast<suseconds_t>(timeout_ms % 1000) * 1000};
  int result = select(sd_in + 1, &readfds, nullptr, nullptr, timeout_ms < 0 ? nullptr : &limit);
  if (result < 0) {
    int err = errno;
    if (err != EINTR) ml_log_event("acs_select_input: select() failed, errno=%d\n", err);
    return STATUS_IPC_FAILURE;
  }
  if (result == 0) return STATUS_PENDING;
  if (result == 1) return STATUS_SUCCESS;
  ml_log_event("acs_select_input: select() failed, nfds=%d\n", result);
  return STATUS_IPC_FAILURE;
}
