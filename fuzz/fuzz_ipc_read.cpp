// The common library's message reader on arbitrary bytes from a peer: the
// bytes are written to the process's own socket on loopback, with the write
// side closed behind them, and read back with cl_ipc_read. A message it
// accepts must have the byte count it reports, within 56 to 4096, and match
// the bytes sent.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "be.h"
#include "cl_ipc.h"
#include "ml_log.h"
#include "own_socket.h"

namespace {

void st_sink(const char*) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ml_output_register(st_sink);
  if (cl_ipc_create("0") != STATUS_SUCCESS) return 1;
  fuzz_own_socket_init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 2 * MAX_MESSAGE_SIZE) return 0;
  size_t done = 0;
  int fd = fuzz_send_to_own_socket(data, size, &done);
  if (fd < 0) return 0;

  static uint8_t buffer[MAX_MESSAGE_SIZE];
  int byte_count = -1;
  STATUS status = cl_ipc_read(buffer, &byte_count);
  close(fd);
  if (status == STATUS_SUCCESS) {
    if (byte_count < IPC_HEADER_SIZE || byte_count > MAX_MESSAGE_SIZE) std::abort();
    if (static_cast<size_t>(byte_count) > done) std::abort();
    if (load_be32(data) != static_cast<uint32_t>(byte_count)) std::abort();
    if (std::memcmp(buffer, data, static_cast<size_t>(byte_count)) != 0) std::abort();
  }
  return 0;
}
