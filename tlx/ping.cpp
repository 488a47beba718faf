// tlx ping: does the gateway answer? One server query, within the timeout.
#include <chrono>
#include <cmath>

#include "commands.h"
#include "exchange.h"
#include "exit_status.h"
#include "queries.h"

namespace {

// The time runs from just before the query until its outcome has been accepted, so it includes
// sending, waiting and checking the record. A failed query returns before any time is taken.
int st_ping(Context& ctx) {
  // The steady clock cannot jump when the system time is set, so the difference is never negative.
  auto started = std::chrono::steady_clock::now();
  QU_SRV_STATUS server{};
  Outcome outcome = query_server(ctx, server);
  if (!outcome.ok()) return report_failure(ctx, "ping", outcome);
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();

  // The time is rounded to whole milliseconds: 12.6 is reported as 13, and 0.4 as 0.
  Json doc = {{"socket", ctx.socket_name()},
              {"answered", true},
              {"server_state", acs_state(server.state)},
              {"free_cells", server.freecells.get()},
              {"round_trip_ms", static_cast<int64_t>(std::llround(ms))}};
  std::string text = "gateway at socket " + ctx.socket_name() + " answered: server " + acs_state(server.state) + ", " +
                     std::to_string(server.freecells.get()) + " free cells\n";
  return ctx.output().success(doc, text);
}

}  // namespace

// The callback holds `ctx` by reference, so the context must outlive the parsing of the command
// line.
void add_ping_commands(CLI::App& app, Context& ctx) {
  add_command(app, ctx,
              {"ping", "Ask the gateway whether it answers (default timeout 2 s)", Needs::gateway,
               PING_TIMEOUT_SECONDS},
              [&ctx] { return st_ping(ctx); });
}
