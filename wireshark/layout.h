// The records as the dissector generator writes them out: the record
// catalogue of h/ (record_catalogue.h) turned into the items the dissector's
// Lua code walks (records.cpp).
#ifndef TOLMA_WIRESHARK_LAYOUT_H
#define TOLMA_WIRESHARK_LAYOUT_H

#include <cstddef>
#include <string>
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
  std::string d = designator != nullptr ? designator : "";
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

#endif
