// A TCP listening socket, the one way ssisim makes them (the SSI and
// event-log sockets, the status server).
#ifndef SSISIM_GATEWAY_LISTENER_H
#define SSISIM_GATEWAY_LISTENER_H

#include <netinet/in.h>

namespace ssisim {

// A non-blocking, close-on-exec socket bound to `address` (host order, e.g.
// INADDR_ANY, INADDR_LOOPBACK) at `port` (0: any free one) and listening with
// `backlog`; `bound_port` is the port it got. -1 with errno set on failure.
int listen_tcp(in_addr_t address, int port, int backlog, int& bound_port);

}  // namespace ssisim

#endif
