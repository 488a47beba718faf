/*
 * Turns two mount refusal statuses into a sentence by asking the server again; other statuses give
 * an empty string. The queries run after the refusal, so they describe the drive as it is now. If
 * a query fails or does not return exactly the one entity asked for, no text is made.
 */
#include "refusal_detail.h"

#include "entries.h"
#include "ids.h"
#include "queries.h"
#include "type_names.h"

namespace {

std::string st_drive_in_use(const Context& ctx, const DRIVEID& drive) {
  std::vector<QU_DRIVE_STATUS> drives;
  if (!query_drives(ctx, {drive}, drives).ok() || drives.size() != 1 || !same(drives[0].drive_id, drive)) return "";
  if (drive_holds_volume(drives[0])) return "drive " + text_of(drive) + " holds " + text_of(drives[0].vol_id);
  // An empty drive alone does not explain the refusal, so the locks are looked at too; if that
  // query fails, nothing is claimed.
  std::vector<DRV_LOCK_INFO> locks;
  if (!query_drive_locks(ctx, locks).ok()) return "";
  // Lock id 0 does not count as a lock, and the first match ends the search.
  for (const DRV_LOCK_INFO& l : locks)
    if (same(l.drive_id, drive) && l.lock_id.get() != 0)
      return "drive " + text_of(drive) + " is empty and held by lock " + std::to_string(l.lock_id.get()) + " of " +
             user_text(l.user_id);
  return "drive " + text_of(drive) + " is empty";
}

std::string st_incompatible(const Context& ctx, const VOLID& vol, const DRIVEID& drive) {
  std::vector<QU_VOL_STATUS> volumes;
  std::vector<QU_DRIVE_STATUS> drives;
  if (!query_volumes(ctx, {vol}, volumes).ok() || volumes.size() != 1 || entity_missing(volumes[0].status)) return "";
  if (!query_drives(ctx, {drive}, drives).ok() || drives.size() != 1 || entity_missing(drives[0].status)) return "";
  TypeNames names = ask_type_names(ctx);
  std::string text = "volume " + text_of(vol) + " is media type " + names.media_text(volumes[0].media_type) +
                     ", drive " + text_of(drive) + " is drive type " + names.drive_text(drives[0].drive_type);
  auto reads = names.reads.find(drives[0].drive_type);
  // A drive type without an entry in the table drops this clause, while an entry with an empty
  // list reads "no media type".
  if (reads != names.reads.end()) {
    std::string list;
    for (int m : reads->second) list += (list.empty() ? "" : ", ") + names.media_text(m);
    text += ", which reads " + (list.empty() ? std::string("no media type") : list);
  }
  return text;
}

}  // namespace

std::string mount_refusal_detail(const Context& ctx, STATUS status, const VOLID& vol, const DRIVEID& drive) {
  if (status == STATUS_DRIVE_IN_USE) return st_drive_in_use(ctx, drive);
  if (status == STATUS_INCOMPATIBLE_MEDIA_TYPE) return st_incompatible(ctx, vol, drive);
  return "";
}
