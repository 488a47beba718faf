#include "commands.h"

const std::vector<CommandGroup>& command_groups() {
  static const std::vector<CommandGroup> groups = {
      add_ping_commands,
      add_sim_commands,
      add_trace_commands,
  };
  return groups;
}
