#include "commands.h"

const std::vector<CommandGroup>& command_groups() {
  static const std::vector<CommandGroup> groups = {
      add_ping_commands,     add_status_commands,    add_query_commands, add_volume_query_commands,
      add_mount_commands,    add_cartridge_commands, add_lock_commands,  add_vary_commands,
      add_set_commands,      add_pool_commands,      add_audit_commands, add_server_commands,
      add_changer_commands,  add_mtx_commands,       add_sim_commands,   add_trace_commands,
      add_exporter_commands,
  };
  return groups;
}
