// Running tlx-full (delegated_groups.h) in place of this process.
#ifndef TOLMA_TLX_DELEGATION_H
#define TOLMA_TLX_DELEGATION_H

#include <CLI/CLI.hpp>

#include "delegated_groups.h"

struct Context;

// Adds `head` to `app` as a subcommand that stands for its group in tlx-full:
// it parses nothing of what follows it (not even --help), and is remembered
// in `ctx` as delegated.
void add_delegated_group(CLI::App& app, Context& ctx, const GroupHead& head);

// Whether the command line chose a delegated subcommand.
bool delegated_chosen(const Context& ctx);

// Replaces this process with tlx-full, given `argv` as it stands. Returns
// only when tlx-full could not be run, with the exit status after the
// message on standard error.
int run_delegated(char** argv);

#endif
