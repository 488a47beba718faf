/*
 * Drives the queue manager from its global control block, qm_mcb, down to the data of single
 * members. cl_qm_init creates or grows the block, cl_qm_qcreate fills its slots, and members are
 * then created, looked up, accessed and deleted by id within a queue. Ids count from 1, and 0
 * reports failure. Each queue also keeps a current member, which relative positions depend on. The
 * literal queue ids expected here need a manager that starts without queues.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cl_qm.h"

namespace {

// The ids of a queue's members from first to last, walked with lookups.
std::vector<int> order(QM_QID q) {
  // The walk works because a successful lookup makes the member it finds current, so each
  // QM_POS_AFTER starts from the one before. An empty queue gives an empty list. Since the walk
  // moves the current member, a test that relies on it must access its member again afterwards.
  std::vector<int> ids;
  for (QM_MID m = cl_qm_mlocate(q, QM_POS_FIRST, 0); m != 0; m = cl_qm_mlocate(q, QM_POS_AFTER, 0)) ids.push_back(m);
  return ids;
}

TEST(QueueManager, InitCreateAndDeleteQueues) {
  EXPECT_EQ(cl_qm_qcreate(0, "q"), 0);  // no manager yet
  EXPECT_EQ(cl_qm_init(0, "m"), 0);
  ASSERT_EQ(cl_qm_init(1, "m"), 1);
  QM_QID q = cl_qm_qcreate(0, "first");
  EXPECT_EQ(q, 1);
  EXPECT_EQ(cl_qm_qcreate(0, "second"), 0);  // all slots in use
  EXPECT_EQ(cl_qm_qdelete(0), 0);
  EXPECT_EQ(cl_qm_qdelete(2), 0);
  EXPECT_EQ(cl_qm_qdelete(q), 1);
  EXPECT_EQ(cl_qm_qdelete(q), 0);
  // The only slot was freed above, so its id 1 is given out again.
  EXPECT_EQ(cl_qm_qcreate(0, "again"), 1);

  // Growing keeps the queues and their members.
  ASSERT_NE(cl_qm_mcreate(1, QM_POS_LAST, 0, 8), 0);
  // A request for no slots fails even when a manager exists, and leaves it as it was.
  EXPECT_EQ(cl_qm_init(0, "grow"), 0);
  // On an existing manager the number is added to the slots already there: 1 + 2 = 3. The name is
  // replaced as well.
  ASSERT_EQ(cl_qm_init(2, "grown"), 1);
  EXPECT_EQ(qm_mcb->max_queues, 3);
  EXPECT_EQ(qm_mcb->queues_in_use, 1);
  EXPECT_STREQ(qm_mcb->name, "grown");
  EXPECT_NE(cl_qm_maccess(1, 1), nullptr);
  // A null name is accepted. Queue 1 is still in use, so the two new slots give ids 2 and 3 and
  // the next request fails.
  EXPECT_EQ(cl_qm_qcreate(0, nullptr), 2);
  EXPECT_EQ(cl_qm_qcreate(0, nullptr), 3);
  EXPECT_EQ(cl_qm_qcreate(0, nullptr), 0);
}

TEST(QueueManager, NamesAreCutTo128Characters) {
  std::string longname(200, 'q');
  ASSERT_EQ(cl_qm_init(1, longname.c_str()), 1);
  QM_QID q = cl_qm_qcreate(0, longname.c_str());
  EXPECT_EQ(std::string(qm_mcb->name), std::string(128, 'q'));
  // The slot table is indexed by the queue id itself.
  EXPECT_EQ(std::string(qm_mcb->slots[q]->name), std::string(128, 'q'));
}

TEST(QueueManager, InsertionPositions) {
  ASSERT_EQ(cl_qm_init(1, ""), 1);
  QM_QID q = cl_qm_qcreate(0, "q");
  // Positions that need a neighbour fail on an empty queue.
  EXPECT_EQ(cl_qm_mcreate(q, QM_POS_BEFORE, 0, 1), 0);
  EXPECT_EQ(cl_qm_mcreate(q, QM_POS_PRIOR, 1, 1), 0);
  EXPECT_EQ(cl_qm_mcreate(q, QM_POS_LAST, 0, 1), 1);    // [1]
  EXPECT_EQ(cl_qm_mcreate(q, QM_POS_FIRST, 0, 1), 2);   // [2 1]
  EXPECT_EQ(cl_qm_mcreate(q, QM_POS_LAST, 0, 1), 3);    // [2 1 3]
  EXPECT_EQ(cl_qm_mcreate(q, QM_POS_PRIOR, 1, 1), 4);   // [2 4 1 3]
  EXPECT_EQ(cl_qm_mcreate(q, QM_POS_NEXT, 1, 1), 5);    // [2 4 1 5 3]
  EXPECT_EQ(cl_qm_mcreate(q, QM_POS_MEMBER, 3, 1), 6);  // [2 4 1 5 3 6]
  // An access makes the member current. QM_POS_BEFORE and QM_POS_AFTER are measured from it, which
  // is why they are passed 0 as reference.
  ASSERT_NE(cl_qm_maccess(q, 4), nullptr);              // current = 4
  EXPECT_EQ(cl_qm_mcreate(q, QM_POS_BEFORE, 0, 1), 7);  // [2 7 4 1 5 3 6]
  // Member 4 is made current again so that the next insertion does not depend on what the last one
  // left current. Measured from 7, member 8 would land between 7 and 4.
  ASSERT_NE(cl_qm_maccess(q, 4), nullptr);
  EXPECT_EQ(cl_qm_mcreate(q, QM_POS_AFTER, 0, 1), 8);  // [2 7 4 8 1 5 3 6]
  EXPECT_EQ(order(q), (std::vector<int>{2, 7, 4, 8, 1, 5, 3, 6}));
  EXPECT_EQ(cl_qm_mcreate(q, QM_POS_NEXT, 99, 1), 0);  // reference absent
  EXPECT_EQ(cl_qm_mcreate(q, 0, 0, 1), 0);
  EXPECT_EQ(cl_qm_mcreate(q, 8, 0, 1), 0);
  EXPECT_EQ(cl_qm_mcreate(2, QM_POS_LAST, 0, 1), 0);  // no such queue
  // The refused creations above left nothing behind in the queue.
  EXPECT_EQ(order(q).size(), 8u);
}

TEST(QueueManager, Lookups) {
  ASSERT_EQ(cl_qm_init(1, ""), 1);
  QM_QID q = cl_qm_qcreate(0, "q");
  for (int i = 0; i < 4; ++i) ASSERT_EQ(cl_qm_mcreate(q, QM_POS_LAST, 0, 4), i + 1);  // [1 2 3 4]
  struct {
    int how;
    QM_MID mid;
    QM_MID current;  // made current by an access first; 0 for none
    QM_MID expected;
  } cases[] = {
      {QM_POS_FIRST, 0, 0, 1},
      {QM_POS_LAST, 0, 0, 4},
      {QM_POS_BEFORE, 0, 3, 2},
      {QM_POS_BEFORE, 0, 1, 0},
      {QM_POS_AFTER, 0, 3, 4},
      {QM_POS_AFTER, 0, 4, 0},
      {QM_POS_PRIOR, 2, 0, 1},
      {QM_POS_PRIOR, 1, 0, 0},
      {QM_POS_NEXT, 2, 0, 3},
      {QM_POS_NEXT, 4, 0, 0},
      {QM_POS_MEMBER, 3, 0, 3},
      {QM_POS_MEMBER, 9, 0, 0},
      {0, 1, 0, 0},
      {8, 1, 0, 0},
  };
  // The rows share one queue and its current member. Rows with current 0 do not reset it, so they
  // may only use positions that ignore it.
  for (const auto& c : cases) {
    if (c.current != 0) {
      ASSERT_NE(cl_qm_maccess(q, c.current), nullptr);
    }
    EXPECT_EQ(cl_qm_mlocate(q, c.how, c.mid), c.expected) << "how " << c.how << " mid " << c.mid;
  }
  // A deletion clears the current member, so relative lookups find nothing.
  ASSERT_NE(cl_qm_maccess(q, 2), nullptr);
  // The deleted member 3 is not the current one, which is 2, yet the lookup after it still finds
  // nothing.
  ASSERT_EQ(cl_qm_mdelete(q, 3), 1);
  EXPECT_EQ(cl_qm_mlocate(q, QM_POS_AFTER, 0), 0);
  EXPECT_EQ(order(q), (std::vector<int>{1, 2, 4}));
}

TEST(QueueManager, MemberDataAndSizeLimit) {
  ASSERT_EQ(cl_qm_init(1, ""), 1);
  QM_QID q = cl_qm_qcreate(0, "q");
  EXPECT_EQ(cl_qm_mcreate(q, QM_POS_LAST, 0, 65507), 0);
  EXPECT_EQ(cl_qm_mcreate(q, QM_POS_LAST, 0, 100000), 0);
  QM_MID small = cl_qm_mcreate(q, QM_POS_LAST, 0, 2);
  ASSERT_NE(small, 0);
  auto* data = static_cast<unsigned char*>(cl_qm_maccess(q, small));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data[0], 0);
  EXPECT_EQ(data[1], 0);
  data[0] = 0x5a;
  // The limit is inclusive: a member of exactly QM_MAX_MEMBER_SIZE bytes is created and can be
  // written up to its last byte.
  QM_MID big = cl_qm_mcreate(q, QM_POS_LAST, 0, QM_MAX_MEMBER_SIZE);
  ASSERT_NE(big, 0);
  auto* bigdata = static_cast<unsigned char*>(cl_qm_maccess(q, big));
  bigdata[QM_MAX_MEMBER_SIZE - 1] = 1;
  EXPECT_EQ(static_cast<unsigned char*>(cl_qm_maccess(q, small))[0], 0x5a);
  EXPECT_EQ(cl_qm_maccess(q, 0), nullptr);
  EXPECT_EQ(cl_qm_maccess(q, 77), nullptr);
  EXPECT_EQ(cl_qm_maccess(0, small), nullptr);
  EXPECT_EQ(cl_qm_mdelete(q, 77), 0);
  EXPECT_EQ(cl_qm_mdelete(q, small), 1);
  EXPECT_EQ(cl_qm_maccess(q, small), nullptr);
}

TEST(QueueManager, MemberLimit) {
  ASSERT_EQ(cl_qm_init(1, ""), 1);
  // The first argument limits how many members the queue holds at once; 0, as in the other tests,
  // sets no such limit.
  QM_QID q = cl_qm_qcreate(2, "q");
  EXPECT_NE(cl_qm_mcreate(q, QM_POS_LAST, 0, 1), 0);
  EXPECT_NE(cl_qm_mcreate(q, QM_POS_LAST, 0, 1), 0);
  EXPECT_EQ(cl_qm_mcreate(q, QM_POS_LAST, 0, 1), 0);
  ASSERT_EQ(cl_qm_mdelete(q, 1), 1);
  // Deleting makes room under the limit, but the new member gets the next id, 3, and not the freed
  // 1.
  EXPECT_EQ(cl_qm_mcreate(q, QM_POS_LAST, 0, 1), 3);
}

TEST(QueueManager, IdsRunInCreationOrderAndWrapAfter65535) {
  ASSERT_EQ(cl_qm_init(1, ""), 1);
  QM_QID q = cl_qm_qcreate(0, "q");
  ASSERT_EQ(cl_qm_mcreate(q, QM_POS_LAST, 0, 1), 1);
  ASSERT_EQ(cl_qm_mcreate(q, QM_POS_LAST, 0, 1), 2);
  ASSERT_EQ(cl_qm_mdelete(q, 1), 1);  // the oldest id is free again
  // Member 2 stays in the queue throughout, so after 65535 the count must go back to 1, the free
  // id.
  for (int expected = 3; expected <= 65535; ++expected) {
    QM_MID m = cl_qm_mcreate(q, QM_POS_LAST, 0, 1);
    ASSERT_EQ(m, expected);
    ASSERT_EQ(cl_qm_mdelete(q, m), 1);
  }
  EXPECT_EQ(cl_qm_mcreate(q, QM_POS_LAST, 0, 1), 1);
  EXPECT_EQ(order(q), (std::vector<int>{2, 1}));
}

TEST(QueueManager, IdsStayUniqueAfterWrapAround) {
  ASSERT_EQ(cl_qm_init(1, ""), 1);
  QM_QID q = cl_qm_qcreate(0, "q");
  // Walk the ids once around so that the allocator has to search for a
  // free id, and keep the member it hands out then.
  ASSERT_EQ(cl_qm_mcreate(q, QM_POS_LAST, 0, 1), 1);
  ASSERT_EQ(cl_qm_mcreate(q, QM_POS_LAST, 0, 1), 2);
  ASSERT_EQ(cl_qm_mdelete(q, 1), 1);
  ASSERT_EQ(cl_qm_mdelete(q, 2), 1);
  QM_MID kept = 0;
  // Step 0 gives id 3, step 65532 gives 65535, step 65533 wraps to 1 and step 65534 has to search.
  // The second round then passes the kept id without handing it out again.
  for (int i = 0; i < 2 * 65535; ++i) {
    QM_MID m = cl_qm_mcreate(q, QM_POS_LAST, 0, 1);
    ASSERT_NE(m, 0) << i;
    ASSERT_NE(m, kept) << "id " << m << " given out twice, step " << i;
    if (i == 65534) {
      // Ids 3 to 65535 and 1 are used up; the allocator searches and gives
      // the highest free id, which lives on while the ids go round again.
      ASSERT_EQ(m, 65535);
      kept = m;
      continue;
    }
    ASSERT_EQ(cl_qm_mdelete(q, m), 1);
  }
  ASSERT_NE(kept, 0);
  EXPECT_NE(cl_qm_maccess(q, kept), nullptr);
  EXPECT_EQ(cl_qm_mlocate(q, QM_POS_MEMBER, kept), kept);
}

TEST(QueueManager, FullIdSpaceRefusesFurtherMembers) {
  ASSERT_EQ(cl_qm_init(1, ""), 1);
  QM_QID q = cl_qm_qcreate(0, "q");
  // Members of size 0 are valid and still take an id, so the id space fills up with no member
  // data.
  for (int i = 1; i <= 65535; ++i) ASSERT_EQ(cl_qm_mcreate(q, QM_POS_LAST, 0, 0), i);
  EXPECT_EQ(cl_qm_mcreate(q, QM_POS_LAST, 0, 0), 0);
  ASSERT_EQ(cl_qm_mdelete(q, 40000), 1);
  // With one id free in the whole range, the search must find exactly that one.
  EXPECT_EQ(cl_qm_mcreate(q, QM_POS_LAST, 0, 0), 40000);
  EXPECT_EQ(cl_qm_mcreate(q, QM_POS_LAST, 0, 0), 0);
}

}  // namespace
