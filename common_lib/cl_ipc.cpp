// The process's own listening socket, single transmission attempts and
// waits for input.
#include "cl_ipc.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dv_api.h"
#include "ml_log.h"

// Gives the process its listening TCP socket, makes single attempts to deliver a message, and
// waits for input on a list of descriptors. cl_ipc_create must run first: it opens the socket,
// puts it in fd_list and replaces the write queue, and it fills my_sock_name, which cl_ipc_xmit
// then stamps into outgoing headers as the return address. Each cl_ipc_xmit call opens a
// connection of its own to a port on this host. Retrying and queueing are left to cl_ipc_send,
// which acts on the returned status and uses cl_chk_input as its pause between attempts.
int sd_in = -1;
char my_sock_name[SOCKNAME_SIZE + 1] = {};
TYPE my_module_type = static_cast<TYPE>(0);
int n_fds = 0;
int fd_list[CL_MAX_FDS] = {};
int max_retries = CL_DEFAULT_MAX_RETRIES;
QM_QID cl_write_q = 0;
int cl_retry_wait = CL_RETRY_WAIT;
int cl_read_wait = CL_READ_WAIT;

namespace {

uint32_t st_sequence = 0;  // raised before every transmission attempt

// The process id written into every outgoing header, asked for once; a
// child of fork asks anew.
pid_t st_pid = 0;
void st_forget_pid() { st_pid = 0; }
pid_t st_own_pid() {
  if (st_pid == 0) {
    // The function-local static registers the hook once. A forked child inherits both the flag and
    // the hook, so it need not register again.
    static const bool registered = pthread_atfork(nullptr, nullptr, st_forget_pid) == 0;
    st_pid = getpid();
    if (!registered) {
      pid_t pid = st_pid;
      st_pid = 0;  // without the fork hook, asked every time
      return pid;
    }
  }
  return st_pid;
}

bool st_have_host_address = false;
struct in_addr st_host_address {};

// A socket name is the decimal port, 1 to 14 characters.
bool st_name_length_ok(const char* name) {
  if (name == nullptr) return false;
  // The scan stops one character past the limit, so an overlong or unterminated name is rejected
  // without reading further.
  size_t len = strnlen(name, SOCKNAME_SIZE + 1);
  return len >= 1 && len <= static_cast<size_t>(SOCKNAME_SIZE);
}

// The port that a socket name stands for; false for text that is not a
// port number.
bool st_port_of(const char* name, uint16_t* port) {
  char* end = nullptr;
  errno = 0;
  long value = strtol(name, &end, 10);
  // The whole text must be a number: "" fails on end == name, "80x" on the leftover character.
  // Port 0 passes, which lets cl_ipc_open ask the system for a free port.
  if (end == name || *end != '\0' || errno != 0 || value < 0 || value > 65535) return false;
  *port = static_cast<uint16_t>(value);
  return true;
}

// Closes a descriptor on every path out of a scope.
struct st_socket {
  int fd;
  explicit st_socket(int d) : fd(d) {}
  ~st_socket() {
    if (fd >= 0) {
      // close may overwrite errno, and callers read it after the scope has ended, as cl_ipc_create
      // does for its log line.
      int saved = errno;
      close(fd);
      errno = saved;
    }
  }
  st_socket(const st_socket&) = delete;
  st_socket& operator=(const st_socket&) = delete;
  // Hands the descriptor to the caller; with fd at -1 the destructor no longer closes it.
  int release() {
    int d = fd;
    fd = -1;
    return d;
  }
};

// Keeps the address messages go to, looked up once per process. Every peer
// runs on this host, so a host name that cannot be looked up never cuts the
// process off: the loopback address takes its place, logged once with the
// reason. The address is kept before the log line is written, since a log
// hook may itself send.
void st_lookup_host_address() {
  if (st_have_host_address) return;
  char reason[CL_HOST_REASON_SIZE] = {};
  // One byte less than the array is offered to gethostname, so the name stays terminated even when
  // it is cut.
  char host[256] = {};
  bool own = false;
  if (gethostname(host, sizeof host - 1) != 0)
    snprintf(reason, sizeof reason, "the host name is unknown: %s", strerror(errno));
  else
    own = cl_ipc_host_address(host, &st_host_address, reason, sizeof reason);
  if (!own) st_host_address.s_addr = htonl(INADDR_LOOPBACK);
  st_have_host_address = true;
  if (!own) ml_log_event("cl_ipc_xmit: %s; messages go to 127.0.0.1 instead\n", reason);
}

}  // namespace

// Takes the first IPv4 address of the name that cl_ipc_local_peer accepts as belonging to this
// host. On failure *address is left untouched and the reason text says why, shortened to fit
// reason_size.
bool cl_ipc_host_address(const char* host_name, struct in_addr* address, char* reason, size_t reason_size) {
  char unused[1];
  // A caller that wants no reason gets a one-byte scratch buffer, so the code below can write
  // without checking.
  if (reason == nullptr || reason_size == 0) {
    reason = unused;
    reason_size = sizeof unused;
  }
  reason[0] = '\0';
  if (host_name == nullptr || address == nullptr) {
    snprintf(reason, reason_size, "no host name");
    return false;
  }
  struct addrinfo hints {};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  struct addrinfo* result = nullptr;
  errno = 0;
  int code = getaddrinfo(host_name, nullptr, &hints, &result);
  if (code != 0) {
    // The resolver's own text; a system error is told by errno, set now.
    const char* why = code == EAI_SYSTEM ? strerror(errno) : gai_strerror(code);
    snprintf(reason, reason_size, "host name \"%s\" does not resolve: %s", host_name, why);
    return false;
  }
  bool found = false;
  struct in_addr first {};
  bool have_first = false;
  for (struct addrinfo* a = result; a != nullptr && !found; a = a->ai_next) {
    if (a->ai_family != AF_INET || a->ai_addr == nullptr ||
        a->ai_addrlen < static_cast<socklen_t>(sizeof(struct sockaddr_in)))
      continue;
    struct sockaddr_in candidate;
    memcpy(&candidate, a->ai_addr, sizeof candidate);
    // The first address is remembered only for the failure text, where it shows what the name
    // resolved to.
    if (!have_first) {
      first = candidate.sin_addr;
      have_first = true;
    }
    if (cl_ipc_local_peer(&candidate)) {
      *address = candidate.sin_addr;
      found = true;
    }
  }
  freeaddrinfo(result);
  if (found) return true;
  if (have_first) {
    char text[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &first, text, sizeof text);
    snprintf(reason, reason_size, "host name \"%s\" resolves to %s, no address of this host", host_name, text);
  } else {
    snprintf(reason, reason_size, "host name \"%s\" has no IPv4 address", host_name);
  }
  return false;
}

// Doing the lookup ahead of time spares the first cl_ipc_xmit a possibly slow resolver call.
void cl_ipc_host_lookup() { st_lookup_host_address(); }

int cl_ipc_open(const char* sock_name_in, char* sock_name_out) {
  uint16_t port = 0;
  if (sock_name_in == nullptr || sock_name_out == nullptr || !st_port_of(sock_name_in, &port)) {
    errno = EINVAL;
    return -1;
  }
  st_socket sock(socket(AF_INET, SOCK_STREAM, 0));
  if (sock.fd < 0) return -1;
  int on = 1;
  // Lets a restarted process bind its fixed port while old connections on it are still in
  // TIME_WAIT.
  if (setsockopt(sock.fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) return -1;
  struct sockaddr_in addr {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  addr.sin_port = htons(port);
  if (bind(sock.fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) != 0) return -1;
  socklen_t len = sizeof addr;
  // The port is read back because a request for port 0 is only settled by bind; sock_name_out
  // needs room for SOCKNAME_SIZE + 1 bytes.
  if (getsockname(sock.fd, reinterpret_cast<struct sockaddr*>(&addr), &len) != 0) return -1;
  snprintf(sock_name_out, SOCKNAME_SIZE + 1, "%d", static_cast<int>(ntohs(addr.sin_port)));
  return sock.release();
}

STATUS cl_ipc_create(const char* sock_name) {
  if (!st_name_length_ok(sock_name)) return STATUS_INVALID_VALUE;
  if (sd_in >= 0) {
    close(sd_in);
    sd_in = -1;
    n_fds = 0;  // a closed descriptor is not watched, its number may be reused
  }
  char name[SOCKNAME_SIZE + 1] = {};
  int fd = cl_ipc_open(sock_name, name);
  if (fd < 0) {
    ml_log_event("%s: Creating socket %s failed on \"%s\"", "cl_ipc_create", sock_name, strerror(errno));
    return STATUS_IPC_FAILURE;
  }
  cl_ipc_prepare_own_socket(fd);  // before any connection can wait
  if (listen(fd, 5) != 0) {
    close(fd);
    ml_log_unexpected("cl_ipc_create", "listen", STATUS_IPC_FAILURE, nullptr);
    return STATUS_IPC_FAILURE;
  }
  sd_in = fd;
  memcpy(my_sock_name, name, sizeof my_sock_name);
  n_fds = 1;
  fd_list[0] = sd_in;

  // A repeated create drops the old queue, and with it any messages still waiting there.
  if (cl_write_q != 0) {
    cl_qm_qdelete(cl_write_q);
    cl_write_q = 0;
  }
  if (cl_qm_init(1, "") == 0) {
    ml_log_unexpected("cl_ipc_create", "cl_qm_init", STATUS_QUEUE_FAILURE, nullptr);
    return STATUS_IPC_FAILURE;
  }
  char qname[64];
  snprintf(qname, sizeof qname, "IPC write queue for PID %d", static_cast<int>(getpid()));
  cl_write_q = cl_qm_qcreate(0, qname);
  if (cl_write_q == 0) {
    ml_log_unexpected("cl_ipc_create", "cl_qm_qcreate", STATUS_QUEUE_FAILURE, nullptr);
    return STATUS_IPC_FAILURE;
  }

  int32_t timeout = 10;
  int32_t tries = 2;
  dv_get_number(DV_TAG_CSI_RETRY_TIMEOUT, &timeout);
  dv_get_number(DV_TAG_CSI_RETRY_TRIES, &tries);
  // Computed in 64 bits so that large settings cannot overflow. A timeout of 10 with 2 tries gives
  // half = 10 and max_retries = 15; a timeout of 4 with 2 tries gives half = 4, so the minimum of
  // 10 applies.
  int64_t half = (static_cast<int64_t>(timeout) * tries) / 2;
  if (half < 10)
    max_retries = 10;
  else
    max_retries = half + 5 > INT_MAX ? INT_MAX : static_cast<int>(half + 5);
  return STATUS_SUCCESS;
}

// The status steers st_send: STATUS_PROCESS_FAILURE ends the attempts, STATUS_PENDING is retried
// without being counted, and STATUS_IPC_FAILURE uses up one attempt. The header in the caller's
// buffer is rewritten in place.
STATUS cl_ipc_xmit(const char* sock_name, void* buffer, int byte_count) {
  uint16_t port = 0;
  if (buffer == nullptr || byte_count < IPC_HEADER_SIZE || byte_count > MAX_MESSAGE_SIZE || sock_name == nullptr ||
      !st_port_of(sock_name, &port)) {
    errno = EINVAL;
    return STATUS_PROCESS_FAILURE;
  }
  IPC_HEADER header;
  // Working on a copy avoids any alignment demand on the buffer and keeps header fields not set
  // here, such as ipc_identifier.
  memcpy(&header, buffer, sizeof header);
  header.byte_count = static_cast<uint32_t>(byte_count);
  header.module_type = my_module_type;
  header.options = 0;
  header.seq_num = ++st_sequence;
  memset(header.return_socket, 0, sizeof header.return_socket);
  memcpy(header.return_socket, my_sock_name, strnlen(my_sock_name, SOCKNAME_SIZE));
  header.return_pid = static_cast<uint32_t>(st_own_pid());
  memcpy(buffer, &header, sizeof header);

  st_lookup_host_address();
  st_socket sock(socket(AF_INET, SOCK_STREAM, 0));
  if (sock.fd < 0) return STATUS_PROCESS_FAILURE;
  struct sockaddr_in addr {};
  addr.sin_family = AF_INET;
  addr.sin_addr = st_host_address;
  addr.sin_port = htons(port);
  if (connect(sock.fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) != 0) {
    switch (errno) {
      case EBADF:
      case EFAULT:
      case ENOTSOCK:
      case EAFNOSUPPORT:
      case EADDRNOTAVAIL:
      case ENETUNREACH:
      case EISCONN: return STATUS_PROCESS_FAILURE;
      case EINPROGRESS: return STATUS_PENDING;
      default: return STATUS_IPC_FAILURE;
    }
  }
  // A peer that went away must not end the process with SIGPIPE.
  const char* p = static_cast<const char*>(buffer);
  size_t left = static_cast<size_t>(byte_count);
  // send may accept only part of the message, so the loop goes on from where it stopped.
  while (left > 0) {
    ssize_t n = send(sock.fd, p, left, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EBADF || errno == EFAULT || errno == ENOTSOCK || errno == EMSGSIZE) return STATUS_PROCESS_FAILURE;
      return STATUS_IPC_FAILURE;
    }
    if (n == 0) return STATUS_IPC_FAILURE;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return STATUS_SUCCESS;
}

// Returns the index of the first ready descriptor in list order, or -1 for a timeout, a signal or
// an error. The timeout is in seconds; a negative one waits without limit.
int cl_select_input(int nfds, const int* fds, long timeout) {
  if (nfds < 0 || nfds > CL_MAX_FDS || (nfds > 0 && fds == nullptr)) return -1;
  struct pollfd polls[CL_MAX_FDS];
  for (int i = 0; i < nfds; ++i) {
    polls[i].fd = fds[i];
    polls[i].events = POLLIN;
    polls[i].revents = 0;
  }
  int ms = -1;
  // Seconds become milliseconds; above 2147483 the product would not fit an int, so INT_MAX is
  // used.
  if (timeout >= 0) ms = timeout > INT_MAX / 1000 ? INT_MAX : static_cast<int>(timeout * 1000);
  int ready = poll(polls, static_cast<nfds_t>(nfds), ms);
  if (ready < 0) {
    if (errno != EINTR) ml_log_event("cl_select_input: select() failed, errno=%d\n", errno);
    return -1;
  }
  if (ready == 0) return -1;
  for (int i = 0; i < nfds; ++i) {
    // poll does not fail for a closed descriptor but flags it in revents, so it has to be looked
    // for here.
    if (polls[i].revents & POLLNVAL) {
      // A descriptor that is not open fails the whole wait.
      errno = EBADF;
      ml_log_event("cl_select_input: select() failed, errno=%d\n", errno);
      return -1;
    }
  }
  // A hangup or error also counts as input, since the following read is what reveals it.
  for (int i = 0; i < nfds; ++i)
    if (polls[i].revents & (POLLIN | POLLHUP | POLLERR)) return i;
  return -1;
}

// Timeouts and errors both give 0. With no descriptors registered this is a plain sleep for the
// given time.
int cl_chk_input(long timeout) { return cl_select_input(n_fds, fd_list, timeout) >= 0 ? 1 : 0; }
