/*
 * Runs mounts, dismounts, scratch mounts, ejects and enters, each as one exchange: one lambda
 * sends the request under the id it is given, and an Accept function judges each response record.
 * An Accept returns "" for a record that fits, or the reason it does not. The mount checks compare
 * the drive and volume in the answer with those asked, while volume_list collects labels and
 * statuses into a vector of the caller. eject_volume then checks that vector itself, since a
 * well-formed list may still name the wrong volume.
 */
#include "mounts.h"

#include <cstddef>
#include <cstring>

#include "exit_status.h"
#include "ids.h"

namespace {

// The record of a mount or dismount names the asked drive and, unless the
// dismount was forced, the asked volume; the volume it names goes to
// `named` (a forced dismount takes whatever the drive held).
Accept st_names(const VOLID& vol, const DRIVEID& drive, bool check_volume, VOLID* named) {
  // The ids are copied into the closure, but `named` stays a bare pointer, so its target must live
  // until the exchange is over.
  return [vol, drive, check_volume, named](ACS_RESPONSE_TYPE type, const Record& record) -> std::string {
    if (type != RT_FINAL) return "an intermediate response to a mount or dismount";
    MOUNT_RESPONSE r;
    // Mounts and dismounts are both read through MOUNT_RESPONSE, so the drive and volume ids must
    // lie at the same offsets in both records.
    std::memcpy(&r, record.bytes, sizeof r);
    // A refusal counts as a fitting record: its names are not compared and `named` stays
    // untouched.
    if (record.status() != STATUS_SUCCESS) return "";
    if (!same(r.drive_id, drive)) return "it names drive " + text_of(r.drive_id) + ", not " + text_of(drive);
    if (check_volume && !same(r.vol_id, vol)) return "it names volume " + text_of(r.vol_id) + ", not " + text_of(vol);
    if (named != nullptr) *named = r.vol_id;
    return "";
  };
}

}  // namespace

Outcome mount_volume(const Context& ctx, const VOLID& vol, const DRIVEID& drive, bool readonly, LOCKID lock_id) {
  return exchange(
      ctx, "mount", [&](SEQ_NO id) { return acs_mount(id, lock_id, vol, drive, readonly ? 1 : 0, 0); },
      st_names(vol, drive, true, nullptr));
}

Outcome dismount_volume(const Context& ctx, const VOLID& vol, const DRIVEID& drive, bool force, LOCKID lock_id,
                        VOLID* dismounted) {
  return exchange(
      ctx, "dismount", [&](SEQ_NO id) { return acs_dismount(id, lock_id, vol, drive, force ? 1 : 0); },
      st_names(vol, drive, !force, dismounted));
}

Outcome mount_scratch_volume(const Context& ctx, POOL pool, const DRIVEID& drive, MEDIA_TYPE media_type, LOCKID lock_id,
                             VOLID& chosen) {
  return exchange(
      ctx, "mount-scratch", [&](SEQ_NO id) { return acs_mount_scratch(id, lock_id, pool, drive, media_type); },
      [&](ACS_RESPONSE_TYPE type, const Record& record) -> std::string {
        if (type != RT_FINAL) return "an intermediate response to a scratch mount";
        MOUNT_SCRATCH_RESPONSE r;
        std::memcpy(&r, record.bytes, sizeof r);
        if (record.status() != STATUS_SUCCESS) return "";
        if (!same(r.drive_id, drive)) return "it names drive " + text_of(r.drive_id) + ", not " + text_of(drive);
        // Here there is no asked volume to compare with, so the label itself must parse before
        // `chosen` is set.
        if (parse_volume(text_of(r.vol_id)) == std::nullopt) return "it names no volume label";
        chosen = r.vol_id;
        return "";
      });
}

Accept volume_list(std::vector<VolumeStatus>& out, size_t count_at, size_t labels_at, size_t statuses_at) {
  // The response type is ignored: intermediate and final records are both appended to `out`, which
  // is never cleared here.
  return [&out, count_at, labels_at, statuses_at](ACS_RESPONSE_TYPE, const Record& record) -> std::string {
    unsigned count = load_be16(record.bytes + count_at);
    // The count comes from the record and drives the indexing below, so it is bounded before the
    // loop uses it.
    if (count > static_cast<unsigned>(MAX_ID_COUNT))
      return "a list of " + std::to_string(count) + " volumes, more than a response holds";
    // This bounds the sum over all records: with 99,990 volumes held, a record of 20 is turned
    // down before one of them is added.
    if (out.size() + count > 100000) return "too many volumes in all";
    for (unsigned i = 0; i < count; ++i) {
      VolumeStatus v{};
      std::memcpy(&v.vol, record.bytes + labels_at + i * sizeof(VOLID), sizeof(VOLID));
      // The big-endian word passes through int32_t to keep its sign: 0xFFFFFFFF becomes -1, not
      // 4294967295.
      v.status = static_cast<STATUS>(static_cast<int32_t>(load_be32(record.bytes + statuses_at + sizeof(STATUS) * i)));
      out.push_back(v);
    }
    return "";
  };
}

Outcome eject_volume(const Context& ctx, const CAPID& cap, const VOLID& vol, STATUS& status) {
  std::vector<VolumeStatus> results;
  // `cap` and `vol` are const, so local copies supply the non-const objects whose addresses the
  // call gets.
  CAPID asked = cap;
  VOLID one = vol;
  Outcome o = exchange(
      ctx, "eject", [&](SEQ_NO id) { return acs_eject(id, 0, &asked, 1, &one); },
      volume_list(results, offsetof(EJECT_RESPONSE, count), offsetof(EJECT_RESPONSE, vol_id),
                  offsetof(EJECT_RESPONSE, vol_status)));
  if (!o.ok()) return o;
  // An accepted exchange may still have gathered no volume, several, or another one; `status` is
  // written only when exactly the asked volume came back.
  if (results.size() != 1 || !same(results[0].vol, vol)) {
    Outcome misfit;
    misfit.exit_status = EXIT_NO_ANSWER;
    misfit.reason = "the eject's answer does not name " + text_of(vol) + " alone";
    return misfit;
  }
  status = results[0].status;
  return o;
}

Outcome enter_through(const Context& ctx, const CAPID& cap, std::vector<VolumeStatus>& entered) {
  CAPID asked = cap;
  return exchange(
      ctx, "enter", [&asked](SEQ_NO id) { return acs_enter(id, &asked, 0); },
      volume_list(entered, offsetof(ENTER_RESPONSE, count), offsetof(ENTER_RESPONSE, vol_id),
                  offsetof(ENTER_RESPONSE, vol_status)));
}
