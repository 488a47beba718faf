// The queries tlx asks, each gathering the entries of all its intermediate
// and final responses. An empty list asks about every entity of the kind;
// longer lists than MAX_ID_COUNT go in batches (the volume, drive, CAP,
// pool, scratch, cleaning and mount queries).
#ifndef TOLMA_TLX_QUERIES_H
#define TOLMA_TLX_QUERIES_H

#include <functional>
#include <vector>

#include "acsapi.h"
#include "exchange.h"

// No query that gathers its entries is taken to report more than this in
// all: above the largest library (1,000,000 volumes), below what would
// exhaust memory. The streamed queries (those that hand each entry on as
// it arrives) have no bound.
constexpr size_t MAX_GATHERED_ENTRIES = 2000000;

Outcome query_server(const Context& ctx, QU_SRV_STATUS& server);
Outcome query_acss(const Context& ctx, const std::vector<ACS>& ids, std::vector<QU_ACS_STATUS>& out);
Outcome query_lsms(const Context& ctx, const std::vector<LSMID>& ids, std::vector<QU_LSM_STATUS>& out);
Outcome query_caps(const Context& ctx, const std::vector<CAPID>& ids, std::vector<QU_CAP_STATUS>& out);
Outcome query_drives(const Context& ctx, const std::vector<DRIVEID>& ids, std::vector<QU_DRIVE_STATUS>& out);
Outcome query_volumes(const Context& ctx, const std::vector<VOLID>& ids, std::vector<QU_VOL_STATUS>& out);
// Every volume, each entry handed to `each` as its response arrives; none
// is kept.
Outcome query_every_volume(const Context& ctx, const std::function<void(const QU_VOL_STATUS&)>& each);
Outcome query_pools(const Context& ctx, const std::vector<POOLID>& ids, std::vector<QU_POOL_STATUS>& out);
Outcome query_requests(const Context& ctx, std::vector<QU_REQ_STATUS>& out);
// Streamed forms: each entry handed to `each` as its response arrives.
template <typename E>
using EachEntry = std::function<void(const E&)>;
Outcome query_drives(const Context& ctx, const std::vector<DRIVEID>& ids, const EachEntry<QU_DRIVE_STATUS>& each);
Outcome query_pools(const Context& ctx, const std::vector<POOLID>& ids, const EachEntry<QU_POOL_STATUS>& each);
Outcome query_requests(const Context& ctx, const EachEntry<QU_REQ_STATUS>& each);
Outcome query_scratch(const Context& ctx, const std::vector<POOLID>& ids, const EachEntry<QU_SCRATCH_STATUS>& each);
Outcome query_cleaning(const Context& ctx, const std::vector<VOLID>& ids, const EachEntry<QU_CLEAN_STATUS>& each);
Outcome query_drive_locks(const Context& ctx, std::vector<DRV_LOCK_INFO>& out);
Outcome query_volume_locks(const Context& ctx, std::vector<VOL_LOCK_INFO>& out);
Outcome query_media(const Context& ctx, QU_MEDIA_RESPONSE& media);
Outcome query_scratch(const Context& ctx, const std::vector<POOLID>& ids, std::vector<QU_SCRATCH_STATUS>& out);
Outcome query_cleaning(const Context& ctx, const std::vector<VOLID>& ids, std::vector<QU_CLEAN_STATUS>& out);
// The drives that can mount each volume; more than MAX_ID_COUNT volumes go
// in batches.
Outcome query_mount(const Context& ctx, const std::vector<VOLID>& ids, std::vector<QU_MOUNT_STATUS>& out);

// Whether an entry's status says the asked entity does not exist.
bool entity_missing(STATUS status);

#endif
