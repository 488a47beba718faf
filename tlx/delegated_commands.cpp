// The groups of tlx-full as tlx lists them (delegated_groups.h): tlx links
// this file in place of trace_*.cpp, sim_*.cpp and exporter_*.cpp.
#include "commands.h"
#include "delegation.h"

void add_trace_commands(CLI::App& app, Context& ctx) { add_delegated_group(app, ctx, TRACE_GROUP); }

void add_sim_commands(CLI::App& app, Context& ctx) { add_delegated_group(app, ctx, SIM_GROUP); }

void add_exporter_commands(CLI::App& app, Context& ctx) { add_delegated_group(app, ctx, EXPORTER_GROUP); }
