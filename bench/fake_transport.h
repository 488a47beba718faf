// A transport for the client library that touches no socket: the set-up is
// done, a written request is kept as the last packet, input is always
// waiting and a read delivers the prepared message. With it in force the
// benchmarks time the library's own request building, conversion and
// response unpacking.
#ifndef TOLMA_BENCH_FAKE_TRANSPORT_H
#define TOLMA_BENCH_FAKE_TRANSPORT_H

#include <cstdint>

namespace bench_transport {

// Puts the fake transport in force for the rest of the process.
void install();

// The packet of the last write, as it would have been sent, and its length.
const uint8_t* last_packet();
int32_t last_byte_count();

// The message every later read delivers, with its IPC header (at least both
// headers), each time as the answer to a request of this process;
// `byte_count` bytes at `message` stay valid while it is in use.
void set_message(const uint8_t* message, int byte_count);

}  // namespace bench_transport

#endif
