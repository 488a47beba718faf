// The floor of a server under load: a raw server that does for each request
// exactly what the simulator must (accept the request's connection and read
// it; connect to the client's own listening socket twice, for the
// acknowledgement and the final response) and nothing else, with one
// blocking thread per listener, every listener on the same port
// (SO_REUSEPORT) so that the kernel spreads the connections over them.
#ifndef TOLMA_BENCH_RAW_FLOOR_H
#define TOLMA_BENCH_RAW_FLOOR_H

#include <sys/types.h>

#include <cstdint>

namespace bench {

// Starts the raw server in a child process with `threads` threads and
// listeners; `*port` is their port. The child ends when it is signalled,
// when this process ends, or after `lifetime_seconds`. -1 on failure.
pid_t start_raw_server(int threads, double lifetime_seconds, uint16_t* port);

// One raw client: round trips to the raw server on `server_port` until
// `seconds` have passed (each request names the client's own port); -1 when
// one failed.
long raw_client_loop(uint16_t server_port, double seconds, double* elapsed);

}  // namespace bench

#endif
