// Version 4 responses lowered to the version of their request.
#include "protocol/convert.h"

#include <algorithm>
#include <cstring>

#include "be.h"
#include "protocol/convert_codes.h"

namespace ssisim {

using namespace convert_codes;

namespace {

// ---- Responses ------------------------------------------------------------

// RESPONSE_STATUS identifier towards version 2, by the record's own TYPE.
void st_response_status(Body& b, std::size_t at, Codes dir) {
  const std::size_t id = at + offsetof(RESPONSE_STATUS, identifier);
  switch (b.i32(at + offsetof(RESPONSE_STATUS, type))) {
    case TYPE_ACS: acs_codes(b, id, dir); break;
    case TYPE_CAP: capid_codes(b, id, dir); break;
    case TYPE_DRIVE:
    case TYPE_LSM:
    case TYPE_PANEL:
    case TYPE_SUBPANEL: lsmid_codes(b, id, dir); break;
    case TYPE_POOL: pool_codes(b, id, dir); break;
    default: break;
  }
}

// The identifier lists of the response bodies: identifier status elements
// (identifier and status converted), volume status elements (status only).
void st_id_status_list(Body& b, std::size_t count_at, std::size_t first, IdConvert convert) {
  list_codes(b, count_at, first, sizeof(ISE), offsetof(ISE, id), convert, Codes::to_v2);
}

void st_status_list(Body& b, std::size_t count_at, std::size_t first, std::size_t stride, std::size_t status_at) {
  list_codes(b, count_at, first, stride, status_at, st_response_status, Codes::to_v2);
}

// A list of identifier status elements: each identifier, then each status.
void st_id_statuses(Body& b, std::size_t count_at, std::size_t first, IdConvert convert) {
  st_id_status_list(b, count_at, first, convert);
  st_status_list(b, count_at, first, sizeof(ISE), offsetof(ISE, id_status));
}

// A list of volume status elements: the statuses.
void st_volume_statuses(Body& b, std::size_t count_at, std::size_t first) {
  st_status_list(b, count_at, first, sizeof(VSE), offsetof(VSE, vol_status));
}

// Wildcards to version 2 codes: the mirror of the client's version 2 to 3
// step.
void st_response_to_v2(COMMAND command, bool intermediate, Body& b) {
  constexpr Codes d = Codes::to_v2;
  switch (command) {
    case COMMAND_AUDIT: {
      static_assert(offsetof(AUDIT_RESPONSE_BODY, cap_id) == offsetof(AUDIT_INT_RESPONSE_BODY, cap_id));
      capid_codes(b, offsetof(AUDIT_RESPONSE_BODY, cap_id), d);
      if (intermediate) {
        st_volume_statuses(b, offsetof(AUDIT_INT_RESPONSE_BODY, count),
                           offsetof(AUDIT_INT_RESPONSE_BODY, volume_status));
        break;
      }
      constexpr std::size_t count = offsetof(AUDIT_RESPONSE_BODY, count), first = offsetof(AUDIT_RESPONSE_BODY, list);
      switch (b.i32(offsetof(AUDIT_RESPONSE_BODY, type))) {
        case TYPE_ACS: st_id_statuses(b, count, first, acs_codes); break;
        case TYPE_LSM:
        case TYPE_PANEL: st_id_statuses(b, count, first, lsmid_codes); break;
        case TYPE_SUBPANEL:
          list_codes(b, count, first, sizeof(SSE), offsetof(SSE, subpanel_id), lsmid_codes, d);
          st_status_list(b, count, first, sizeof(SSE), offsetof(SSE, subpanel_status));
          break;
        default: break;
      }
      break;
    }
    case COMMAND_DISMOUNT: lsmid_codes(b, offsetof(DISMOUNT_RESPONSE_BODY, drive_id), d); break;
    case COMMAND_MOUNT: lsmid_codes(b, offsetof(MOUNT_RESPONSE_BODY, drive_id), d); break;
    case COMMAND_EJECT:
    case COMMAND_ENTER:
      capid_codes(b, offsetof(EJECT_ENTER_RESPONSE_BODY, cap_id), d);
      st_volume_statuses(b, offsetof(EJECT_ENTER_RESPONSE_BODY, count),
                         offsetof(EJECT_ENTER_RESPONSE_BODY, volume_status));
      break;
    case COMMAND_MOUNT_SCRATCH:
      pool_codes(b, offsetof(MOUNT_SCRATCH_RESPONSE_BODY, pool_id), d);
      lsmid_codes(b, offsetof(MOUNT_SCRATCH_RESPONSE_BODY, drive_id), d);
      break;
    case COMMAND_VARY: {
      int32_t type = b.i32(offsetof(VARY_RESPONSE_BODY, type));
      if (type == TYPE_ACS || type == TYPE_CAP || type == TYPE_DRIVE || type == TYPE_LSM || type == TYPE_PORT)
        st_id_statuses(b, offsetof(VARY_RESPONSE_BODY, count), offsetof(VARY_RESPONSE_BODY, id_status),
                       id_codes_for(type));
      break;
    }
    case COMMAND_SET_SCRATCH:
      pool_codes(b, offsetof(SET_SCRATCH_RESPONSE_BODY, pool_id), d);
      st_volume_statuses(b, offsetof(SET_SCRATCH_RESPONSE_BODY, count),
                         offsetof(SET_SCRATCH_RESPONSE_BODY, volume_status));
      break;
    case COMMAND_DEFINE_POOL:
      st_id_statuses(b, offsetof(DEFINE_POOL_RESPONSE_BODY, count), offsetof(DEFINE_POOL_RESPONSE_BODY, pool_status),
                     pool_codes);
      break;
    case COMMAND_DELETE_POOL:
      st_id_statuses(b, offsetof(DELETE_POOL_RESPONSE_BODY, count), offsetof(DELETE_POOL_RESPONSE_BODY, pool_status),
                     pool_codes);
      break;
    case COMMAND_SET_CLEAN:
      st_volume_statuses(b, offsetof(SET_CLEAN_RESPONSE_BODY, count), offsetof(SET_CLEAN_RESPONSE_BODY, volume_status));
      break;
    case COMMAND_LOCK:
    case COMMAND_UNLOCK:
    case COMMAND_CLEAR_LOCK: {
      constexpr std::size_t count = offsetof(LOCK_RESPONSE_BODY, count), first = offsetof(LOCK_RESPONSE_BODY, list);
      int32_t type = b.i32(offsetof(LOCK_RESPONSE_BODY, type));
      if (type == TYPE_DRIVE) {
        st_id_statuses(b, count, first, lsmid_codes);
      } else if (type == TYPE_VOLUME) {
        st_volume_statuses(b, count, first);
      }
      break;
    }
    case COMMAND_QUERY_LOCK:
      if (b.i32(offsetof(QUERY_LOCK_RESPONSE_BODY, type)) == TYPE_DRIVE)
        list_codes(b, offsetof(QUERY_LOCK_RESPONSE_BODY, count), offsetof(QUERY_LOCK_RESPONSE_BODY, list),
                   sizeof(DRV_LOCK_INFO), offsetof(DRV_LOCK_INFO, drive_id), lsmid_codes, d);
      break;
    case COMMAND_SET_CAP:
      priority_codes(b, offsetof(SET_CAP_RESPONSE_BODY, cap_priority), d);
      st_id_statuses(b, offsetof(SET_CAP_RESPONSE_BODY, count), offsetof(SET_CAP_RESPONSE_BODY, cap_status),
                     capid_codes);
      break;
    case COMMAND_QUERY: {
      // The version 3 layout, which the version 4 body was lowered to first.
      constexpr std::size_t count = offsetof(QRB3, count), first = offsetof(QRB3, entries);
      switch (b.i32(offsetof(QRB3, type))) {
        case TYPE_ACS:
          list_codes(b, count, first, sizeof(QU_ACS_STATUS), offsetof(QU_ACS_STATUS, acs_id), acs_codes, d);
          break;
        case TYPE_LSM:
          list_codes(b, count, first, sizeof(QU_LSM_STATUS), offsetof(QU_LSM_STATUS, lsm_id), lsmid_codes, d);
          break;
        case TYPE_CAP:
          list_codes(b, count, first, sizeof(QU_CAP_STATUS), offsetof(QU_CAP_STATUS, cap_id), capid_codes, d);
          break;
        case TYPE_DRIVE:
          list_codes(b, count, first, sizeof(QU_DRV_STATUS_V3), offsetof(QU_DRV_STATUS_V3, drive_id), lsmid_codes, d);
          break;
        case TYPE_PORT:
          list_codes(b, count, first, sizeof(QU_PORT_STATUS), offsetof(QU_PORT_STATUS, port_id), acs_codes, d);
          break;
        case TYPE_POOL:
          list_codes(b, count, first, sizeof(QU_POOL_STATUS), offsetof(QU_POOL_STATUS, pool_id), pool_codes, d);
          break;
        case TYPE_SCRATCH:
          list_codes(b, count, first, sizeof(QU_SCR_STATUS_V3), offsetof(QU_SCR_STATUS_V3, pool_id), pool_codes, d);
          break;
        case TYPE_MOUNT_SCRATCH:
          list_codes(b, count, first, sizeof(QU_MSC_STATUS_V3), offsetof(QU_MSC_STATUS_V3, pool_id), pool_codes, d);
          break;
        default: break;
      }
      break;
    }
    default: break;
  }
}

// Copies `field` of a version 4 query entry into the same field of its
// version 3 form.
#define ST_COPY_FIELD(out, to, in, at, V3, V4, field) \
  (out).copy_from((to) + offsetof(V3, field), (in), (at) + offsetof(V4, field), sizeof(V4::field))

// A version 4 drive entry to the version 3 form: state and volume swap places,
// the drive type is dropped.
void st_drive_entry_v3(Body& out, std::size_t to, const Body& in, std::size_t at) {
  ST_COPY_FIELD(out, to, in, at, QU_DRV_STATUS_V3, QU_DRIVE_STATUS, drive_id);
  ST_COPY_FIELD(out, to, in, at, QU_DRV_STATUS_V3, QU_DRIVE_STATUS, state);
  ST_COPY_FIELD(out, to, in, at, QU_DRV_STATUS_V3, QU_DRIVE_STATUS, vol_id);
  ST_COPY_FIELD(out, to, in, at, QU_DRV_STATUS_V3, QU_DRIVE_STATUS, status);
}

// A mount or scratch-mount entry with its drive list; the fields before the
// list are the same in both versions.
template <typename V3, typename V4>
void st_drive_list_entry_v3(Body& out, std::size_t to, const Body& in, std::size_t at) {
  constexpr std::size_t head = offsetof(V4, drive_list);
  static_assert(offsetof(V3, drive_list) == head && offsetof(V3, drive_count) == offsetof(V4, drive_count));
  out.copy_from(to, in, at, head);
  std::size_t drives = std::min<std::size_t>(in.u16(at + offsetof(V4, drive_count)), MAX_QU_DRIVES);
  out.put16(to + offsetof(V3, drive_count), static_cast<uint16_t>(drives));
  for (std::size_t j = 0; j < drives; ++j)
    st_drive_entry_v3(out, to + head + sizeof(QU_DRV_STATUS_V3) * j, in, at + head + sizeof(QU_DRIVE_STATUS) * j);
}

// The version 4 query body to the version 3 layout: the mirror of the
// client's version 3 to 4 query step.
STATUS st_query_v3(const Body& in, std::vector<uint8_t>& out_body) {
  int32_t type = in.i32(offsetof(QRB, type));
  std::size_t v4_size = 0, v3_size = 0;
  switch (type) {
    case TYPE_ACS: v4_size = v3_size = sizeof(QU_ACS_STATUS); break;
    case TYPE_LSM: v4_size = v3_size = sizeof(QU_LSM_STATUS); break;
    case TYPE_CAP: v4_size = v3_size = sizeof(QU_CAP_STATUS); break;
    case TYPE_PORT: v4_size = v3_size = sizeof(QU_PORT_STATUS); break;
    case TYPE_KOSAN_REQUEST: v4_size = v3_size = sizeof(QU_REQ_STATUS); break;
    case TYPE_POOL: v4_size = v3_size = sizeof(QU_POOL_STATUS); break;
    case TYPE_DRIVE: v4_size = sizeof(QU_DRIVE_STATUS), v3_size = sizeof(QU_DRV_STATUS_V3); break;
    case TYPE_VOLUME: v4_size = sizeof(QU_VOL_STATUS), v3_size = sizeof(QU_VOL_STATUS_V3); break;
    case TYPE_MOUNT: v4_size = sizeof(QU_MOUNT_STATUS), v3_size = sizeof(QU_MNT_STATUS_V3); break;
    case TYPE_SCRATCH: v4_size = sizeof(QU_SCRATCH_STATUS), v3_size = sizeof(QU_SCR_STATUS_V3); break;
    case TYPE_MOUNT_SCRATCH: v4_size = sizeof(QU_MSC_STATUS), v3_size = sizeof(QU_MSC_STATUS_V3); break;
    case TYPE_CLEAN: v4_size = sizeof(QU_CLEAN_STATUS), v3_size = sizeof(QU_CLN_STATUS_V3); break;
    case TYPE_STORAGE_SERVER: {
      // Version 3 puts a count of 1 before the server entry.
      out_body.assign(offsetof(QRB3, entries) + sizeof(QU_SRV_STATUS), 0);
      Body out(out_body.data(), out_body.size());
      out.copy_from(0, in, 0, offsetof(QRB, data));
      out.put16(offsetof(QRB3, count), 1);
      out.copy_from(offsetof(QRB3, entries), in, offsetof(QRB, data.server_status), sizeof(QU_SRV_STATUS));
      return STATUS_SUCCESS;
    }
    default: return STATUS_INVALID_TYPE;  // the media query has no older form
  }
  static_assert(offsetof(QRB, data) == offsetof(QRB3, count));
  constexpr std::size_t v4_first = offsetof(QRB, data.list.entries), v3_first = offsetof(QRB3, entries);
  // Entries the version 4 body holds, as far as its length goes.
  std::size_t count = in.u16(offsetof(QRB, data.list.count));
  std::size_t present = in.size() >= v4_first ? (in.size() - v4_first) / v4_size : 0;
  count = std::min(count, present);
  std::size_t length = v3_first + v3_size * count;
  if (length > MAX_BODY) return STATUS_MESSAGE_TOO_LARGE;
  out_body.assign(length, 0);
  Body out(out_body.data(), out_body.size());
  out.copy_from(0, in, 0, offsetof(QRB, data));
  out.put16(offsetof(QRB3, count), static_cast<uint16_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t at = v4_first + v4_size * i, to = v3_first + v3_size * i;
    switch (type) {
      case TYPE_DRIVE: st_drive_entry_v3(out, to, in, at); break;
      case TYPE_VOLUME:
        static_assert(sizeof(QU_VOL_STATUS) == sizeof(QU_VOL_STATUS_V3) &&
                      offsetof(QU_VOL_STATUS, media_type) == offsetof(QU_VOL_STATUS_V3, pad));
        out.copy_from(to, in, at, v4_size);
        out.put8(to + offsetof(QU_VOL_STATUS_V3, pad), 0);  // no media type in version 3
        break;
      case TYPE_MOUNT: st_drive_list_entry_v3<QU_MNT_STATUS_V3, QU_MOUNT_STATUS>(out, to, in, at); break;
      case TYPE_MOUNT_SCRATCH: st_drive_list_entry_v3<QU_MSC_STATUS_V3, QU_MSC_STATUS>(out, to, in, at); break;
      case TYPE_SCRATCH:
        ST_COPY_FIELD(out, to, in, at, QU_SCR_STATUS_V3, QU_SCRATCH_STATUS, vol_id);
        ST_COPY_FIELD(out, to, in, at, QU_SCR_STATUS_V3, QU_SCRATCH_STATUS, home_location);
        ST_COPY_FIELD(out, to, in, at, QU_SCR_STATUS_V3, QU_SCRATCH_STATUS, pool_id);
        ST_COPY_FIELD(out, to, in, at, QU_SCR_STATUS_V3, QU_SCRATCH_STATUS, status);
        break;
      case TYPE_CLEAN:
        ST_COPY_FIELD(out, to, in, at, QU_CLN_STATUS_V3, QU_CLEAN_STATUS, vol_id);
        ST_COPY_FIELD(out, to, in, at, QU_CLN_STATUS_V3, QU_CLEAN_STATUS, home_location);
        ST_COPY_FIELD(out, to, in, at, QU_CLN_STATUS_V3, QU_CLEAN_STATUS, max_use);
        ST_COPY_FIELD(out, to, in, at, QU_CLN_STATUS_V3, QU_CLEAN_STATUS, cur_use);
        ST_COPY_FIELD(out, to, in, at, QU_CLN_STATUS_V3, QU_CLEAN_STATUS, status);
        break;
      default: out.copy_from(to, in, at, v4_size); break;
    }
  }
  return STATUS_SUCCESS;
}

#undef ST_COPY_FIELD

}  // namespace

STATUS response_from_v4(std::vector<uint8_t>& response, int32_t version) {
  if (response.size() < HEADER) return STATUS_MESSAGE_TOO_SMALL;
  if (version >= VERSION4) return STATUS_SUCCESS;
  uint8_t options = response[OPTIONS_AT];
  auto command = static_cast<COMMAND>(load_be32(response.data() + COMMAND_AT));

  // Version 4 to 3: only query bodies change.
  store_be32(response.data() + VERSION_AT, VERSION3);
  if ((options & ACKNOWLEDGE) == 0 && command == COMMAND_QUERY) {
    Body in(response.data() + HEADER, response.size() - HEADER);
    // A query answered with an error status carries no entries to rearrange.
    if (in.size() >= offsetof(QRB, data)) {
      std::vector<uint8_t> v3_body;
      STATUS s = st_query_v3(in, v3_body);
      if (s != STATUS_SUCCESS) return s;
      response.resize(HEADER);
      response.insert(response.end(), v3_body.begin(), v3_body.end());
    }
  }
  if (version == VERSION3) return STATUS_SUCCESS;

  // Version 3 to 2: wildcard values become the codes of version 2.
  store_be32(response.data() + VERSION_AT, VERSION2);
  if ((options & ACKNOWLEDGE) != 0) return STATUS_SUCCESS;
  Body body(response.data() + HEADER, response.size() - HEADER);
  st_response_to_v2(command, (options & INTERMEDIATE) != 0, body);
  return STATUS_SUCCESS;
}

}  // namespace ssisim
