// How subcommand groups join tlx. Each group lives in files of its own and
// adds its subcommands to the application in one function; the list of
// groups is command_groups.cpp, where a new group adds one line with the
// names of its subcommands.
//
// A subcommand's row (CommandRow) declares what it needs set up before it
// runs, as its Needs; add_command gives it the options of that set-up and
// does the set-up, so the subcommand starts with its socket checked and its
// clock running. It talks to the server through exchange() (exchange.h),
// prints with ctx.output() and returns its exit status (exit_status.h),
// which add_command stores in ctx.exit_status.
#ifndef TOLMA_TLX_COMMANDS_H
#define TOLMA_TLX_COMMANDS_H

#include <CLI/CLI.hpp>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "context.h"

// Default timeouts, for subcommands without --timeout. Operations wait as
// long as a real robot may take to load or unload a drive.
constexpr double PING_TIMEOUT_SECONDS = 2;
constexpr double QUERY_TIMEOUT_SECONDS = 30;
constexpr double OPERATION_TIMEOUT_SECONDS = 1800;

// What a subcommand needs set up before it runs.
enum class Needs {
  nothing,     // local files only: neither --socket nor --timeout
  timeout,     // a server of its own kind (tlx sim): --timeout only
  gateway,     // the gateway: --socket and --timeout, checked, and the clock
               // started with the row's default before the subcommand runs
  own_config,  // the gateway, with socket and timeout from a configuration
               // file the subcommand reads first (set_up_changer)
};

// One row of the command table.
struct CommandRow {
  std::string name;
  std::string description;
  Needs needs = Needs::nothing;
  double default_timeout = 0;  // seconds, for Needs::timeout, gateway and own_config
  // Whether the subcommand prints a report and so takes --output-format; a
  // server (tlx exporter) prints none.
  bool reports = true;
};

using CommandGroup = void (*)(CLI::App& app, Context& ctx);

// A group, and the names of the subcommands it adds to the application
// (each may have subcommands of its own). A call that names one of them
// sets up that group alone (app.cpp).
struct GroupEntry {
  CommandGroup add;
  std::vector<std::string_view> subcommands;
};

// The groups, in the order their subcommands appear in the help.
const std::vector<GroupEntry>& command_groups();

// The group that adds the subcommand `name` to the application, or null.
const GroupEntry* group_of(std::string_view name);

// Groups of this folder.
void add_ping_commands(CLI::App& app, Context& ctx);
void add_status_commands(CLI::App& app, Context& ctx);
void add_query_commands(CLI::App& app, Context& ctx);
void add_volume_query_commands(CLI::App& app, Context& ctx);
void add_mount_commands(CLI::App& app, Context& ctx);
void add_cartridge_commands(CLI::App& app, Context& ctx);
void add_lock_commands(CLI::App& app, Context& ctx);
void add_vary_commands(CLI::App& app, Context& ctx);
void add_server_commands(CLI::App& app, Context& ctx);
void add_set_commands(CLI::App& app, Context& ctx);
void add_pool_commands(CLI::App& app, Context& ctx);
void add_audit_commands(CLI::App& app, Context& ctx);
void add_changer_commands(CLI::App& app, Context& ctx);
void add_mtx_commands(CLI::App& app, Context& ctx);  // changer_mtx.cpp
// Groups in files of their own: trace_*.cpp (tlx trace ...), sim_*.cpp
// (tlx sim ...), exporter_*.cpp (tlx exporter). Their code is in tlx-full
// only; tlx has delegated_commands.cpp in its place (delegated_groups.h).
void add_trace_commands(CLI::App& app, Context& ctx);
void add_sim_commands(CLI::App& app, Context& ctx);
void add_exporter_commands(CLI::App& app, Context& ctx);

// Adds the subcommand of `row` to `parent`; when it is chosen, its set-up
// runs after the whole command line was parsed, then `run`, whose result
// becomes the exit status. A set-up that fails is a usage error and `run`
// does not run.
CLI::App* add_command(CLI::App& parent, Context& ctx, const CommandRow& row, std::function<int()> run);

#endif
