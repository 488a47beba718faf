// IPC between local processes: the process's own listening socket, single
// transmission attempts, waits for input, and message delivery with retries
// and a write queue.
//
// A process is known by its socket name, the decimal TCP port of its
// listening socket (1 to 14 characters). Every message travels over a
// connection of its own and starts with an IPC_HEADER whose byte_count is the
// total length, 56 to 4096 bytes. Single-threaded, blocking calls.
#ifndef TOLMA_CL_IPC_H
#define TOLMA_CL_IPC_H

#include <cstddef>
#include <cstdint>

#include "cl_qm.h"
#include "defs.h"
#include "ipc_header.h"
#include "message_header.h"

constexpr int CL_MAX_FDS = 1024;            // descriptors that the waits accept
constexpr int CL_DEFAULT_MAX_RETRIES = 10;  // until cl_ipc_create computes it
constexpr int CL_RETRY_WAIT = 2;            // seconds between transmission attempts
constexpr int CL_READ_WAIT = 2;             // seconds a reader allows one whole message
constexpr int CL_LOG_ATTEMPTS = 5;          // attempts of event-log and inform messages
#define CL_SSI_SOCKET "50004"               // receiver of inform messages
#define CL_EVENT_LOGGER_SOCKET "50001"

// Process-wide state.
extern int sd_in;                             // own listening socket, -1 for none
extern char my_sock_name[SOCKNAME_SIZE + 1];  // own socket name, always NUL-terminated
extern TYPE my_module_type;                   // written into every outgoing header
extern int n_fds;                             // descriptors watched by cl_chk_input
extern int fd_list[CL_MAX_FDS];
extern int max_retries;      // attempts cl_ipc_write allows a message
extern QM_QID cl_write_q;    // the write queue, 0 for none
extern uint16_t request_id;  // request being worked on; 0 in clients
extern int cl_retry_wait;    // seconds of each wait between attempts, CL_RETRY_WAIT; tests lower it
extern int cl_read_wait;     // seconds cl_ipc_read allows one message, CL_READ_WAIT; negative: no limit

// Creates the own listening socket ("0": a port chosen by the system),
// records its name in my_sock_name, watches it alone, re-creates the write
// queue (pending messages are discarded) and derives max_retries from
// CSI_RETRY_TIMEOUT and CSI_RETRY_TRIES. STATUS_INVALID_VALUE for a bad
// name, STATUS_IPC_FAILURE for a socket or queue failure.
STATUS cl_ipc_create(const char* sock_name);

// Opens, configures and binds a TCP socket to any local address at the port
// named; writes the bound port as text into `sock_name_out` (at least
// SOCKNAME_SIZE + 1 characters). Returns the descriptor or -1.
int cl_ipc_open(const char* sock_name_in, char* sock_name_out);

// One transmission attempt of the message in `buffer` (whose IPC header it
// fills) to the socket named on this host, at the address that the first
// transmission looks up (cl_ipc_host_address for the host name, else the
// loopback address) and keeps. STATUS_SUCCESS; STATUS_IPC_FAILURE when worth
// retrying; STATUS_PROCESS_FAILURE when the message cannot be delivered;
// STATUS_PENDING for a connection in progress. errno tells the cause.
STATUS cl_ipc_xmit(const char* sock_name, void* buffer, int byte_count);

// The address that messages to peers on this host go to when the host is
// known as `host_name`: the first of its IPv4 addresses that belongs to this
// host (cl_ipc_local_peer). True when one does; false when the name does not
// resolve or only to other machines, with the reason in `reason` (at most
// `reason_size` characters with the NUL; CL_HOST_REASON_SIZE is ample) and
// `address` untouched. cl_ipc_xmit then sends to the loopback address.
constexpr size_t CL_HOST_REASON_SIZE = 384;
struct in_addr;
bool cl_ipc_host_address(const char* host_name, struct in_addr* address, char* reason, size_t reason_size);

// Looks up the address of this host now, as the first transmission would
// otherwise do, and keeps it for the rest of the process; a fallback to the
// loopback address is logged here, once. Lets a caller have that line
// written before its own log output starts.
void cl_ipc_host_lookup();

// Waits until one of `fds` has input: without limit for a negative timeout,
// else up to `timeout` seconds. Returns the position of the first ready
// descriptor in the array, or -1 (timeout, failure, interrupting signal, or a
// count outside 0 to CL_MAX_FDS). Any descriptor number is accepted.
int cl_select_input(int nfds, const int* fds, long timeout);

// 1 if input waits on the watched descriptors within `timeout` seconds, else 0.
int cl_chk_input(long timeout);

// Whether a connection from `peer` comes from this host (loopback or one of
// the host's interface addresses); cl_ipc_read takes messages only from such
// peers.
struct sockaddr_in;
bool cl_ipc_local_peer(const struct sockaddr_in* peer);
// The check that cl_ipc_read applies, cl_ipc_local_peer; tests replace it.
extern bool (*cl_ipc_peer_check)(const struct sockaddr_in* peer);

// Sends one message with retries and queuing (cl_ipc_send with max_retries
// attempts). STATUS_SUCCESS means delivered or queued for delivery;
// STATUS_IPC_FAILURE means neither, and is logged and reported to the gateway
// with cl_inform. STATUS_INVALID_VALUE (bad name), STATUS_COUNT_TOO_SMALL /
// STATUS_COUNT_TOO_LARGE (byte count outside 56 to 4096) and
// STATUS_PROCESS_FAILURE (null argument) are returned before any attempt.
STATUS cl_ipc_write(const char* sock_name, void* buffer, int byte_count);

// Accepts one connection on the own socket and reads one whole message,
// IPC header included, into `buffer` (MAX_MESSAGE_SIZE bytes): as much at
// once as has arrived, with no wait of its own while the bytes are there.
// Bytes read behind the message are not kept (zero in the buffer). Connections
// from peers outside this host are closed unread and logged; the reader then
// goes on only with a connection that is already waiting. A message that is
// not in whole within cl_read_wait seconds of its connection being taken is
// dropped, however the peer paces its bytes.
// STATUS_SUCCESS; STATUS_IPC_FAILURE (accept or read failure, bad byte
// count, stalled or only foreign peers); STATUS_CANCELLED (interrupted by a
// signal); STATUS_TERMINATED (the peer closed before the message was
// complete).
STATUS cl_ipc_read(void* buffer, int* byte_count);

// Readies a new own socket for cl_ipc_read before it listens: the receive
// timeout that bounds the first read of each message (cl_ipc_create calls
// it; cl_ipc_read again whenever the own socket or cl_read_wait changed).
void cl_ipc_prepare_own_socket(int fd);

// Delivers the write queue and then, or instead, the message given; a null
// `sock_name` only delivers what is queued. `attempts` is the number of
// transmission attempts allowed the message. Between attempts it waits up to
// cl_retry_wait seconds and, when input arrives for the process, queues the
// message and returns STATUS_SUCCESS at once. A message that cannot be put in
// the queue gives STATUS_IPC_FAILURE; queued messages that use up their
// attempts are dropped.
STATUS cl_ipc_send(const char* sock_name, void* buffer, int byte_count, int attempts);

// Appends a message at the end of the write queue; 0, or -1 when it cannot
// be queued.
int write_q_add(const char* sock_name, const void* buffer, int byte_count, int remaining);
void write_q_del(QM_MID mid);

// One member's data area in the write queue.
struct WRITE_Q_ENTRY {
  char sock_name[SOCKNAME_SIZE];
  unsigned char message[MAX_MESSAGE_SIZE];
  int32_t byte_count;
  int32_t remaining;
};

// Tells the gateway (socket "50004") about a failure with an unsolicited
// event message. `identifier` points at the identifier of `type` in its wire
// form (a socket name for TYPE_IPC), or is null; the low 16 bits of `error`
// are sent.
void cl_inform(STATUS status, TYPE type, const void* identifier, int error);

// The unsolicited event message cl_inform sends: both headers (command
// COMMAND_UNSOLICITED_EVENT, packet_id the process's request id), then what
// failed.
struct INFORM_MESSAGE {
  REQUEST_HEADER request_header;
  be<STATUS> status;
  be<TYPE> type;
  // The identifier of `type` in its wire form, left-aligned. The two
  // 36-byte identifiers (of STATUS_DEGRADED_MODE and STATUS_LIBRARY_FAILURE)
  // run on into `error`, which then takes the place of their bytes 32 and 33.
  uint8_t identifier[32];
  be<uint16_t> error;  // low 16 bits of the errno value
  uint8_t pad[2];
};
static_assert(sizeof(INFORM_MESSAGE) == 268);
static_assert(offsetof(INFORM_MESSAGE, status) == 224 && offsetof(INFORM_MESSAGE, type) == 228 &&
              offsetof(INFORM_MESSAGE, identifier) == 232 && offsetof(INFORM_MESSAGE, error) == 264 &&
              offsetof(INFORM_MESSAGE, pad) == 266);

constexpr int CL_INFORM_SIZE = sizeof(INFORM_MESSAGE);  // bytes of an inform message
// The longest identifier an inform message carries.
constexpr int CL_INFORM_MAX_IDENTIFIER = CL_INFORM_SIZE - offsetof(INFORM_MESSAGE, identifier);
// The identifier of STATUS_DEGRADED_MODE and STATUS_LIBRARY_FAILURE.
constexpr int CL_INFORM_FAILURE_IDENTIFIER = 36;
static_assert(CL_INFORM_FAILURE_IDENTIFIER <= CL_INFORM_MAX_IDENTIFIER);

#endif
