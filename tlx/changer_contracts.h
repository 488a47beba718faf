// The changer script contracts, each adding its subcommand to "tlx changer".
#ifndef TOLMA_TLX_CHANGER_CONTRACTS_H
#define TOLMA_TLX_CHANGER_CONTRACTS_H

#include <CLI/CLI.hpp>

#include "context.h"

void add_changer_bacula(CLI::App& changer, Context& ctx);
void add_changer_amanda(CLI::App& changer, Context& ctx);

#endif
