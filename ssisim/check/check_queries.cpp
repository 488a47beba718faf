// The check profile's answers to the queries.
#include <cstdio>

#include "check/check_answers.h"

namespace ssisim::check_answers {

namespace {

// The request summary of the server and LSM entries: class k has k current
// and k + 1 pending requests.
void st_requests(ResponseBody& b, std::size_t at) {
  // requests[k][0] current, requests[k][1] pending, row by row.
  constexpr std::size_t row = sizeof(REQ_SUMMARY::requests[0]), column = sizeof(REQ_SUMMARY::requests[0][0]);
  for (uint32_t k = 0; k < REQ_SUMMARY_ROWS; ++k) {
    b.u16(at + offsetof(REQ_SUMMARY, requests) + row * k, k);
    b.u16(at + offsetof(REQ_SUMMARY, requests) + row * k + column, k + 1);
  }
}

// A drive status entry of the mount and scratch-mount queries.
void st_drive_entry(ResponseBody& b, std::size_t at, int j, const char* label_prefix, STATE state) {
  const int8_t drive[sizeof(DRIVEID)] = {static_cast<int8_t>(j), static_cast<int8_t>(j + 1), static_cast<int8_t>(j + 2),
                                         static_cast<int8_t>(j + 3)};
  b.bytes(at + offsetof(QU_DRIVE_STATUS, drive_id), drive, sizeof drive);
  char label[16];
  std::snprintf(label, sizeof label, "%s%02d", label_prefix, j % 100);
  b.label(at + offsetof(QU_DRIVE_STATUS, vol_id), label);
  b.i8(at + offsetof(QU_DRIVE_STATUS, drive_type), j + 4);
  b.i32(at + offsetof(QU_DRIVE_STATUS, state), state);
  b.i32(at + offsetof(QU_DRIVE_STATUS, status), STATUS_DRIVE_IN_USE);
}

void st_cell(ResponseBody& b, std::size_t at, int i) {
  for (int k = 0; k < static_cast<int>(sizeof(CELLID)); ++k) b.i8(at + static_cast<std::size_t>(k), i + k);
}

}  // namespace

// --- Queries ------------------------------------------------------------

void answer_query(const Request& request, ResponseList& out) {
  RequestReader rq(request);
  const auto what = static_cast<TYPE>(rq.u32(offsetof(QUERY_REQUEST, type)));

  if (what == TYPE_STORAGE_SERVER) {
    constexpr std::size_t srv = offsetof(QRB, data.server_status);
    ResponseBody b = new_body(srv + sizeof(QU_SRV_STATUS));
    b.status(0, STATUS_SUCCESS, TYPE_STORAGE_SERVER);
    b.i32(QUERY_TYPE, what);
    b.i32(srv + offsetof(QU_SRV_STATUS, state), STATE_RUN);
    b.i32(srv + offsetof(QU_SRV_STATUS, freecells), 100);
    st_requests(b, srv + offsetof(QU_SRV_STATUS, requests));
    add_final(request, b, out);
    return;
  }
  if (what == TYPE_MIXED_MEDIA_INFO) {
    // Only version 4 knows this query; the SSI answers older ones itself.
    using MMI = QU_MEDIA_RESPONSE;
    constexpr std::size_t mmi = offsetof(QRB, data.mixed_media_info_status);
    ResponseBody b = new_body(mmi + sizeof(MMI));
    b.status(0, STATUS_SUCCESS, TYPE_MIXED_MEDIA_INFO);
    b.i32(QUERY_TYPE, what);
    const std::size_t media = mmi + offsetof(MMI, media_info), drive_types = mmi + offsetof(MMI, drive_type_info);
    b.u16(mmi + offsetof(MMI, media_count), 2);
    struct {
      int type;
      const char* name;
      int clean;
      int max_usage;
      int count;
      int compat[2];
    } const media_table[2] = {{1, "media_1", 2, 13, 1, {2, 0}}, {4, "media_4", 1, 29, 2, {2, 3}}};
    for (std::size_t i = 0; i < 2; ++i) {
      const auto& m = media_table[i];
      const std::size_t at = media + sizeof(MEDIA_INFO) * i;
      b.i8(at + offsetof(MEDIA_INFO, media_type), m.type);
      b.bytes(at + offsetof(MEDIA_INFO, media_type_name), m.name, std::strlen(m.name));
      b.i32(at + offsetof(MEDIA_INFO, clean_cart_cap), m.clean);
      b.i32(at + offsetof(MEDIA_INFO, max_cleaning_usage), m.max_usage);
      b.u16(at + offsetof(MEDIA_INFO, compat_count), static_cast<uint32_t>(m.count));
      for (int j = 0; j < m.count; ++j)
        b.i8(at + offsetof(MEDIA_INFO, compat_drive_types) + static_cast<std::size_t>(j), m.compat[j]);
    }
    b.u16(mmi + offsetof(MMI, drive_type_count), 2);
    struct {
      int type;
      const char* name;
      int count;
      int compat[2];
    } const drive_table[2] = {{2, "drive_2", 2, {1, 4}}, {3, "drive_3", 1, {4, 0}}};
    for (std::size_t i = 0; i < 2; ++i) {
      const auto& d = drive_table[i];
      const std::size_t at = drive_types + sizeof(DRIVE_TYPE_INFO) * i;
      b.i8(at + offsetof(DRIVE_TYPE_INFO, drive_type), d.type);
      b.bytes(at + offsetof(DRIVE_TYPE_INFO, drive_type_name), d.name, std::strlen(d.name));
      b.u16(at + offsetof(DRIVE_TYPE_INFO, compat_count), static_cast<uint32_t>(d.count));
      for (int j = 0; j < d.count; ++j)
        b.i8(at + offsetof(DRIVE_TYPE_INFO, compat_media_types) + static_cast<std::size_t>(j), d.compat[j]);
    }
    add_final(request, b, out);
    return;
  }

  // Every other query: a count and entries; the requested identifiers are
  // echoed, and a request that lists none ("all") is answered with one entry.
  constexpr std::size_t select = offsetof(QUERY_REQUEST, select_criteria);
  constexpr std::size_t pools_at = select + offsetof(QUERY_POOL_SELECTION, pool_id);
  std::size_t entry = 0, id_width = 0, ids_at = select + offsetof(QUERY_ID_SELECTION, identifier);
  std::size_t listed = rq.count(select + offsetof(QUERY_ID_SELECTION, count));
  static_assert(offsetof(QUERY_ID_SELECTION, count) == offsetof(QUERY_POOL_SELECTION, count));
  static_assert(offsetof(QUERY_MOUNT_SCRATCH_SELECTION, pool_id) == offsetof(QUERY_POOL_SELECTION, pool_id));
  switch (what) {
    case TYPE_ACS: entry = sizeof(QU_ACS_STATUS), id_width = sizeof(ACS); break;
    case TYPE_LSM: entry = sizeof(QU_LSM_STATUS), id_width = sizeof(LSMID); break;
    case TYPE_CAP: entry = sizeof(QU_CAP_STATUS), id_width = sizeof(CAPID); break;
    case TYPE_DRIVE: entry = sizeof(QU_DRIVE_STATUS), id_width = sizeof(DRIVEID); break;
    case TYPE_MOUNT: entry = sizeof(QU_MOUNT_STATUS), id_width = sizeof(VOLID); break;
    case TYPE_VOLUME: entry = sizeof(QU_VOL_STATUS), id_width = sizeof(VOLID); break;
    case TYPE_PORT: entry = sizeof(QU_PORT_STATUS), id_width = sizeof(PORTID); break;
    case TYPE_KOSAN_REQUEST: entry = sizeof(QU_REQ_STATUS), id_width = sizeof(MESSAGE_ID); break;
    case TYPE_SCRATCH: entry = sizeof(QU_SCRATCH_STATUS), id_width = sizeof(POOLID), ids_at = pools_at; break;
    case TYPE_POOL: entry = sizeof(QU_POOL_STATUS), id_width = sizeof(POOLID), ids_at = pools_at; break;
    case TYPE_MOUNT_SCRATCH:
      entry = sizeof(QU_MSC_STATUS), id_width = sizeof(POOLID), ids_at = pools_at;
      listed = rq.count(select + offsetof(QUERY_MOUNT_SCRATCH_SELECTION, count));
      break;
    case TYPE_CLEAN: entry = sizeof(QU_CLEAN_STATUS), id_width = sizeof(VOLID); break;
    default: {
      out.push_back(make_status_final(request, STATUS_INVALID_TYPE, what));
      return;
    }
  }
  std::size_t n = 0;
  ResponseBody b = type_list(what, what, std::max<std::size_t>(listed, 1), entry, n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t at = QUERY_ENTRIES + i * entry;
    const int k = static_cast<int>(i);
    uint8_t id[sizeof(VOLID) + 1] = {};
    if (listed > 0) rq.copy(ids_at + i * id_width, id, id_width);
    // A volume query that lists no volume is answered for the first one.
    const char* label = reinterpret_cast<const char*>(id);
    if (id_width == sizeof(VOLID) && listed == 0)
      label = what == TYPE_MOUNT ? "SPE007" : what == TYPE_CLEAN ? "PB3333" : "PB1000";
    char generated[16];
    switch (what) {
      case TYPE_ACS:
      case TYPE_LSM: {
        using E = QU_ACS_STATUS;
        static_assert(sizeof(E) == sizeof(QU_LSM_STATUS) && offsetof(E, state) == offsetof(QU_LSM_STATUS, state) &&
                      offsetof(E, freecells) == offsetof(QU_LSM_STATUS, freecells) &&
                      offsetof(E, requests) == offsetof(QU_LSM_STATUS, requests) &&
                      offsetof(E, status) == offsetof(QU_LSM_STATUS, status));
        b.bytes(at, id, id_width);
        b.i32(at + offsetof(E, state), STATE_OFFLINE_PENDING);
        b.i32(at + offsetof(E, freecells), 100);
        st_requests(b, at + offsetof(E, requests));
        b.i32(at + offsetof(E, status), what == TYPE_ACS ? STATUS_SUCCESS : STATUS_CAP_AVAILABLE);
        break;
      }
      case TYPE_CAP:
        b.bytes(at + offsetof(QU_CAP_STATUS, cap_id), id, sizeof(CAPID));
        b.i32(at + offsetof(QU_CAP_STATUS, status), STATUS_SUCCESS);
        b.i8(at + offsetof(QU_CAP_STATUS, cap_priority), 9);
        b.u16(at + offsetof(QU_CAP_STATUS, cap_size), 100);
        b.i32(at + offsetof(QU_CAP_STATUS, cap_state), STATE_ONLINE);
        b.i32(at + offsetof(QU_CAP_STATUS, cap_mode), CAP_MODE_AUTOMATIC);
        break;
      case TYPE_DRIVE:
        b.bytes(at + offsetof(QU_DRIVE_STATUS, drive_id), id, sizeof(DRIVEID));
        std::snprintf(generated, sizeof generated, "PB03%02d", k % 100);
        b.label(at + offsetof(QU_DRIVE_STATUS, vol_id), generated);
        b.i8(at + offsetof(QU_DRIVE_STATUS, drive_type), k + 4);
        b.i32(at + offsetof(QU_DRIVE_STATUS, state), STATE_ONLINE);
        b.i32(at + offsetof(QU_DRIVE_STATUS, status), STATUS_DRIVE_IN_USE);
        break;
      case TYPE_MOUNT:
        b.label(at + offsetof(QU_MOUNT_STATUS, vol_id), label);
        b.i32(at + offsetof(QU_MOUNT_STATUS, status), STATUS_VOLUME_HOME);
        b.u16(at + offsetof(QU_MOUNT_STATUS, drive_count), 2);
        for (int j = 0; j < 2; ++j)
          st_drive_entry(b,
                         at + offsetof(QU_MOUNT_STATUS, drive_list) +
                             sizeof(QU_DRIVE_STATUS) * static_cast<std::size_t>(j),
                         j, "PB04", STATE_OFFLINE);
        break;
      case TYPE_VOLUME:
        b.label(at + offsetof(QU_VOL_STATUS, vol_id), label);
        b.i8(at + offsetof(QU_VOL_STATUS, media_type), k + 5);
        b.i32(at + offsetof(QU_VOL_STATUS, location_type), LOCATION_CELL);
        st_cell(b, at + offsetof(QU_VOL_STATUS, location), k);
        b.i32(at + offsetof(QU_VOL_STATUS, status), STATUS_VOLUME_IN_TRANSIT);
        break;
      case TYPE_PORT:
        b.bytes(at + offsetof(QU_PORT_STATUS, port_id), id, sizeof(PORTID));
        b.i32(at + offsetof(QU_PORT_STATUS, state), STATE_OFFLINE_PENDING);
        b.i32(at + offsetof(QU_PORT_STATUS, status), STATUS_SUCCESS);
        break;
      case TYPE_KOSAN_REQUEST:
        b.u16(at + offsetof(QU_REQ_STATUS, request), static_cast<uint32_t>(k));
        b.i32(at + offsetof(QU_REQ_STATUS, command), COMMAND_DISMOUNT);
        b.i32(at + offsetof(QU_REQ_STATUS, status), STATUS_PENDING);
        break;
      case TYPE_SCRATCH:
        std::snprintf(generated, sizeof generated, "PB03%02d", k % 100);
        b.label(at + offsetof(QU_SCRATCH_STATUS, vol_id), generated);
        b.i8(at + offsetof(QU_SCRATCH_STATUS, media_type), k + 5);
        st_cell(b, at + offsetof(QU_SCRATCH_STATUS, home_location), k);
        b.bytes(at + offsetof(QU_SCRATCH_STATUS, pool_id), id, sizeof(POOLID));
        b.i32(at + offsetof(QU_SCRATCH_STATUS, status), STATUS_VOLUME_HOME);
        break;
      case TYPE_POOL:
        b.bytes(at + offsetof(QU_POOL_STATUS, pool_id), id, sizeof(POOLID));
        b.u32(at + offsetof(QU_POOL_STATUS, volume_count), static_cast<uint32_t>(k + 62));
        b.u32(at + offsetof(QU_POOL_STATUS, low_water_mark), static_cast<uint32_t>(k + 20));
        b.u32(at + offsetof(QU_POOL_STATUS, high_water_mark), static_cast<uint32_t>(k + 40));
        b.u32(at + offsetof(QU_POOL_STATUS, pool_attributes), 1);
        b.i32(at + offsetof(QU_POOL_STATUS, status), STATUS_POOL_HIGH_WATER);
        break;
      case TYPE_MOUNT_SCRATCH:
        b.bytes(at + offsetof(QU_MSC_STATUS, pool_id), id, sizeof(POOLID));
        b.i32(at + offsetof(QU_MSC_STATUS, status), STATUS_POOL_LOW_WATER);
        b.u16(at + offsetof(QU_MSC_STATUS, drive_count), 2);
        for (int j = 0; j < 2; ++j)
          st_drive_entry(b,
                         at + offsetof(QU_MSC_STATUS, drive_list) +
                             sizeof(QU_DRIVE_STATUS) * static_cast<std::size_t>(j),
                         j, "PB03", STATE_ONLINE);
        break;
      case TYPE_CLEAN:
        b.label(at + offsetof(QU_CLEAN_STATUS, vol_id), label);
        b.i8(at + offsetof(QU_CLEAN_STATUS, media_type), -1);
        st_cell(b, at + offsetof(QU_CLEAN_STATUS, home_location), k);
        b.u16(at + offsetof(QU_CLEAN_STATUS, max_use), static_cast<uint32_t>(1000 + k));
        b.u16(at + offsetof(QU_CLEAN_STATUS, cur_use), static_cast<uint32_t>(9 + k));
        b.i32(at + offsetof(QU_CLEAN_STATUS, status), STATUS_VOLUME_HOME);
        break;
      default: break;
    }
  }
  // The volume query reports its entries in an intermediate response too.
  if (what == TYPE_VOLUME) out.push_back(make_intermediate(request, b.data(), b.size()));
  add_final(request, b, out);
}

}  // namespace ssisim::check_answers
