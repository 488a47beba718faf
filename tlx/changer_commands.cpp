// tlx changer: the changer script contracts of backup software.
#include "changer_contracts.h"
#include "commands.h"

void add_changer_commands(CLI::App& app, Context& ctx) {
  CLI::App* changer = app.add_subcommand("changer", "Changer script contracts of backup software");
  changer->require_subcommand(1);
  add_changer_bacula(*changer, ctx);
  add_changer_amanda(*changer, ctx);
}
