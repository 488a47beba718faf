// The library's results written as response records.
#include "library/encoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <variant>

#include "acs_query.h"
#include "acs_responses.h"
#include "byte_view.h"
#include "library/requests.h"
#include "protocol/response_body.h"

namespace ssisim::library {

namespace {

// A body of `fixed` bytes, a count at `count_at` and list elements of
// `element` bytes: as many responses as the elements need, `per` elements in
// each, the last one final and the others intermediate.
void emit_list(const Request& r, ResponseList& out, const ResponseBody& fixed, std::size_t count_at,
               std::size_t element, const std::vector<std::vector<uint8_t>>& elements, std::size_t per) {
  // A `per` of 0 would leave k at 0 and the loop without progress, so it counts as 1. With 5
  // elements and a `per` of 2 the passes take 2, 2 and 1 elements, which gives two intermediate
  // responses and then the final one.
  per = std::max<std::size_t>(per, 1);
  std::size_t i = 0;
  // The test stands at the end so that an empty list still yields one response: k is 0, the count
  // is written as 0 and the record is final.
  do {
    std::size_t k = std::min(per, elements.size() - i);
    // A fresh copy for each response, so the status and the other fixed fields are repeated in
    // front of each part of the list. The count is the number of elements in this response, not
    // the total.
    ResponseBody b = fixed;
    b.resize(fixed.size() + k * element);
    b.u16(count_at, static_cast<uint32_t>(k));
    // Reads `element` bytes from each vector, so `element` has to be the size with which the
    // caller built them.
    for (std::size_t j = 0; j < k; ++j) b.bytes(fixed.size() + j * element, elements[i + j].data(), element);
    i += k;
    // i already includes the elements just written, so what is left decides the kind of response.
    // With 4 elements and a `per` of 2 the second pass ends at i = 4 and is final; no empty
    // response trails a list that divides evenly.
    if (i < elements.size())
      out.push_back(make_intermediate(r, b.data(), b.size()));
    else
      out.push_back(make_final(r, b.data(), b.size()));
  } while (i < elements.size());
}

// A 48-byte volume status element.
std::vector<uint8_t> volume_element(const VOLID& vol, STATUS s, TYPE t, const void* id, std::size_t n) {
  // The vector starts zeroed, so bytes that neither the volume nor the status writes stay 0. The
  // identifier for the status is passed apart from the volume because the two can differ: a CAP
  // result may name the CAP there.
  std::vector<uint8_t> e(sizeof(VOLUME_STATUS_ELEMENT));
  std::memcpy(e.data(), &vol, sizeof vol);
  put_response_status(e.data() + offsetof(VOLUME_STATUS_ELEMENT, vol_status), s, t, id, n);
  return e;
}

// The common case, in which the status names the volume itself.
std::vector<uint8_t> volume_element(const VOLID& vol, STATUS s) {
  return volume_element(vol, s, TYPE_VOLUME, &vol, sizeof vol);
}

// A 44-byte identifier status element.
std::vector<uint8_t> id_element(const void* id, std::size_t n, STATUS s, TYPE t) {
  std::vector<uint8_t> e(sizeof(IDENTIFIER_STATUS_ELEMENT));
  // An identifier shorter than the slot leaves zeros behind it, and a longer one is cut so that it
  // stays inside the slot. The status is still given the uncut length n.
  std::memcpy(e.data(), id, std::min<std::size_t>(n, sizeof(IDENTIFIER_SLOT)));
  put_response_status(e.data() + offsetof(IDENTIFIER_STATUS_ELEMENT, id_status), s, t, id, n);
  return e;
}

// Puts the lock id into the message header, in big-endian order, once the record is complete. A
// record too short to hold a header is left as it is.
void set_lock_id(Response& r, LOCKID id) {
  if (r.size() >= sizeof(MESSAGE_HEADER))
    store_be16(r.data() + offsetof(MESSAGE_HEADER, lock_id), static_cast<uint16_t>(id));
}

}  // namespace

void encode(const Request& r, const MountResult& result, ResponseList& out) {
  MOUNT_RESPONSE_BODY b{};
  uint8_t* status = reinterpret_cast<uint8_t*>(&b.message_status);
  // The result's type decides which identifier the status carries: the drive, the volume, or none
  // for another type. The body's own volume and drive fields are filled below in each case, so a
  // mount that failed on its drive still reports the volume.
  if (result.type == TYPE_DRIVE)
    put_response_status(status, result.status, result.type, &result.drive, sizeof result.drive);
  else if (result.type == TYPE_VOLUME)
    put_response_status(status, result.status, result.type, &result.vol, sizeof result.vol);
  else
    put_response_status(status, result.status, result.type);
  b.vol_id = result.vol;
  b.drive_id = result.drive;
  out.push_back(make_final(r, &b, sizeof b));
}

void encode(const Request& r, const ScratchMountResult& result, ResponseList& out) {
  MOUNT_SCRATCH_RESPONSE_BODY b{};
  uint8_t* status = reinterpret_cast<uint8_t*>(&b.message_status);
  // Two pools are in play. The one asked for is named in the status when the type is TYPE_POOL,
  // while the body carries the one used. If pool 5 was asked for and `used` is 0, a pool status
  // names 5 and pool_id holds 0.
  POOLID asked{};
  asked.pool = result.asked;
  if (result.type == TYPE_DRIVE)
    put_response_status(status, result.status, result.type, &result.drive, sizeof result.drive);
  else if (result.type == TYPE_POOL)
    put_response_status(status, result.status, result.type, &asked, sizeof asked);
  else
    put_response_status(status, result.status, result.type);
  b.pool_id.pool = result.used;
  b.drive_id = result.drive;
  b.vol_id = result.vol;
  out.push_back(make_final(r, &b, sizeof b));
}

namespace {

// The fixed part of an enter, eject or intermediate audit response; its
// status names the CAP.
ResponseBody cap_fixed(STATUS s, const CAPID& cap) {
  // The length stops where the list begins; emit_list or the audit loop appends the elements and
  // writes the count. The audit's intermediate responses are built on these offsets too, so
  // AUDIT_INT_RESPONSE_BODY has to keep cap_id where EJECT_ENTER_RESPONSE_BODY has it.
  ResponseBody b(offsetof(EJECT_ENTER_RESPONSE_BODY, volume_status));
  b.status(0, s, TYPE_CAP, &cap, sizeof cap);
  b.bytes(offsetof(EJECT_ENTER_RESPONSE_BODY, cap_id), &cap, sizeof cap);
  return b;
}

// Gives one element per outcome in the order of the input, duplicates included, with a status that
// names the element's own volume.
std::vector<std::vector<uint8_t>> volume_elements(const std::vector<VolumeOutcome>& volumes) {
  std::vector<std::vector<uint8_t>> elements;
  for (const VolumeOutcome& v : volumes) elements.push_back(volume_element(v.vol, v.status));
  return elements;
}

// Identifier status elements; a subpanel's is the wider subpanel element.
std::vector<std::vector<uint8_t>> id_elements(const std::vector<IdOutcome>& ids) {
  std::vector<std::vector<uint8_t>> elements;
  // An outcome holds its identifier in a variant. std::visit hands the lambda the concrete type,
  // so sizeof id is the size of that identifier and not of the variant.
  for (const IdOutcome& o : ids)
    elements.push_back(std::visit(
        [&](const auto& id) {
          // The branch is chosen at compile time for each identifier type. The two elements differ
          // in size and emit_list steps by a single size, so one list must not mix subpanels with
          // other identifiers.
          if constexpr (std::is_same_v<std::decay_t<decltype(id)>, SUBPANELID>) {
            std::vector<uint8_t> el(sizeof(SUBPANEL_STATUS_ELEMENT));
            std::memcpy(el.data() + offsetof(SUBPANEL_STATUS_ELEMENT, subpanel_id), &id, sizeof id);
            put_response_status(el.data() + offsetof(SUBPANEL_STATUS_ELEMENT, subpanel_status), o.status, o.type, &id,
                                sizeof id);
            return el;
          } else {
            return id_element(&id, sizeof id, o.status, o.type);
          }
        },
        o.id));
  return elements;
}

}  // namespace

void encode(const Request& r, const CapResult& result, ResponseList& out) {
  ResponseBody fixed = cap_fixed(result.status, result.cap);
  std::vector<std::vector<uint8_t>> elements;
  // volume_elements doesn't fit here because the statuses may name the CAP instead of the volume.
  // With volumes_name equal to TYPE_CAP, ten volumes give ten elements with their own vol_id and
  // the same CAP in the status.
  for (const VolumeOutcome& v : result.volumes)
    elements.push_back(result.volumes_name == TYPE_CAP
                           ? volume_element(v.vol, v.status, TYPE_CAP, &result.cap, sizeof result.cap)
                           : volume_element(v.vol, v.status));
  // The result itself sets how many volumes go into one response; a value of 0 becomes 1 in
  // emit_list.
  emit_list(r, out, fixed, offsetof(EJECT_ENTER_RESPONSE_BODY, count), sizeof(VOLUME_STATUS_ELEMENT), elements,
            result.per);
}

// Builds one final record for the whole list, without splitting it, and returns it instead of
// pushing it, so a caller that has no ResponseList can use it too. A type other than TYPE_DRIVE is
// written as a list of volumes.
Response lock_response(const Request& r, const LockResult& result) {
  const bool drives = result.type == TYPE_DRIVE;
  const LOCKID lock_id = result.lock_id;
  // Room is reserved for the wider volume element whichever type is listed, and the resize at the
  // end cuts what is left over. Three drives reserve 3 * 48 = 144 bytes of list and use 3 * 44 =
  // 132, so 12 bytes are cut.
  ResponseBody b(offsetof(LOCK_RESPONSE_BODY, list) + result.elements.size() * sizeof(VOLUME_STATUS_ELEMENT));
  b.status(0, result.whole, TYPE_LOCK, &lock_id, sizeof lock_id);
  // This is the identifier slot of the status at offset 0, which the status call above has just
  // filled from the memory of lock_id. The order matters: the other way round, the raw copy would
  // replace this value.
  b.u16(offsetof(RESPONSE_STATUS, identifier), static_cast<uint16_t>(lock_id));
  b.i32(offsetof(LOCK_RESPONSE_BODY, type), result.type);
  b.u16(offsetof(LOCK_RESPONSE_BODY, count), static_cast<uint32_t>(result.elements.size()));
  // Counted in bytes because the step depends on the type listed. After the loop it is the exact
  // length of the body.
  std::size_t at = offsetof(LOCK_RESPONSE_BODY, list);
  for (const LockElement& e : result.elements) {
    // On a deadlock the status names the other identifier stored with the element, while the
    // element still carries its own id. With another status both are the same.
    const uint8_t* named = e.status == STATUS_DEADLOCK ? e.other : e.id;
    if (drives) {
      b.bytes(at + offsetof(IDENTIFIER_STATUS_ELEMENT, id), e.id, sizeof(DRIVEID));
      b.status(at + offsetof(IDENTIFIER_STATUS_ELEMENT, id_status), e.status, TYPE_DRIVE, named, sizeof(DRIVEID));
      at += sizeof(IDENTIFIER_STATUS_ELEMENT);
    } else {
      b.bytes(at + offsetof(VOLUME_STATUS_ELEMENT, vol_id), e.id, sizeof(VOLID));
      b.status(at + offsetof(VOLUME_STATUS_ELEMENT, vol_status), e.status, TYPE_VOLUME, named, sizeof(VOLID));
      at += sizeof(VOLUME_STATUS_ELEMENT);
    }
  }
  b.resize(at);
  Response response = make_final(r, b.data(), b.size());
  // Has to follow make_final, because the lock id goes into the header of the finished record and
  // not into the body passed in.
  set_lock_id(response, lock_id);
  return response;
}

void encode(const Request& r, const LockResult& result, ResponseList& out) { out.push_back(lock_response(r, result)); }

namespace {

// The fields a drive's and a volume's lock entry share.
template <typename E>
void fill_lock_info(E& e, const LockInfo& info) {
  e.lock_id = info.lock_id;
  e.lock_duration = info.held_seconds;
  e.lock_pending = info.pending;
  // At most MAX_USER_LENGTH characters are copied. A shorter name relies on the zeros behind it,
  // so the caller has to start from a zeroed record, as both do with e{}.
  std::memcpy(e.user_id.user_label, info.user.data(), std::min<std::size_t>(info.user.size(), MAX_USER_LENGTH));
  e.status = info.status;
}

template <typename E>
std::vector<uint8_t> bytes_of(const E& e) {
  // A raw copy of the record's memory, so E has to be a plain struct without pointers to data of
  // its own. The vector is exactly sizeof e long, which emit_list counts on.
  std::vector<uint8_t> v(sizeof e);
  std::memcpy(v.data(), &e, sizeof e);
  return v;
}

}  // namespace

void encode(const Request& r, const QueryLockResult& result, ResponseList& out) {
  const bool drives = result.type == TYPE_DRIVE;
  const std::size_t entry = drives ? sizeof(DRV_LOCK_INFO) : sizeof(VOL_LOCK_INFO);
  // Two limits hold: MAX_ID_COUNT entries, and as many whole entries as fit into the largest body
  // behind the fixed part. With 100 bytes of room and entries of 30, the division would give 3 and
  // leave 10 bytes unused.
  const std::size_t per =
      std::min<std::size_t>(MAX_ID_COUNT, (MAX_RESPONSE_BODY_SIZE - offsetof(QUERY_LOCK_RESPONSE_BODY, list)) / entry);
  std::vector<std::vector<uint8_t>> entries;
  for (const LockInfo& info : result.entries) {
    if (drives) {
      DRV_LOCK_INFO e{};
      // The id is read as a drive here and as a volume in the other branch, so result.type has to
      // match what the entries were filled with.
      std::memcpy(&e.drive_id, info.id, sizeof e.drive_id);
      fill_lock_info(e, info);
      entries.push_back(bytes_of(e));
    } else {
      VOL_LOCK_INFO e{};
      std::memcpy(&e.vol_id, info.id, sizeof e.vol_id);
      fill_lock_info(e, info);
      entries.push_back(bytes_of(e));
    }
  }
  ResponseBody fixed(offsetof(QUERY_LOCK_RESPONSE_BODY, list));
  // The query counts as a success even with nothing to list; the state of a lock is found in its
  // entry.
  fixed.status(0, STATUS_SUCCESS, TYPE_LOCK);
  fixed.i32(offsetof(QUERY_LOCK_RESPONSE_BODY, type), result.type);
  emit_list(r, out, fixed, offsetof(QUERY_LOCK_RESPONSE_BODY, count), entry, entries, per);
}

void encode(const Request& r, const SetScratchResult& result, ResponseList& out) {
  ResponseBody fixed(offsetof(SET_SCRATCH_RESPONSE_BODY, volume_status));
  POOLID pid{};
  pid.pool = result.pool;
  fixed.bytes(offsetof(SET_SCRATCH_RESPONSE_BODY, pool_id), &pid, sizeof pid);
  // For TYPE_POOL the status names the same pool as the body; for another type it carries no
  // identifier. How a single volume fared is told in its element, apart from this overall status.
  if (result.type == TYPE_POOL)
    fixed.status(0, result.status, TYPE_POOL, &pid, sizeof pid);
  else
    fixed.status(0, result.status, result.type);
  emit_list(r, out, fixed, offsetof(SET_SCRATCH_RESPONSE_BODY, count), sizeof(VOLUME_STATUS_ELEMENT),
            volume_elements(result.volumes), LIST_PER_RESPONSE);
}

void encode(const Request& r, const SetCleanResult& result, ResponseList& out) {
  ResponseBody fixed(offsetof(SET_CLEAN_RESPONSE_BODY, volume_status));
  // The overall status is a success whatever happened to the volumes, so a client has to read the
  // status in the elements to find a failure.
  fixed.status(0, STATUS_SUCCESS, TYPE_NONE);
  fixed.u16(offsetof(SET_CLEAN_RESPONSE_BODY, max_use), result.max_use);
  emit_list(r, out, fixed, offsetof(SET_CLEAN_RESPONSE_BODY, count), sizeof(VOLUME_STATUS_ELEMENT),
            volume_elements(result.volumes), LIST_PER_RESPONSE);
}

void encode(const Request& r, const DefinePoolResult& result, ResponseList& out) {
  ResponseBody fixed(offsetof(DEFINE_POOL_RESPONSE_BODY, pool_status));
  // The water marks and attributes belong to the fixed part, so they come back in each response of
  // a split list and hold for the pools listed in it.
  fixed.u32(offsetof(DEFINE_POOL_RESPONSE_BODY, low_water_mark), result.low_water_mark);
  fixed.u32(offsetof(DEFINE_POOL_RESPONSE_BODY, high_water_mark), result.high_water_mark);
  fixed.u32(offsetof(DEFINE_POOL_RESPONSE_BODY, pool_attributes), result.attributes);
  // Taken from the result, unlike the constant success that deleting pools reports, so a
  // definition can be reported as failed as a whole.
  fixed.status(0, result.status, TYPE_NONE);
  emit_list(r, out, fixed, offsetof(DEFINE_POOL_RESPONSE_BODY, count), sizeof(IDENTIFIER_STATUS_ELEMENT),
            id_elements(result.pools), LIST_PER_RESPONSE);
}

void encode(const Request& r, const DeletePoolResult& result, ResponseList& out) {
  ResponseBody fixed(offsetof(DELETE_POOL_RESPONSE_BODY, pool_status));
  // A failure shows in the pool elements alone. A result without pools still gives one final
  // response with a count of 0.
  fixed.status(0, STATUS_SUCCESS, TYPE_NONE);
  emit_list(r, out, fixed, offsetof(DELETE_POOL_RESPONSE_BODY, count), sizeof(IDENTIFIER_STATUS_ELEMENT),
            id_elements(result.pools), LIST_PER_RESPONSE);
}

void encode(const Request& r, const SetCapResult& result, ResponseList& out) {
  ResponseBody fixed(offsetof(SET_CAP_RESPONSE_BODY, cap_status));
  fixed.status(0, STATUS_SUCCESS, TYPE_NONE);
  // The priority is written as a single byte and the mode as a 32-bit value; the widths have to
  // follow the fields of SET_CAP_RESPONSE_BODY.
  fixed.i8(offsetof(SET_CAP_RESPONSE_BODY, cap_priority), result.priority);
  fixed.i32(offsetof(SET_CAP_RESPONSE_BODY, cap_mode), result.mode);
  emit_list(r, out, fixed, offsetof(SET_CAP_RESPONSE_BODY, count), sizeof(IDENTIFIER_STATUS_ELEMENT),
            id_elements(result.caps), LIST_PER_RESPONSE);
}

void encode(const Request& r, const VaryResult& result, ResponseList& out) {
  // An invalid type ends the request with a bare status and nothing of the vary body. The return
  // is needed: going on would add a second final response.
  if (result.invalid_type) return out.push_back(make_status_final(r, STATUS_INVALID_TYPE, result.type));
  ResponseBody fixed(offsetof(VARY_RESPONSE_BODY, id_status));
  fixed.status(0, STATUS_SUCCESS, TYPE_NONE);
  fixed.i32(offsetof(VARY_RESPONSE_BODY, state), result.state);
  fixed.i32(offsetof(VARY_RESPONSE_BODY, type), result.type);
  emit_list(r, out, fixed, offsetof(VARY_RESPONSE_BODY, count), sizeof(IDENTIFIER_STATUS_ELEMENT),
            id_elements(result.components), LIST_PER_RESPONSE);
}

void encode(const Request& r, const StatusResult& result, ResponseList& out) {
  IDLE_RESPONSE_BODY b{};  // also the start response
  // There is no list and no identifier to report, so the type is TYPE_NONE and the rest of the
  // body goes out zeroed.
  put_response_status(reinterpret_cast<uint8_t*>(&b.message_status), result.status, TYPE_NONE);
  out.push_back(make_final(r, &b, sizeof b));
}

void encode(const Request& r, const CancelResult& result, ResponseList& out) {
  CANCEL_RESPONSE_BODY b{};
  // The body carries the request the result is about, which is kept apart from r, the cancel
  // request being answered.
  b.request = result.request;
  put_response_status(reinterpret_cast<uint8_t*>(&b.message_status), result.status, TYPE_NONE);
  out.push_back(make_final(r, &b, sizeof b));
}

void encode(const Request& r, const AuditResult& result, ResponseList& out) {
  if (result.invalid_type) return out.push_back(make_status_final(r, STATUS_INVALID_TYPE, result.type));
  // This is the head of the closing component list, sent through emit_list at the end. The
  // intermediate responses with volumes get a head of their own from cap_fixed.
  ResponseBody fixed(offsetof(AUDIT_RESPONSE_BODY, list));
  fixed.i32(offsetof(AUDIT_RESPONSE_BODY, type), result.type);
  fixed.bytes(offsetof(AUDIT_RESPONSE_BODY, cap_id), &result.cap, sizeof result.cap);
  // The status carries the CAP as its identifier when the CAP is what it is about; the cap_id
  // field above is filled either way.
  if (result.status_type == TYPE_CAP)
    fixed.status(0, result.status, TYPE_CAP, &result.cap, sizeof result.cap);
  else
    fixed.status(0, result.status, result.status_type);
  // The volumes found leave first, in intermediate responses.
  const std::vector<VOLID>& found = result.found;
  // Ten volumes with a MAX_ID_COUNT of 4 would go out as 4, 4 and 2. Even the last of these is
  // intermediate, because the component list below supplies the final response; emit_list would
  // mark it final. With nothing found the loop adds no response.
  for (std::size_t i = 0; i < found.size(); i += MAX_ID_COUNT) {
    std::size_t k = std::min<std::size_t>(MAX_ID_COUNT, found.size() - i);
    // A success whatever result.status says; the outcome of the audit itself waits for the final
    // response.
    ResponseBody b = cap_fixed(STATUS_SUCCESS, result.cap);
    b.resize(offsetof(AUDIT_INT_RESPONSE_BODY, volume_status) + sizeof(VOLUME_STATUS_ELEMENT) * k);
    b.u16(offsetof(AUDIT_INT_RESPONSE_BODY, count), static_cast<uint32_t>(k));
    for (std::size_t j = 0; j < k; ++j)
      b.bytes(offsetof(AUDIT_INT_RESPONSE_BODY, volume_status) + sizeof(VOLUME_STATUS_ELEMENT) * j,
              volume_element(found[i + j], STATUS_VOLUME_FOUND).data(), sizeof(VOLUME_STATUS_ELEMENT));
    out.push_back(make_intermediate(r, b.data(), b.size()));
  }
  // Has to agree with id_elements, which picks the element by the type of the identifier:
  // TYPE_SUBPANEL must come with components that hold a SUBPANELID, and another type with ones
  // that don't.
  const std::size_t element = result.type == TYPE_SUBPANEL ? sizeof(SUBPANEL_STATUS_ELEMENT)
                                                           : sizeof(IDENTIFIER_STATUS_ELEMENT);
  emit_list(r, out, fixed, offsetof(AUDIT_RESPONSE_BODY, count), element, id_elements(result.components),
            LIST_PER_RESPONSE);
}

namespace {

REQ_SUMMARY summary_record(const RequestCounts& c) {
  REQ_SUMMARY s{};
  for (int i = 0; i < REQ_SUMMARY_ROWS; ++i)
    for (int j = 0; j < 2; ++j) s.requests[i][j] = c.requests[i][j];
  return s;
}

QU_DRIVE_STATUS drive_record(const DriveEntry& d) {
  // Serves the drive query as well as the drive lists inside mount entries, so a change here shows
  // in both.
  QU_DRIVE_STATUS e{};
  e.drive_id = d.id;
  e.vol_id = d.vol;
  e.drive_type = d.type;
  e.state = d.state;
  e.status = d.status;
  return e;
}

// The drive list of a mount or a scratch mount entry, as much as it holds.
template <typename E>
void drive_list(E& e, const std::vector<DriveEntry>& drives) {
  // Drives past MAX_QU_DRIVES are dropped, and drive_count gives the number stored, not the number
  // found: with a limit of 10, 12 drives would read as 10.
  const std::size_t k = std::min<std::size_t>(drives.size(), MAX_QU_DRIVES);
  for (std::size_t i = 0; i < k; ++i) e.drive_list[i] = drive_record(drives[i]);
  e.drive_count = static_cast<uint16_t>(k);
}

QU_MEDIA_RESPONSE media_record(const QueryResult& q) {
  QU_MEDIA_RESPONSE m{};
  // The count is capped first and then bounds the loop, so the loop stays inside media_info. The
  // drive types below follow the same pattern.
  m.media_count = static_cast<uint16_t>(std::min<std::size_t>(q.media.size(), MAX_QU_MEDIA_TYPES));
  for (std::size_t i = 0; i < m.media_count; ++i) {
    const MediaEntry& t = q.media[i];
    MEDIA_INFO& e = m.media_info[i];
    e.media_type = t.code;
    // snprintf cuts a name that is too long and still ends it with a NUL.
    std::snprintf(e.media_type_name, sizeof e.media_type_name, "%s", t.name.c_str());
    e.clean_cart_cap = t.clean;
    e.max_cleaning_usage = t.max_cleaning_usage;
    // A second cap, on the drive types within one medium; compat_count tells the client how many
    // codes are filled in.
    std::size_t k = std::min<std::size_t>(t.drive_types.size(), MAX_COMPAT_DRIVE_TYPES);
    e.compat_count = static_cast<uint16_t>(k);
    std::copy_n(t.drive_types.begin(), k, e.compat_drive_types);
  }
  m.drive_type_count = static_cast<uint16_t>(std::min<std::size_t>(q.drive_types.size(), MAX_QU_DRIVE_TYPES));
  for (std::size_t i = 0; i < m.drive_type_count; ++i) {
    const DriveTypeEntry& t = q.drive_types[i];
    DRIVE_TYPE_INFO& e = m.drive_type_info[i];
    e.drive_type = t.code;
    std::snprintf(e.drive_type_name, sizeof e.drive_type_name, "%s", t.name.c_str());
    std::size_t k = std::min<std::size_t>(t.media.size(), MAX_COMPAT_MEDIA_TYPES);
    // The mirror of compat_drive_types above, read from the drive type's own list and not derived
    // from the media.
    std::copy_n(t.media.begin(), k, e.compat_media_types);
    e.compat_count = static_cast<uint16_t>(k);
  }
  return m;
}

// A query answered by one record E behind the status and the type.
template <typename E>
void single_final(const Request& r, ResponseList& out, TYPE type, const E& e) {
  // The length follows the record at hand and not the whole data member, so a small record gives a
  // short body. E starts right at data, with no count in front of it.
  ResponseBody b(offsetof(QUERY_RESPONSE_BODY, data) + sizeof e);
  b.status(0, STATUS_SUCCESS, TYPE_NONE);
  b.i32(offsetof(QUERY_RESPONSE_BODY, type), type);
  b.bytes(offsetof(QUERY_RESPONSE_BODY, data), &e, sizeof e);
  out.push_back(make_final(r, b.data(), b.size()));
}

// Each entry of `list` as the record `record` makes of it.
template <typename T, typename Record>
std::vector<std::vector<uint8_t>> records(const std::vector<T>& list, Record record) {
  std::vector<std::vector<uint8_t>> out;
  // `record` may be a lambda or a plain function. The struct it returns sets the length of the
  // entry, and the caller has to pass that same size to emit_list.
  for (const T& t : list) out.push_back(bytes_of(record(t)));
  return out;
}

}  // namespace

void encode(const Request& r, const QueryResult& result, ResponseList& out) {
  const TYPE type = result.type;
  if (result.invalid_type) return out.push_back(make_status_final(r, STATUS_INVALID_TYPE, type));
  // The server and mixed media answers are single records, so they leave before the switch and
  // skip the list with its count.
  if (type == TYPE_STORAGE_SERVER) {
    QU_SRV_STATUS e{};
    e.state = result.server.state;
    e.freecells = result.server.freecells;
    e.requests = summary_record(result.server.requests);
    return single_final(r, out, type, e);
  }
  if (type == TYPE_MIXED_MEDIA_INFO) return single_final(r, out, type, media_record(result));
  std::size_t entry_size = 0;
  std::vector<std::vector<uint8_t>> entries;
  // Generic so that it can fill an ACS and an LSM record, which share these four member names.
  // Their ids have different names and are set by the callers.
  auto component = [](auto& e, const ComponentEntry& c) {
    e.state = c.state;
    e.freecells = c.freecells;
    e.requests = summary_record(c.requests);
    e.status = c.status;
  };
  // Each case that lists entries sets entry_size and entries together, and both must refer to the
  // same struct, as emit_list copies entry_size bytes from each entry. A new case without
  // entry_size would leave it 0 and make the division at the end divide by zero.
  switch (type) {
    case TYPE_ACS:
      entry_size = sizeof(QU_ACS_STATUS);
      entries = records(result.acss, [&](const AcsEntry& a) {
        QU_ACS_STATUS e{};
        e.acs_id = a.id;
        component(e, a.status);
        return e;
      });
      break;
    case TYPE_LSM:
      entry_size = sizeof(QU_LSM_STATUS);
      entries = records(result.lsms, [&](const LsmEntry& l) {
        QU_LSM_STATUS e{};
        e.lsm_id = l.id;
        component(e, l.status);
        return e;
      });
      break;
    case TYPE_CAP:
      entry_size = sizeof(QU_CAP_STATUS);
      entries = records(result.caps, [](const CapEntry& c) {
        QU_CAP_STATUS e{};
        e.cap_id = c.id;
        e.status = c.status;
        e.cap_priority = c.priority;
        e.cap_size = c.size;
        e.cap_state = c.state;
        e.cap_mode = c.mode;
        return e;
      });
      break;
    case TYPE_DRIVE:
      entry_size = sizeof(QU_DRIVE_STATUS);
      entries = records(result.drives, drive_record);
      break;
    case TYPE_PORT:
      entry_size = sizeof(QU_PORT_STATUS);
      entries = records(result.ports, [](const PortEntry& p) {
        QU_PORT_STATUS e{};
        e.port_id = p.id;
        e.state = p.state;
        e.status = p.status;
        return e;
      });
      break;
    case TYPE_VOLUME:
      entry_size = sizeof(QU_VOL_STATUS);
      entries = records(result.volumes, [](const VolumeEntry& v) {
        QU_VOL_STATUS e{};
        e.vol_id = v.vol;
        e.media_type = v.media;
        // location_type tells the client which member of location to read, so it and the branch
        // below have to use the same test. A volume in a drive reports the drive and not its cell.
        e.location_type = v.in_drive ? LOCATION_DRIVE : LOCATION_CELL;
        if (v.in_drive)
          e.location.drive_id = v.drive;
        else
          e.location.cell_id = v.cell;
        e.status = v.status;
        return e;
      });
      break;
    case TYPE_CLEAN:
      entry_size = sizeof(QU_CLEAN_STATUS);
      entries = records(result.cleaning, [](const CleanEntry& c) {
        QU_CLEAN_STATUS e{};
        e.vol_id = c.vol;
        e.media_type = c.media;
        e.home_location = c.home;
        e.max_use = c.max_use;
        e.cur_use = c.cur_use;
        e.status = c.status;
        return e;
      });
      break;
    case TYPE_MOUNT:
      entry_size = sizeof(QU_MOUNT_STATUS);
      entries = records(result.mounts, [](const MountEntry& m) {
        QU_MOUNT_STATUS e{};
        e.vol_id = m.vol;
        e.status = m.status;
        // The drive list lies inside the entry, so the entry's size doesn't change with the number
        // of drives; unused slots keep the zeros of e{}.
        drive_list(e, m.drives);
        return e;
      });
      break;
    case TYPE_KOSAN_REQUEST:
      entry_size = sizeof(QU_REQ_STATUS);
      entries = records(result.requests, [](const RequestEntry& q) {
        QU_REQ_STATUS e{};
        e.request = q.request;
        e.command = q.command;
        e.status = q.status;
        return e;
      });
      break;
    case TYPE_POOL:
      entry_size = sizeof(QU_POOL_STATUS);
      entries = records(result.pools, [](const PoolEntry& p) {
        QU_POOL_STATUS e{};
        e.pool_id.pool = p.id;
        e.volume_count = p.volume_count;
        e.low_water_mark = p.low_water_mark;
        e.high_water_mark = p.high_water_mark;
        e.pool_attributes = p.attributes;
        e.status = p.status;
        return e;
      });
      break;
    case TYPE_SCRATCH:
      entry_size = sizeof(QU_SCRATCH_STATUS);
      entries = records(result.scratch, [](const ScratchEntry& s) {
        QU_SCRATCH_STATUS e{};
        e.vol_id = s.vol;
        e.media_type = s.media;
        e.home_location = s.home;
        e.pool_id.pool = s.pool;
        e.status = s.status;
        return e;
      });
      break;
    case TYPE_MOUNT_SCRATCH:
      entry_size = sizeof(QU_MSC_STATUS);
      entries = records(result.mount_scratch, [](const MountScratchEntry& m) {
        QU_MSC_STATUS e{};
        e.pool_id.pool = m.pool;
        e.status = m.status;
        drive_list(e, m.drives);
        return e;
      });
      break;
    // A type without a case gets the same answer as an invalid one. It returns here, so the code
    // below runs with an entry_size other than 0.
    default: return out.push_back(make_status_final(r, STATUS_INVALID_TYPE, type));
  }
  ResponseBody fixed(offsetof(QUERY_RESPONSE_BODY, data.list.entries));
  fixed.status(0, STATUS_SUCCESS, TYPE_NONE);
  fixed.i32(offsetof(QUERY_RESPONSE_BODY, type), type);
  // The number per response follows from the bytes allowed: 1000 bytes and entries of 300 would
  // give 3. An entry larger than QU_MAX_ENTRY_BYTES gives 0, which emit_list raises to 1.
  emit_list(r, out, fixed, offsetof(QUERY_RESPONSE_BODY, data.list.count), entry_size, entries,
            QU_MAX_ENTRY_BYTES / entry_size);
}

}  // namespace ssisim::library
