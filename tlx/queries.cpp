/*
 * Sends each kind of query and turns its response records into typed entries. A query function
 * passes exchange() a lambda that sends the request and an Accept that reads the records:
 * st_gather appends the entries to a vector, st_each hands them on one by one. Queries with id
 * lists mostly go through in_batches, whose lambda runs one exchange per batch, so entries of all
 * batches reach the same vector or callback. Vectors are appended to, not cleared, and after a
 * failure they may hold entries of the records accepted before it.
 */
#include "queries.h"

#include <cstring>

#include "batches.h"

namespace {

// Every list query record and both lock query records: status, count,
// padding, entries.
constexpr std::size_t RECORD_COUNT_AT = offsetof(QUERY_ACS_RESPONSE, count);
// Taken from the ACS record but used for every entry type, so it includes the padding between the
// count and the first entry.
constexpr std::size_t RECORD_ENTRIES_AT = offsetof(QUERY_ACS_RESPONSE, acs_status);
// The shared readers use these two offsets for the lock records as well; should their layout move,
// the build stops here instead of entries being read from the wrong place.
static_assert(offsetof(QUERY_LOCK_DRV_RESPONSE, count) == RECORD_COUNT_AT &&
              offsetof(QUERY_LOCK_DRV_RESPONSE, drv_info) == RECORD_ENTRIES_AT &&
              offsetof(QUERY_LOCK_VOL_RESPONSE, count) == RECORD_COUNT_AT &&
              offsetof(QUERY_LOCK_VOL_RESPONSE, vol_info) == RECORD_ENTRIES_AT);

// Gathers the entries of a result record laid out as status, count,
// padding, entries (every list query and the lock queries).
template <typename E>
Accept st_gather(std::vector<E>& out, unsigned capacity) {
  // `out` is captured by reference and must outlive the exchange. Both checks come before the
  // loop, so a rejected record adds none of its entries.
  return [&out, capacity](ACS_RESPONSE_TYPE, const Record& record) -> std::string {
    unsigned count = load_be16(record.bytes + RECORD_COUNT_AT);
    // The count comes from the record; without this bound the loop could read past the entry
    // table.
    if (count > capacity)
      return "a count of " + std::to_string(count) + " entries, more than a response holds (" +
             std::to_string(capacity) + ")";
    // The bound covers all records of the query, and of its batches when they share `out`: with
    // 1,999,990 entries held, a record of 42 is rejected whole.
    if (out.size() + count > MAX_GATHERED_ENTRIES)
      return "more than " + std::to_string(MAX_GATHERED_ENTRIES) + " entries in all";
    for (unsigned i = 0; i < count; ++i) {
      E entry;
      // Copied bytewise, as an entry inside the byte buffer need not be aligned for E. This
      // requires E to be trivially copyable.
      std::memcpy(&entry, record.bytes + RECORD_ENTRIES_AT + i * sizeof(E), sizeof(E));
      out.push_back(entry);
    }
    return "";
  };
}

// Hands each entry of a result record laid out so to `each`.
template <typename E>
Accept st_each(const std::function<void(const E&)>& each, unsigned capacity) {
  // `each` is held by reference, so the std::function must live until the exchange ends; the
  // callers below pass on their own parameters, which do. There is no bound on the total, because
  // nothing is kept.
  return [&each, capacity](ACS_RESPONSE_TYPE, const Record& record) -> std::string {
    unsigned count = load_be16(record.bytes + RECORD_COUNT_AT);
    if (count > capacity)
      return "a count of " + std::to_string(count) + " entries, more than a response holds (" +
             std::to_string(capacity) + ")";
    for (unsigned i = 0; i < count; ++i) {
      E entry;
      std::memcpy(&entry, record.bytes + RECORD_ENTRIES_AT + i * sizeof(E), sizeof(E));
      // `entry` is a local, so a callback that wants to keep it must copy it. Entries already
      // handed over cannot be taken back if a later record is rejected.
      each(entry);
    }
    return "";
  };
}

// The cast keeps only the low 16 bits, so the list must be shorter than 65536. It serves the ACS
// and LSM queries, which send their list in one request.
uint16_t st_count(size_t n) { return static_cast<uint16_t>(n); }

}  // namespace

// Tells "the server does not know this entity" from every other status. Any status not listed,
// failures included, gives false, and the entry is then reported as a known one.
bool entity_missing(STATUS status) {
  switch (status) {
    case STATUS_ACS_NOT_IN_LIBRARY:
    case STATUS_LSM_NOT_IN_LIBRARY:
    case STATUS_CAP_NOT_IN_LIBRARY:
    case STATUS_DRIVE_NOT_IN_LIBRARY:
    case STATUS_VOLUME_NOT_IN_LIBRARY:
    case STATUS_PORT_NOT_IN_LIBRARY:
    case STATUS_POOL_NOT_FOUND: return true;
    default: return false;
  }
}

Outcome query_server(const Context& ctx, QU_SRV_STATUS& server) {
  std::vector<QU_SRV_STATUS> entries;
  Outcome o = exchange(
      ctx, "server query", [](SEQ_NO id) { return acs_query_server(id); }, st_gather(entries, 1));
  // The capacity of 1 limits a single record only. No entry at all, or one in each of two records,
  // gets this far, so the total is checked before entries[0] is read.
  if (o.ok() && entries.size() != 1) {
    o.exit_status = 3;
    o.reason = "the server query answered with " + std::to_string(entries.size()) + " entries, not 1";
  }
  // `server` keeps its former value unless exactly one entry came.
  if (o.ok()) server = entries[0];
  return o;
}

// Sent as one request without batching; an empty list gives a count of 0, which asks about every
// ACS.
Outcome query_acss(const Context& ctx, const std::vector<ACS>& ids, std::vector<QU_ACS_STATUS>& out) {
  return exchange(
      ctx, "ACS query", [&ids](SEQ_NO id) { return acs_query_acs(id, ids.data(), st_count(ids.size())); },
      st_gather(out, MAX_QU_ACS));
}

Outcome query_lsms(const Context& ctx, const std::vector<LSMID>& ids, std::vector<QU_LSM_STATUS>& out) {
  return exchange(
      ctx, "LSM query", [&ids](SEQ_NO id) { return acs_query_lsm(id, ids.data(), st_count(ids.size())); },
      st_gather(out, MAX_QU_LSM));
}

// `first` points into `ids`, which must not change while the batches run.
Outcome query_caps(const Context& ctx, const std::vector<CAPID>& ids, std::vector<QU_CAP_STATUS>& out) {
  return in_batches<CAPID>(ids, [&](const CAPID* first, uint16_t n) {
    return exchange(
        ctx, "CAP query", [first, n](SEQ_NO id) { return acs_query_cap(id, first, n); }, st_gather(out, MAX_QU_CAP));
  });
}

Outcome query_drives(const Context& ctx, const std::vector<DRIVEID>& ids, std::vector<QU_DRIVE_STATUS>& out) {
  return in_batches<DRIVEID>(ids, [&](const DRIVEID* first, uint16_t n) {
    return exchange(
        ctx, "drive query", [first, n](SEQ_NO id) { return acs_query_drive(id, first, n); },
        st_gather(out, MAX_QU_DRV));
  });
}

Outcome query_volumes(const Context& ctx, const std::vector<VOLID>& ids, std::vector<QU_VOL_STATUS>& out) {
  return in_batches<VOLID>(ids, [&](const VOLID* first, uint16_t n) {
    return exchange(
        ctx, "volume query", [first, n](SEQ_NO id) { return acs_query_volume(id, first, n); },
        st_gather(out, MAX_QU_VOL));
  });
}

// The null list with a count of 0 asks about every volume. This takes a single exchange, so there
// is no batching, and `each` runs during it.
Outcome query_every_volume(const Context& ctx, const std::function<void(const QU_VOL_STATUS&)>& each) {
  return exchange(
      ctx, "volume query", [](SEQ_NO id) { return acs_query_volume(id, nullptr, 0); },
      st_each<QU_VOL_STATUS>(each, MAX_QU_VOL));
}

Outcome query_pools(const Context& ctx, const std::vector<POOLID>& ids, std::vector<QU_POOL_STATUS>& out) {
  return in_batches<POOLID>(ids, [&](const POOLID* first, uint16_t n) {
    return exchange(
        ctx, "pool query", [first, n](SEQ_NO id) { return acs_query_pool(id, first, n); }, st_gather(out, MAX_QU_POL));
  });
}

Outcome query_requests(const Context& ctx, std::vector<QU_REQ_STATUS>& out) {
  return exchange(
      ctx, "request query", [](SEQ_NO id) { return acs_query_request(id, nullptr, 0); }, st_gather(out, MAX_QU_REQ));
}

// The null list and zero count ask about the locks of all drives rather than chosen ones.
Outcome query_drive_locks(const Context& ctx, std::vector<DRV_LOCK_INFO>& out) {
  return exchange(
      ctx, "drive lock query", [](SEQ_NO id) { return acs_query_lock_drive(id, nullptr, 0, 0); },
      st_gather(out, MAX_ID_COUNT));
}

Outcome query_volume_locks(const Context& ctx, std::vector<VOL_LOCK_INFO>& out) {
  return exchange(
      ctx, "volume lock query", [](SEQ_NO id) { return acs_query_lock_volume(id, nullptr, 0, 0); },
      st_gather(out, MAX_ID_COUNT));
}

// The answer is one table rather than a list of entries, so st_gather does not fit and the whole
// record is copied.
Outcome query_media(const Context& ctx, QU_MEDIA_RESPONSE& media) {
  bool seen = false;
  Outcome o = exchange(
      ctx, "media query", [](SEQ_NO id) { return acs_query_mm_info(id); },
      [&](ACS_RESPONSE_TYPE, const Record& record) -> std::string {
        QUERY_MMI_RESPONSE r;
        std::memcpy(&r, record.bytes, sizeof r);
        // Both counts are checked against their tables before `media` is written, so readers can
        // loop up to them. A rejected record leaves `media` as it was.
        if (r.mixed_media_info_status.media_count > MAX_QU_MEDIA_TYPES ||
            r.mixed_media_info_status.drive_type_count > MAX_QU_DRIVE_TYPES)
          return "a media or drive type count beyond its table";
        media = r.mixed_media_info_status;
        // Should several records carry a table, the last one stands.
        seen = true;
        return "";
      });
  // An exchange can succeed without any record having set `media`; `seen` tells that apart from a
  // table with zero counts.
  if (o.ok() && !seen) {
    o.exit_status = 3;
    o.reason = "the media query answered without its table";
  }
  return o;
}

Outcome query_scratch(const Context& ctx, const std::vector<POOLID>& ids, std::vector<QU_SCRATCH_STATUS>& out) {
  return in_batches<POOLID>(ids, [&](const POOLID* first, uint16_t n) {
    return exchange(
        ctx, "scratch query", [first, n](SEQ_NO id) { return acs_query_scratch(id, first, n); },
        st_gather(out, MAX_QU_SCR));
  });
}

Outcome query_cleaning(const Context& ctx, const std::vector<VOLID>& ids, std::vector<QU_CLEAN_STATUS>& out) {
  return in_batches<VOLID>(ids, [&](const VOLID* first, uint16_t n) {
    return exchange(
        ctx, "cleaning query", [first, n](SEQ_NO id) { return acs_query_clean(id, first, n); },
        st_gather(out, MAX_QU_CLN));
  });
}

Outcome query_mount(const Context& ctx, const std::vector<VOLID>& ids, std::vector<QU_MOUNT_STATUS>& out) {
  return in_batches<VOLID>(ids, [&](const VOLID* first, uint16_t n) {
    return exchange(
        ctx, "mount query", [first, n](SEQ_NO id) { return acs_query_mount(id, first, n); },
        st_gather(out, MAX_QU_MNT));
  });
}

// Same requests as the vector overload, chosen by the type of the third argument. A lambda passed
// directly converts to EachEntry, not to a vector, so the call is unambiguous.
Outcome query_drives(const Context& ctx, const std::vector<DRIVEID>& ids, const EachEntry<QU_DRIVE_STATUS>& each) {
  return in_batches<DRIVEID>(ids, [&](const DRIVEID* first, uint16_t n) {
    return exchange(
        ctx, "drive query", [first, n](SEQ_NO id) { return acs_query_drive(id, first, n); },
        st_each<QU_DRIVE_STATUS>(each, MAX_QU_DRV));
  });
}

// The callback sees the entries batch after batch, with no mark where one batch ends and the next
// begins.
Outcome query_pools(const Context& ctx, const std::vector<POOLID>& ids, const EachEntry<QU_POOL_STATUS>& each) {
  return in_batches<POOLID>(ids, [&](const POOLID* first, uint16_t n) {
    return exchange(
        ctx, "pool query", [first, n](SEQ_NO id) { return acs_query_pool(id, first, n); },
        st_each<QU_POOL_STATUS>(each, MAX_QU_POL));
  });
}

// Takes no ids, so one exchange covers all requests and nothing is batched.
Outcome query_requests(const Context& ctx, const EachEntry<QU_REQ_STATUS>& each) {
  return exchange(
      ctx, "request query", [](SEQ_NO id) { return acs_query_request(id, nullptr, 0); },
      st_each<QU_REQ_STATUS>(each, MAX_QU_REQ));
}

Outcome query_scratch(const Context& ctx, const std::vector<POOLID>& ids, const EachEntry<QU_SCRATCH_STATUS>& each) {
  return in_batches<POOLID>(ids, [&](const POOLID* first, uint16_t n) {
    return exchange(
        ctx, "scratch query", [first, n](SEQ_NO id) { return acs_query_scratch(id, first, n); },
        st_each<QU_SCRATCH_STATUS>(each, MAX_QU_SCR));
  });
}

// As with the other streamed forms, an outcome that is not ok does not mean that `each` was never
// called.
Outcome query_cleaning(const Context& ctx, const std::vector<VOLID>& ids, const EachEntry<QU_CLEAN_STATUS>& each) {
  return in_batches<VOLID>(ids, [&](const VOLID* first, uint16_t n) {
    return exchange(
        ctx, "cleaning query", [first, n](SEQ_NO id) { return acs_query_clean(id, first, n); },
        st_each<QU_CLEAN_STATUS>(each, MAX_QU_CLN));
  });
}
