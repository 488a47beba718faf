// The CSI header that precedes a message in packet traces, in its RPC form
// (60 bytes, the default) and its ADI form (96 bytes).
#ifndef TOLMA_CSI_HEADER_H
#define TOLMA_CSI_HEADER_H

#include <cstddef>
#include <cstdint>

#include "be.h"

enum CSI_SYNTAX : int32_t { CSI_SYNTAX_NONE = 0, CSI_SYNTAX_XDR = 1 };
enum CSI_PROTOCOL : int32_t { CSI_PROTOCOL_TCP = 1, CSI_PROTOCOL_UDP = 2, CSI_PROTOCOL_ADI = 3 };
enum CSI_CONNECT : int32_t { CSI_CONNECT_RPCSOCK = 1, CSI_CONNECT_ADI = 2 };

struct CSI_XID {
  uint8_t addr[6];  // printed as six decimals joined by '.'
  uint8_t pad[2];
  be<uint32_t> pid;
  be<uint32_t> seq_num;
};
static_assert(sizeof(CSI_XID) == 16 && offsetof(CSI_XID, pid) == 8 && offsetof(CSI_XID, seq_num) == 12);
// addr holds the client's IPv4 address (network order), then its port.
constexpr std::size_t CSI_XID_ADDRESS_SIZE = 4;
constexpr std::size_t CSI_XID_PORT_AT = CSI_XID_ADDRESS_SIZE;
static_assert(CSI_XID_PORT_AT + sizeof(uint16_t) == sizeof(CSI_XID::addr));

struct CSI_HANDLE {
  be<uint32_t> program;
  be<uint32_t> version;
  be<uint32_t> proc;
};
static_assert(sizeof(CSI_HANDLE) == 12);

// An internet socket address: family, port, IPv4 address in network order,
// eight bytes of zero.
struct CSI_SOCKADDR_IN {
  be<int16_t> sin_family;
  be<uint16_t> sin_port;
  uint8_t sin_addr[4];
  uint8_t sin_zero[8];
};
static_assert(sizeof(CSI_SOCKADDR_IN) == 16 && offsetof(CSI_SOCKADDR_IN, sin_addr) == 4);

struct CSI_HEADER {
  CSI_XID xid;
  be<uint32_t> ssi_identifier;
  be<CSI_SYNTAX> syntax;
  be<CSI_PROTOCOL> proto;
  be<CSI_CONNECT> connect_type;
  CSI_HANDLE handle;
  CSI_SOCKADDR_IN raddr;
};
static_assert(sizeof(CSI_HEADER) == 60);
static_assert(offsetof(CSI_HEADER, ssi_identifier) == 16 && offsetof(CSI_HEADER, syntax) == 20 &&
              offsetof(CSI_HEADER, proto) == 24 && offsetof(CSI_HEADER, connect_type) == 28 &&
              offsetof(CSI_HEADER, handle) == 32 && offsetof(CSI_HEADER, raddr) == 44);

constexpr int CSI_ADI_NAME_SIZE = 32;

struct CSI_ADI_HEADER {
  char xid_client_name[CSI_ADI_NAME_SIZE];
  be<uint32_t> xid_procedure;
  be<uint32_t> xid_pid;
  be<uint32_t> xid_seq_num;
  be<uint32_t> ssi_identifier;
  be<CSI_SYNTAX> syntax;
  be<CSI_PROTOCOL> proto;
  be<CSI_CONNECT> connect_type;
  char handle_client_name[CSI_ADI_NAME_SIZE];
  be<uint32_t> handle_procedure;
};
static_assert(sizeof(CSI_ADI_HEADER) == 96);
static_assert(offsetof(CSI_ADI_HEADER, xid_procedure) == 32 && offsetof(CSI_ADI_HEADER, xid_pid) == 36 &&
              offsetof(CSI_ADI_HEADER, xid_seq_num) == 40 && offsetof(CSI_ADI_HEADER, ssi_identifier) == 44 &&
              offsetof(CSI_ADI_HEADER, syntax) == 48 && offsetof(CSI_ADI_HEADER, proto) == 52 &&
              offsetof(CSI_ADI_HEADER, connect_type) == 56 && offsetof(CSI_ADI_HEADER, handle_client_name) == 60 &&
              offsetof(CSI_ADI_HEADER, handle_procedure) == 92);

constexpr int CSI_HEADER_SIZE = sizeof(CSI_HEADER);
constexpr int CSI_ADI_HEADER_SIZE = sizeof(CSI_ADI_HEADER);

#endif
