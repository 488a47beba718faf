/*
 * Ties a loopback connection to the IPC reader's peer check through one shared port variable: each
 * send records its own local port, and the check installed at initialisation compares every peer
 * with it, so a single writer is accepted at a time.
 */
#include "own_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "cl_ipc.h"
#include "loopback.h"

namespace {

int st_port = -1;
in_port_t st_writer_port = 0;

bool st_own_writer(const sockaddr_in* peer) {
  return peer->sin_addr.s_addr == htonl(INADDR_LOOPBACK) && peer->sin_port == st_writer_port;
}

void st_note_writer(int fd) { st_writer_port = htons(static_cast<uint16_t>(tolma_test::local_port(fd))); }

}  // namespace

void fuzz_own_socket_init() {
  st_port = std::atoi(my_sock_name);
  cl_ipc_peer_check = st_own_writer;
}

int fuzz_send_to_own_socket(const uint8_t* data, std::size_t size, std::size_t* written) {
  *written = 0;
  int fd = tolma_test::connect_loopback(st_port);
  if (fd < 0) return -1;
  // Noted before the caller reads; until then the check still holds the previous writer's port.
  st_note_writer(fd);
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  shutdown(fd, SHUT_WR);
  *written = done;
  return fd;
}
