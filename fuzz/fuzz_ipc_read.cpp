// The common library's message reader on arbitrary bytes from a peer: the
// bytes are written to the process's own socket on loopback, with the write
// side closed behind them, and read back with cl_ipc_read. A message it
// accepts must have the byte count it reports, within 56 to 4096, and match
// the bytes sent.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "be.h"
#include "cl_ipc.h"
#include "ml_log.h"

namespace {

void st_sink(const char*) {}
int st_port = -1;

// Only the writer of the current input may deliver to the own socket: a
// stray connection from another process on this host would otherwise be
// taken for the input. Others are closed unread by the reader.
in_port_t st_writer_port = 0;
bool st_own_writer(const sockaddr_in* peer) {
  return peer->sin_addr.s_addr == htonl(INADDR_LOOPBACK) && peer->sin_port == st_writer_port;
}
void st_note_writer(int fd) {
  sockaddr_in local{};
  socklen_t len = sizeof local;
  getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len);
  st_writer_port = local.sin_port;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ml_output_register(st_sink);
  if (cl_ipc_create("0") != STATUS_SUCCESS) return 1;
  st_port = std::atoi(my_sock_name);
  cl_ipc_peer_check = st_own_writer;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 2 * MAX_MESSAGE_SIZE) return 0;
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(st_port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(fd);
    return 0;
  }
  st_note_writer(fd);
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  shutdown(fd, SHUT_WR);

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
