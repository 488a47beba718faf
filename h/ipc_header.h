// The 56-byte header at the start of every message between local processes.
#ifndef TOLMA_IPC_HEADER_H
#define TOLMA_IPC_HEADER_H

#include "c_compat.h"

#include "be.h"
#include "defs.h"

TOLMA_CONSTANT(int, MAX_MESSAGE_SIZE, 4096);  // header included
TOLMA_CONSTANT(int, SOCKNAME_SIZE, 14);       // decimal port number, NUL-padded

struct IPC_HEADER {
  TOLMA_BE(uint32_t) byte_count;  // total length of the message, this header included: 56 to 4096
  TOLMA_BE(TYPE) module_type;     // TYPE of the sending process
  uint8_t options;                // 0 on every transmission
  uint8_t reserved1[3];
  TOLMA_BE(uint32_t) seq_num;  // the sender's transmission counter
  char return_socket[SOCKNAME_SIZE];
  uint8_t reserved2[2];
  TOLMA_BE(uint32_t) return_pid;
  TOLMA_BE(uint32_t) ipc_identifier;  // request id; set only in event-log messages
  uint8_t reserved3[16];
};
TOLMA_C_TYPEDEF(struct, IPC_HEADER);
TOLMA_STATIC_ASSERT(sizeof(IPC_HEADER) == 56);
TOLMA_STATIC_ASSERT(offsetof(IPC_HEADER, byte_count) == 0 && offsetof(IPC_HEADER, module_type) == 4 &&
                    offsetof(IPC_HEADER, options) == 8 && offsetof(IPC_HEADER, reserved1) == 9 &&
                    offsetof(IPC_HEADER, seq_num) == 12 && offsetof(IPC_HEADER, return_socket) == 16 &&
                    offsetof(IPC_HEADER, reserved2) == 30 && offsetof(IPC_HEADER, return_pid) == 32 &&
                    offsetof(IPC_HEADER, ipc_identifier) == 36 && offsetof(IPC_HEADER, reserved3) == 40);

TOLMA_CONSTANT(int, IPC_HEADER_SIZE, sizeof(IPC_HEADER));

#endif
