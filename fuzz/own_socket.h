// Delivery of fuzz input to the process's own socket on loopback, for the
// harnesses that read it back through the IPC reader.
#ifndef TOLMA_FUZZ_OWN_SOCKET_H
#define TOLMA_FUZZ_OWN_SOCKET_H

#include <cstddef>
#include <cstdint>

// After the own socket exists: remembers its port and lets only the writer
// of the current input deliver to it. A stray connection from another
// process on this host would otherwise be taken for the input; the reader
// closes such connections unread.
void fuzz_own_socket_init();

// Connects to the own socket, writes `size` bytes and shuts the write side.
// Returns the connection (the caller closes it after reading) and the bytes
// written in `written`, or -1 when no connection could be made.
int fuzz_send_to_own_socket(const uint8_t* data, std::size_t size, std::size_t* written);

#endif
