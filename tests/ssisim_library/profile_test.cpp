// The library profile driven through Profile::answer: every request reads
// and changes the state of the example library.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "library/control.h"
#include "library_fixture.h"
#include "protocol/convert.h"

namespace {

using namespace libtest;

// Drives the example library with protocol requests and checks the answers together with the state
// they leave behind. Each test builds its own Library, so nothing carries over between tests, but
// the steps inside one test share its state and depend on their order. A request is a zeroed
// struct given to send; the answer is a list that starts with an acknowledgement, may hold
// intermediate parts, and ends with the response most checks read through back(). Work that is
// delayed or waits for a lock leaves only the acknowledgement at first; its final response comes
// out of a later advance, which moves the clock by milliseconds.
const DRIVEID D0 = drive(0, 0, 10, 0);  // type 0, holds VOL004
const DRIVEID D1 = drive(0, 0, 10, 1);  // type 1
const DRIVEID D2 = drive(0, 0, 10, 2);  // type 1
const DRIVEID D_OFFLINE = drive(0, 1, 10, 0);

// The comparison is bytewise over the whole struct, so it serves for equality only and both sides
// must have every byte set, as the ids built by drive() or copied from a response do.
bool same(const DRIVEID& a, const DRIVEID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A zeroed request has a selection count of 0, which asks for every component of the type. Only
// the body of the last response is returned: for a list that was split, such as 200 volumes sent
// as 159 and 41, the caller gets the 41 and can see from responses (3, acknowledgement included)
// that there was more.
QUERY_RESPONSE_BODY query_all(Library& lib, TYPE type, std::size_t* responses = nullptr) {
  QUERY_REQUEST q{};
  q.type = type;
  ResponseList out = lib.send(COMMAND_QUERY, q);
  if (responses != nullptr) *responses = out.size();
  EXPECT_TRUE(is_final(out.back()));
  return body_of<QUERY_RESPONSE_BODY>(out.back());
}

TEST(LibraryMount, MountPutsTheVolumeInTheDriveAndDismountPutsItBack) {
  Library lib(Library::config());
  MOUNT_RESPONSE_BODY m = lib.mount("VOL001", D1);
  EXPECT_EQ(m.message_status.status, STATUS_SUCCESS);
  EXPECT_EQ(label(m.vol_id), "VOL001");
  EXPECT_TRUE(same(m.drive_id, D1));

  QU_DRIVE_STATUS d = lib.query_drive(D1);
  EXPECT_EQ(d.status, STATUS_DRIVE_IN_USE);
  EXPECT_EQ(label(d.vol_id), "VOL001");
  EXPECT_EQ(d.drive_type, 1);
  QU_VOL_STATUS v = lib.query_volume("VOL001");
  // Volume and drive are two separate records, so both are queried: the mount has to show up in
  // each. The location type tells which member of location applies, the drive id here and the cell
  // id after the dismount.
  EXPECT_EQ(v.status, STATUS_VOLUME_IN_DRIVE);
  EXPECT_EQ(v.location_type, LOCATION_DRIVE);
  EXPECT_TRUE(same(v.location.drive_id, D1));

  EXPECT_EQ(lib.dismount("VOL001", D1).message_status.status, STATUS_SUCCESS);
  d = lib.query_drive(D1);
  EXPECT_EQ(d.status, STATUS_DRIVE_AVAILABLE);
  EXPECT_EQ(label(d.vol_id), "");
  v = lib.query_volume("VOL001");
  EXPECT_EQ(v.status, STATUS_VOLUME_HOME);
  EXPECT_EQ(v.location_type, LOCATION_CELL);
  EXPECT_EQ(v.location.cell_id.panel_id.panel, 1);
  EXPECT_EQ(v.location.cell_id.row, 0);
  EXPECT_EQ(v.location.cell_id.col, 0);
}

TEST(LibraryMount, RefusedMountsNameTheReasonAndChangeNothing) {
  // Each row breaks one rule. The type in the answer says what the status is about: the drive when
  // the drive is occupied, offline or unknown, the volume when the label is in another drive,
  // unknown or malformed. "NOPE01" is a well formed label that is not there, while the blank
  // inside "VO L" makes the label itself invalid.
  struct Case {
    const char* volume;
    DRIVEID drive;
    STATUS status;
    TYPE type;
  } cases[] = {
      {"VOL002", D0, STATUS_DRIVE_IN_USE, TYPE_DRIVE},
      {"VOL004", D1, STATUS_VOLUME_IN_DRIVE, TYPE_VOLUME},
      {"NOPE01", D1, STATUS_VOLUME_NOT_IN_LIBRARY, TYPE_VOLUME},
      {"VOL101", D_OFFLINE, STATUS_DRIVE_OFFLINE, TYPE_DRIVE},
      {"VOL001", drive(0, 0, 10, 9), STATUS_DRIVE_NOT_IN_LIBRARY, TYPE_DRIVE},
      {"VO L", D1, STATUS_INVALID_VOLUME, TYPE_VOLUME},
  };
  Library lib(Library::config());
  // All rows run on one library, so a refusal that changed something would disturb the rows after
  // it or the three queries below. Row two, for instance, needs VOL004 to be still in D0 after row
  // one was refused there.
  for (const Case& c : cases) {
    MOUNT_RESPONSE_BODY m = lib.mount(c.volume, c.drive);
    EXPECT_EQ(m.message_status.status, c.status) << c.volume;
    EXPECT_EQ(m.message_status.type, c.type) << c.volume;
  }
  EXPECT_EQ(label(lib.query_drive(D0).vol_id), "VOL004");
  EXPECT_EQ(lib.query_drive(D1).status, STATUS_DRIVE_AVAILABLE);
  EXPECT_EQ(lib.query_volume("VOL002").status, STATUS_VOLUME_HOME);

  // Media type 1 is read by drive type 1 only.
  EXPECT_EQ(lib.dismount("VOL004", D0).message_status.status, STATUS_SUCCESS);
  // D0 was emptied just before, since an occupied drive answers STATUS_DRIVE_IN_USE, as the first
  // row showed, and the media check would not be seen. VOL003 then goes into D1, which proves that
  // the drive type was the obstacle and not the volume.
  EXPECT_EQ(lib.mount("VOL003", D0).message_status.status, STATUS_INCOMPATIBLE_MEDIA_TYPE);
  EXPECT_EQ(lib.mount("VOL003", D1).message_status.status, STATUS_SUCCESS);
}

TEST(LibraryMount, DismountChecksTheVolumeUnlessForced) {
  Library lib(Library::config());
  // D0 does hold a volume, VOL004, so this is refused because the label differs; the next line
  // gets the same status from a drive with nothing in it.
  EXPECT_EQ(lib.dismount("VOL001", D0).message_status.status, STATUS_VOLUME_NOT_IN_DRIVE);
  EXPECT_EQ(lib.dismount("VOL001", D1).message_status.status, STATUS_VOLUME_NOT_IN_DRIVE);  // empty drive
  // The last argument forces the dismount: the label is no longer compared, so even one that names
  // no volume of the library empties the drive. The response therefore has to report which volume
  // really came out.
  MOUNT_RESPONSE_BODY m = lib.dismount("XXXXXX", D0, true);
  EXPECT_EQ(m.message_status.status, STATUS_SUCCESS);
  EXPECT_EQ(label(m.vol_id), "VOL004");  // the volume that was in the drive
  EXPECT_EQ(lib.query_volume("VOL004").status, STATUS_VOLUME_HOME);
}

// Asks for one scratch volume for one drive, without a lock id, and returns the final body
// whatever its status. The drive list is an array in the request, so count has to be 1 for its
// first entry to be read.
MOUNT_SCRATCH_RESPONSE_BODY mount_scratch(Library& lib, POOL pool, MEDIA_TYPE media, const DRIVEID& d) {
  MOUNT_SCRATCH_REQUEST b{};
  b.pool_id = pool;
  b.media_type = media;
  b.count = 1;
  b.drive_id[0] = d;
  return body_of<MOUNT_SCRATCH_RESPONSE_BODY>(lib.send(COMMAND_MOUNT_SCRATCH, b).back());
}

TEST(LibraryScratch, ScratchMountTakesAVolumeOutOfThePool) {
  Library lib(Library::config());
  // The starting point for the counts below: pool 5 holds SCR001 to SCR003, and its overflow
  // attribute lets a request that it cannot serve go on to the common pool.
  QU_POOL_STATUS p = lib.query_pool(5);
  EXPECT_EQ(p.volume_count, 3u);
  EXPECT_EQ(p.low_water_mark, 1u);
  EXPECT_EQ(p.high_water_mark, 10u);
  EXPECT_EQ(p.pool_attributes, POOL_ATTRIBUTE_OVERFLOW);

  MOUNT_SCRATCH_RESPONSE_BODY m = mount_scratch(lib, 5, ANY_MEDIA_TYPE, D1);
  ASSERT_EQ(m.message_status.status, STATUS_SUCCESS);
  EXPECT_EQ(m.pool_id.pool, 5);
  // Which volume an open request takes is left free, so only the prefix is checked and the label
  // is kept for the comparison with the drive. The next step still depends on the choice: SCR003
  // must not be the one taken.
  const std::string taken = label(m.vol_id);
  EXPECT_EQ(taken.substr(0, 3), "SCR");
  EXPECT_EQ(lib.query_pool(5).volume_count, 2u);
  EXPECT_EQ(label(lib.query_drive(D1).vol_id), taken);

  // Media type 1 is left in SCR003 only.
  m = mount_scratch(lib, 5, 1, D2);
  ASSERT_EQ(m.message_status.status, STATUS_SUCCESS);
  EXPECT_EQ(label(m.vol_id), "SCR003");
  // The dismount empties D2 but does not put SCR003 back into the pool, so the same request now
  // finds nothing of media type 1, neither in pool 5 nor by overflow into pool 0.
  EXPECT_EQ(lib.dismount("SCR003", D2).message_status.status, STATUS_SUCCESS);
  EXPECT_EQ(mount_scratch(lib, 5, 1, D2).message_status.status, STATUS_SCRATCH_NOT_AVAILABLE);
  // D2 is empty for these two, so only the pool number or the media type can be the reason. The
  // last request uses D1, which still holds the first scratch volume, and is refused for the
  // drive.
  EXPECT_EQ(mount_scratch(lib, 9, ANY_MEDIA_TYPE, D2).message_status.status, STATUS_POOL_NOT_FOUND);
  EXPECT_EQ(mount_scratch(lib, 5, 77, D2).message_status.status, STATUS_INVALID_MEDIA_TYPE);
  EXPECT_EQ(mount_scratch(lib, 5, ANY_MEDIA_TYPE, D1).message_status.status, STATUS_DRIVE_IN_USE);
}

// Sends one inclusive range of labels. With on false the RESET option turns the same command round
// and takes the volumes out of scratch. The whole answer is returned, as the body has a status for
// the request and one for each volume.
ResponseList set_scratch(Library& lib, POOL pool, const char* first, const char* last, bool on) {
  SET_SCRATCH_REQUEST b{};
  b.pool_id = pool;
  b.count = 1;
  b.vol_range[0] = VOLRANGE{vol(first), vol(last)};
  return lib.send(COMMAND_SET_SCRATCH, b, {0, on ? 0u : RESET, 0, ""});
}

TEST(LibraryScratch, SetScratchByRangeAndOverflowIntoTheCommonPool) {
  Library lib(Library::config());
  // The range includes both ends, so SCR001 to SCR002 gives two volume entries and pool 5 goes
  // from 3 volumes to 1.
  auto body = body_of<SET_SCRATCH_RESPONSE_BODY>(set_scratch(lib, 5, "SCR001", "SCR002", false).back());
  EXPECT_EQ(body.message_status.status, STATUS_SUCCESS);
  ASSERT_EQ(body.count, 2);
  EXPECT_EQ(label(body.volume_status[0].vol_id), "SCR001");
  EXPECT_EQ(body.volume_status[1].vol_status.status, STATUS_SUCCESS);
  EXPECT_EQ(lib.query_pool(5).volume_count, 1u);

  // Pool 5 has no media 0 left; it overflows into pool 0, which has SCR100.
  MOUNT_SCRATCH_RESPONSE_BODY m = mount_scratch(lib, 5, 0, D1);
  ASSERT_EQ(m.message_status.status, STATUS_SUCCESS);
  EXPECT_EQ(label(m.vol_id), "SCR100");
  // The response names the pool the volume came from, 0, and not pool 5 that was asked for; this
  // is how a client can tell that the request overflowed.
  EXPECT_EQ(m.pool_id.pool, 0);

  // An unknown pool fails the request as a whole and shows in the message status. The two ranges
  // after it report in the volume entries instead: one with its ends reversed puts
  // STATUS_INVALID_RANGE in the first entry.
  body = body_of<SET_SCRATCH_RESPONSE_BODY>(set_scratch(lib, 9, "VOL001", "VOL001", true).back());
  EXPECT_EQ(body.message_status.status, STATUS_POOL_NOT_FOUND);
  body = body_of<SET_SCRATCH_RESPONSE_BODY>(set_scratch(lib, 5, "VOL004", "VOL001", true).back());
  EXPECT_EQ(body.volume_status[0].vol_status.status, STATUS_INVALID_RANGE);
  body = body_of<SET_SCRATCH_RESPONSE_BODY>(set_scratch(lib, 5, "VOL001", "VOL004", true).back());
  ASSERT_EQ(body.count, 4);
  EXPECT_EQ(body.volume_status[3].vol_status.status, STATUS_VOLUME_IN_DRIVE);  // VOL004
  // One bad entry does not undo the others: SCR003 was left in the pool, VOL001 to VOL003 join it,
  // and VOL004 stays out because it is in a drive, so 1 + 3 = 4.
  EXPECT_EQ(lib.query_pool(5).volume_count, 4u);
}

TEST(LibraryPools, DefineQueryAndDelete) {
  Library lib(Library::config());
  DEFINE_POOL_REQUEST d{};
  d.low_water_mark = 1;
  d.high_water_mark = 5;
  d.count = 2;
  d.pool_id[0].pool = 7;
  // A negative pool number is refused in its own entry, while pool 7 of the same request is
  // defined and the message status stays STATUS_SUCCESS. A caller has to look at each entry to
  // know what happened.
  d.pool_id[1].pool = -4;
  auto defined = body_of<DEFINE_POOL_RESPONSE_BODY>(lib.send(COMMAND_DEFINE_POOL, d).back());
  EXPECT_EQ(defined.message_status.status, STATUS_SUCCESS);
  ASSERT_EQ(defined.count, 2);
  EXPECT_EQ(defined.pool_status[0].id_status.status, STATUS_SUCCESS);
  EXPECT_EQ(defined.pool_status[1].id_status.status, STATUS_INVALID_POOL);
  QU_POOL_STATUS p = lib.query_pool(7);
  // The new pool has 0 volumes and a low water mark of 1, so it is below its mark from the start
  // and the query reports that rather than plain success.
  EXPECT_EQ(p.status, STATUS_POOL_LOW_WATER);
  EXPECT_EQ(p.volume_count, 0u);
  EXPECT_EQ(p.high_water_mark, 5u);

  // Only the low mark and the count change; the high mark is still 5 from the first request. A low
  // mark of 9 above it makes the values invalid for every pool named, so the refusal is in the
  // message status.
  d.low_water_mark = 9;
  d.count = 1;
  defined = body_of<DEFINE_POOL_RESPONSE_BODY>(lib.send(COMMAND_DEFINE_POOL, d).back());
  EXPECT_EQ(defined.message_status.status, STATUS_INVALID_VALUE);

  // Three outcomes in one request: pool 5 still holds scratch volumes, pool 7 was defined above
  // and is empty, and pool 8 does not exist. The refusal of the first does not keep the second
  // from being deleted.
  DELETE_POOL_REQUEST del{};
  del.count = 3;
  del.pool_id[0].pool = 5;
  del.pool_id[1].pool = 7;
  del.pool_id[2].pool = 8;
  auto deleted = body_of<DELETE_POOL_RESPONSE_BODY>(lib.send(COMMAND_DELETE_POOL, del).back());
  ASSERT_EQ(deleted.count, 3);
  EXPECT_EQ(deleted.pool_status[0].id_status.status, STATUS_POOL_NOT_EMPTY);
  EXPECT_EQ(deleted.pool_status[1].id_status.status, STATUS_SUCCESS);
  EXPECT_EQ(deleted.pool_status[2].id_status.status, STATUS_POOL_NOT_FOUND);
  EXPECT_EQ(lib.query_pool(7).status, STATUS_POOL_NOT_FOUND);
}

TEST(LibraryLocks, TwoLockIdsConflict) {
  Library lib(Library::config());
  // Lock id 0 asks for a new id, which comes back in the response header and stands for the owner
  // in later requests. The false says not to wait if the drive is taken, and the name is recorded
  // with the lock.
  ResponseList first = lib.lock_drive_responses(D1, 0, false, "alice");
  const LOCKID a = lock_id_of(first.back());
  ASSERT_NE(a, 0);
  auto body = body_of<LOCK_RESPONSE_BODY>(first.back());
  EXPECT_EQ(body.list.drive_status[0].id_status.status, STATUS_SUCCESS);

  // A second lock id cannot have it, and neither can requests under it or
  // without a lock id.
  ResponseList second = lib.lock_drive_responses(D2, 0, false, "bob");
  // An id is handed out together with a lock, so bob first locks the free drive D2 to get one.
  // With it he can then try for D1, which a holds.
  const LOCKID b = lock_id_of(second.back());
  ASSERT_NE(b, 0);
  ASSERT_NE(b, a);
  EXPECT_EQ(lib.lock_drive(D1, b).list.drive_status[0].id_status.status, STATUS_LOCK_FAILED);
  // The status depends on what the request presents: a wrong lock id is told that the id is
  // incorrect, no lock id only that the drive is in use. The mount under a succeeds afterwards, so
  // the refusals left VOL001 where it was.
  EXPECT_EQ(lib.mount("VOL001", D1, b).message_status.status, STATUS_INCORRECT_LOCKID);
  EXPECT_EQ(lib.mount("VOL001", D1, 0).message_status.status, STATUS_DRIVE_IN_USE);
  EXPECT_EQ(lib.unlock_drive(D1, b).list.drive_status[0].id_status.status, STATUS_INCORRECT_LOCKID);
  EXPECT_EQ(lib.mount("VOL001", D1, a).message_status.status, STATUS_SUCCESS);

  LOCK_REQUEST q{};
  q.type = TYPE_DRIVE;
  q.count = 1;
  q.identifier.drive_id[0] = D1;
  // Lock durations are counted in seconds of the wall clock, which the test moves directly;
  // advance is not called here.
  lib.wall += 30;
  auto info = body_of<QUERY_LOCK_RESPONSE_BODY>(lib.send(COMMAND_QUERY_LOCK, q).back());
  ASSERT_EQ(info.count, 1);
  EXPECT_EQ(info.list.drv_info[0].lock_id, a);
  EXPECT_EQ(info.list.drv_info[0].lock_duration, 30u);
  EXPECT_STREQ(info.list.drv_info[0].user_id.user_label, "alice");
  EXPECT_EQ(info.list.drv_info[0].status, STATUS_SUCCESS);

  EXPECT_EQ(lib.unlock_drive(D1, a).list.drive_status[0].id_status.status, STATUS_SUCCESS);
  info = body_of<QUERY_LOCK_RESPONSE_BODY>(lib.send(COMMAND_QUERY_LOCK, q).back());
  // VOL001 is still in D1, because nothing dismounted it. The lock query says
  // STATUS_DRIVE_AVAILABLE all the same: it describes the lock and not what is in the drive.
  EXPECT_EQ(info.list.drv_info[0].lock_id, 0);
  EXPECT_EQ(info.list.drv_info[0].status, STATUS_DRIVE_AVAILABLE);
}

TEST(LibraryLocks, WaitingLockIsGrantedOnReleaseAndDeadlockIsRefused) {
  Library lib(Library::config());
  const LOCKID a = lock_id_of(lib.lock_drive_responses(D1, 0, false, "alice").back());
  const LOCKID b = lock_id_of(lib.lock_drive_responses(D2, 0, false, "bob").back());

  // b waits for D1: only the acknowledgement leaves.
  ResponseList waiting = lib.lock_drive_responses(D1, b, true, "bob");
  // One response means that the lock request is parked inside the library. Its id has to be read
  // before the next send, since last_message_id follows the latest request, and the id is how the
  // answer is recognised later.
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_NE(options_of(waiting[0]) & ACKNOWLEDGE, 0);
  const MESSAGE_ID waiting_id = lib.last_message_id();
  // Advancing by 0 moves no time but hands over whatever has finished. Nothing has, as the lock
  // waits for a release and not for the clock.
  EXPECT_TRUE(lib.advance(0).empty());

  QUERY_REQUEST rq{};
  rq.type = TYPE_KOSAN_REQUEST;
  auto requests = body_of<QUERY_RESPONSE_BODY>(lib.send(COMMAND_QUERY, rq).back());
  // Only the waiting lock is listed: the query does not count itself. STATUS_PENDING marks a
  // request that waits for something, whereas a delayed mount shows as STATUS_CURRENT.
  ASSERT_EQ(requests.data.list.count, 1);
  EXPECT_EQ(requests.data.list.entries.request_status[0].request, waiting_id);
  EXPECT_EQ(requests.data.list.entries.request_status[0].status, STATUS_PENDING);

  LOCK_REQUEST q{};
  q.type = TYPE_DRIVE;
  q.count = 1;
  q.identifier.drive_id[0] = D1;
  EXPECT_EQ(body_of<QUERY_LOCK_RESPONSE_BODY>(lib.send(COMMAND_QUERY_LOCK, q).back()).list.drv_info[0].lock_pending,
            1u);

  // a now waiting for D2 would close the circle.
  auto dead = lib.lock_drive(D2, a, true);
  EXPECT_EQ(dead.list.drive_status[0].id_status.status, STATUS_DEADLOCK);
  DRIVEID with{};
  // The identifier in a status is a raw area whose meaning depends on the type, so it is copied
  // into a DRIVEID before use. It names D1, the drive the other side of the circle is waiting for.
  std::memcpy(&with, dead.list.drive_status[0].id_status.identifier, sizeof with);
  EXPECT_TRUE(same(with, D1));

  // Releasing D1 answers the waiting request.
  EXPECT_EQ(lib.unlock_drive(D1, a).list.drive_status[0].id_status.status, STATUS_SUCCESS);
  // The unlock has its own answer; the lock granted by it is delivered separately, by the next
  // advance. Only the final response comes, because the acknowledgement left when the request was
  // sent.
  auto released = lib.advance(0);
  ASSERT_EQ(released.size(), 1u);
  EXPECT_EQ(released[0].message_id, waiting_id);
  EXPECT_TRUE(is_final(released[0].response));
  // The grant is made under the lock id that b presented, so b now holds both drives with one id.
  EXPECT_EQ(lock_id_of(released[0].response), b);
  EXPECT_EQ(body_of<LOCK_RESPONSE_BODY>(released[0].response).list.drive_status[0].id_status.status, STATUS_SUCCESS);
  EXPECT_EQ(body_of<QUERY_LOCK_RESPONSE_BODY>(lib.send(COMMAND_QUERY_LOCK, q).back()).list.drv_info[0].lock_id, b);

  // Clear lock frees it whoever holds it.
  EXPECT_EQ(lib.unlock_drive(D1, 0, true).list.drive_status[0].id_status.status, STATUS_SUCCESS);
  EXPECT_EQ(lib.mount("VOL001", D1).message_status.status, STATUS_SUCCESS);
}

TEST(LibraryLocks, LockedVolumesRefuseOtherRequests) {
  Library lib(Library::config());
  LOCK_REQUEST l{};
  l.type = TYPE_VOLUME;
  l.count = 2;
  l.identifier.volume_id[0] = vol("VOL001");
  // The second label is not in the library. It fails in its own entry while VOL001 is locked, so a
  // partly successful request still returns a usable lock id.
  l.identifier.volume_id[1] = vol("NOPE01");
  ResponseList out = lib.send(COMMAND_LOCK, l);
  const LOCKID a = lock_id_of(out.back());
  auto body = body_of<LOCK_RESPONSE_BODY>(out.back());
  EXPECT_EQ(body.list.volume_status[0].vol_status.status, STATUS_SUCCESS);
  EXPECT_EQ(body.list.volume_status[1].vol_status.status, STATUS_VOLUME_NOT_IN_LIBRARY);
  EXPECT_EQ(lib.mount("VOL001", D1).message_status.status, STATUS_VOLUME_IN_USE);
  EXPECT_EQ(lib.mount("VOL001", D1, a).message_status.status, STATUS_SUCCESS);

  // An unlock without a list releases everything the lock id holds.
  LOCK_REQUEST u{};
  u.type = TYPE_VOLUME;
  // The lock id goes in the options here, and count is left at 0, which means no list. One entry
  // comes back, not two, since NOPE01 was never locked.
  body = body_of<LOCK_RESPONSE_BODY>(lib.send(COMMAND_UNLOCK, u, {0, 0, a, ""}).back());
  ASSERT_EQ(body.count, 1);
  EXPECT_EQ(label(body.list.volume_status[0].vol_id), "VOL001");
  EXPECT_EQ(lib.dismount("VOL001", D1).message_status.status, STATUS_SUCCESS);
}

TEST(LibraryTiming, DelayedMountIsPendingUntilItsTimeAndCanBeCancelled) {
  ssisim::LibraryConfig c = Library::config();
  std::string error;
  // The delay is in seconds and the command name may be in lower case. It has to be set before the
  // library is built from the configuration.
  ASSERT_TRUE(ssisim::parse_library_delay("mount=2", c, error)) << error;
  Library lib(c);
  ASSERT_NE(lib.deferred, nullptr);

  MOUNT_REQUEST m{};
  m.volume_id = vol("VOL001");
  m.count = 1;
  m.drive_id[0] = D1;
  ResponseList out = lib.send(COMMAND_MOUNT, m);
  ASSERT_EQ(out.size(), 1u);  // the acknowledgement alone
  const MESSAGE_ID id = lib.last_message_id();
  ASSERT_TRUE(lib.deferred->next_deadline().has_value());
  // While pending it holds its request id, so that no new request gets it.
  EXPECT_TRUE(lib.deferred->holds(id));
  EXPECT_FALSE(lib.deferred->holds(static_cast<MESSAGE_ID>(id + 1)));
  // The delay comes before the effect: until the time is up the drive is untouched, so other
  // requests see the library as if the mount had not been sent.
  EXPECT_EQ(lib.query_drive(D1).status, STATUS_DRIVE_AVAILABLE);

  QUERY_REQUEST rq{};
  // Selecting by request id gives the entry of this mount alone. It reads STATUS_CURRENT because
  // it is in progress and waits for nobody.
  rq.type = TYPE_KOSAN_REQUEST;
  rq.select_criteria.ids.count = 1;
  rq.select_criteria.ids.identifier.message_id[0] = id;
  auto requests = body_of<QUERY_RESPONSE_BODY>(lib.send(COMMAND_QUERY, rq).back());
  EXPECT_EQ(requests.data.list.entries.request_status[0].command, COMMAND_MOUNT);
  EXPECT_EQ(requests.data.list.entries.request_status[0].status, STATUS_CURRENT);

  // Two seconds are 2000 ms: after 1999 nothing is due, and 1 more reaches the deadline exactly.
  // This pins the boundary, so a deadline that had to be passed rather than reached would fail
  // here.
  EXPECT_TRUE(lib.advance(1999).empty());
  auto done = lib.advance(1);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].message_id, id);
  EXPECT_EQ(body_of<MOUNT_RESPONSE_BODY>(done[0].response).message_status.status, STATUS_SUCCESS);
  EXPECT_EQ(label(lib.query_drive(D1).vol_id), "VOL001");
  // Once the final response is handed over, the request has no deadline and its id is free to be
  // used again.
  EXPECT_FALSE(lib.deferred->next_deadline().has_value());
  EXPECT_FALSE(lib.deferred->holds(id));

  // A second one is cancelled before its time: it ends CANCELLED and
  // changes nothing.
  m.volume_id = vol("VOL002");
  m.drive_id[0] = D2;
  lib.send(COMMAND_MOUNT, m);
  const MESSAGE_ID second = lib.last_message_id();
  CANCEL_REQUEST cr{};
  cr.message_id = second;
  // Two answers result from a cancel. The cancel itself succeeds at once and names the request it
  // hit, and the cancelled mount ends with its own final response, which the next advance delivers
  // without any time passing.
  auto cancel = body_of<CANCEL_RESPONSE_BODY>(lib.send(COMMAND_CANCEL, cr).back());
  EXPECT_EQ(cancel.message_status.status, STATUS_SUCCESS);
  EXPECT_EQ(cancel.request, second);
  auto cancelled = lib.advance(0);
  ASSERT_EQ(cancelled.size(), 1u);
  EXPECT_EQ(cancelled[0].message_id, second);
  EXPECT_EQ(status_of(cancelled[0].response), STATUS_CANCELLED);
  // 5000 ms is well past the 2000 ms the mount would have taken, so this shows that its deadline
  // went away with it and that it does not complete late.
  EXPECT_TRUE(lib.advance(5000).empty());
  EXPECT_EQ(lib.query_drive(D2).status, STATUS_DRIVE_AVAILABLE);
  // Nothing left to cancel.
  cancel = body_of<CANCEL_RESPONSE_BODY>(lib.send(COMMAND_CANCEL, cr).back());
  EXPECT_EQ(cancel.message_status.status, STATUS_MESSAGE_NOT_FOUND);

  // One whose client is gone is abandoned: cancelled the same way, it
  // changes nothing either.
  lib.send(COMMAND_MOUNT, m);
  const MESSAGE_ID abandoned = lib.last_message_id();
  lib.deferred->abandon(abandoned);
  auto ended = lib.advance(5000);
  // A final response is produced even though nobody waits for it: this is what ends the request
  // and gives its id back, as the last check confirms.
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].message_id, abandoned);
  EXPECT_EQ(status_of(ended[0].response), STATUS_CANCELLED);
  EXPECT_EQ(lib.query_drive(D2).status, STATUS_DRIVE_AVAILABLE);
  EXPECT_FALSE(lib.deferred->holds(abandoned));
}

TEST(LibraryTiming, ScriptedFailuresAndTheirSpecifications) {
  ssisim::LibraryConfig c = Library::config();
  std::string error;
  // The number after the colon limits how many times the failure occurs; without one, as in the
  // next line, it goes on. The STATUS_ prefix and upper case are both optional.
  ASSERT_TRUE(ssisim::parse_library_failure("MOUNT=STATUS_LIBRARY_BUSY:1", c, error)) << error;
  ASSERT_TRUE(ssisim::parse_library_failure("mount_scratch=scratch_not_available", c, error)) << error;
  // In order: no status at all, an unknown command, an unknown status, a count of zero and a count
  // that is no number. The same configuration is used for the library below, so a rejected text
  // that left something behind would show in the mounts.
  const char* bad_failures[] = {"MOUNT", "FLY=STATUS_SUCCESS", "MOUNT=STATUS_NOPE", "MOUNT=LIBRARY_BUSY:0",
                                "MOUNT=LIBRARY_BUSY:x"};
  for (const char* text : bad_failures) EXPECT_FALSE(ssisim::parse_library_failure(text, c, error)) << text;
  // A delay must be a complete number that is not negative, so an empty value, a trailing unit and
  // nan are refused as well as a missing part or an unknown command.
  const char* bad_delays[] = {"MOUNT", "MOUNT=", "MOUNT=-1", "MOUNT=1s", "NOPE=1", "MOUNT=nan"};
  for (const char* text : bad_delays) EXPECT_FALSE(ssisim::parse_library_delay(text, c, error)) << text;

  Library lib(c);
  // The first mount uses up the single scripted failure without touching the drive, and the same
  // request then succeeds. The scratch failure has no limit and is therefore tried twice, although
  // pool 5 has volumes to give.
  EXPECT_EQ(lib.mount("VOL001", D1).message_status.status, STATUS_LIBRARY_BUSY);
  EXPECT_EQ(lib.query_drive(D1).status, STATUS_DRIVE_AVAILABLE);
  EXPECT_EQ(lib.mount("VOL001", D1).message_status.status, STATUS_SUCCESS);
  EXPECT_EQ(mount_scratch(lib, 5, ANY_MEDIA_TYPE, D2).message_status.status, STATUS_SCRATCH_NOT_AVAILABLE);
  EXPECT_EQ(mount_scratch(lib, 5, ANY_MEDIA_TYPE, D2).message_status.status, STATUS_SCRATCH_NOT_AVAILABLE);
}

TEST(LibraryCaps, EnterAndEjectMoveCartridgesThroughTheCap) {
  Library lib(Library::config());
  QUERY_RESPONSE_BODY lsm = query_all(lib, TYPE_LSM);
  ASSERT_EQ(lsm.data.list.count, 2);
  // The free cells of both LSMs, 31 and 9, are the reference for what follows: entering the two
  // waiting cartridges must bring the first down to 29 and leave no other trace.
  EXPECT_EQ(lsm.data.list.entries.lsm_status[0].freecells, 31);
  EXPECT_EQ(lsm.data.list.entries.lsm_status[1].freecells, 9);

  ENTER_REQUEST e{};
  e.cap_id = cap(0, 0, 0);
  auto entered = body_of<EJECT_ENTER_RESPONSE_BODY>(lib.send(COMMAND_ENTER, e).back());
  EXPECT_EQ(entered.message_status.status, STATUS_SUCCESS);
  ASSERT_EQ(entered.count, 2);
  EXPECT_EQ(label(entered.volume_status[0].vol_id), "NEW001");
  EXPECT_EQ(entered.volume_status[1].vol_status.status, STATUS_SUCCESS);
  EXPECT_EQ(lib.query_volume("NEW002").status, STATUS_VOLUME_HOME);
  EXPECT_EQ(lib.query_volume("NEW002").media_type, 1);
  EXPECT_EQ(query_all(lib, TYPE_LSM).data.list.entries.lsm_status[0].freecells, 29);
  // The CAP is empty now.
  entered = body_of<EJECT_ENTER_RESPONSE_BODY>(lib.send(COMMAND_ENTER, e).back());
  // An empty CAP gives an empty list of volumes, not a list of old entries, so entering twice does
  // no harm.
  EXPECT_EQ(entered.count, 0);

  // One volume that can go, one that is in a drive and one that is unknown. Each is judged for
  // itself, and for the one that leaves, the status refers to the CAP it went to.
  EJECT_REQUEST j{};
  j.cap_id = cap(0, 0, 0);
  j.count = 3;
  j.volume_id[0] = vol("VOL001");
  j.volume_id[1] = vol("VOL004");
  j.volume_id[2] = vol("NOPE01");
  auto ejected = body_of<EJECT_ENTER_RESPONSE_BODY>(lib.send(COMMAND_EJECT, j).back());
  ASSERT_EQ(ejected.count, 3);
  EXPECT_EQ(ejected.volume_status[0].vol_status.status, STATUS_SUCCESS);
  EXPECT_EQ(ejected.volume_status[0].vol_status.type, TYPE_CAP);
  EXPECT_EQ(ejected.volume_status[1].vol_status.status, STATUS_VOLUME_IN_DRIVE);
  EXPECT_EQ(ejected.volume_status[2].vol_status.status, STATUS_VOLUME_NOT_IN_LIBRARY);
  // An ejected volume is forgotten altogether: the query answers as it does for a label that was
  // never there.
  EXPECT_EQ(lib.query_volume("VOL001").status, STATUS_VOLUME_NOT_IN_LIBRARY);

  EXT_EJECT_REQUEST x{};
  // The RANGE option sent with this request announces a body with label ranges instead of single
  // labels. The value -1 leaves the LSM and the CAP open, so the library chooses and reports its
  // choice in cap_id.
  x.cap_id = cap(0, -1, -1);  // any CAP of the ACS
  x.count = 1;
  x.volume_range[0] = VOLRANGE{vol("SCR001"), vol("SCR002")};
  ejected = body_of<EJECT_ENTER_RESPONSE_BODY>(lib.send(COMMAND_EJECT, x, {0, RANGE, 0, ""}).back());
  ASSERT_EQ(ejected.count, 2);
  EXPECT_EQ(ejected.cap_id.cap, 0);  // the CAP of the highest priority
  // Ejected scratch volumes leave their pool too: 3 less SCR001 and SCR002 is 1.
  EXPECT_EQ(lib.query_pool(5).volume_count, 1u);

  // With the VIRTUAL option the volumes to enter are named in the request and need not be waiting
  // in the CAP. VIR001 gets a cell in LSM 1 because the CAP belongs to that LSM; VOL002 is refused
  // since its label is already in the library.
  VENTER_REQUEST v{};
  v.cap_id = cap(0, 1, 0);
  v.count = 2;
  v.volume_id[0] = vol("VIR001");
  v.volume_id[1] = vol("VOL002");
  entered = body_of<EJECT_ENTER_RESPONSE_BODY>(lib.send(COMMAND_ENTER, v, {0, VIRTUAL, 0, ""}).back());
  ASSERT_EQ(entered.count, 2);
  EXPECT_EQ(entered.volume_status[0].vol_status.status, STATUS_SUCCESS);
  EXPECT_EQ(entered.volume_status[1].vol_status.status, STATUS_DUPLICATE_LABEL);
  QU_VOL_STATUS q = lib.query_volume("VIR001");
  EXPECT_EQ(q.location.cell_id.panel_id.lsm_id.lsm, 1);

  // The volumes are the same as before but the CAP does not exist. This is checked for the request
  // as a whole, so the message status carries the error.
  j.cap_id = cap(0, 0, 7);
  EXPECT_EQ(status_of(lib.send(COMMAND_EJECT, j).back()), STATUS_CAP_NOT_IN_LIBRARY);
}

// A cartridge the library cannot take stays in the CAP, in its place in
// the load; one that is waiting there cannot be entered a second time as a
// virtual volume. The saved state opens again.
TEST(LibraryCaps, ACartridgeTheLibraryCannotTakeStaysInTheCap) {
  const std::string inventory = temp_path("full-lsm.inventory");
  // The panel has 1 x 2 = 2 cells and OLD001 takes one, so exactly one of the four waiting
  // cartridges fits.
  write_file(inventory,
             "drivetype 0 name=QX1\nmedia 0 name=DATA drives=0\nacs 0\nlsm 0,0\n"
             "panel 0,0,1 rows=1 cols=2\ncap 0,0,0 size=4 priority=1\n"
             "volume OLD001 media=0 cell=0,0,1,0,0\n"
             "waiting 0,0,0 NEW001 media=0\nwaiting 0,0,0 NEW002 media=0\n"
             "waiting 0,0,0 NEW003 media=0\nwaiting 0,0,0 NEW004 media=0\n");
  const std::string state = temp_path("full-lsm.db");
  // Lists the labels waiting in all CAPs, in their stored order and each followed by a space. The
  // requests used here do not show that list, so it is read from the model through the control
  // interface of the profile.
  auto waiting = [](Library& lib) {
    std::string labels;
    const ssisim::LibraryView view = dynamic_cast<ssisim::LibraryControl&>(*lib.profile).view();
    for (const auto& [key, c] : view.model.caps)
      for (const auto& w : c.waiting) labels += w.label + " ";
    return labels;
  };
  {
    Library lib(Library::config(inventory, state));
    ASSERT_NE(lib.profile, nullptr);
    ENTER_REQUEST e{};
    e.cap_id = cap(0, 0, 0);
    auto entered = body_of<EJECT_ENTER_RESPONSE_BODY>(lib.send(COMMAND_ENTER, e).back());
    ASSERT_EQ(entered.count, 4);
    EXPECT_EQ(entered.volume_status[0].vol_status.status, STATUS_SUCCESS);
    // NEW001 took the last cell, so the other three are refused one by one; they keep their order
    // in the CAP.
    for (int i = 1; i < 4; ++i) EXPECT_EQ(entered.volume_status[i].vol_status.status, STATUS_LSM_FULL) << i;
    EXPECT_EQ(waiting(lib), "NEW002 NEW003 NEW004 ");

    VENTER_REQUEST v{};
    v.cap_id = cap(0, 0, 0);
    v.count = 1;
    v.volume_id[0] = vol("NEW003");
    EJECT_REQUEST j{};
    j.cap_id = cap(0, 0, 0);
    j.count = 1;
    j.volume_id[0] = vol("OLD001");
    // OLD001 is ejected first so that a cell is free. The virtual enter of NEW003 can then be
    // refused only for its label, which a cartridge in the CAP already has, and not for lack of
    // room.
    ASSERT_EQ(status_of(lib.send(COMMAND_EJECT, j).back()), STATUS_SUCCESS);
    entered = body_of<EJECT_ENTER_RESPONSE_BODY>(lib.send(COMMAND_ENTER, v, {0, VIRTUAL, 0, ""}).back());
    EXPECT_EQ(entered.volume_status[0].vol_status.status, STATUS_DUPLICATE_LABEL);
    // A label waiting in the CAP is taken, yet it does not belong to the library: a volume query
    // does not find it.
    EXPECT_EQ(lib.query_volume("NEW003").status, STATUS_VOLUME_NOT_IN_LIBRARY);
  }
  // The first library is gone by now, as its block has ended, and the state file is opened anew.
  // The saved state must win over the inventory, which would put four cartridges back in the CAP
  // and OLD001 back in its cell.
  Library again(Library::config(inventory, state));
  ASSERT_NE(again.profile, nullptr) << "the saved state does not open again";
  EXPECT_EQ(waiting(again), "NEW002 NEW003 NEW004 ");
  ENTER_REQUEST e{};
  e.cap_id = cap(0, 0, 0);
  auto entered = body_of<EJECT_ENTER_RESPONSE_BODY>(again.send(COMMAND_ENTER, e).back());
  // Three are waiting and one cell is free, the one OLD001 left. The first in line, NEW002, gets
  // it and the other two stay for another time.
  ASSERT_EQ(entered.count, 3);
  EXPECT_EQ(label(entered.volume_status[0].vol_id), "NEW002");
  EXPECT_EQ(entered.volume_status[0].vol_status.status, STATUS_SUCCESS);
  EXPECT_EQ(waiting(again), "NEW003 NEW004 ");
}

TEST(LibraryCaps, SetCapChangesPriorityAndModeOfIdleCaps) {
  Library lib(Library::config());
  SET_CAP_REQUEST s{};
  s.cap_priority = 5;
  s.cap_mode = CAP_MODE_AUTOMATIC;
  s.count = 3;
  s.cap_id[0] = cap(0, 0, 0);  // holds cartridges: its mode stays
  s.cap_id[1] = cap(0, 1, 0);
  s.cap_id[2] = cap(0, 1, 5);
  auto set = body_of<SET_CAP_RESPONSE_BODY>(lib.send(COMMAND_SET_CAP, s).back());
  ASSERT_EQ(set.count, 3);
  // The request changes mode and priority, and the CAP with cartridges in it refuses because of
  // the mode. The two CAPs after it are still handled, each with its own status.
  EXPECT_EQ(set.cap_status[0].id_status.status, STATUS_CAP_IN_USE);
  EXPECT_EQ(set.cap_status[1].id_status.status, STATUS_SUCCESS);
  EXPECT_EQ(set.cap_status[2].id_status.status, STATUS_CAP_NOT_IN_LIBRARY);
  // Keeping the mode makes the same change acceptable for the CAP that refused before: only its
  // priority moves, to 5, and its mode stays manual.
  s.cap_mode = CAP_MODE_SAME;
  s.count = 1;
  EXPECT_EQ(body_of<SET_CAP_RESPONSE_BODY>(lib.send(COMMAND_SET_CAP, s).back()).cap_status[0].id_status.status,
            STATUS_SUCCESS);
  QUERY_RESPONSE_BODY caps = query_all(lib, TYPE_CAP);
  EXPECT_EQ(caps.data.list.entries.cap_status[0].cap_priority, 5);
  EXPECT_EQ(caps.data.list.entries.cap_status[0].cap_mode, CAP_MODE_MANUAL);
  EXPECT_EQ(caps.data.list.entries.cap_status[1].cap_mode, CAP_MODE_AUTOMATIC);
}

TEST(LibraryCaps, LongListsAreSplitIntoIntermediateResponses) {
  std::string text =
      "drivetype 0 name=QX1\nmedia 0 name=DATA drives=0\nacs 0\nlsm 0,0\n"
      "panel 0,0,1 rows=20 cols=20\ncap 0,0,0 size=100 priority=1\n";
  for (int i = 0; i < 200; ++i) {
    char line[80];
    // Twenty volumes fill a row before the next begins: number 57 is V00057 in row 57 / 20 = 2,
    // column 57 % 20 = 17. The 200 volumes use half of the 400 cells, which leaves room for the 60
    // that are entered later.
    std::snprintf(line, sizeof line, "volume V%05d media=0 cell=0,0,1,%d,%d\n", i, i / 20, i % 20);
    text += line;
  }
  for (int i = 0; i < 60; ++i) {
    char line[80];
    std::snprintf(line, sizeof line, "waiting 0,0,0 N%05d media=0\n", i);
    text += line;
  }
  const std::string path = temp_path("inventory");
  write_file(path, text);
  Library lib(Library::config(path));

  std::size_t responses = 0;
  QUERY_RESPONSE_BODY last = query_all(lib, TYPE_VOLUME, &responses);
  // A query puts the last part of the list into the final response: 159 + 41 = 200. query_all
  // returns that final part, so entry 40 of it is the last volume, V00199.
  EXPECT_EQ(responses, 3u);  // acknowledgement, 159 entries, 41 entries
  EXPECT_EQ(last.data.list.count, 41);
  EXPECT_EQ(label(last.data.list.entries.volume_status[40].vol_id), "V00199");

  ENTER_REQUEST e{};
  e.cap_id = cap(0, 0, 0);
  ResponseList out = lib.send(COMMAND_ENTER, e);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_NE(options_of(out[1]) & INTERMEDIATE, 0);
  // Enter responses hold fewer entries, 42, so 60 cartridges are split into 42 and 18, the rest
  // again in the final response. All 60 must have been entered, not only those of the last part.
  EXPECT_EQ(body_of<EJECT_ENTER_RESPONSE_BODY>(out[1]).count, 42);
  EXPECT_TRUE(is_final(out[2]));
  EXPECT_EQ(body_of<EJECT_ENTER_RESPONSE_BODY>(out[2]).count, 18);
  EXPECT_EQ(lib.query_volume("N00059").status, STATUS_VOLUME_HOME);

  AUDIT_REQUEST a{};
  a.cap_id = cap(0, 0, 0);
  a.type = TYPE_STORAGE_SERVER;
  out = lib.send(COMMAND_AUDIT, a);
  // The volumes of an audit come in intermediate responses alone: 6 x 42 = 252 and 8 more make 260
  // in seven parts, and a separate final response closes the audit. With the acknowledgement at
  // index 0, the last part is at index 7.
  ASSERT_EQ(out.size(), 1u + 7u + 1u);  // 260 volumes found, 42 to a response
  EXPECT_EQ(body_of<EJECT_ENTER_RESPONSE_BODY>(out[7]).count, 8);
  EXPECT_EQ(body_of<EJECT_ENTER_RESPONSE_BODY>(out[1]).volume_status[0].vol_status.status, STATUS_VOLUME_FOUND);
  EXPECT_EQ(status_of(out.back()), STATUS_SUCCESS);
}

// Varies a single drive and returns the final body. The outcome for the drive is in id_status[0],
// so callers have to look there and not only at the message status.
VARY_RESPONSE_BODY vary_drive(Library& lib, const DRIVEID& d, STATE state) {
  VARY_REQUEST v{};
  v.state = state;
  v.type = TYPE_DRIVE;
  v.count = 1;
  v.identifier.drive_id[0] = d;
  return body_of<VARY_RESPONSE_BODY>(lib.send(COMMAND_VARY, v).back());
}

TEST(LibraryVary, OfflineComponentsRefuseWork) {
  Library lib(Library::config());
  VARY_RESPONSE_BODY v = vary_drive(lib, D1, STATE_OFFLINE);
  ASSERT_EQ(v.count, 1);
  EXPECT_EQ(v.id_status[0].id_status.status, STATUS_SUCCESS);
  EXPECT_EQ(lib.query_drive(D1).state, STATE_OFFLINE);
  EXPECT_EQ(lib.mount("VOL001", D1).message_status.status, STATUS_DRIVE_OFFLINE);
  // The drive goes back online before the LSM is varied below, so that the later refusal can come
  // only from the LSM.
  EXPECT_EQ(vary_drive(lib, D1, STATE_ONLINE).id_status[0].id_status.status, STATUS_SUCCESS);
  EXPECT_EQ(vary_drive(lib, D1, STATE_RUN).id_status[0].id_status.status, STATUS_INVALID_STATE);
  EXPECT_EQ(vary_drive(lib, drive(0, 0, 10, 9), STATE_ONLINE).id_status[0].id_status.status,
            STATUS_DRIVE_NOT_IN_LIBRARY);

  VARY_REQUEST a{};
  a.state = STATE_OFFLINE;
  a.type = TYPE_LSM;
  a.count = 1;
  // Taking LSM 0 offline stops mounts on D1 although the drive itself is online, because the drive
  // is in that LSM.
  a.identifier.lsm_id[0] = LSMID{0, 0};
  EXPECT_EQ(body_of<VARY_RESPONSE_BODY>(lib.send(COMMAND_VARY, a).back()).id_status[0].id_status.status,
            STATUS_SUCCESS);
  EXPECT_EQ(lib.mount("VOL001", D1).message_status.status, STATUS_LSM_OFFLINE);
  EXPECT_EQ(query_all(lib, TYPE_LSM).data.list.entries.lsm_status[0].state, STATE_OFFLINE);
}

// Every kind of component varies through the same rules: an unknown one is
// not in the library, a state other than online, offline or diagnostic is
// refused, and a port has no diagnostic state.
TEST(LibraryVary, EveryComponentTypeFollowsTheSameRules) {
  struct Case {
    TYPE type;
    int number;  // component number; 9 is not in the library
    STATE state;
    STATUS expected;
  };
  // Two rows are wrong in both ways, LSM 9 with STATE_RUN and port 9 with STATE_DIAGNOSTIC. Both
  // expect the answer for an unknown component, which fixes the order: existence is checked before
  // the state.
  const Case cases[] = {
      {TYPE_ACS, 0, STATE_DIAGNOSTIC, STATUS_SUCCESS},
      {TYPE_ACS, 9, STATE_OFFLINE, STATUS_ACS_NOT_IN_LIBRARY},
      {TYPE_ACS, 0, STATE_RUN, STATUS_INVALID_STATE},
      {TYPE_LSM, 1, STATE_OFFLINE, STATUS_SUCCESS},
      {TYPE_LSM, 9, STATE_RUN, STATUS_LSM_NOT_IN_LIBRARY},
      {TYPE_CAP, 0, STATE_OFFLINE, STATUS_SUCCESS},
      {TYPE_CAP, 9, STATE_ONLINE, STATUS_CAP_NOT_IN_LIBRARY},
      {TYPE_PORT, 1, STATE_OFFLINE, STATUS_SUCCESS},
      {TYPE_PORT, 0, STATE_DIAGNOSTIC, STATUS_INVALID_STATE},
      {TYPE_PORT, 9, STATE_DIAGNOSTIC, STATUS_PORT_NOT_IN_LIBRARY},
  };
  Library lib(Library::config());
  for (const Case& c : cases) {
    VARY_REQUEST v{};
    v.state = c.state;
    v.type = c.type;
    v.count = 1;
    // The number goes into the field that the type calls for: the ACS itself, an LSM or port of
    // ACS 0, or CAP 0 of the LSM with that number. Exactly one of the four conditions holds for
    // each row.
    const auto n = static_cast<int8_t>(c.number);
    if (c.type == TYPE_ACS) v.identifier.acs_id[0] = n;
    if (c.type == TYPE_LSM) v.identifier.lsm_id[0] = LSMID{0, n};
    if (c.type == TYPE_CAP) v.identifier.cap_id[0] = cap(0, c.number, 0);
    if (c.type == TYPE_PORT) v.identifier.port_id[0] = PORTID{0, n};
    auto body = body_of<VARY_RESPONSE_BODY>(lib.send(COMMAND_VARY, v).back());
    ASSERT_EQ(body.count, 1) << c.type << " " << c.number;
    EXPECT_EQ(body.id_status[0].id_status.status, c.expected) << c.type << " " << c.number << " " << c.state;
  }
  // The varied components took their states; the refused port kept its own.
  EXPECT_EQ(query_all(lib, TYPE_ACS).data.list.entries.acs_status[0].state, STATE_DIAGNOSTIC);
  EXPECT_EQ(query_all(lib, TYPE_LSM).data.list.entries.lsm_status[1].state, STATE_OFFLINE);
  EXPECT_EQ(query_all(lib, TYPE_CAP).data.list.entries.cap_status[0].cap_state, STATE_OFFLINE);
  const auto ports = query_all(lib, TYPE_PORT);  // the whole answer: its entries are an array inside it
  EXPECT_EQ(ports.data.list.entries.port_status[0].state, STATE_ONLINE);
  EXPECT_EQ(ports.data.list.entries.port_status[1].state, STATE_OFFLINE);
}

TEST(LibraryServer, IdleRefusesWorkUntilStart) {
  Library lib(Library::config());
  QUERY_REQUEST s{};
  s.type = TYPE_STORAGE_SERVER;
  auto server = body_of<QUERY_RESPONSE_BODY>(lib.send(COMMAND_QUERY, s).back());
  EXPECT_EQ(server.data.server_status.state, STATE_RUN);
  // The server counts the free cells of the whole library: 31 in LSM 0 and 9 in LSM 1.
  EXPECT_EQ(server.data.server_status.freecells, 40);

  // Idle and start have no body, so they are sent as zero bytes. Queries are still answered while
  // the server is idle, which is how the state can be checked between the two.
  EXPECT_EQ(status_of(lib.send_bytes(COMMAND_IDLE, nullptr, 0, {}).back()), STATUS_SUCCESS);
  EXPECT_EQ(lib.mount("VOL001", D1).message_status.status, STATUS_RUVEN_IDLE);
  server = body_of<QUERY_RESPONSE_BODY>(lib.send(COMMAND_QUERY, s).back());
  EXPECT_EQ(server.data.server_status.state, STATE_IDLE);
  EXPECT_EQ(status_of(lib.send_bytes(COMMAND_START, nullptr, 0, {}).back()), STATUS_SUCCESS);
  EXPECT_EQ(lib.mount("VOL001", D1).message_status.status, STATUS_SUCCESS);
}

TEST(LibraryServer, IdleWaitsForTimedRequests) {
  const std::string state = temp_path("state.db");
  ssisim::LibraryConfig c = Library::config(tolma_test::example_inventory(), state);
  std::string error;
  ASSERT_TRUE(ssisim::parse_library_delay("DISMOUNT=0.5", c, error));
  Library lib(c);
  DISMOUNT_REQUEST d{};
  d.volume_id = vol("VOL004");
  d.drive_id = D0;
  // The dismount has to be sent before the idle: the work in progress is what holds the server in
  // the state in between.
  lib.send(COMMAND_DISMOUNT, d);
  lib.send_bytes(COMMAND_IDLE, nullptr, 0, {});
  QUERY_REQUEST s{};
  s.type = TYPE_STORAGE_SERVER;
  auto server = body_of<QUERY_RESPONSE_BODY>(lib.send(COMMAND_QUERY, s).back());
  EXPECT_EQ(server.data.server_status.state, STATE_IDLE_PENDING);
  EXPECT_EQ(server.data.server_status.requests.requests[2][0], 1);  // one dismount in progress
  // New work is refused as soon as idle has been asked for, with a status that tells a server
  // still finishing from one that is already idle.
  EXPECT_EQ(lib.mount("VOL001", D1).message_status.status, STATUS_IDLE_PENDING);
  {
    // A restart now finds the server idle: the dismount did not survive.
    // (The running library holds its file: the restart opens a copy, of
    // the file and of its write-ahead log.)
    const std::string copy = temp_path("restart.db");
    // The copy is taken while the dismount is pending, so it shows what a stop at this moment
    // would leave on disk: the idle request is kept, and the unfinished work that delayed it is
    // not.
    std::filesystem::copy_file(state, copy);
    std::filesystem::copy_file(state + "-wal", copy + "-wal");
    Library restarted(Library::config(tolma_test::example_inventory(), copy));
    ASSERT_NE(restarted.profile, nullptr);
    EXPECT_EQ(restarted.mount("VOL001", D1).message_status.status, STATUS_RUVEN_IDLE);
  }
  // 500 ms is the full delay of 0.5 s. When the dismount has ended, the server goes idle by
  // itself, without a second request.
  ASSERT_EQ(lib.advance(500).size(), 1u);
  server = body_of<QUERY_RESPONSE_BODY>(lib.send(COMMAND_QUERY, s).back());
  EXPECT_EQ(server.data.server_status.state, STATE_IDLE);
}

TEST(LibraryQueries, ComponentsMediaAndCleaningCartridges) {
  Library lib(Library::config());
  auto caps = query_all(lib, TYPE_CAP);
  ASSERT_EQ(caps.data.list.count, 2);
  // A reference into caps, which stays valid because the whole answer is kept in a variable. The
  // CAP holds the two cartridges that wait to be entered, hence its status.
  const QU_CAP_STATUS& c = caps.data.list.entries.cap_status[0];
  EXPECT_EQ(c.status, STATUS_CARTRIDGES_IN_CAP);
  EXPECT_EQ(c.cap_size, 4);
  EXPECT_EQ(c.cap_priority, 2);
  EXPECT_EQ(c.cap_mode, CAP_MODE_MANUAL);
  EXPECT_EQ(caps.data.list.entries.cap_status[1].cap_mode, CAP_MODE_AUTOMATIC);
  EXPECT_EQ(query_all(lib, TYPE_DRIVE).data.list.count, 4);
  EXPECT_EQ(query_all(lib, TYPE_PORT).data.list.count, 2);
  auto acs = query_all(lib, TYPE_ACS);
  ASSERT_EQ(acs.data.list.count, 1);
  EXPECT_EQ(acs.data.list.entries.acs_status[0].freecells, 40);

  auto mm = query_all(lib, TYPE_MIXED_MEDIA_INFO).data.mixed_media_info_status;
  ASSERT_EQ(mm.media_count, 3);
  EXPECT_STREQ(mm.media_info[2].media_type_name, "CLEAN1");
  EXPECT_EQ(mm.media_info[2].clean_cart_cap, CLN_CART_ALWAYS);
  EXPECT_EQ(mm.media_info[2].max_cleaning_usage, 100);
  ASSERT_EQ(mm.drive_type_count, 2);
  EXPECT_EQ(mm.drive_type_info[1].compat_count, 3);  // QX2 reads all three
  EXPECT_EQ(mm.drive_type_info[0].compat_count, 2);

  auto clean = query_all(lib, TYPE_CLEAN);
  ASSERT_EQ(clean.data.list.count, 1);
  EXPECT_EQ(label(clean.data.list.entries.clean_status[0].vol_id), "CLN001");
  EXPECT_EQ(clean.data.list.entries.clean_status[0].cur_use, 3);
  // A cleaning cartridge is counted as used when it is mounted, so the count goes from 3 to 4
  // while it is still in the drive. It stays in D1 for the rest of the test.
  EXPECT_EQ(lib.mount("CLN001", D1).message_status.status, STATUS_SUCCESS);
  EXPECT_EQ(query_all(lib, TYPE_CLEAN).data.list.entries.clean_status[0].cur_use, 4);

  SET_CLEAN_REQUEST sc{};
  sc.max_use = 50;
  sc.count = 2;
  // Each range has the same label at both ends and so names one volume. The refusal of VOL002 does
  // not stop the change to CLN001, which is possible even though the cartridge is in a drive.
  sc.vol_range[0] = VOLRANGE{vol("VOL002"), vol("VOL002")};  // media that never cleans
  sc.vol_range[1] = VOLRANGE{vol("CLN001"), vol("CLN001")};
  auto set = body_of<SET_CLEAN_RESPONSE_BODY>(lib.send(COMMAND_SET_CLEAN, sc).back());
  ASSERT_EQ(set.count, 2);
  EXPECT_EQ(set.volume_status[0].vol_status.status, STATUS_INCORRECT_ATTRIBUTE);
  EXPECT_EQ(set.volume_status[1].vol_status.status, STATUS_SUCCESS);
  clean = query_all(lib, TYPE_CLEAN);
  // Still one cleaning cartridge, so VOL002 was not made one. The new limit of 50 leaves the 4
  // uses already counted as they are.
  ASSERT_EQ(clean.data.list.count, 1);
  EXPECT_EQ(clean.data.list.entries.clean_status[0].max_use, 50);
  EXPECT_EQ(clean.data.list.entries.clean_status[0].cur_use, 4);

  QUERY_REQUEST m{};
  m.type = TYPE_MOUNT;
  m.select_criteria.ids.count = 1;
  m.select_criteria.ids.identifier.volume_id[0] = vol("VOL003");
  auto mount = body_of<QUERY_RESPONSE_BODY>(lib.send(COMMAND_QUERY, m).back());
  ASSERT_EQ(mount.data.list.count, 1);
  // Drives are counted by whether their type can read the volume and not by whether they are free:
  // D1 is included although CLN001 is in it.
  EXPECT_EQ(mount.data.list.entries.mount_status[0].drive_count, 2);  // the two drives of type 1

  QUERY_REQUEST sq{};
  sq.type = TYPE_SCRATCH;
  // Scratch queries select by pool, so their criteria are in another member than the lists of ids
  // used for the other queries.
  sq.select_criteria.pools.count = 1;
  sq.select_criteria.pools.pool_id[0].pool = 5;
  auto scratch = body_of<QUERY_RESPONSE_BODY>(lib.send(COMMAND_QUERY, sq).back());
  EXPECT_EQ(scratch.data.list.count, 3);
  EXPECT_EQ(scratch.data.list.entries.scratch_status[0].pool_id.pool, 5);
}

TEST(LibraryQueries, AuditReportsVolumesOfTheArea) {
  Library lib(Library::config());
  AUDIT_REQUEST a{};
  a.cap_id = cap(0, 0, 0);
  a.type = TYPE_PANEL;
  a.count = 2;
  a.identifier.panel_id[0] = PANELID{LSMID{0, 0}, 2};
  // Panel 9 does not exist. It gets its own status in the final response and does not keep panel 2
  // from being searched.
  a.identifier.panel_id[1] = PANELID{LSMID{0, 0}, 9};
  ResponseList out = lib.send(COMMAND_AUDIT, a);
  // Acknowledgement, one intermediate response with the volumes found, and the final one, which
  // has an entry for each area asked for and not for each volume.
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(body_of<EJECT_ENTER_RESPONSE_BODY>(out[1]).count, 5);  // SCR001-3, SCR100, CLN001
  auto fin = body_of<AUDIT_RESPONSE_BODY>(out[2]);
  EXPECT_EQ(fin.type, TYPE_PANEL);
  ASSERT_EQ(fin.count, 2);
  EXPECT_EQ(fin.list.id_status[0].id_status.status, STATUS_SUCCESS);
  EXPECT_EQ(fin.list.id_status[1].id_status.status, STATUS_INVALID_PANEL);
}

}  // namespace

namespace {

// Every response of a session can be given to clients of the older packet
// versions: the core converts each one down.
TEST(LibraryResponses, ConvertToTheOlderPacketVersions) {
  using namespace libtest;
  Library lib(Library::config());
  std::vector<Response> all;
  // Keeps every response of a request, acknowledgements and intermediate parts included, since
  // each of them may have to be converted for an older client.
  auto keep = [&all](const ResponseList& list) { all.insert(all.end(), list.begin(), list.end()); };

  MOUNT_REQUEST m{};
  m.volume_id = vol("VOL001");
  m.count = 1;
  m.drive_id[0] = D1;
  keep(lib.send(COMMAND_MOUNT, m));
  // The same mount again is refused, as the drive and the volume are taken; this adds an error
  // answer to the collection. The dismount below then undoes the first mount.
  keep(lib.send(COMMAND_MOUNT, m));  // refused
  DISMOUNT_REQUEST d{};
  d.volume_id = vol("VOL001");
  d.drive_id = D1;
  keep(lib.send(COMMAND_DISMOUNT, d));
  MOUNT_SCRATCH_REQUEST ms{};
  ms.pool_id = 5;
  ms.media_type = ANY_MEDIA_TYPE;
  ms.count = 1;
  ms.drive_id[0] = D2;
  keep(lib.send(COMMAND_MOUNT_SCRATCH, ms));
  ENTER_REQUEST e{};
  e.cap_id = cap(0, 0, 0);
  keep(lib.send(COMMAND_ENTER, e));
  EJECT_REQUEST j{};
  j.cap_id = cap(0, 0, 0);
  j.count = 1;
  // NEW001 is in the library only because of the enter just before it, so these two cannot change
  // places.
  j.volume_id[0] = vol("NEW001");
  keep(lib.send(COMMAND_EJECT, j));
  LOCK_REQUEST l{};
  l.type = TYPE_DRIVE;
  l.count = 1;
  l.identifier.drive_id[0] = D0;
  keep(lib.send(COMMAND_LOCK, l));
  // The three lock commands share one request layout, so the same struct does for locking, asking
  // and clearing.
  keep(lib.send(COMMAND_QUERY_LOCK, l));
  keep(lib.send(COMMAND_CLEAR_LOCK, l));
  VARY_REQUEST v{};
  v.state = STATE_ONLINE;
  v.type = TYPE_DRIVE;
  v.count = 1;
  v.identifier.drive_id[0] = D1;
  keep(lib.send(COMMAND_VARY, v));
  AUDIT_REQUEST a{};
  a.cap_id = cap(0, 0, 0);
  a.type = TYPE_LSM;
  a.count = 1;
  a.identifier.lsm_id[0] = LSMID{0, 1};
  keep(lib.send(COMMAND_AUDIT, a));
  const TYPE queried[] = {TYPE_STORAGE_SERVER, TYPE_ACS,  TYPE_LSM,     TYPE_CAP,   TYPE_DRIVE,        TYPE_VOLUME,
                          TYPE_PORT,           TYPE_POOL, TYPE_SCRATCH, TYPE_CLEAN, TYPE_KOSAN_REQUEST};
  for (TYPE t : queried) {
    QUERY_REQUEST q{};
    q.type = t;
    keep(lib.send(COMMAND_QUERY, q));
  }
  // These two queries ask about a certain volume or pool and so carry criteria, unlike the types
  // in the loop above, which are sent without a selection.
  QUERY_REQUEST q{};
  q.type = TYPE_MOUNT;
  q.select_criteria.ids.count = 1;
  q.select_criteria.ids.identifier.volume_id[0] = vol("VOL002");
  keep(lib.send(COMMAND_QUERY, q));
  q.type = TYPE_MOUNT_SCRATCH;
  q.select_criteria.mount_scratch.media_type = ANY_MEDIA_TYPE;
  q.select_criteria.mount_scratch.count = 1;
  q.select_criteria.mount_scratch.pool_id[0].pool = 5;
  keep(lib.send(COMMAND_QUERY, q));

  // Guards against a loop that checks next to nothing. 24 requests are sent, and an
  // acknowledgement and a final response for each would make 48.
  ASSERT_GT(all.size(), 40u);
  for (const Response& r : all) {
    for (int32_t version : {VERSION3, VERSION2}) {
      // The conversion works in place, so each version starts from a fresh copy; otherwise version
      // 2 would be made from the result for version 3.
      Response copy = r;
      EXPECT_EQ(ssisim::response_from_v4(copy, version), STATUS_SUCCESS)
          << "command " << load_be32(r.data() + 4) << " version " << version;
    }
  }
}

}  // namespace

namespace {

// Requests with arbitrary bodies, options and lock ids are answered within
// the message size, and leave a state that reads back.
TEST(LibraryResponses, ArbitraryRequestsAreAnsweredAndKeepTheStateReadable) {
  using namespace libtest;
  const std::string state = temp_path("state.db");
  // The seed is fixed, so every run sends the same requests and a failure can be repeated.
  std::mt19937 random(4242);
  const COMMAND commands[] = {COMMAND_AUDIT,       COMMAND_CANCEL,     COMMAND_DISMOUNT,      COMMAND_EJECT,
                              COMMAND_ENTER,       COMMAND_IDLE,       COMMAND_MOUNT,         COMMAND_QUERY,
                              COMMAND_START,       COMMAND_VARY,       COMMAND_SET_SCRATCH,   COMMAND_DEFINE_POOL,
                              COMMAND_DELETE_POOL, COMMAND_SET_CLEAN,  COMMAND_MOUNT_SCRATCH, COMMAND_UNLOCK,
                              COMMAND_LOCK,        COMMAND_CLEAR_LOCK, COMMAND_QUERY_LOCK,    COMMAND_SET_CAP};
  {
    ssisim::LibraryConfig c = Library::config(tolma_test::example_inventory(), state);
    std::string error;
    // Ejects take a second, so the run also has requests that overlap pending work and cancels
    // that may have something to hit.
    ASSERT_TRUE(ssisim::parse_library_delay("EJECT=1", c, error));
    Library lib(c);
    ASSERT_NE(lib.profile, nullptr);
    for (int i = 0; i < 3000; ++i) {
      uint8_t body[900];
      // Small numbers, so that identifiers often name real components.
      for (uint8_t& b : body) b = static_cast<uint8_t>(random() % 4 == 0 ? random() : random() % 3);
      const COMMAND command = commands[random() % (sizeof commands / sizeof commands[0])];
      // Half of the bodies begin with a number from the 52 that start at TYPE_ACS, in network byte
      // order. Purely random bytes would rarely give a known type, and most requests would end at
      // that first check.
      if (random() % 2 == 0) store_be32(body, static_cast<uint32_t>(TYPE_ACS + random() % 52));  // a TYPE first
      // Writes five characters and no terminator: the byte after them stays random, so the label
      // may or may not name a real volume.
      if (random() % 3 == 0) std::memcpy(body + 8, "VOL00", 5);
      Options o;
      o.message_options = static_cast<uint8_t>(random());
      o.extended = static_cast<uint32_t>(random() & 0x1F);
      o.lock_id = static_cast<LOCKID>(random() % 4);
      // The length is anything from 0 to 899 bytes, so many bodies are shorter than the struct of
      // their command and the library has to cope with fields that are not there.
      ResponseList out = lib.send_bytes(command, body, random() % sizeof body, o);
      ASSERT_FALSE(out.empty());
      // The content is free, but each answer must at least hold a complete message header, or a
      // client could not read its status.
      for (const Response& r : out) ASSERT_GE(r.size(), sizeof(MESSAGE_HEADER));
      // One step of 700 ms is shorter than the delay of an eject, so ejects stay pending across at
      // least one more batch of 100 requests before they finish.
      if (i % 100 == 0) lib.advance(700);
    }
  }
  // Opened after the first library has been destroyed. A null profile would mean that one of the
  // 3000 requests had saved something that cannot be read back.
  Library again(Library::config(tolma_test::example_inventory(), state));
  EXPECT_NE(again.profile, nullptr);
}

}  // namespace

namespace {

// A read of the profile, without a copy of the library: what is pending,
// with the volume and the drive each request names, at most `max`.
std::vector<ssisim::PendingWork> pending_work(Library& lib, std::size_t max) {
  std::vector<ssisim::PendingWork> out;
  // The reading is passed to a callback, and what is needed is stored in out before the callback
  // returns. The count of 3 is that of the only test that calls this; it is the total, whatever
  // max says.
  dynamic_cast<ssisim::LibraryControl&>(*lib.profile).read([&](const ssisim::LibraryReading& r) {
    EXPECT_EQ(r.pending, 3u);
    out = r.pending_work(max);
  });
  return out;
}

}  // namespace

TEST(LibraryReads, PendingRequestsNameTheirVolumeAndDrive) {
  ssisim::LibraryConfig c = Library::config();
  std::string error;
  ASSERT_TRUE(ssisim::parse_library_delay("mount=5", c, error)) << error;
  ASSERT_TRUE(ssisim::parse_library_delay("dismount=5", c, error)) << error;
  Library lib(c);
  MOUNT_REQUEST m{};
  m.volume_id = vol("VOL001");
  m.count = 1;
  m.drive_id[0] = D1;
  ASSERT_EQ(lib.send(COMMAND_MOUNT, m).size(), 1u);
  const MESSAGE_ID mount_id = lib.last_message_id();
  DISMOUNT_REQUEST d{};
  d.volume_id = vol("VOL004");
  d.drive_id = D0;
  ASSERT_EQ(lib.send(COMMAND_DISMOUNT, d).size(), 1u);
  const MESSAGE_ID dismount_id = lib.last_message_id();
  // Alice gets D2 at once, so her request is finished and not among the pending ones. Bob asks for
  // the same drive with waiting allowed and becomes the third.
  const LOCKID a = lock_id_of(lib.lock_drive_responses(D2, 0, false, "alice").back());
  ASSERT_NE(a, 0);
  ASSERT_EQ(lib.lock_drive_responses(D2, 0, true, "bob").size(), 1u);  // waits for alice
  const MESSAGE_ID lock_id = lib.last_message_id();

  std::vector<ssisim::PendingWork> all = pending_work(lib, 10);
  ASSERT_EQ(all.size(), 3u);
  // Listed in the order in which the requests were sent, and the result is expected in that order.
  // A drive lock names no volume, so its label is empty, and it alone waits for a lock and not for
  // the clock.
  struct Want {
    MESSAGE_ID id;
    COMMAND command;
    const char* volume;
    DRIVEID drive;
    bool waits_for_lock;
  } wants[] = {
      {mount_id, COMMAND_MOUNT, "VOL001", D1, false},
      {dismount_id, COMMAND_DISMOUNT, "VOL004", D0, false},
      {lock_id, COMMAND_LOCK, "", D2, true},
  };
  for (std::size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(all[i].message_id, wants[i].id);
    EXPECT_EQ(all[i].command, wants[i].command);
    EXPECT_EQ(all[i].volume, wants[i].volume);
    EXPECT_TRUE(all[i].has_drive);
    EXPECT_TRUE(same(all[i].drive, wants[i].drive));
    EXPECT_EQ(all[i].waits_for_lock, wants[i].waits_for_lock);
  }
  // The limit cuts the list and not the count: the helper still sees 3 pending requests when it
  // asks for two entries or for none.
  EXPECT_EQ(pending_work(lib, 2).size(), 2u);
  EXPECT_TRUE(pending_work(lib, 0).empty());
}
