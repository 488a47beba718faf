// How subcommand groups join tlx. Each group lives in files of its own and
// adds its subcommands to the application in one function; the list of
// groups is command_groups.cpp, where a new group adds one line.
//
// A subcommand reports through the Context: it starts the clock with its
// default timeout (begin_requests), talks to the server through exchange()
// (exchange.h), prints with ctx.output() and returns its exit status
// (exit_status.h), which add_command stores in ctx.exit_status.
#ifndef TOLMA_TLX_COMMANDS_H
#define TOLMA_TLX_COMMANDS_H

#include <CLI/CLI.hpp>
#include <functional>
#include <string>
#include <vector>

#include "context.h"

// Default timeouts, for subcommands without --timeout.
constexpr double PING_TIMEOUT_SECONDS = 2;
constexpr double QUERY_TIMEOUT_SECONDS = 30;
constexpr double OPERATION_TIMEOUT_SECONDS = 300;

using CommandGroup = void (*)(CLI::App& app, Context& ctx);

// The groups, in the order their subcommands appear in the help.
const std::vector<CommandGroup>& command_groups();

// Groups of this folder.
void add_ping_commands(CLI::App& app, Context& ctx);
void add_status_commands(CLI::App& app, Context& ctx);
void add_query_commands(CLI::App& app, Context& ctx);
void add_mount_commands(CLI::App& app, Context& ctx);
void add_cartridge_commands(CLI::App& app, Context& ctx);
void add_lock_commands(CLI::App& app, Context& ctx);
void add_vary_commands(CLI::App& app, Context& ctx);
void add_changer_commands(CLI::App& app, Context& ctx);
// Groups in files of their own: trace_*.cpp (tlx trace ...), sim_*.cpp
// (tlx sim ...).
void add_trace_commands(CLI::App& app, Context& ctx);
void add_sim_commands(CLI::App& app, Context& ctx);

// Adds subcommand `name` to `parent`; when it is chosen, `run` runs after
// the whole command line was parsed and its result becomes the exit status.
CLI::App* add_command(CLI::App& parent, Context& ctx, const std::string& name, const std::string& description,
                      std::function<int()> run);

// Starts the clock and checks the socket before the first request. Returns
// EXIT_OK, or EXIT_USAGE after reporting the problem.
int begin_requests(Context& ctx, double default_timeout_seconds);

#endif
