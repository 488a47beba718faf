// The lock table on its own: which lock ids it hands out, and that holds,
// waits and a change put back keep its count of the ids in use right.
#include "library/lock_table.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using namespace ssisim::library;

struct Fixture {
  Model model;
  LockTable locks{model, [] { return int64_t{1000}; }};
  std::vector<LockHold*> holds;  // every drive's and volume's
  Fixture() {
    std::string error;
    EXPECT_TRUE(parse_inventory(builtin_inventory(), model, error)) << error;
    for (auto& [k, d] : model.drives.unrecorded()) holds.push_back(&d.lock);
    for (auto& [k, v] : model.volumes.unrecorded()) holds.push_back(&v.lock);
    locks.recount();
  }
  void wait_with(LOCKID id) {
    LockWait w;
    w.lock_id = id;
    w.message_id = static_cast<MESSAGE_ID>(id);
    w.elements.push_back(LockElement{"1", {}, STATUS_PENDING, {}});
    locks.wait(std::move(w));
  }
  // The lock id a scan of the whole library would hand out next.
  LOCKID scanned_id() const {
    LOCKID next = model.next_lock_id;
    for (int i = 0; i < 32767; ++i) {
      LOCKID id = next;
      next = static_cast<LOCKID>(id >= 32767 ? 1 : id + 1);
      bool used = false;
      for (const LockHold* h : holds) used = used || h->id == id;
      for (const LockWait& w : locks.waits()) used = used || w.lock_id == id;
      if (!used) return id;
    }
    return 0;
  }
};

TEST(LockTable, HandsOutTheNextUnusedIdAndWraps) {
  struct Case {
    const char* what;
    LOCKID next;
    std::vector<LOCKID> held;    // by drives and volumes, in turn
    std::vector<LOCKID> waited;  // by waiting requests
    LOCKID expected;
    LOCKID next_after;
  };
  const Case cases[] = {
      {"a fresh library", 1, {}, {}, 1, 2},
      {"held and waiting ids are skipped", 5, {5, 6}, {7}, 8, 9},
      {"one id held twice is skipped", 5, {5, 5}, {}, 6, 7},
      {"the last id, free", 32767, {}, {}, 32767, 1},
      {"the last id, held: wraps to 1", 32767, {32767}, {}, 1, 2},
      {"wraps past held ids at the start", 32766, {32766, 32767, 1, 2}, {3}, 4, 5},
      {"ids held across a word of the count", 62, {62, 63, 64, 65}, {}, 66, 67},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    ASSERT_GE(f.holds.size(), c.held.size());
    for (std::size_t i = 0; i < c.held.size(); ++i) f.locks.set_hold(*f.holds[i], c.held[i], "u", 0);
    for (LOCKID id : c.waited) f.wait_with(id);
    f.model.next_lock_id = c.next;
    EXPECT_EQ(f.locks.new_lock_id(), c.expected);
    EXPECT_EQ(f.model.next_lock_id, c.next_after);
  }
}

TEST(LockTable, EveryIdTakenGivesNoneAndKeepsTheNextId) {
  Fixture f;
  for (int id = 1; id <= 32767; ++id) f.wait_with(static_cast<LOCKID>(id));
  f.model.next_lock_id = 100;
  EXPECT_EQ(f.locks.new_lock_id(), 0);
  EXPECT_EQ(f.model.next_lock_id, 100);
  // A request that stops waiting gives its id back.
  EXPECT_TRUE(f.locks.cancel_request(4000));
  EXPECT_EQ(f.locks.new_lock_id(), 4000);
}

TEST(LockTable, FreedRemovedAndUndoneHoldsGiveTheirIdsBack) {
  Fixture f;
  ASSERT_GE(f.holds.size(), 3u);
  f.locks.set_hold(*f.holds[0], 1, "u", 0);
  f.locks.set_hold(*f.holds[1], 1, "u", 0);
  f.locks.free_hold(*f.holds[0]);
  EXPECT_EQ(f.locks.new_lock_id(), 2) << "id 1 is still held once";
  f.locks.free_hold(*f.holds[1]);
  f.model.next_lock_id = 1;
  EXPECT_EQ(f.locks.new_lock_id(), 1);

  // A volume that leaves the library takes its hold along.
  const std::string label = f.model.volumes.begin()->first;
  f.locks.set_hold(f.model.volumes.edit(label)->lock, 9, "u", 0);
  f.model.next_lock_id = 9;
  f.model.volumes.erase(label);
  f.locks.volume_removed(label, 9);
  EXPECT_EQ(f.locks.new_lock_id(), 9);

  // An undone change puts back the holds and the waits it altered.
  f.model.next_lock_id = 20;
  f.model.open_change();
  LockTable::Waits before = f.locks.waits();
  uint32_t key = f.model.drives.begin()->first;
  f.locks.set_hold(f.model.drives.edit(key)->lock, 20, "u", 0);
  f.wait_with(21);
  f.model.undo_change();
  f.locks.restore(std::move(before));
  EXPECT_EQ(f.locks.new_lock_id(), 20);
  EXPECT_EQ(f.locks.new_lock_id(), 21);
}

TEST(LockTable, AgreesWithAScanOfTheLibraryUnderRandomHolds) {
  Fixture f;
  std::mt19937 random(20261220);
  for (int step = 0; step < 2000; ++step) {
    LockHold* h = f.holds[random() % f.holds.size()];
    if (random() % 3 == 0)
      f.locks.free_hold(*h);
    else
      f.locks.set_hold(*h, static_cast<LOCKID>(1 + random() % 40), "u", 0);
    f.model.next_lock_id = static_cast<LOCKID>(1 + random() % 40);
    if (step % 97 == 0) f.model.next_lock_id = 32767;
    const LOCKID expected = f.scanned_id();
    ASSERT_EQ(f.locks.new_lock_id(), expected) << "step " << step;
  }
}

}  // namespace
