// Queue manager: numbered queues of numbered members held in memory.
#include "cl_qm.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "ml_log.h"

// Keeps numbered queues of numbered members in memory, all reached through one global control
// block. Queue ids index its slot array from 1, and each queue owns a doubly linked member list, a
// bitmap of ids in use and a cursor. cl_qm_init has to succeed first, because until then queue ids
// are rejected. Creating a member finds a neighbour, picks an id and links the new node in; access
// and locate move the cursor that the relative positions start from. Id 0 and null stand for
// failure throughout.
QM_MCB* qm_mcb = nullptr;

namespace {

// One bit per id, with id 0 counted too. QM_MAX_MID + 1 has to be a multiple of 8, or the highest
// ids would have no byte in the map.
constexpr size_t st_id_map_size = (static_cast<size_t>(QM_MAX_MID) + 1) / 8;

// Wraps to 1 rather than 0, because 0 means "no member".
QM_MID st_next_id(QM_MID id) { return id == QM_MAX_MID ? 1 : static_cast<QM_MID>(id + 1); }

// The upper bits of the id choose the byte and the low three the bit: id 10 is byte 1, mask 4.
bool st_id_used(const QM_QCB* queue, QM_MID id) { return (queue->ids_in_use[id >> 3] & (1u << (id & 7))) != 0; }
void st_mark_id(QM_QCB* queue, QM_MID id, bool used) {
  if (used)
    queue->ids_in_use[id >> 3] = static_cast<uint8_t>(queue->ids_in_use[id >> 3] | (1u << (id & 7)));
  else
    queue->ids_in_use[id >> 3] = static_cast<uint8_t>(queue->ids_in_use[id >> 3] & ~(1u << (id & 7)));
}

// dest must hold QM_NAME_SIZE + 1 bytes; the zero fill terminates a name that is cut at
// QM_NAME_SIZE. A null name becomes an empty one.
void st_copy_name(char* dest, const char* name) {
  memset(dest, 0, QM_NAME_SIZE + 1);
  if (name == nullptr) return;
  size_t len = strnlen(name, QM_NAME_SIZE);
  memcpy(dest, name, len);
}

// Also returns null for a valid number whose slot is empty, so callers need only one check.
QM_QCB* st_queue(QM_QID qid) {
  if (qm_mcb == nullptr || qid == 0 || qid > qm_mcb->max_queues) return nullptr;
  return qm_mcb->slots[qid];
}

QM_MEMBER* st_member_by_id(const QM_QCB* queue, QM_MID mid) {
  if (mid == 0) return nullptr;
  for (QM_MEMBER* m = queue->first; m != nullptr; m = m->next)
    if (m->mid == mid) return m;
  return nullptr;
}

// BEFORE and AFTER start from the cursor and ignore mid, while PRIOR and NEXT start from mid.
// Stepping past either end, or starting from an id that is not in the list, gives null.
QM_MEMBER* search(const QM_QCB* queue, int how, QM_MID mid) {
  QM_MEMBER* m = nullptr;
  switch (how) {
    case QM_POS_FIRST: return queue->first;
    case QM_POS_LAST: return queue->last;
    case QM_POS_BEFORE: m = st_member_by_id(queue, queue->current); return m != nullptr ? m->prev : nullptr;
    case QM_POS_AFTER: m = st_member_by_id(queue, queue->current); return m != nullptr ? m->next : nullptr;
    case QM_POS_PRIOR: m = st_member_by_id(queue, mid); return m != nullptr ? m->prev : nullptr;
    case QM_POS_NEXT: m = st_member_by_id(queue, mid); return m != nullptr ? m->next : nullptr;
    case QM_POS_MEMBER: return st_member_by_id(queue, mid);
    default: return nullptr;
  }
}

void st_free_member(QM_MEMBER* m) {
  delete[] m->data;
  delete m;
}

void st_free_queue(QM_QCB* queue) {
  QM_MEMBER* m = queue->first;
  while (m != nullptr) {
    // The link must be read before the member holding it is freed.
    QM_MEMBER* next = m->next;
    st_free_member(m);
    m = next;
  }
  delete[] queue->ids_in_use;
  delete queue;
}

}  // namespace

// The first call creates the control block; later calls enlarge it by max_queues, so 10 followed
// by 5 gives 15 slots. Returns 1 on success, and on failure leaves the existing block as it was.
int cl_qm_init(uint16_t max_queues, const char* name) {
  if (max_queues == 0) return 0;
  if (qm_mcb == nullptr) {
    QM_MCB* mcb = new (std::nothrow) QM_MCB();
    // The extra element lets queue ids index the array directly from 1. The slots start out null,
    // which marks them free.
    QM_QCB** slots = mcb != nullptr ? new (std::nothrow) QM_QCB*[max_queues + 1]() : nullptr;
    if (slots == nullptr) {
      delete mcb;
      ml_log_event("%s: calloc()[2] failed, errno=%d\n", "cl_qm_init", ENOMEM);
      return 0;
    }
    mcb->max_queues = max_queues;
    mcb->slots = slots;
    mcb->created = time(nullptr);
    mcb->modified = mcb->created;
    st_copy_name(mcb->name, name);
    qm_mcb = mcb;
    return 1;
  }
  unsigned total = static_cast<unsigned>(qm_mcb->max_queues) + max_queues;
  if (total > 0xFFFFu) return 0;  // the number of queues is a 16-bit value
  QM_MCB* mcb = new (std::nothrow) QM_MCB();
  QM_QCB** slots = mcb != nullptr ? new (std::nothrow) QM_QCB*[total + 1]() : nullptr;
  if (slots == nullptr) {
    delete mcb;
    ml_log_event("%s: calloc()[1] failed, errno=%d\n", "cl_qm_init", ENOMEM);
    return 0;
  }
  // Only the queue pointers are copied, so queue ids and queue addresses survive the growth. The
  // old control block does not, so a saved copy of qm_mcb goes stale.
  for (unsigned i = 1; i <= qm_mcb->max_queues; ++i) slots[i] = qm_mcb->slots[i];
  mcb->max_queues = static_cast<uint16_t>(total);
  mcb->queues_in_use = qm_mcb->queues_in_use;
  mcb->created = qm_mcb->created;
  mcb->modified = time(nullptr);
  mcb->slots = slots;
  // The new name replaces the old one, even when it is null and therefore empty.
  st_copy_name(mcb->name, name);
  delete[] qm_mcb->slots;
  delete qm_mcb;
  qm_mcb = mcb;
  return 1;
}

QM_QID cl_qm_qcreate(uint16_t max_members, const char* name) {
  if (qm_mcb == nullptr || qm_mcb->queues_in_use >= qm_mcb->max_queues) return 0;
  QM_QCB* queue = new (std::nothrow) QM_QCB();
  if (queue == nullptr) return 0;
  queue->ids_in_use = new (std::nothrow) uint8_t[st_id_map_size]();
  if (queue->ids_in_use == nullptr) {
    delete queue;
    return 0;
  }
  // The lowest free slot is taken, so the id of a deleted queue is given out again.
  unsigned slot = 1;
  while (slot <= qm_mcb->max_queues && qm_mcb->slots[slot] != nullptr) ++slot;
  if (slot > qm_mcb->max_queues) {
    // Brings the count back in line with a full slot array, so that the next call fails at the
    // first check.
    qm_mcb->queues_in_use = qm_mcb->max_queues;
    st_free_queue(queue);
    return 0;
  }
  qm_mcb->slots[slot] = queue;
  ++qm_mcb->queues_in_use;
  qm_mcb->modified = time(nullptr);
  queue->qid = static_cast<QM_QID>(slot);
  queue->max_members = max_members;
  queue->created = time(nullptr);
  queue->modified = queue->created;
  st_copy_name(queue->name, name);
  return queue->qid;
}

int cl_qm_qdelete(QM_QID qid) {
  QM_QCB* queue = st_queue(qid);
  if (queue == nullptr) return 0;
  st_free_queue(queue);
  qm_mcb->slots[qid] = nullptr;
  --qm_mcb->queues_in_use;
  qm_mcb->modified = time(nullptr);
  return 1;
}

// Picks an id without marking it; cl_qm_create sets the bit once its allocations succeed. Ids
// normally follow last_id in sequence, and 0 means that all are in use.
QM_MID allocate_mid(QM_QCB* queue) {
  // True only for a queue that has never handed out an id, as first_id does not return to 0. An
  // emptied queue therefore continues its sequence.
  if (queue->member_count == 0 && queue->first_id == 0) {
    queue->first_id = 1;
    queue->last_id = 1;
    return 1;
  }
  QM_MID candidate = st_next_id(queue->last_id);
  // After a wrap-around the next id in sequence may still be held by a
  // long-lived member; such an id is never given out twice.
  if (candidate != queue->first_id && !st_id_used(queue, candidate)) {
    queue->last_id = candidate;
    return candidate;
  }
  QM_MID result = 0;
  // Fallback when the sequence is blocked: take the highest free id. last_id stays put, so the
  // next call tries the same candidate again.
  for (unsigned id = QM_MAX_MID; id >= 1; --id) {
    if (!st_id_used(queue, static_cast<QM_MID>(id))) {
      result = static_cast<QM_MID>(id);
      break;
    }
  }
  // Moves first_id over freed ids so the sequence can go on later. With first_id 2, id 2 free and
  // id 3 held, it stops at 3.
  while (queue->first_id != queue->last_id && !st_id_used(queue, queue->first_id))
    queue->first_id = st_next_id(queue->first_id);
  return result;
}

// Links a zero-filled member next to ref. ref may be null only for an empty queue, because that
// branch overwrites both list ends. The member limit is checked by cl_qm_mcreate, not here.
QM_MEMBER* cl_qm_create(QM_QCB* queue, int before, QM_MEMBER* ref, size_t size) {
  if (size > QM_MAX_MEMBER_SIZE) return nullptr;
  QM_MID mid = allocate_mid(queue);
  if (mid == 0) return nullptr;
  QM_MEMBER* m = new (std::nothrow) QM_MEMBER();
  if (m == nullptr) return nullptr;
  // A size of 0 still gets one byte, while the recorded size remains 0.
  m->data = new (std::nothrow) unsigned char[size == 0 ? 1 : size]();
  if (m->data == nullptr) {
    delete m;
    return nullptr;
  }
  // The list, count and bitmap change only from here on, after both allocations have succeeded.
  ++queue->member_count;
  queue->modified = time(nullptr);
  m->mid = mid;
  m->size = static_cast<uint16_t>(size);
  m->created = time(nullptr);
  m->accessed = m->created;
  st_mark_id(queue, mid, true);
  if (ref == nullptr) {  // the only member of an empty queue
    queue->first = m;
    queue->last = m;
  } else if (before) {
    m->next = ref;
    m->prev = ref->prev;
    if (ref->prev != nullptr)
      ref->prev->next = m;
    else
      queue->first = m;
    ref->prev = m;
  } else {
    m->prev = ref;
    m->next = ref->next;
    if (ref->next != nullptr)
      ref->next->prev = m;
    else
      queue->last = m;
    ref->next = m;
  }
  return m;
}

QM_MID cl_qm_mcreate(QM_QID qid, int position, QM_MID ref_mid, size_t size) {
  if (position < QM_POS_FIRST || position > QM_POS_MEMBER) return 0;
  QM_QCB* queue = st_queue(qid);
  if (queue == nullptr) return 0;
  if (queue->max_members != 0 && queue->member_count >= queue->max_members) return 0;
  QM_MEMBER* ref = nullptr;
  // FIRST and LAST accept an empty queue, where ref is null. The other positions need an existing
  // reference member; QM_POS_MEMBER inserts after it, just like QM_POS_NEXT.
  switch (position) {
    case QM_POS_FIRST: ref = queue->first; break;
    case QM_POS_LAST: ref = queue->last; break;
    case QM_POS_BEFORE:
    case QM_POS_AFTER:
      ref = st_member_by_id(queue, queue->current);
      if (ref == nullptr) return 0;
      break;
    default:
      ref = st_member_by_id(queue, ref_mid);
      if (ref == nullptr) return 0;
      break;
  }
  bool before = position == QM_POS_FIRST || position == QM_POS_BEFORE || position == QM_POS_PRIOR;
  QM_MEMBER* m = cl_qm_create(queue, before ? 1 : 0, ref, size);
  return m != nullptr ? m->mid : 0;
}

// Makes the member current and returns its data in place. The queue keeps ownership, so the
// pointer is valid only until the member or its queue is deleted.
void* cl_qm_maccess(QM_QID qid, QM_MID mid) {
  QM_QCB* queue = st_queue(qid);
  if (queue == nullptr || mid == 0) return nullptr;
  QM_MEMBER* m = st_member_by_id(queue, mid);
  if (m == nullptr) return nullptr;
  queue->current = mid;
  m->accessed = time(nullptr);
  return m->data;
}

int cl_qm_mdelete(QM_QID qid, QM_MID mid) {
  QM_QCB* queue = st_queue(qid);
  if (queue == nullptr || mid == 0) return 0;
  QM_MEMBER* m = st_member_by_id(queue, mid);
  if (m == nullptr) return 0;
  if (m->prev != nullptr)
    m->prev->next = m->next;
  else
    queue->first = m->next;
  if (m->next != nullptr)
    m->next->prev = m->prev;
  else
    queue->last = m->prev;
  // Moves on by one id only; further freed ids are skipped later by allocate_mid.
  if (mid == queue->first_id && queue->first_id != queue->last_id) queue->first_id = st_next_id(queue->first_id);
  // Deleting any member clears the cursor, so BEFORE and AFTER fail until the next access or
  // locate.
  queue->current = 0;
  --queue->member_count;
  queue->modified = time(nullptr);
  st_mark_id(queue, mid, false);
  st_free_member(m);
  return 1;
}

QM_MEMBER* cl_qm_find(QM_QCB* queue, int how, QM_MID mid) {
  if (queue == nullptr) return nullptr;
  return search(queue, how, mid);
}

// Moves the cursor to the member found, which allows a walk: with members 1, 2, 3, FIRST gives 1,
// then AFTER gives 2, 3 and 0. A failed search leaves the cursor where it was.
QM_MID cl_qm_mlocate(QM_QID qid, int how, QM_MID mid) {
  QM_QCB* queue = st_queue(qid);
  if (queue == nullptr) return 0;
  QM_MEMBER* m = cl_qm_find(queue, how, mid);
  if (m == nullptr) return 0;
  queue->current = m->mid;
  return m->mid;
}
