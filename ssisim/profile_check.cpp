// The prepared test server. Its answers are fixed: identifiers are echoed
// from the request (or a default when the request lists none), and every
// other value is the one the test driver's check mode compares against.
#include "profile_check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ssisim {

namespace {

constexpr std::size_t HEADER = sizeof(MESSAGE_HEADER);
constexpr std::size_t RS = 40;  // RESPONSE_STATUS
// Room for a body in one response.
constexpr std::size_t MAX_BODY = MAX_RESPONSE_SIZE - HEADER;

// The request id every acknowledgement of this server carries.
constexpr MESSAGE_ID CHECK_MESSAGE_ID = 1;

// Bounded reads of the request body: bytes beyond the body read as zero.
class st_reader {
 public:
  explicit st_reader(const Request& request) : body_(request.body()), length_(request.body_length()) {}
  uint8_t u8(std::size_t at) const { return at < length_ ? body_[at] : 0; }
  uint16_t u16(std::size_t at) const { return static_cast<uint16_t>((u8(at) << 8) | u8(at + 1)); }
  uint32_t u32(std::size_t at) const {
    return (static_cast<uint32_t>(u16(at)) << 16) | static_cast<uint32_t>(u16(at + 2));
  }
  void copy(std::size_t at, void* to, std::size_t n) const {
    auto* out = static_cast<uint8_t*>(to);
    for (std::size_t i = 0; i < n; ++i) out[i] = u8(at + i);
  }
  // A list count, at most MAX_ID_COUNT.
  std::size_t count(std::size_t at) const { return std::min<std::size_t>(u16(at), MAX_ID_COUNT); }

 private:
  const uint8_t* body_;
  std::size_t length_;
};

// A response body being built; writes beyond its size are dropped.
class st_body {
 public:
  explicit st_body(std::size_t size) : bytes_(std::min(size, MAX_BODY), 0) {}
  void u8(std::size_t at, uint8_t v) {
    if (at < bytes_.size()) bytes_[at] = v;
  }
  void i8(std::size_t at, int v) { u8(at, static_cast<uint8_t>(v)); }
  void u16(std::size_t at, uint32_t v) {
    u8(at, static_cast<uint8_t>(v >> 8));
    u8(at + 1, static_cast<uint8_t>(v));
  }
  void u32(std::size_t at, uint32_t v) {
    u16(at, v >> 16);
    u16(at + 2, v & 0xFFFFu);
  }
  void i32(std::size_t at, int32_t v) { u32(at, static_cast<uint32_t>(v)); }
  void bytes(std::size_t at, const void* from, std::size_t n) {
    const auto* in = static_cast<const uint8_t*>(from);
    for (std::size_t i = 0; i < n; ++i) u8(at + i, in[i]);
  }
  void label(std::size_t at, const char* text) {
    char v[EXTERNAL_LABEL_SIZE + 1] = {};
    std::snprintf(v, sizeof v, "%s", text);
    bytes(at, v, sizeof v);
  }
  void status(std::size_t at, STATUS s, TYPE t, const void* identifier = nullptr, std::size_t n = 0) {
    if (at + RS > bytes_.size()) return;
    put_response_status(bytes_.data() + at, s, t, identifier, n);
  }
  const uint8_t* data() const { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
};

void st_final(const Request& request, const st_body& body, ResponseList& out) {
  out.push_back(make_final(request, body.data(), body.size()));
}

// How many list entries of `entry_size` bytes fit behind `fixed` body bytes.
std::size_t st_fit(std::size_t wanted, std::size_t fixed, std::size_t entry_size) {
  // The smallest of three limits wins. With 50 fixed bytes and entries of 100 bytes, (3872 - 50) /
  // 100 leaves room for 38, so 42 wanted entries become 38. `entry_size` must not be zero; a fixed
  // part that already fills the body gives no entries.
  std::size_t room = MAX_BODY > fixed ? (MAX_BODY - fixed) / entry_size : 0;
  return std::min({wanted, room, static_cast<std::size_t>(MAX_ID_COUNT)});
}

// The body of an answer that lists up to `wanted` entries of `entry` bytes
// for a request of type `what`: the status (of `status_type`), the type and
// the count `n` in front of the list.
st_body st_type_list(TYPE status_type, TYPE what, std::size_t wanted, std::size_t entry, std::size_t& n) {
  n = st_fit(wanted, 48, entry);
  st_body b(48 + n * entry);
  b.status(0, STATUS_SUCCESS, status_type);
  b.i32(40, what);
  b.u16(44, static_cast<uint32_t>(n));
  return b;
}

// The request summary of the server and LSM entries: class k has k current
// and k + 1 pending requests.
void st_requests(st_body& b, std::size_t at) {
  for (uint32_t k = 0; k < 5; ++k) {
    b.u16(at + 4 * k, k);
    b.u16(at + 4 * k + 2, k + 1);
  }
}

// A drive status entry (20 bytes) of the mount and scratch-mount queries.
void st_drive_entry(st_body& b, std::size_t at, int j, const char* label_prefix, STATE state) {
  const int8_t drive[4] = {static_cast<int8_t>(j), static_cast<int8_t>(j + 1), static_cast<int8_t>(j + 2),
                           static_cast<int8_t>(j + 3)};
  b.bytes(at, drive, 4);
  char label[16];
  std::snprintf(label, sizeof label, "%s%02d", label_prefix, j % 100);
  b.label(at + 4, label);
  b.i8(at + 11, j + 4);
  b.i32(at + 12, state);
  b.i32(at + 16, STATUS_DRIVE_IN_USE);
}

void st_cell(st_body& b, std::size_t at, int i) {
  for (int k = 0; k < 5; ++k) b.i8(at + static_cast<std::size_t>(k), i + k);
}

// --- Audits -----------------------------------------------------------

void st_audit(const Request& request, ResponseList& out) {
  st_reader rq(request);
  uint8_t cap[3];
  rq.copy(0, cap, 3);
  const auto what = static_cast<TYPE>(rq.u32(4));
  const bool server = what == TYPE_STORAGE_SERVER;

  // One intermediate response: the volume found in the audited area.
  st_body in(48 + (server ? 0 : 48));
  in.status(0, STATUS_ACS_NOT_IN_LIBRARY, TYPE_CAP, cap, 3);
  in.bytes(40, cap, 3);
  in.u16(44, server ? 0 : 1);
  if (!server) {
    in.label(48, "SPE007");
    in.status(56, STATUS_VOLUME_NOT_IN_LIBRARY, TYPE_VOLUME, "SPE007", 6);
  }
  out.push_back(make_intermediate(request, in.data(), in.size()));

  std::size_t width = 0, element = 44;
  switch (what) {
    case TYPE_ACS: width = 1; break;
    case TYPE_LSM: width = 2; break;
    case TYPE_PANEL: width = 3; break;
    case TYPE_SUBPANEL: width = 7, element = 48; break;
    default: break;
  }
  const std::size_t n = width == 0 ? 0 : st_fit(rq.count(8), 52, element);
  st_body fin(52 + n * element);
  fin.status(0, STATUS_SUCCESS, TYPE_NONE);
  fin.bytes(40, cap, 3);
  fin.i32(44, what);
  fin.u16(48, static_cast<uint32_t>(n));
  for (std::size_t i = 0; i < n; ++i) {
    uint8_t id[7] = {};
    rq.copy(10 + i * width, id, width);
    const std::size_t at = 52 + i * element;
    fin.bytes(at, id, width);
    fin.status(at + element - RS, STATUS_VALID, what, id, width);
  }
  st_final(request, fin, out);
}

// --- Locks --------------------------------------------------------------

void st_lock_family(const Request& request, ResponseList& out) {
  st_reader rq(request);
  const auto what = static_cast<TYPE>(rq.u32(0));
  const bool drives = what == TYPE_DRIVE;
  const bool lock = request.command() == COMMAND_LOCK;
  const std::size_t element = drives ? 44 : 48;
  std::size_t n = 0;
  st_body b = st_type_list(TYPE_NONE, what, rq.count(4), element, n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t at = 48 + i * element;
    // The first resource of a lock is reported deadlocked with its neighbour.
    const bool deadlock = lock && i == 0;
    const STATUS s = deadlock ? STATUS_DEADLOCK : STATUS_SUCCESS;
    if (drives) {
      uint8_t id[4];
      rq.copy(6 + i * 4, id, 4);
      b.bytes(at, id, 4);
      uint8_t other[4] = {id[0], id[1], id[2], static_cast<uint8_t>(id[3] + 1)};
      b.status(at + 4, s, TYPE_DRIVE, deadlock ? other : id, 4);
    } else {
      char id[EXTERNAL_LABEL_SIZE + 1] = {};
      rq.copy(6 + i * 7, id, 6);
      b.label(at, id);
      b.status(at + 8, s, TYPE_VOLUME, deadlock ? "PB1001" : id, 6);
    }
  }
  Response r = make_final(request, b.data(), b.size());
  // The lock the server granted.
  if (lock && r.size() >= HEADER) store_be16(r.data() + offsetof(MESSAGE_HEADER, lock_id), 99);
  out.push_back(std::move(r));
}

void st_query_lock(const Request& request, ResponseList& out) {
  st_reader rq(request);
  const auto what = static_cast<TYPE>(rq.u32(0));
  const bool drives = what == TYPE_DRIVE;
  const std::size_t entry = drives ? 84 : 88;
  const std::size_t listed = rq.count(4);
  std::size_t n = 0;
  st_body b = st_type_list(TYPE_NONE, what, std::max<std::size_t>(listed, 1), entry, n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t at = 48 + i * entry;
    const std::size_t info = drives ? at + 4 : at + 8;  // lock_id
    if (drives) {
      uint8_t id[4];
      rq.copy(6 + i * 4, id, 4);
      b.bytes(at, id, 4);
    } else {
      char id[EXTERNAL_LABEL_SIZE + 1] = {};
      if (listed > 0) rq.copy(6 + i * 7, id, 6);
      b.label(at, listed > 0 ? id : "PB1000");
    }
    b.u16(info, 99);
    b.u32(info + 4, 9999);
    b.u32(info + 8, 9);
    char user[USERID_SIZE] = {};
    std::snprintf(user, sizeof user, "%s", drives ? "Vastrel" : "Dolvek");
    b.bytes(info + 12, user, sizeof user);
    b.i32(info + 12 + USERID_SIZE, drives ? STATUS_DRIVE_AVAILABLE : STATUS_VOLUME_AVAILABLE);
  }
  st_final(request, b, out);
}

// --- Queries ------------------------------------------------------------

void st_query(const Request& request, ResponseList& out) {
  st_reader rq(request);
  const auto what = static_cast<TYPE>(rq.u32(0));

  if (what == TYPE_STORAGE_SERVER) {
    st_body b(44 + 28);
    b.status(0, STATUS_SUCCESS, TYPE_STORAGE_SERVER);
    b.i32(40, what);
    b.i32(44, STATE_RUN);
    b.i32(48, 100);
    st_requests(b, 52);
    st_final(request, b, out);
    return;
  }
  if (what == TYPE_MIXED_MEDIA_INFO) {
    // Only version 4 knows this query; the SSI answers older ones itself.
    st_body b(44 + 2948);
    b.status(0, STATUS_SUCCESS, TYPE_MIXED_MEDIA_INFO);
    b.i32(40, what);
    const std::size_t media = 44 + 4, drive_types = 44 + 1686;
    b.u16(44, 2);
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
      const std::size_t at = media + 40 * i;
      b.i8(at, m.type);
      b.bytes(at + 1, m.name, std::strlen(m.name));
      b.i32(at + 12, m.clean);
      b.i32(at + 16, m.max_usage);
      b.u16(at + 20, static_cast<uint32_t>(m.count));
      for (int j = 0; j < m.count; ++j) b.i8(at + 22 + static_cast<std::size_t>(j), m.compat[j]);
    }
    b.u16(44 + 1684, 2);
    struct {
      int type;
      const char* name;
      int count;
      int compat[2];
    } const drive_table[2] = {{2, "drive_2", 2, {1, 4}}, {3, "drive_3", 1, {4, 0}}};
    for (std::size_t i = 0; i < 2; ++i) {
      const auto& d = drive_table[i];
      const std::size_t at = drive_types + 30 * i;
      b.i8(at, d.type);
      b.bytes(at + 1, d.name, std::strlen(d.name));
      b.u16(at + 12, static_cast<uint32_t>(d.count));
      for (int j = 0; j < d.count; ++j) b.i8(at + 14 + static_cast<std::size_t>(j), d.compat[j]);
    }
    st_final(request, b, out);
    return;
  }

  // Every other query: a count and entries; the requested identifiers are
  // echoed, and a request that lists none ("all") is answered with one entry.
  std::size_t entry = 0, id_width = 0, ids_at = 6;
  std::size_t listed = rq.count(4);
  switch (what) {
    case TYPE_ACS: entry = 36, id_width = 1; break;
    case TYPE_LSM: entry = 36, id_width = 2; break;
    case TYPE_CAP: entry = 20, id_width = 3; break;
    case TYPE_DRIVE: entry = 20, id_width = 4; break;
    case TYPE_MOUNT: entry = 3316, id_width = 7; break;
    case TYPE_VOLUME: entry = 24, id_width = 7; break;
    case TYPE_PORT: entry = 12, id_width = 2; break;
    case TYPE_KOSAN_REQUEST: entry = 12, id_width = 2; break;
    case TYPE_SCRATCH: entry = 24, id_width = 4, ids_at = 8; break;
    case TYPE_POOL: entry = 24, id_width = 4, ids_at = 8; break;
    case TYPE_MOUNT_SCRATCH: entry = 3312, id_width = 4, ids_at = 8, listed = rq.count(6); break;
    case TYPE_CLEAN: entry = 24, id_width = 7; break;
    default: {
      out.push_back(make_status_final(request, STATUS_INVALID_TYPE, what));
      return;
    }
  }
  std::size_t n = 0;
  st_body b = st_type_list(what, what, std::max<std::size_t>(listed, 1), entry, n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t at = 48 + i * entry;
    const int k = static_cast<int>(i);
    uint8_t id[8] = {};
    if (listed > 0) rq.copy(ids_at + i * id_width, id, id_width);
    // A volume query that lists no volume is answered for the first one.
    const char* label = reinterpret_cast<const char*>(id);
    if (id_width == 7 && listed == 0) label = what == TYPE_MOUNT ? "SPE007" : what == TYPE_CLEAN ? "PB3333" : "PB1000";
    char generated[16];
    switch (what) {
      case TYPE_ACS:
      case TYPE_LSM:
        b.bytes(at, id, id_width);
        b.i32(at + 4, STATE_OFFLINE_PENDING);
        b.i32(at + 8, 100);
        st_requests(b, at + 12);
        b.i32(at + 32, what == TYPE_ACS ? STATUS_SUCCESS : STATUS_CAP_AVAILABLE);
        break;
      case TYPE_CAP:
        b.bytes(at, id, 3);
        b.i32(at + 4, STATUS_SUCCESS);
        b.i8(at + 8, 9);
        b.u16(at + 10, 100);
        b.i32(at + 12, STATE_ONLINE);
        b.i32(at + 16, CAP_MODE_AUTOMATIC);
        break;
      case TYPE_DRIVE:
        b.bytes(at, id, 4);
        std::snprintf(generated, sizeof generated, "PB03%02d", k % 100);
        b.label(at + 4, generated);
        b.i8(at + 11, k + 4);
        b.i32(at + 12, STATE_ONLINE);
        b.i32(at + 16, STATUS_DRIVE_IN_USE);
        break;
      case TYPE_MOUNT:
        b.label(at, label);
        b.i32(at + 8, STATUS_VOLUME_HOME);
        b.u16(at + 12, 2);
        for (int j = 0; j < 2; ++j) st_drive_entry(b, at + 16 + 20 * static_cast<std::size_t>(j), j, "PB04", STATE_OFFLINE);
        break;
      case TYPE_VOLUME:
        b.label(at, label);
        b.i8(at + 7, k + 5);
        b.i32(at + 8, 1);  // LOCATION_CELL
        st_cell(b, at + 12, k);
        b.i32(at + 20, STATUS_VOLUME_IN_TRANSIT);
        break;
      case TYPE_PORT:
        b.bytes(at, id, 2);
        b.i32(at + 4, STATE_OFFLINE_PENDING);
        b.i32(at + 8, STATUS_SUCCESS);
        break;
      case TYPE_KOSAN_REQUEST:
        b.u16(at, static_cast<uint32_t>(k));
        b.i32(at + 4, COMMAND_DISMOUNT);
        b.i32(at + 8, STATUS_PENDING);
        break;
      case TYPE_SCRATCH:
        std::snprintf(generated, sizeof generated, "PB03%02d", k % 100);
        b.label(at, generated);
        b.i8(at + 7, k + 5);
        st_cell(b, at + 8, k);
        b.bytes(at + 16, id, 4);
        b.i32(at + 20, STATUS_VOLUME_HOME);
        break;
      case TYPE_POOL:
        b.bytes(at, id, 4);
        b.u32(at + 4, static_cast<uint32_t>(k + 62));
        b.u32(at + 8, static_cast<uint32_t>(k + 20));
        b.u32(at + 12, static_cast<uint32_t>(k + 40));
        b.u32(at + 16, 1);
        b.i32(at + 20, STATUS_POOL_HIGH_WATER);
        break;
      case TYPE_MOUNT_SCRATCH:
        b.bytes(at, id, 4);
        b.i32(at + 4, STATUS_POOL_LOW_WATER);
        b.u16(at + 8, 2);
        for (int j = 0; j < 2; ++j) st_drive_entry(b, at + 12 + 20 * static_cast<std::size_t>(j), j, "PB03", STATE_ONLINE);
        break;
      case TYPE_CLEAN:
        b.label(at, label);
        b.i8(at + 7, -1);
        st_cell(b, at + 8, k);
        b.u16(at + 14, static_cast<uint32_t>(1000 + k));
        b.u16(at + 16, static_cast<uint32_t>(9 + k));
        b.i32(at + 20, STATUS_VOLUME_HOME);
        break;
      default: break;
    }
  }
  // The volume query reports its entries in an intermediate response too.
  if (what == TYPE_VOLUME) out.push_back(make_intermediate(request, b.data(), b.size()));
  st_final(request, b, out);
}

// --- Everything else ------------------------------------------------------

void st_eject_enter(const Request& request, ResponseList& out) {
  st_reader rq(request);
  uint8_t cap[3];
  rq.copy(0, cap, 3);
  const uint32_t options = request.extended_options();
  const bool eject = request.command() == COMMAND_EJECT;
  const bool plain_enter = !eject && (options & VIRTUAL) == 0;
  // A plain enter reports the 42 cartridges found in the CAP.
  const std::size_t n = st_fit(plain_enter ? MAX_ID_COUNT : rq.count(4), 48, 48);
  st_body b(48 + 48 * n);
  b.status(0, STATUS_SUCCESS, TYPE_CAP, cap, 3);
  b.bytes(40, cap, 3);
  b.u16(44, static_cast<uint32_t>(n));
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t at = 48 + 48 * i;
    char label[16] = {};
    if (plain_enter)
      std::snprintf(label, sizeof label, "SPE0%02d", static_cast<int>(i));
    else if (eject && (options & RANGE) != 0)
      rq.copy(6 + 14 * i, label, 6);  // the first volume of the range
    else
      rq.copy(6 + 7 * i, label, 6);
    b.label(at, label);
    if (eject)
      b.status(at + 8, STATUS_SUCCESS, TYPE_CAP, cap, 3);  // the CAP the volume went to
    else
      b.status(at + 8, STATUS_SUCCESS, TYPE_VOLUME, label, 6);
  }
  st_final(request, b, out);
}

// Identifier status elements (44 bytes) behind `fixed` body bytes: the
// request's identifiers of `width` bytes at `ids_at`, each with `element`.
void st_id_elements(const st_reader& rq, st_body& b, std::size_t fixed, std::size_t n, std::size_t ids_at,
                    std::size_t width, STATUS element, TYPE what) {
  for (std::size_t i = 0; i < n; ++i) {
    uint8_t id[4] = {};
    rq.copy(ids_at + i * width, id, width);
    const std::size_t at = fixed + 44 * i;
    b.bytes(at, id, width);
    b.status(at + 4, element, what, id, width);
  }
}

void st_range_volumes(const st_reader& rq, st_body& b, std::size_t fixed, std::size_t n, std::size_t ranges_at) {
  for (std::size_t i = 0; i < n; ++i) {
    char label[EXTERNAL_LABEL_SIZE + 1] = {};
    rq.copy(ranges_at + 14 * i, label, 6);
    const std::size_t at = fixed + 48 * i;
    b.label(at, label);
    b.status(at + 8, STATUS_SUCCESS, TYPE_VOLUME, label, 6);
  }
}

// A request field copied into the response body.
struct st_echo {
  std::size_t from, to, size;  // size at most 4; 0: unused
};

// A final response that echoes some request fields and then answers each
// identifier (or each volume range) the request lists.
struct st_listing {
  TYPE type;             // of the response status and of each identifier
  std::size_t count_at;  // the request's list count
  std::size_t fixed;     // body bytes in front of the list
  std::size_t count_to;  // the body's list count
  st_echo echoes[3];
  std::size_t list_at;  // the request's list
  std::size_t width;    // identifier width; 0: volume ranges, answered by their first volume
  STATUS element = STATUS_SUCCESS;  // status of each identifier
};

void st_listed(const Request& request, ResponseList& out, const st_listing& l, bool none = false) {
  st_reader rq(request);
  const std::size_t n = none ? 0 : rq.count(l.count_at);
  st_body b(l.fixed + (l.width == 0 ? 48 : 44) * n);
  b.status(0, STATUS_SUCCESS, l.type);
  for (const st_echo& e : l.echoes) {
    uint8_t field[4] = {};
    rq.copy(e.from, field, e.size);
    b.bytes(e.to, field, e.size);
  }
  b.u16(l.count_to, static_cast<uint32_t>(n));
  if (l.width == 0)
    st_range_volumes(rq, b, l.fixed, n, l.list_at);
  else
    st_id_elements(rq, b, l.fixed, n, l.list_at, l.width, l.element, l.type);
  st_final(request, b, out);
}

void st_answer(const Request& request, ResponseList& out) {
  st_reader rq(request);
  switch (request.command()) {
    case COMMAND_AUDIT: st_audit(request, out); return;
    case COMMAND_QUERY: st_query(request, out); return;
    case COMMAND_LOCK:
    case COMMAND_UNLOCK:
    case COMMAND_CLEAR_LOCK: st_lock_family(request, out); return;
    case COMMAND_QUERY_LOCK: st_query_lock(request, out); return;
    case COMMAND_EJECT:
    case COMMAND_ENTER: st_eject_enter(request, out); return;
    case COMMAND_CANCEL: {
      st_body b(44);
      b.status(0, STATUS_SUCCESS, TYPE_KOSAN_REQUEST);
      b.u16(40, rq.u16(0));
      st_final(request, b, out);
      return;
    }
    case COMMAND_MOUNT:
    case COMMAND_DISMOUNT: {
      st_body b(52);
      uint8_t vol[7], drive[4];
      rq.copy(0, vol, 7);
      rq.copy(request.command() == COMMAND_MOUNT ? 10 : 7, drive, 4);
      b.status(0, STATUS_SUCCESS, TYPE_DRIVE, drive, 4);
      b.bytes(40, vol, 7);
      b.bytes(47, drive, 4);
      st_final(request, b, out);
      return;
    }
    case COMMAND_MOUNT_SCRATCH: {
      st_body b(56);
      uint8_t drive[4];
      rq.copy(8, drive, 4);
      b.status(0, STATUS_SUCCESS, TYPE_DRIVE, drive, 4);
      b.u32(40, rq.u32(0));
      b.bytes(44, drive, 4);
      b.label(48, "PB9999");
      st_final(request, b, out);
      return;
    }
    case COMMAND_IDLE:
    case COMMAND_START: {
      st_body b(RS);
      b.status(0, STATUS_SUCCESS, TYPE_STORAGE_SERVER);
      st_final(request, b, out);
      return;
    }
    case COMMAND_DEFINE_POOL:
      // The low and high water marks and the attributes are echoed.
      st_listed(request, out,
                {TYPE_POOL, 12, 56, 52, {{0, 40, 4}, {4, 44, 4}, {8, 48, 4}}, 16, 4, STATUS_POOL_LOW_WATER});
      return;
    case COMMAND_DELETE_POOL: st_listed(request, out, {TYPE_POOL, 0, 44, 40, {}, 4, 4}); return;
    case COMMAND_SET_CAP: st_listed(request, out, {TYPE_CAP, 8, 52, 48, {{0, 40, 1}, {4, 44, 4}}, 10, 3}); return;
    case COMMAND_SET_CLEAN: st_listed(request, out, {TYPE_VOLUME, 2, 44, 42, {{0, 40, 2}}, 4, 0}); return;
    case COMMAND_SET_SCRATCH: st_listed(request, out, {TYPE_POOL, 4, 48, 44, {{0, 40, 4}}, 6, 0}); return;
    case COMMAND_VARY: {
      const auto what = static_cast<TYPE>(rq.u32(4));
      std::size_t width = 0;
      switch (what) {
        case TYPE_ACS: width = 1; break;
        case TYPE_CAP: width = 3; break;
        case TYPE_DRIVE: width = 4; break;
        case TYPE_LSM:
        case TYPE_PORT: width = 2; break;
        default: break;
      }
      // The state and the type are echoed; a type without identifiers lists none.
      st_listed(request, out, {what, 8, 52, 48, {{0, 40, 4}, {4, 44, 4}}, 10, width}, width == 0);
      return;
    }
    default: out.push_back(make_status_final(request, STATUS_SUCCESS, TYPE_NONE)); return;
  }
}

class CheckProfile final : public Profile {
 public:
  const char* name() const override { return "check"; }
  // The profile keeps no state, so equal requests get equal answers whatever came before.
  void answer(const Request& request, ResponseList& responses) override { check_profile_answer(request, responses); }
};

}  // namespace

void check_profile_answer(const Request& request, ResponseList& responses) {
  Response ack = make_acknowledge(request);
  if (ack.size() >= HEADER + 42) store_be16(ack.data() + HEADER + 40, CHECK_MESSAGE_ID);
  responses.push_back(std::move(ack));
  st_answer(request, responses);
}

std::unique_ptr<Profile> make_check_profile() { return std::make_unique<CheckProfile>(); }

}  // namespace ssisim
