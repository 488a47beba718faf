// Queue manager: numbered queues of numbered, variable-sized members held in
// memory, with positional insertion and lookup.
//
// Queue ids are slot numbers 1 to the maximum given to cl_qm_init; member
// ids are 1 to 65535, unique within their queue, and allocated in creation
// order with wrap-around after 65535. Every call returns 0 or nullptr for
// failure and then changes nothing. Single-threaded.
#ifndef TOLMA_CL_QM_H
#define TOLMA_CL_QM_H

#include <cstddef>
#include <cstdint>
#include <ctime>

typedef uint16_t QM_QID;
typedef uint16_t QM_MID;

// Positions for cl_qm_mcreate and lookups for cl_qm_mlocate.
//   cl_qm_mcreate: FIRST before the first member, LAST after the last,
//     BEFORE/AFTER before/after the current member, PRIOR before the member
//     with the given id, NEXT and MEMBER after it.
//   cl_qm_mlocate: FIRST, LAST, BEFORE/AFTER the member before/after the
//     current one, PRIOR/NEXT the one before/after the member with the given
//     id, MEMBER the member with the given id.
enum QM_POS : int {
  QM_POS_FIRST = 1,
  QM_POS_LAST = 2,
  QM_POS_BEFORE = 3,
  QM_POS_AFTER = 4,
  QM_POS_PRIOR = 5,
  QM_POS_NEXT = 6,
  QM_POS_MEMBER = 7,
};

constexpr QM_MID QM_MAX_MID = 65535;
constexpr size_t QM_MAX_MEMBER_SIZE = 65506;  // bytes of one member's data area
constexpr int QM_NAME_SIZE = 128;             // characters of a name

struct QM_MEMBER {
  QM_MEMBER* prev;
  QM_MEMBER* next;
  QM_MID mid;
  uint16_t size;
  time_t created;
  time_t accessed;
  unsigned char* data;  // `size` bytes, zero-filled at creation
};

struct QM_QCB {
  QM_QID qid;
  uint16_t max_members;  // 0: no limit
  uint16_t member_count;
  QM_MID first_id;  // oldest id still counted as in use by the allocator
  QM_MID last_id;   // the id given out last
  QM_MID current;   // the member found by the latest lookup; 0 for none
  QM_MEMBER* first;
  QM_MEMBER* last;
  time_t created;
  time_t modified;
  char name[QM_NAME_SIZE + 1];
  uint8_t* ids_in_use;  // bit per member id, keeps ids unique after wrap-around
};

struct QM_MCB {
  uint16_t max_queues;
  uint16_t queues_in_use;
  time_t created;
  time_t modified;
  char name[QM_NAME_SIZE + 1];
  QM_QCB** slots;  // slots[0] unused; 1 to max_queues
};

// The master control block; nullptr until cl_qm_init.
extern QM_MCB* qm_mcb;

// Creates the manager for `max_queues` queues, or grows an existing one by
// that many. Returns 1, or 0 for a count of 0 or no memory.
int cl_qm_init(uint16_t max_queues, const char* name);
// Returns the new queue's id; `max_members` 0 means no limit; `name` may be null.
QM_QID cl_qm_qcreate(uint16_t max_members, const char* name);
int cl_qm_qdelete(QM_QID qid);
// Returns the new member's id; `ref_mid` is used by positions PRIOR, NEXT, MEMBER.
QM_MID cl_qm_mcreate(QM_QID qid, int position, QM_MID ref_mid, size_t size);
// Makes the member current and returns its data area.
void* cl_qm_maccess(QM_QID qid, QM_MID mid);
int cl_qm_mdelete(QM_QID qid, QM_MID mid);
// Returns the id of the member found, 0 for none; a found member becomes current.
QM_MID cl_qm_mlocate(QM_QID qid, int how, QM_MID mid);

// Inside the manager, exposed for tests of the allocation rules.
QM_MEMBER* cl_qm_find(QM_QCB* queue, int how, QM_MID mid);
QM_MEMBER* cl_qm_create(QM_QCB* queue, int before, QM_MEMBER* ref, size_t size);
QM_MID allocate_mid(QM_QCB* queue);

#endif
