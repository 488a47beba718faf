// tlx status: the whole library at a glance, from one query of each kind.
#include "commands.h"
#include "entries.h"
#include "exit_status.h"
#include "ids.h"
#include "queries.h"

namespace {

// 1 gives "1 free cell", 0 gives "0 free cells".
std::string st_plural(long n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

// Runs the queries first and formats afterwards, so a failure halfway prints no partial report.
// Each section then fills its JSON list and its text lines in the same loop, which keeps the two
// outputs in the same order.
int st_status(Context& ctx) {
  QU_SRV_STATUS server{};
  std::vector<QU_ACS_STATUS> acss;
  std::vector<QU_LSM_STATUS> lsms;
  std::vector<QU_DRIVE_STATUS> drives;
  std::vector<QU_CAP_STATUS> caps;
  std::vector<QU_VOL_STATUS> volumes;
  std::vector<QU_POOL_STATUS> pools;
  // Each query runs only if the one before it succeeded, so o ends up holding the first failure,
  // and that is the one reported.
  Outcome o = query_server(ctx, server);
  if (o.ok()) o = query_acss(ctx, {}, acss);
  if (o.ok()) o = query_lsms(ctx, {}, lsms);
  if (o.ok()) o = query_drives(ctx, {}, drives);
  if (o.ok()) o = query_caps(ctx, {}, caps);
  if (o.ok()) o = query_volumes(ctx, {}, volumes);
  if (o.ok()) o = query_pools(ctx, {}, pools);
  if (!o.ok()) return report_failure(ctx, "status", o);

  // Asked for only once the queries have succeeded; both the JSON and the text of the drives use
  // these names.
  TypeNames names = ask_type_names(ctx);
  std::string text = "Server: " + std::string(acs_state(server.state)) + ", " +
                     st_plural(server.freecells, "free cell") + "\n";
  Json doc;
  doc["server"] = server_json(server);

  Json list = Json::array();
  for (const QU_ACS_STATUS& e : acss) {
    list.push_back(acs_json(e));
    text += "ACS " + text_of(e.acs_id) + ": " + acs_state(e.state) + ", " + st_plural(e.freecells, "free cell") + "\n";
  }
  doc["acss"] = list;

  // The list is reused from section to section. It has to start empty again here, or the ACS
  // entries would show up among the LSMs.
  list = Json::array();
  for (const QU_LSM_STATUS& e : lsms) {
    list.push_back(lsm_json(e));
    text += "LSM " + text_of(e.lsm_id) + ": " + acs_state(e.state) + ", " + st_plural(e.freecells, "free cell") + "\n";
  }
  doc["lsms"] = list;

  list = Json::array();
  for (const QU_DRIVE_STATUS& e : drives) {
    list.push_back(drive_json(e, names));
    // The volume's name is printed only for a drive that holds one.
    text += "Drive " + text_of(e.drive_id) + ": " + acs_state(e.state) + ", " +
            (drive_holds_volume(e) ? "Full (" + text_of(e.vol_id) + ")" : std::string("Empty")) + ", type " +
            names.drive_text(e.drive_type) + "\n";
  }
  doc["drives"] = list;

  list = Json::array();
  for (const QU_CAP_STATUS& e : caps) {
    list.push_back(cap_json(e));
    text += "CAP " + text_of(e.cap_id) + ": " + acs_state(e.cap_state) + ", " + st_plural(e.cap_size, "cell") + ", " +
            cap_mode_name(e.cap_mode) + ", priority " + std::to_string(e.cap_priority) + "\n";
  }
  doc["caps"] = list;

  // Every volume of the library holds a cell: its own, or the one kept for
  // it while it is in a drive.
  long in_drives = 0;
  for (const QU_VOL_STATUS& e : volumes)
    if (e.location_type == LOCATION_DRIVE) ++in_drives;
  // Volumes in drives are part of this number, not added to it: 100 volumes with 3 of them in
  // drives give "100 used" and "(3 volumes in drives)". The free cells come from the server's own
  // count.
  long used = static_cast<long>(volumes.size());
  doc["cells"] = {{"used", used}, {"free", server.freecells.get()}, {"volumes_in_drives", in_drives}};
  text += "Cells: " + std::to_string(used) + " used, " + std::to_string(server.freecells.get()) + " free (" +
          st_plural(in_drives, "volume") + " in drives)\n";

  list = Json::array();
  for (const QU_POOL_STATUS& e : pools) {
    list.push_back(pool_json(e));
    text += "Pool " + std::to_string(e.pool_id.pool.get()) + ": " + st_plural(e.volume_count.get(), "scratch volume") +
            "\n";
  }
  doc["pools"] = list;
  return ctx.output().success(doc, text);
}

}  // namespace

void add_status_commands(CLI::App& app, Context& ctx) {
  // The handler keeps a reference to ctx and runs after this function has returned, so ctx must
  // outlive the parsing.
  add_command(app, ctx,
              {"status", "Summarise the library: server, ACSs, LSMs, drives, CAPs, cells, scratch pools",
               Needs::gateway, QUERY_TIMEOUT_SECONDS},
              [&ctx] { return st_status(ctx); });
}
