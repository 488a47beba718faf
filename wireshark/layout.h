// Descriptions of the wire records for the dissector generator: every field
// with its name, offset and width taken from the records of h/ by offsetof
// and sizeof, so that the generated dissector follows the C++ layouts.
#ifndef TOLMA_WIRESHARK_LAYOUT_H
#define TOLMA_WIRESHARK_LAYOUT_H

#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace dissector_gen {

// What an item of a record is.
enum class Item { leaf, record, list, select };

// One item of a record. A leaf is a value of a named kind (u16, status,
// driveid, ...); a record item nests another record; a list repeats a leaf
// kind or a record `count` times (the value of the sibling leaf `count`),
// with room for `room` elements; a select chooses its items by the value
// of the sibling leaf `on`.
struct Field {
  Item item = Item::leaf;
  std::string name;
  std::size_t offset = 0;
  std::size_t width = 0;  // of the leaf, the record, or one list element
  std::string kind;       // leaf kind, or the record's name
  std::size_t room = 0;
  std::string count;
  std::string on;
  std::vector<std::pair<long, std::vector<Field>>> variants;
  std::vector<Field> otherwise;
};

struct Record {
  std::string name;
  std::size_t size = 0;
  std::vector<Field> fields;
};

// The last part of a member designator: "identifier.acs_id" names acs_id.
inline std::string member_name(const char* designator) {
  std::string d = designator;
  std::size_t dot = d.rfind('.');
  return dot == std::string::npos ? d : d.substr(dot + 1);
}

inline Field leaf(const char* member, std::size_t offset, std::size_t width, const char* kind) {
  Field f;
  f.name = member_name(member);
  f.offset = offset;
  f.width = width;
  f.kind = kind;
  return f;
}

inline Field nested(const char* member, std::size_t offset, std::size_t width, const char* record) {
  Field f = leaf(member, offset, width, record);
  f.item = Item::record;
  return f;
}

inline Field list(const char* member, std::size_t offset, std::size_t element, std::size_t room, const char* kind,
                  const char* count, bool of_records) {
  Field f = leaf(member, offset, element, kind);
  f.item = Item::list;
  f.room = room;
  f.count = count;
  f.kind = kind;
  if (of_records) f.kind = std::string("@") + kind;
  return f;
}

inline Field select_by(const char* on, std::vector<std::pair<long, std::vector<Field>>> variants,
                    std::vector<Field> otherwise = {}) {
  Field f;
  f.item = Item::select;
  f.on = on;
  f.variants = std::move(variants);
  f.otherwise = std::move(otherwise);
  return f;
}

}  // namespace dissector_gen

// The member `m` of record type R, for sizeof and decltype.
#define DG_MEMBER(R, m) (std::declval<R&>().m)
#define DG_TYPE(R, m) std::remove_reference_t<decltype(DG_MEMBER(R, m))>
#define DG_ELEMENT(R, m) std::remove_reference_t<decltype(DG_MEMBER(R, m)[0])>

// A leaf field of kind `kind`.
#define LEAF(R, m, kind) ::dissector_gen::leaf(#m, offsetof(R, m), sizeof(DG_MEMBER(R, m)), kind)
// A nested record of type S.
#define REC(R, m, S)                                                                   \
  ([] { static_assert(std::is_same_v<DG_TYPE(R, m), S>, #R "." #m " is not a " #S); }(), \
   ::dissector_gen::nested(#m, offsetof(R, m), sizeof(S), #S))
// A list of leaves of kind `kind`, counted by the sibling `count`.
#define LIST(R, m, kind, count)                                                               \
  ::dissector_gen::list(#m, offsetof(R, m), sizeof(DG_MEMBER(R, m)[0]),                      \
                        std::extent_v<DG_TYPE(R, m)>, kind, count, false)
// A list of records of type S described as the record NAME (a form of S
// whose identifier is read as one kind), counted by the sibling `count`.
#define LIST_AS(R, m, S, NAME, count)                                                                 \
  ([] { static_assert(std::is_same_v<DG_ELEMENT(R, m), S>, #R "." #m " does not hold " #S); }(),   \
   ::dissector_gen::list(#m, offsetof(R, m), sizeof(S), std::extent_v<DG_TYPE(R, m)>, NAME, count, true))
// A list of records of type S, counted by the sibling `count`.
#define LIST_OF(R, m, S, count) LIST_AS(R, m, S, #S, count)
// A list of leaves with a name of its own in place of the member's.
#define LIST_NAMED(R, m, kind, count, name)                                                       \
  ::dissector_gen::list(name, offsetof(R, m), sizeof(DG_MEMBER(R, m)[0]), std::extent_v<DG_TYPE(R, m)>, \
                        kind, count, false)
// A leaf with a name of its own in place of the member's.
#define LEAF_NAMED(R, m, kind, name) ::dissector_gen::leaf(name, offsetof(R, m), sizeof(DG_MEMBER(R, m)), kind)

#endif
