// The wait for a response on the process's own socket. Failures are
// logged to the message log, which the event logger receives.
//
// The wait uses poll, which takes any descriptor number: a process with
// more open files than a select set holds still gets its responses.
#include <poll.h>

#include <cerrno>
#include <climits>

#include "acs_response_util.h"
#include "acs_transport.h"
#include "cl_ipc.h"
#include "ml_log.h"

STATUS acs_select_input(int timeout) { return acs_select_input_ms(timeout < 0 ? -1L : timeout * 1000L); }

STATUS acs_socket_select_input_ms(long timeout_ms) {
  // No own socket to wait on fails like a bad descriptor.
  if (sd_in < 0) {
    ml_log_event("acs_select_input: select() failed, errno=%d\n", EBADF);
    return STATUS_IPC_FAILURE;
  }
  struct pollfd wait {
    sd_in, POLLIN, 0
  };
  long left_ms = timeout_ms;
  int result;
  for (;;) {
    // poll takes an int of milliseconds; a longer limit is waited in parts.
    int ms = left_ms < 0 ? -1 : (left_ms > INT_MAX ? INT_MAX : static_cast<int>(left_ms));
    wait.revents = 0;
    result = poll(&wait, 1, ms);
    if (result == 0 && left_ms > INT_MAX) {
      left_ms -= INT_MAX;
      continue;
    }
    break;
  }
  if (result < 0) {
    int err = errno;
    if (err != EINTR) ml_log_event("acs_select_input: select() failed, errno=%d\n", err);
    return STATUS_IPC_FAILURE;
  }
  if (result == 0) return STATUS_PENDING;
  // A descriptor that is not open: select fails such a wait with EBADF.
  if (wait.revents & POLLNVAL) {
    ml_log_event("acs_select_input: select() failed, errno=%d\n", EBADF);
    return STATUS_IPC_FAILURE;
  }
  // An error or hang-up on the socket counts as input, as select reports
  // it: the read that follows meets the failure.
  if (result == 1) return STATUS_SUCCESS;
  ml_log_event("acs_select_input: select() failed, nfds=%d\n", result);
  return STATUS_IPC_FAILURE;
}
