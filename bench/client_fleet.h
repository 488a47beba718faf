// Many client processes at once against one server: the load benchmarks'
// way of measuring what a server sustains in total.
#ifndef TOLMA_BENCH_CLIENT_FLEET_H
#define TOLMA_BENCH_CLIENT_FLEET_H

#include <functional>

namespace bench {

// One client's run: round trips until `seconds` have passed, the time it
// took in `*elapsed`; -1 when a request failed.
using ClientLoop = std::function<long(double seconds, double* elapsed)>;

struct FleetResult {
  long requests = 0;   // round trips of all clients that finished
  double longest = 0;  // the longest client's run, in seconds
  int failed = 0;      // clients that failed or did not report
};

// Forks `clients` processes that start together and each run `loop`; a
// client that has not reported ten seconds after its time is counted failed.
FleetResult run_clients(int clients, double seconds, const ClientLoop& loop);

}  // namespace bench

#endif
