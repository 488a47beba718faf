/*
 * Ties the names of the top-level subcommands to the functions that add them, so that a caller can
 * set up one group without running the others; a name missing from its row is not found by
 * group_of.
 */
#include "commands.h"

#include <algorithm>

const std::vector<GroupEntry>& command_groups() {
  static const std::vector<GroupEntry> groups = {
      {add_ping_commands, {"ping"}},
      {add_status_commands, {"status"}},
      {add_query_commands, {"volumes", "drives", "pools", "caps", "locks", "requests", "media"}},
      {add_volume_query_commands, {"scratch", "cleaning", "drives-for"}},
      {add_mount_commands, {"mount", "dismount", "mount-scratch"}},
      {add_cartridge_commands, {"enter", "eject", "venter"}},
      {add_lock_commands, {"lock", "unlock"}},
      {add_vary_commands, {"vary"}},
      {add_set_commands, {"set"}},
      {add_pool_commands, {"pool"}},
      {add_audit_commands, {"audit"}},
      {add_server_commands, {"cancel", "idle", "start"}},
      {add_changer_commands, {"changer"}},
      {add_mtx_commands, {"mtx"}},
      {add_sim_commands, {"sim"}},
      {add_trace_commands, {"trace"}},
      {add_exporter_commands, {"exporter"}},
  };
  return groups;
}

// Matches the whole name, so "drives-for" finds the volume query group and "drive" finds none. The
// pointer stays good because the table is a static that never changes.
const GroupEntry* group_of(std::string_view name) {
  for (const GroupEntry& entry : command_groups())
    if (std::find(entry.subcommands.begin(), entry.subcommands.end(), name) != entry.subcommands.end()) return &entry;
  return nullptr;
}
