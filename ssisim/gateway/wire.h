// Framing of the SSI's messages: the IPC header, socket names, the peers the
// SSI talks to, and the texts it logs for event-log and inform messages.
#ifndef SSISIM_GATEWAY_WIRE_H
#define SSISIM_GATEWAY_WIRE_H

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "defs.h"
#include "ipc_header.h"

namespace ssisim {

// A socket name is a decimal port number of 1 to 14 characters. Returns the
// port, or -1 when `name` is not a valid name of a port (0 to 65535).
int parse_socket_name(const char* name, std::size_t max_length = SOCKNAME_SIZE);
// What is wrong with `name` as a socket name ("empty", "a port above
// 65535", ...), or empty when parse_socket_name takes it.
std::string socket_name_problem(const std::string& name);

// The return socket of an IPC header (14 characters, NUL-padded): its port,
// or -1 when it does not name one that can take a connection (1 to 65535).
int return_port(const IPC_HEADER& header);

// The byte count of a message whose first 56 bytes are `header`, or -1 when
// it lies outside 56..4096.
int message_byte_count(const uint8_t* header);

// An IPC header for a message of `byte_count` bytes from the SSI.
IPC_HEADER make_ipc_header(uint32_t byte_count, uint32_t seq_num, const char* own_socket, uint32_t pid);

// Whether a peer address belongs to this host: a loopback address, the
// address the connection arrived at, or one of `host_addresses`.
bool is_local_peer(const in_addr& peer, const in_addr& local, const std::vector<in_addr>& host_addresses);
// The addresses of this host's name, looked up once at start.
std::vector<in_addr> lookup_host_addresses();
// The dotted text of an address, for the log ("?" when it has none).
std::string address_text(const in_addr& address);

// The time stamp of log and trace lines: "%m-%d-%y %H:%M:%S" of the local
// time.
std::string time_stamp();

// An event-log message (`length` bytes, IPC header first) as the lines the
// event logger keeps: time stamp, log type, module type, request id, then the
// text. Returns false, with a reason in `text`, for a message too short to
// hold a log type.
bool format_event_log(const uint8_t* message, std::size_t length, std::string& text);

// An inform message sent to the SSI socket: its status, identifier type,
// identifier bytes and error number. False when `message` is not one.
bool is_inform_message(const uint8_t* message, std::size_t length);
std::string format_inform(const uint8_t* message, std::size_t length);

}  // namespace ssisim

#endif
