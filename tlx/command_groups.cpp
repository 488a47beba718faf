#include "commands.h"

const std::vector<CommandGroup>& command_groups() {
  static const std::vector<CommandGroup> groups = {
      add_ping_commands,
  };
  return groups;
}
