// The message header that follows the IPC header in every request and
// response, its option bits and the packet versions.
#ifndef TOLMA_MESSAGE_HEADER_H
#define TOLMA_MESSAGE_HEADER_H

#include "c_compat.h"

#include "be.h"
#include "defs.h"
#include "identifier.h"
#include "ipc_header.h"

TOLMA_CONSTANT(int, USERID_SIZE, 64);
TOLMA_CONSTANT(int, PASSWORD_SIZE, 64);

// User identity text, NUL-terminated when shorter than 64 characters.
struct USERID {
  char user_label[USERID_SIZE];
};
TOLMA_C_TYPEDEF(struct, USERID);
// Never filled by the client library: all zero in every request.
struct PASSWORD {
  char password[PASSWORD_SIZE];
};
TOLMA_C_TYPEDEF(struct, PASSWORD);
struct ACCESSID {
  USERID user_id;
  PASSWORD password;
};
TOLMA_C_TYPEDEF(struct, ACCESSID);
TOLMA_STATIC_ASSERT(sizeof(ACCESSID) == 128 && offsetof(ACCESSID, password) == 64);

// Packet versions. Every request is built as VERSION4 and converted down.
enum TOLMA_ENUM_BASE {
  VERSION0 = 0,  // versions 0 and 1 occur only in traces
  VERSION1 = 1,
  VERSION2 = 2,
  VERSION3 = 3,
  VERSION4 = 4,
};

// message_options bits
TOLMA_CONSTANT(uint8_t, FORCE, 0x01);
TOLMA_CONSTANT(uint8_t, INTERMEDIATE, 0x02);
TOLMA_CONSTANT(uint8_t, ACKNOWLEDGE, 0x04);
TOLMA_CONSTANT(uint8_t, READONLY, 0x08);
TOLMA_CONSTANT(uint8_t, BYPASS, 0x10);    // dropped on conversion to version 3
TOLMA_CONSTANT(uint8_t, EXTENDED, 0x80);  // set in every request the client builds

// extended_options bits
TOLMA_CONSTANT(uint32_t, WAIT, 0x1);
TOLMA_CONSTANT(uint32_t, RESET, 0x2);
TOLMA_CONSTANT(uint32_t, VIRTUAL, 0x4);
TOLMA_CONSTANT(uint32_t, CONTINUOUS, 0x8);
TOLMA_CONSTANT(uint32_t, RANGE, 0x10);
#ifdef __cplusplus
constexpr uint32_t CLEAN_DRIVE = 0x80000000u;
#else
#define CLEAN_DRIVE 0x80000000u  // beyond the range of a C enumerator
#endif

struct MESSAGE_HEADER {
  TOLMA_BE(uint16_t) packet_id;  // chosen by the caller, carried back by every response
  uint8_t pad1[2];
  TOLMA_BE(COMMAND) command;
  uint8_t message_options;
  uint8_t pad2[3];
  TOLMA_BE(int32_t) version;
  TOLMA_BE(uint32_t) extended_options;
  TOLMA_BE(LOCKID) lock_id;
  ACCESSID access_id;
  uint8_t reserved[18];
};
TOLMA_C_TYPEDEF(struct, MESSAGE_HEADER);
TOLMA_STATIC_ASSERT(sizeof(MESSAGE_HEADER) == 168);
TOLMA_STATIC_ASSERT(offsetof(MESSAGE_HEADER, packet_id) == 0 && offsetof(MESSAGE_HEADER, pad1) == 2 &&
                    offsetof(MESSAGE_HEADER, command) == 4 && offsetof(MESSAGE_HEADER, message_options) == 8 &&
                    offsetof(MESSAGE_HEADER, pad2) == 9 && offsetof(MESSAGE_HEADER, version) == 12 &&
                    offsetof(MESSAGE_HEADER, extended_options) == 16 && offsetof(MESSAGE_HEADER, lock_id) == 20 &&
                    offsetof(MESSAGE_HEADER, access_id) == 22 && offsetof(MESSAGE_HEADER, reserved) == 150);

// The version 0 header: only packet_id, command and message_options, body at
// offset 12. Recognised by the missing EXTENDED bit; seen only in traces.
TOLMA_CONSTANT(int, V0_MESSAGE_HEADER_SIZE, 12);

// IPC header and message header: the first 224 bytes of every request and
// response packet. Bodies begin at packet offset 224.
struct REQUEST_HEADER {
  IPC_HEADER ipc_header;
  MESSAGE_HEADER message_header;
};
TOLMA_C_TYPEDEF(struct, REQUEST_HEADER);
TOLMA_STATIC_ASSERT(sizeof(REQUEST_HEADER) == 224 && offsetof(REQUEST_HEADER, message_header) == 56);

TOLMA_CONSTANT(int, REQUEST_HEADER_SIZE, sizeof(REQUEST_HEADER));

// Packet offsets (IPC header first) of the message header's fields.
#define TOLMA_PACKET_OFFSET(field) (offsetof(REQUEST_HEADER, message_header) + offsetof(MESSAGE_HEADER, field))
TOLMA_CONSTANT(int, PACKET_PACKET_ID_OFFSET, TOLMA_PACKET_OFFSET(packet_id));
TOLMA_CONSTANT(int, PACKET_COMMAND_OFFSET, TOLMA_PACKET_OFFSET(command));
TOLMA_CONSTANT(int, PACKET_MESSAGE_OPTIONS_OFFSET, TOLMA_PACKET_OFFSET(message_options));
TOLMA_CONSTANT(int, PACKET_VERSION_OFFSET, TOLMA_PACKET_OFFSET(version));
TOLMA_CONSTANT(int, PACKET_EXTENDED_OPTIONS_OFFSET, TOLMA_PACKET_OFFSET(extended_options));
TOLMA_CONSTANT(int, PACKET_LOCK_ID_OFFSET, TOLMA_PACKET_OFFSET(lock_id));
#undef TOLMA_PACKET_OFFSET
TOLMA_STATIC_ASSERT(PACKET_PACKET_ID_OFFSET == 56 && PACKET_COMMAND_OFFSET == 60 &&
                    PACKET_MESSAGE_OPTIONS_OFFSET == 64 && PACKET_VERSION_OFFSET == 68 &&
                    PACKET_EXTENDED_OPTIONS_OFFSET == 72 && PACKET_LOCK_ID_OFFSET == 76);

#endif
