// tlx mount, dismount and mount-scratch.
#include <cstring>

#include "commands.h"
#include "exit_status.h"
#include "ids.h"
#include "mounts.h"
#include "refusal_detail.h"

namespace {

// The raw arguments of all three commands. Each command registers only the options it has, so the
// other fields keep these defaults, and ids stay text until the handler parses them.
struct MountArgs {
  std::string volume;
  std::string drive;
  std::string pool;
  bool readonly = false;
  bool force = false;
  int lock_id = 0;
  int media_type = ANY_MEDIA_TYPE;
};

// Parses the volume and drive of a mount or dismount; a usage error into
// `status` when one does not parse.
bool st_volume_and_drive(const Context& ctx, const MountArgs& a, VOLID& vol, DRIVEID& drive, int& status) {
  std::optional<VOLID> v = parse_volume(a.volume);
  if (!v) {
    // The same check that made parse_volume fail now supplies the reason, so the message names the
    // actual problem with the label.
    status = ctx.output().usage(volume_label_problem(a.volume));
    return false;
  }
  std::optional<DRIVEID> d = parse_drive(a.drive);
  if (!d) {
    status = ctx.output().usage("drive \"" + a.drive + "\" is not a drive id (A,L,P,D)");
    return false;
  }
  // The outputs are written only once both parts have parsed; on false they are as the caller left
  // them.
  vol = *v;
  drive = *d;
  return true;
}

// Serves both directions: `dismount` picks the request, the wording and whether the report has
// "forced" or "readonly".
int st_mount(Context& ctx, const MountArgs& a, bool dismount) {
  VOLID vol{};
  DRIVEID drive{};
  int status = EXIT_OK;
  if (!st_volume_and_drive(ctx, a, vol, drive, status)) return status;
  const char* what = dismount ? "dismount" : "mount";
  // It starts as the label asked for, and a mount does not pass it on, so a mount reports that
  // label.
  VOLID moved = vol;  // a forced dismount reports the volume the server names
  Outcome o = dismount ? dismount_volume(ctx, vol, drive, a.force, static_cast<LOCKID>(a.lock_id), &moved)
                       : mount_volume(ctx, vol, drive, a.readonly, static_cast<LOCKID>(a.lock_id));
  // Has to stand before the general check below, which would otherwise take a refused mount and
  // report it without the detail. A refused dismount does go on to that check.
  if (o.exit_status == EXIT_REFUSED && !dismount)
    return ctx.output().refused(what, o.status, mount_refusal_detail(ctx, o.status, vol, drive));
  if (!o.ok()) return report_failure(ctx, what, o);
  std::string label = text_of(moved);
  // The label can be empty here if a dismount names no volume; the JSON then has null for the
  // volume and the text says "no volume named".
  Json doc = {{"volume", label.empty() ? Json(nullptr) : label_json(moved)}, {"drive", json_of(drive)}};
  if (dismount)
    doc["forced"] = a.force;
  else
    doc["readonly"] = a.readonly;
  std::string text = (label.empty() ? "no volume named" : label) + (dismount ? " dismounted from " : " mounted on ") +
                     text_of(drive) + "\n";
  return ctx.output().success(doc, text);
}

int st_mount_scratch(Context& ctx, const MountArgs& a) {
  std::optional<POOL> pool = parse_pool(a.pool);
  if (!pool) return ctx.output().usage("pool \"" + a.pool + "\" is not a pool number (0 to 65534)");
  std::optional<DRIVEID> drive = parse_drive(a.drive);
  if (!drive) return ctx.output().usage("drive \"" + a.drive + "\" is not a drive id (A,L,P,D)");
  // Filled in by mount_scratch_volume, because the caller gives only a pool. It is read only after
  // the outcome has been found good.
  VOLID chosen{};
  Outcome o = mount_scratch_volume(ctx, *pool, *drive, static_cast<MEDIA_TYPE>(a.media_type),
                                   static_cast<LOCKID>(a.lock_id), chosen);
  if (!o.ok()) return report_failure(ctx, "mount-scratch", o);
  Json doc = {{"volume", label_json(chosen)}, {"pool", *pool}, {"drive", json_of(*drive)}};
  return ctx.output().success(doc, text_of(chosen) + " from pool " + std::to_string(*pool) + " mounted on " +
                                       text_of(*drive) + "\n");
}

// The option keeps a reference to `a` and writes to it at parse time, so `a` must be the shared
// object that the handler reads, not a temporary copy. Without the option, 0 is sent as the lock
// id.
void st_lock_option(CLI::App* sub, MountArgs& a) {
  sub->add_option("--lock-id", a.lock_id, "The lock that holds the drive or volume")
      ->check(CLI::Range(0, 32767))
      ->option_text("ID");
}

}  // namespace

void add_mount_commands(CLI::App& app, Context& ctx) {
  // Each command has its own MountArgs, so no option or default leaks from one to another. The
  // handler's copy of the pointer keeps the object alive after this function returns, when the
  // options are filled and the handler runs.
  auto m = std::make_shared<MountArgs>();
  CLI::App* mount = add_command(app, ctx,
                                {"mount", "Mount a volume on a drive", Needs::gateway, OPERATION_TIMEOUT_SECONDS},
                                [&ctx, m] { return st_mount(ctx, *m, false); });
  mount->add_option("VOL", m->volume, "Volume label")->required();
  mount->add_option("DRIVE", m->drive, "Drive id A,L,P,D")->required();
  mount->add_flag("--readonly", m->readonly, "Mount for reading only");
  st_lock_option(mount, *m);

  auto d = std::make_shared<MountArgs>();
  CLI::App* dismount =
      add_command(app, ctx, {"dismount", "Dismount a volume from a drive", Needs::gateway, OPERATION_TIMEOUT_SECONDS},
                  [&ctx, d] { return st_mount(ctx, *d, true); });
  dismount->add_option("VOL", d->volume, "Volume label")->required();
  dismount->add_option("DRIVE", d->drive, "Drive id A,L,P,D")->required();
  dismount->add_flag("--force", d->force, "Dismount whatever the drive holds, even when not unloaded");
  st_lock_option(dismount, *d);

  auto s = std::make_shared<MountArgs>();
  CLI::App* scratch = add_command(app, ctx,
                                  {"mount-scratch", "Mount a scratch volume of a pool on a drive", Needs::gateway,
                                   OPERATION_TIMEOUT_SECONDS},
                                  [&ctx, s] { return st_mount_scratch(ctx, *s); });
  scratch->add_option("POOL", s->pool, "Scratch pool number")->required();
  scratch->add_option("DRIVE", s->drive, "Drive id A,L,P,D")->required();
  scratch->add_option("--media-type", s->media_type, "Media type of the volume (default: any)")
      ->check(CLI::Range(-1, 127))
      ->option_text("N");
  st_lock_option(scratch, *s);
}
