// The record catalogue: every field of the wire records as data (name,
// offset, width, kind), for the programs that walk messages field by field:
// the trace decoder prints the fields by their kind, the Wireshark dissector
// is generated from them. The records of h/ stay the one description of each
// layout: offsets and widths are taken from them with offsetof and sizeof,
// and the compiler checks each kind against the width of its member.
//
// A new field of a record is one line in its catalogue: the headers and
// requests in record_catalogue_requests.h, the responses in
// record_catalogue_responses.h. For a MEDIA_TYPE member `media_type` added
// to SET_CAP_RESPONSE_BODY, the line RC_LEAF(SET_CAP_RESPONSE_BODY,
// media_type, MEDIA) in its RC_RECORD makes pktlens print it with the
// media_type printer and the dissector show it as tolma.media_type. A kind
// whose width is not the member's, a list without its count or TYPE beside
// it, or a nested record of another type does not compile.
//
// Header-only and constant data; the client library does not use it.
#ifndef TOLMA_H_RECORD_CATALOGUE_H
#define TOLMA_H_RECORD_CATALOGUE_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>

#include "acs_query.h"
#include "csi_header.h"
#include "defs.h"
#include "identifier.h"
#include "message_header.h"

namespace rc {

// What a leaf field holds; the kind chooses the trace decoder's printer and
// the dissector's reading of the field.
enum class Kind : uint8_t {
  // Identifier records and ids.
  ACSID,
  LSMID,
  CAPID,
  V0CAPID,
  PANELID,
  SUBPANELID,
  CELLID,
  DRIVEID,
  PORTID,
  POOLID,
  VOLID,
  VOLRANGE,
  LOCKID,
  MSGID,
  USERID,
  TYPED_ID,     // identifier of a response status: of the kind its TYPE names
  LOCATION_ID,  // a cell id or a drive id, as the LOCATION field before it says
  // Enumerations.
  COMMAND,
  TYPE,
  STATUS,
  STATE,
  CAP_MODE,
  LOCATION,
  CLEAN_CART_CAP,
  CSI_SYNTAX,
  CSI_PROTOCOL,
  CSI_CONNECT,
  MESSAGE_OPTIONS,
  EXTENDED_OPTIONS,
  // Numbers with a label of their own in the trace report.
  COUNT,
  FREECELLS,
  LOW_WATER_MARK,
  HIGH_WATER_MARK,
  POOL_ATTR,
  MAX_USE,
  CUR_USE,
  PRIORITY,
  MEDIA,
  DRIVE_TYPE,
  LOCK_DURATION,
  LOCK_PENDING,
  CAP_SIZE,
  VOLUME_COUNT,
  MEDIA_TYPE_NAME,
  DRIVE_TYPE_NAME,
  REQ_COUNTS,  // one row of the requests summary: current and pending
  // Plain values, not printed by the trace decoder.
  U8,
  I8,
  U16,
  I16,
  U32,
  I32,
  TEXT,
  PASSWORD,
  NET_ADDR,
  IPV4,
};

// Width of a field of the kind; 0 for texts, which take their member's width.
constexpr std::size_t kind_width(Kind k) {
  switch (k) {
    case Kind::ACSID: return sizeof(ACS);
    case Kind::LSMID: return sizeof(LSMID);
    case Kind::CAPID: return sizeof(CAPID);
    case Kind::V0CAPID: return sizeof(LSMID);  // ACS and LSM, no CAP number
    case Kind::PANELID: return sizeof(PANELID);
    case Kind::SUBPANELID: return sizeof(SUBPANELID);
    case Kind::CELLID: return sizeof(CELLID);
    case Kind::DRIVEID: return sizeof(DRIVEID);
    case Kind::PORTID: return sizeof(PORTID);
    case Kind::POOLID: return sizeof(POOLID);
    case Kind::VOLID: return sizeof(VOLID);
    case Kind::VOLRANGE: return sizeof(VOLRANGE);
    case Kind::LOCKID: return sizeof(LOCKID);
    case Kind::MSGID: return sizeof(MESSAGE_ID);
    case Kind::USERID: return sizeof(USERID);
    case Kind::TYPED_ID: return sizeof(RESPONSE_STATUS::identifier);
    case Kind::LOCATION_ID: return sizeof(QU_LOCATION);
    case Kind::COMMAND: return sizeof(COMMAND);
    case Kind::TYPE: return sizeof(TYPE);
    case Kind::STATUS: return sizeof(STATUS);
    case Kind::STATE: return sizeof(STATE);
    case Kind::CAP_MODE: return sizeof(CAP_MODE);
    case Kind::LOCATION: return sizeof(LOCATION);
    case Kind::CLEAN_CART_CAP: return sizeof(CLN_CART_CAPABILITY);
    case Kind::CSI_SYNTAX: return sizeof(CSI_SYNTAX);
    case Kind::CSI_PROTOCOL: return sizeof(CSI_PROTOCOL);
    case Kind::CSI_CONNECT: return sizeof(CSI_CONNECT);
    case Kind::MESSAGE_OPTIONS: return sizeof(MESSAGE_HEADER::message_options);
    case Kind::EXTENDED_OPTIONS: return sizeof(MESSAGE_HEADER::extended_options);
    case Kind::COUNT: return sizeof(uint16_t);
    case Kind::FREECELLS: return sizeof(int32_t);
    case Kind::LOW_WATER_MARK:
    case Kind::HIGH_WATER_MARK:
    case Kind::POOL_ATTR: return sizeof(uint32_t);
    case Kind::MAX_USE:
    case Kind::CUR_USE: return sizeof(uint16_t);
    case Kind::PRIORITY: return sizeof(CAP_PRIORITY);
    case Kind::MEDIA: return sizeof(MEDIA_TYPE);
    case Kind::DRIVE_TYPE: return sizeof(DRIVE_TYPE);
    case Kind::LOCK_DURATION:
    case Kind::LOCK_PENDING: return sizeof(uint32_t);
    case Kind::CAP_SIZE: return sizeof(uint16_t);
    case Kind::VOLUME_COUNT: return sizeof(uint32_t);
    case Kind::MEDIA_TYPE_NAME:
    case Kind::DRIVE_TYPE_NAME: return MEDIA_TYPE_NAME_LEN;
    case Kind::REQ_COUNTS: return sizeof(REQ_SUMMARY::requests[0]);
    case Kind::U8:
    case Kind::I8: return 1;
    case Kind::U16:
    case Kind::I16: return 2;
    case Kind::U32:
    case Kind::I32: return 4;
    case Kind::TEXT:
    case Kind::PASSWORD: return 0;
    case Kind::NET_ADDR: return sizeof(CSI_XID::addr);
    case Kind::IPV4: return sizeof(CSI_SOCKADDR_IN::sin_addr);
  }
  return 0;
}

// What an item of a record is.
enum class Item : uint8_t {
  LEAF,    // a value of `kind`
  RECORD,  // the nested `record`
  LIST,    // `room` elements, `count` of them used: leaves of `kind`, the
           // `record`, or the record `by_type` chooses by the sibling `on`
  SELECT,  // the items `select` chooses by the value of its sibling
};

struct Record;
struct Select;

// Element record of a list chosen by the value of a TYPE field, and the
// room the record has for such elements; without a record, the elements
// are leaves of `kind`.
struct Typed {
  int32_t type;
  const Record* record;
  uint16_t room = 0;
  const char* name = "";  // of the array member that holds such elements
  Kind kind = Kind::U8;
  uint16_t width = 0;  // of one element
};

struct Field {
  const char* name;
  uint16_t offset;  // from the start of the enclosing record
  uint16_t width;   // of the leaf, the nested record, or one list element
  Kind kind = Kind::U8;
  Item item = Item::LEAF;
  const Record* record = nullptr;
  uint16_t room = 0;
  const char* count = "";  // the sibling that counts a list; "" for all `room`
  const char* on = "";     // the sibling whose value chooses by_type's record
  std::span<const Typed> by_type = {};
  const Record* otherwise = nullptr;  // element record of any TYPE by_type lacks
  const Select* select = nullptr;
};

struct Record {
  const char* name;
  uint16_t size;
  std::span<const Field> fields;
};

// A record description that knows the C++ record it describes.
template <typename T>
struct Described : Record {
  using type = T;
};

struct Variant {
  int32_t value;
  std::span<const Field> fields;
};

struct Select {
  const char* on;
  std::span<const Variant> variants;
  std::span<const Field> otherwise = {};
};

// The last part of a member designator: "identifier.acs_id" names acs_id.
consteval const char* member_name(const char* designator) {
  const char* last = designator;
  for (const char* p = designator; *p != '\0'; ++p)
    if (*p == '.') last = p + 1;
  return last;
}

template <Kind K, std::size_t W>
consteval Field leaf(const char* name, std::size_t offset) {
  static_assert(kind_width(K) == 0 || kind_width(K) == W, "the member's width differs from its kind's");
  return Field{name, static_cast<uint16_t>(offset), static_cast<uint16_t>(W), K};
}

template <typename Member, typename Described>
consteval Field nested(const char* name, std::size_t offset, const Record& r) {
  static_assert(std::is_same_v<Member, Described>, "the member is not the record described");
  return Field{name, static_cast<uint16_t>(offset), r.size, Kind::U8, Item::RECORD, &r};
}

template <Kind K, std::size_t W>
consteval Field leaf_list(const char* name, std::size_t offset, std::size_t room, const char* count) {
  static_assert(kind_width(K) == W, "the element's width differs from its kind's");
  return Field{name,
               static_cast<uint16_t>(offset),
               static_cast<uint16_t>(W),
               K,
               Item::LIST,
               nullptr,
               static_cast<uint16_t>(room),
               count};
}

template <typename Element, typename Described>
consteval Field record_list(const char* name, std::size_t offset, std::size_t room, const Record& r,
                            const char* count) {
  static_assert(std::is_same_v<Element, Described>, "the list does not hold the record described");
  return Field{name, static_cast<uint16_t>(offset), r.size, Kind::U8, Item::LIST,
               &r,   static_cast<uint16_t>(room),   count};
}

// A list of records that the TYPE sibling `on` chooses; `bytes` of room.
consteval Field typed_list(const char* name, std::size_t offset, std::size_t bytes, const char* count, const char* on,
                           std::span<const Typed> by_type, const Record* otherwise = nullptr) {
  return Field{name,
               static_cast<uint16_t>(offset),
               static_cast<uint16_t>(bytes),
               Kind::U8,
               Item::LIST,
               nullptr,
               0,
               count,
               on,
               by_type,
               otherwise};
}

template <typename Element, typename Described>
consteval Typed typed(int32_t type, const Record& r, std::size_t room, const char* name) {
  static_assert(std::is_same_v<Element, Described>, "the list does not hold the record described");
  return Typed{type, &r, static_cast<uint16_t>(room), name, Kind::U8, r.size};
}

consteval Field choice(const Select& s) {
  return Field{s.on, 0, 0, Kind::U8, Item::SELECT, nullptr, 0, "", "", {}, nullptr, &s};
}

// A field of a record that describes a whole message, moved to count from
// `start` (the start of the body).
consteval Field from(Field f, std::size_t start) {
  f.offset = static_cast<uint16_t>(f.offset - start);
  return f;
}

template <Kind K, std::size_t W>
consteval Typed typed_leaves(int32_t type, std::size_t room, const char* name) {
  static_assert(kind_width(K) == W, "the element's width differs from its kind's");
  return Typed{type, nullptr, static_cast<uint16_t>(room), name, K, static_cast<uint16_t>(W)};
}

consteval bool same_name(const char* a, const char* b) {
  for (; *a != '\0' && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}

// Whether `fields` or the record's own fields have a leaf `name` of `kind`.
consteval bool has_leaf(std::span<const Field> fields, std::span<const Field> record, const char* name, Kind kind) {
  for (std::span<const Field> in : {fields, record})
    for (const Field& f : in)
      if (f.item == Item::LEAF && f.kind == kind && same_name(f.name, name)) return true;
  return false;
}

// The fields of `fields` lie inside the record; a list's count and the TYPE
// that chooses its elements are leaves beside it; the elements of a typed
// list fit its room; a location id follows its LOCATION.
consteval bool fields_fit(std::span<const Field> fields, const Record& r) {
  for (const Field& f : fields) {
    if (f.item == Item::SELECT) {
      for (const Variant& v : f.select->variants)
        if (!fields_fit(v.fields, r)) return false;
      if (!fields_fit(f.select->otherwise, r)) return false;
      if (!has_leaf(fields, r.fields, f.select->on, Kind::TYPE)) return false;
      continue;
    }
    const std::size_t n = f.item == Item::LIST && f.by_type.empty() ? f.room : 1;
    if (f.offset + f.width * n > r.size) return false;
    if (f.item == Item::LEAF && f.kind == Kind::LOCATION_ID) {
      // Read by the LOCATION just before it.
      bool after_location = false;
      for (const Field& g : fields)
        if (g.item == Item::LEAF && g.kind == Kind::LOCATION && g.offset + g.width == f.offset) after_location = true;
      if (!after_location) return false;
    }
    if (f.item != Item::LIST) continue;
    if (f.count[0] != '\0' && !has_leaf(fields, r.fields, f.count, Kind::COUNT)) return false;
    if (!f.by_type.empty() && !has_leaf(fields, r.fields, f.on, Kind::TYPE)) return false;
    for (const Typed& t : f.by_type)
      if (t.width * t.room > f.width) return false;
  }
  return true;
}

consteval bool fits(const Record& r) { return fields_fit(r.fields, r); }

}  // namespace rc

// The member `m` of record type R, for sizeof and decltype.
#define RC_MEMBER(R, m) (std::declval<R&>().m)
#define RC_TYPE(R, m) std::remove_cvref_t<decltype(RC_MEMBER(R, m))>
#define RC_ELEMENT(R, m) std::remove_cvref_t<decltype(RC_MEMBER(R, m)[0])>

// A leaf of kind K named after its member, or `name`.
#define RC_LEAF(R, m, K) ::rc::leaf<::rc::Kind::K, sizeof(RC_MEMBER(R, m))>(::rc::member_name(#m), offsetof(R, m))
#define RC_LEAF_AS(R, m, K, name) ::rc::leaf<::rc::Kind::K, sizeof(RC_MEMBER(R, m))>(name, offsetof(R, m))
// The nested record described by D (an rc::Described of the member's type).
#define RC_DESCRIBED(D) std::remove_cvref_t<decltype(D)>::type
#define RC_REC(R, m, D) ::rc::nested<RC_TYPE(R, m), RC_DESCRIBED(D)>(::rc::member_name(#m), offsetof(R, m), D)
// A list of leaves of kind K, counted by the sibling `count`.
#define RC_LIST(R, m, K, count)                                                                     \
  ::rc::leaf_list<::rc::Kind::K, sizeof(RC_MEMBER(R, m)[0])>(::rc::member_name(#m), offsetof(R, m), \
                                                             std::extent_v<RC_TYPE(R, m)>, count)
#define RC_LIST_AS(R, m, K, name, count) \
  ::rc::leaf_list<::rc::Kind::K, sizeof(RC_MEMBER(R, m)[0])>(name, offsetof(R, m), std::extent_v<RC_TYPE(R, m)>, count)
// A list of the records D describes, counted by the sibling `count`.
#define RC_LIST_OF(R, m, D, count)                                                            \
  ::rc::record_list<RC_ELEMENT(R, m), RC_DESCRIBED(D)>(::rc::member_name(#m), offsetof(R, m), \
                                                       std::extent_v<RC_TYPE(R, m)>, D, count)
// A list of records, each the one the TYPE sibling `on` chooses from
// `table` (RC_TYPED entries), in the room of member m.
#define RC_LIST_BY(R, m, count, on, ...) \
  ::rc::typed_list(::rc::member_name(#m), offsetof(R, m), sizeof(RC_MEMBER(R, m)), count, on, __VA_ARGS__)
// The entry of TYPE t of such a table: records D in the array member m.
#define RC_TYPED(R, m, t, D) \
  ::rc::typed<RC_ELEMENT(R, m), RC_DESCRIBED(D)>(t, D, std::extent_v<RC_TYPE(R, m)>, ::rc::member_name(#m))
// The entry of TYPE t of such a table whose elements are leaves of kind K.
#define RC_TYPED_LEAVES(R, m, t, K) \
  ::rc::typed_leaves<::rc::Kind::K, sizeof(RC_MEMBER(R, m)[0])>(t, std::extent_v<RC_TYPE(R, m)>, ::rc::member_name(#m))

// Declares the description `var` of record type T: its fields in wire order.
#define RC_RECORD_NAMED(var, T, name, ...)                                              \
  inline constexpr ::rc::Field var##_fields[] = {__VA_ARGS__};                          \
  inline constexpr ::rc::Described<T> var{{name, sizeof(T), var##_fields}};             \
  static_assert(::rc::fits(var), name                                                   \
                ": a field ends beyond the record, a list's count or TYPE is missing, " \
                "or a location id stands alone")
#define RC_RECORD(var, T, ...) RC_RECORD_NAMED(var, T, #T, __VA_ARGS__)

#endif
