// Message delivery with retries and the write queue, reading one message
// from the own socket, and inform messages to the gateway.
#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>

#include "be.h"
#include "cl_deadline.h"
#include "cl_ipc.h"
#include "cl_names.h"
#include "ml_log.h"

namespace {

constexpr const char* st_source_file = "cl_ipc_msg.cpp";

bool st_name_length_ok(const char* name) {
  if (name == nullptr) return false;
  size_t len = strnlen(name, SOCKNAME_SIZE + 1);
  return len >= 1 && len <= static_cast<size_t>(SOCKNAME_SIZE);
}

// Whether a peer's address belongs to this host: loopback, or one of the
// addresses of its interfaces. The own socket listens on every address, so
// anything else could come from another machine.
}  // namespace

bool cl_ipc_local_peer(const struct sockaddr_in* p) {
  if (p == nullptr) return false;
  const struct sockaddr_in& peer = *p;
  if (peer.sin_family != AF_INET) return false;
  if ((ntohl(peer.sin_addr.s_addr) >> 24) == 127) return true;
  struct ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool found = false;
  for (struct ifaddrs* ifa = list; ifa != nullptr && !found; ifa = ifa->ifa_next) {
    if (ifa->ifa_addr == nullptr || ifa->ifa_addr->sa_family != AF_INET) continue;
    struct sockaddr_in own;
    memcpy(&own, ifa->ifa_addr, sizeof own);
    found = own.sin_addr.s_addr == peer.sin_addr.s_addr;
  }
  freeifaddrs(list);
  return found;
}

namespace {

void st_inform_own_socket(int error) {
  char name[SOCKNAME_SIZE] = {};
  memcpy(name, my_sock_name, strnlen(my_sock_name, SOCKNAME_SIZE));
  cl_inform(STATUS_IPC_FAILURE, TYPE_IPC, name, error);
}

// Result of st_read_message when the message was not in whole within
// cl_read_wait seconds.
constexpr STATUS st_read_stalled = STATUS_NI_TIMEDOUT;

// The time by which a message whose connection was taken now must be in
// whole: cl_read_wait seconds on, or none for a negative cl_read_wait.
CL_DEADLINE st_read_deadline() { return cl_deadline_in_ms(cl_read_wait < 0 ? -1 : cl_read_wait * 1000LL); }

// A poll's timeout for the time left: -1 for no deadline.
int st_poll_ms(const CL_DEADLINE& d) {
  long long ms = cl_ms_left(d);
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

// How the first read of a message is bounded. The own socket carries a
// receive timeout of cl_read_wait seconds, which the connections it accepts
// take over: the first read of each message then waits for its bytes without
// a poll of its own, and no longer than the deadline. A connection that was
// already waiting when the timeout was put on has none (or an earlier one),
// so connections are checked after each change until one shows the timeout;
// the later ones stand behind it. Where no connection ever shows it, or
// where no timeout can stand for the deadline (a wait of 0 seconds, a
// non-blocking own socket), every read waits in poll first.
constexpr int st_checks_per_change = 16;  // more than a listen queue holds
bool st_timeout_never_inherited = false;

struct StOwnSocket {
  int fd = -1;          // the own socket last prepared
  int read_wait = 0;    // the cl_read_wait it was prepared for
  bool timed = false;   // it carries the receive timeout
  int checks_left = 0;  // connections still to check, 0 once one showed it
};
StOwnSocket st_own;

timeval st_timeout_of(int read_wait) {
  timeval limit{};
  limit.tv_sec = read_wait < 0 ? 0 : read_wait;  // 0: no limit
  return limit;
}

void st_prepare_own_socket(int fd) {
  const bool had_timeout = st_own.fd == fd && st_own.timed;
  st_own = {fd, cl_read_wait, false, 0};
  const int flags = fcntl(fd, F_GETFL);
  const bool usable = !st_timeout_never_inherited && flags >= 0 && (flags & O_NONBLOCK) == 0 && cl_read_wait != 0;
  if (!usable && !had_timeout) return;
  const timeval limit = st_timeout_of(usable ? cl_read_wait : -1);
  st_own.timed = setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) == 0 && usable;
  st_own.checks_left = st_checks_per_change;
}

// Whether the first read of the connection `fd` just taken is bounded by
// its own timeout.
bool st_first_read_timed(int fd) {
  if (!st_own.timed) return false;
  if (st_own.checks_left == 0) return true;
  const timeval want = st_timeout_of(cl_read_wait);
  timeval have{};
  socklen_t len = sizeof have;
  if (getsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &have, &len) == 0 && have.tv_sec == want.tv_sec &&
      have.tv_usec == want.tv_usec) {
    st_own.checks_left = 0;
    return true;
  }
  if (--st_own.checks_left == 0) {
    // The system does not hand the timeout on: it comes off again, so that
    // it bounds nothing.
    st_timeout_never_inherited = true;
    const timeval none{};
    setsockopt(st_own.fd, SOL_SOCKET, SO_RCVTIMEO, &none, sizeof none);
    st_own.timed = false;
  }
  return false;
}

// Reads one message from `fd` before the deadline, as much at once as has
// arrived: the peer's close ends it, and the byte count in its header says
// where. `p` holds MAX_MESSAGE_SIZE bytes; bytes behind the message are left
// zero. Returns STATUS_SUCCESS with the count in `count`; STATUS_TERMINATED
// (peer closed), STATUS_CANCELLED (signal), st_read_stalled, or
// STATUS_IPC_FAILURE with errno telling the cause; st_bad_count for a byte
// count outside 56 to 4096.
constexpr STATUS st_bad_count = STATUS_COUNT_TOO_LARGE;

STATUS st_read_message(int fd, unsigned char* p, uint32_t* count, const CL_DEADLINE& deadline, bool timed) {
  size_t got = 0;
  size_t want = IPC_HEADER_SIZE;  // the header, then the whole message
  bool counted = false;
  while (got < want) {
    if (!timed) {
      struct pollfd wait {
        fd, POLLIN, 0
      };
      int ready = poll(&wait, 1, st_poll_ms(deadline));
      if (ready < 0) return errno == EINTR ? STATUS_CANCELLED : STATUS_IPC_FAILURE;
      if (ready == 0) return st_read_stalled;
    }
    ssize_t n = read(fd, p + got, MAX_MESSAGE_SIZE - got);
    if (n == 0) return STATUS_TERMINATED;
    if (n < 0) {
      if (timed && (errno == EAGAIN || errno == EWOULDBLOCK)) return st_read_stalled;
      return errno == EINTR ? STATUS_CANCELLED : STATUS_IPC_FAILURE;
    }
    timed = false;  // the socket's timeout counts from the first read only
    got += static_cast<size_t>(n);
    if (!counted && got >= want) {
      uint32_t declared = load_be32(p);  // byte_count, the first field of the header
      if (declared < static_cast<uint32_t>(IPC_HEADER_SIZE) || declared > static_cast<uint32_t>(MAX_MESSAGE_SIZE))
        return st_bad_count;
      want = declared;
      counted = true;
    }
  }
  if (got > want) std::memset(p + want, 0, got - want);
  *count = static_cast<uint32_t>(want);
  return STATUS_SUCCESS;
}

// Closes the connection first, then reports what went wrong with it. A
// stalled peer is that peer's fault, not a failure of this process's IPC: it
// is logged, not reported to the gateway.
STATUS st_read_failed(int fd, STATUS status) {
  int error = errno;
  close(fd);
  if (status == st_read_stalled) {
    ml_log_event("cl_ipc_read: read() timed out after %d s, connection closed\n", cl_read_wait);
    errno = ETIMEDOUT;
    return STATUS_IPC_FAILURE;
  }
  if (status == STATUS_IPC_FAILURE) {
    ml_log_event("cl_ipc_read: read() failed, errno=%d\n", error);
    st_inform_own_socket(error);
  }
  errno = error;
  return status;
}

// Whether another connection waits on the own socket right now.
bool st_connection_waiting() {
  struct pollfd wait {
    sd_in, POLLIN, 0
  };
  return poll(&wait, 1, 0) == 1 && (wait.revents & POLLIN) != 0;
}

// The destination of a queued message as a terminated string.
void st_entry_name(const WRITE_Q_ENTRY* entry, char* name) {
  memcpy(name, entry->sock_name, SOCKNAME_SIZE);
  name[SOCKNAME_SIZE] = '\0';
}

// Waits between attempts; true when input arrived for the process.
bool st_wait_for_input() { return cl_chk_input(cl_retry_wait) != 0; }

}  // namespace

int write_q_add(const char* sock_name, const void* buffer, int byte_count, int remaining) {
  if (sock_name == nullptr || buffer == nullptr || byte_count < 0 || byte_count > MAX_MESSAGE_SIZE) return -1;
  QM_MID mid = cl_qm_mcreate(cl_write_q, QM_POS_LAST, 0, sizeof(WRITE_Q_ENTRY));
  if (mid == 0) return -1;
  auto* entry = static_cast<WRITE_Q_ENTRY*>(cl_qm_maccess(cl_write_q, mid));
  if (entry == nullptr) {
    cl_qm_mdelete(cl_write_q, mid);
    return -1;
  }
  memset(entry->sock_name, 0, sizeof entry->sock_name);
  memcpy(entry->sock_name, sock_name, strnlen(sock_name, SOCKNAME_SIZE));
  memcpy(entry->message, buffer, static_cast<size_t>(byte_count));
  entry->byte_count = byte_count;
  entry->remaining = remaining;
  return 0;
}

void write_q_del(QM_MID mid) { cl_qm_mdelete(cl_write_q, mid); }

bool (*cl_ipc_peer_check)(const struct sockaddr_in* peer) = cl_ipc_local_peer;

namespace {
bool st_sending = false;  // set while cl_ipc_send works on the queue
STATUS st_send(const char* sock_name, void* buffer, int byte_count, int attempts);
}  // namespace

STATUS cl_ipc_send(const char* sock_name, void* buffer, int byte_count, int attempts) {
  // A log line written from inside a send (a failed wait) could come back
  // here through the event-log forwarder and change the queue under the
  // outer call; it is refused and takes the standard-error path instead.
  if (st_sending) {
    errno = EBUSY;
    return STATUS_IPC_FAILURE;
  }
  st_sending = true;
  STATUS status = st_send(sock_name, buffer, byte_count, attempts);
  st_sending = false;
  return status;
}

namespace {
STATUS st_send(const char* sock_name, void* buffer, int byte_count, int attempts) {
  if (sd_in < 0) {
    errno = EBADF;
    return STATUS_IPC_FAILURE;
  }
  if (sock_name != nullptr) {
    if (!st_name_length_ok(sock_name)) return STATUS_INVALID_VALUE;
    if (byte_count < IPC_HEADER_SIZE) return STATUS_COUNT_TOO_SMALL;
    if (byte_count > MAX_MESSAGE_SIZE) return STATUS_COUNT_TOO_LARGE;
    if (buffer == nullptr) return STATUS_PROCESS_FAILURE;
  }
  if (qm_mcb == nullptr) return STATUS_IPC_FAILURE;

  if (cl_qm_mlocate(cl_write_q, QM_POS_FIRST, 0) == 0) {
    if (sock_name == nullptr) return STATUS_SUCCESS;
    int i = 0;
    while (i < attempts) {
      STATUS status = cl_ipc_xmit(sock_name, buffer, byte_count);
      if (status == STATUS_SUCCESS) return STATUS_SUCCESS;
      if (status == STATUS_PROCESS_FAILURE) return STATUS_IPC_FAILURE;
      if (status != STATUS_PENDING) ++i;
      int error = errno;
      if (st_wait_for_input()) {
        // Input is waiting: keep the message for later and let the caller read.
        if (write_q_add(sock_name, buffer, byte_count, attempts - i) != 0) {
          errno = ENOMEM;
          return STATUS_IPC_FAILURE;
        }
        return STATUS_SUCCESS;
      }
      errno = error;
    }
    return STATUS_IPC_FAILURE;
  }

  // Older messages are waiting: this one leaves after them.
  STATUS done = STATUS_SUCCESS;
  if (sock_name != nullptr && write_q_add(sock_name, buffer, byte_count, attempts) != 0) done = STATUS_IPC_FAILURE;

  for (QM_MID mid; (mid = cl_qm_mlocate(cl_write_q, QM_POS_FIRST, 0)) != 0;) {
    auto* entry = static_cast<WRITE_Q_ENTRY*>(cl_qm_maccess(cl_write_q, mid));
    if (entry == nullptr) return STATUS_IPC_FAILURE;
    char name[SOCKNAME_SIZE + 1];
    st_entry_name(entry, name);
    int i = 0;
    bool delivered_or_dropped = false;
    for (;;) {
      STATUS status = cl_ipc_xmit(name, entry->message, entry->byte_count);
      if (status == STATUS_SUCCESS || status == STATUS_PROCESS_FAILURE) {
        delivered_or_dropped = true;
        break;
      }
      if (status != STATUS_PENDING) {
        ++i;
        if (i >= entry->remaining) break;
      }
      if (st_wait_for_input()) {
        if (done != STATUS_SUCCESS) errno = ENOMEM;
        return done;
      }
      if (status != STATUS_PENDING) --entry->remaining;
    }
    if (delivered_or_dropped || i >= entry->remaining) write_q_del(mid);
    if (cl_chk_input(0)) {
      if (done != STATUS_SUCCESS) errno = ENOMEM;
      return done;
    }
  }
  if (done != STATUS_SUCCESS) errno = ENOMEM;
  return done;
}
}  // namespace

STATUS cl_ipc_write(const char* sock_name, void* buffer, int byte_count) {
  if (sock_name == nullptr || buffer == nullptr) {
    ml_log_event("%s: Assertion %s failed, file %s, line %d.", "cl_ipc_write", "(sock_name) && (buffer)",
                 st_source_file, __LINE__);
    return STATUS_PROCESS_FAILURE;
  }
  if (!st_name_length_ok(sock_name)) return STATUS_INVALID_VALUE;
  STATUS status = cl_ipc_send(sock_name, buffer, byte_count, max_retries);
  if (status == STATUS_IPC_FAILURE) {
    int error = errno;
    ml_log_event("%s: Sending message to socket %s failed on \"%s\"", "cl_ipc_write", sock_name, strerror(error));
    char name[SOCKNAME_SIZE] = {};
    memcpy(name, sock_name, strnlen(sock_name, SOCKNAME_SIZE));
    cl_inform(STATUS_IPC_FAILURE, TYPE_IPC, name, error);
  }
  return status;
}

void cl_ipc_prepare_own_socket(int fd) { st_prepare_own_socket(fd); }

STATUS cl_ipc_read(void* buffer, int* byte_count) {
  if (buffer == nullptr || byte_count == nullptr) return STATUS_PROCESS_FAILURE;
  auto* p = static_cast<unsigned char*>(buffer);
  if (st_own.fd != sd_in || st_own.read_wait != cl_read_wait) st_prepare_own_socket(sd_in);
  int fd = -1;
  for (;;) {
    struct sockaddr_in peer {};
    socklen_t len = sizeof peer;
    fd = accept(sd_in, reinterpret_cast<struct sockaddr*>(&peer), &len);
    if (fd < 0) {
      if (errno == EINTR) return STATUS_CANCELLED;
      // The receive timeout also ends a wait in accept; the wait for a
      // connection itself has no limit.
      if (st_own.timed && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        struct pollfd wait {
          sd_in, POLLIN, 0
        };
        if (poll(&wait, 1, -1) < 0 && errno == EINTR) return STATUS_CANCELLED;
        continue;
      }
      int error = errno;
      ml_log_event("cl_ipc_read: accept() failed, errno=%d\n", error);
      st_inform_own_socket(error);
      errno = error;
      return STATUS_IPC_FAILURE;
    }
    if (cl_ipc_peer_check != nullptr && cl_ipc_peer_check(&peer)) break;
    char text[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    close(fd);
    ml_log_event("cl_ipc_read: connection from %s closed unread, not a peer on this host\n", text);
    // The caller waited for input and this was it: go on only with a
    // connection that is already waiting, never block for the next one.
    if (!st_connection_waiting()) {
      errno = ECONNREFUSED;
      return STATUS_IPC_FAILURE;
    }
  }

  // A peer that trickles its message cannot hold the reader longer than
  // one read wait in all.
  const bool timed = st_first_read_timed(fd);
  const CL_DEADLINE deadline = st_read_deadline();
  uint32_t count = 0;
  STATUS status = st_read_message(fd, p, &count, deadline, timed);
  if (status == st_bad_count) {
    close(fd);
    ml_log_event("cl_ipc_read: invalid byte_count detected\n");
    return STATUS_IPC_FAILURE;
  }
  if (status != STATUS_SUCCESS) return st_read_failed(fd, status);
  *byte_count = static_cast<int>(count);
  close(fd);
  cl_ipc_send(nullptr, nullptr, 0, 0);
  return STATUS_SUCCESS;
}

void cl_inform(STATUS status, TYPE type, const void* identifier, int error) {
  INFORM_MESSAGE inform{};
  inform.request_header.message_header.packet_id = request_id;
  inform.request_header.message_header.command = COMMAND_UNSOLICITED_EVENT;
  inform.status = status;
  inform.type = type;
  static unsigned char message[CL_INFORM_SIZE];
  memcpy(message, &inform, sizeof inform);
  unsigned char* id = message + offsetof(INFORM_MESSAGE, identifier);
  if (identifier != nullptr) {
    const auto* src = static_cast<const unsigned char*>(identifier);
    size_t size = 0;
    if (status == STATUS_DEGRADED_MODE || status == STATUS_LIBRARY_FAILURE) {
      size = CL_INFORM_FAILURE_IDENTIFIER;
    } else if (status == STATUS_DISK_FULL) {
      size = strnlen(static_cast<const char*>(identifier), sizeof inform.identifier);
    } else {
      switch (type) {
        case TYPE_ACS: size = sizeof(ACS); break;
        case TYPE_LSM: size = sizeof(LSMID); break;
        case TYPE_PORT: size = sizeof(PORTID); break;
        case TYPE_CAP: size = sizeof(CAPID); break;
        case TYPE_PANEL: size = sizeof(PANELID); break;
        case TYPE_DRIVE: size = sizeof(DRIVEID); break;
        case TYPE_CELL: size = sizeof(CELLID); break;
        case TYPE_SUBPANEL: size = sizeof(SUBPANELID); break;
        case TYPE_VOLUME: size = sizeof(VOLID); break;
        case TYPE_IPC: size = SOCKNAME_SIZE; break;
        case TYPE_KOSAN_REQUEST:  // as wide as a pool id
        case TYPE_POOL: size = sizeof(POOLID); break;
        default: ml_log_event("%s: Unexpected type %s detected", "cl_inform", cl_type(type)); return;
      }
    }
    memcpy(id, src, size);
  }
  // The error number goes last; for the two 36-byte identifiers it takes
  // the place of their bytes 32 and 33.
  store_be16(message + offsetof(INFORM_MESSAGE, error), static_cast<uint16_t>(error));
  if (cl_ipc_send(CL_SSI_SOCKET, message, CL_INFORM_SIZE, CL_LOG_ATTEMPTS) != STATUS_SUCCESS)
    ml_log_event("%s: Sending message to socket %s failed on \"%s\"", "cl_inform", CL_SSI_SOCKET, strerror(errno));
}
