// Writes the Lua dissector: the record descriptions of records.cpp, the
// name tables of the enumerations and the body table as Lua data, put in
// place of the line "-- @RECORDS@" of the dissector's code.
//
// Usage: gen_dissector TEMPLATE OUTPUT. Exit status 1, with a message, when
// a description does not fit its record (a leaf of the wrong width, an
// unknown record or kind, two records of one name) or a file cannot be read
// or written.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "cl_names.h"
#include "records.h"

namespace {

using namespace dissector_gen;

std::string st_quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Field keys: the member name, unless the same name is used with another
// kind, then the name and the kind.
class FieldKeys {
 public:
  void note(const std::string& name, const std::string& kind) { kinds_[name].insert(kind); }
  std::string key(const std::string& name, const std::string& kind) const {
    auto it = kinds_.find(name);
    if (it == kinds_.end() || it->second.size() <= 1) return name;
    return name + "_" + kind;
  }
  const std::map<std::string, std::set<std::string>>& all() const { return kinds_; }

 private:
  std::map<std::string, std::set<std::string>> kinds_;
};

struct Checker {
  const Constants& c;
  std::map<std::string, std::size_t> record_sizes;
  std::string error;

  bool leaf_kind(const std::string& where, const std::string& kind, std::size_t width) {
    if (kind == "text" || kind == "password") return true;
    auto it = c.leaf_widths.find(kind);
    if (it == c.leaf_widths.end()) {
      error = where + ": unknown kind " + kind;
      return false;
    }
    if (it->second != width) {
      error = where + ": " + std::to_string(width) + " bytes, a " + kind + " has " + std::to_string(it->second);
      return false;
    }
    return true;
  }

  bool fields(const std::string& record, std::size_t size, const std::vector<Field>& list) {
    for (const Field& f : list) {
      const std::string where = record + "." + f.name;
      switch (f.item) {
        case Item::leaf:
          if (!leaf_kind(where, f.kind, f.width)) return false;
          if (f.offset + f.width > size) return (error = where + " ends beyond its record", false);
          break;
        case Item::record: {
          auto it = record_sizes.find(f.kind);
          if (it == record_sizes.end()) return (error = where + ": no record " + f.kind, false);
          if (it->second != f.width) return (error = where + ": width differs from " + f.kind, false);
          break;
        }
        case Item::list:
          if (f.kind[0] == '@') {
            auto it = record_sizes.find(f.kind.substr(1));
            if (it == record_sizes.end()) return (error = where + ": no record " + f.kind.substr(1), false);
            if (it->second != f.width) return (error = where + ": element width differs from " + f.kind, false);
          } else if (!leaf_kind(where, f.kind, f.width)) {
            return false;
          }
          if (f.offset + f.width * f.room > size) return (error = where + " ends beyond its record", false);
          break;
        case Item::select:
          for (const auto& [value, items] : f.variants)
            if (!fields(record, size, items)) return false;
          if (!fields(record, size, f.otherwise)) return false;
          break;
      }
    }
    return true;
  }
};

void st_note_keys(FieldKeys& keys, const std::vector<Field>& list) {
  for (const Field& f : list) {
    if (f.item == Item::leaf) keys.note(f.name, f.kind);
    if (f.item == Item::list && f.kind[0] != '@') keys.note(f.name, f.kind);
    if (f.item == Item::select) {
      for (const auto& [value, items] : f.variants) st_note_keys(keys, items);
      st_note_keys(keys, f.otherwise);
    }
  }
}

void st_emit_fields(std::ostream& out, const FieldKeys& keys, const std::vector<Field>& list, int depth) {
  const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
  for (const Field& f : list) {
    out << indent;
    switch (f.item) {
      case Item::leaf:
        out << "{t=\"leaf\", n=" << st_quote(f.name) << ", o=" << f.offset << ", w=" << f.width
            << ", k=" << st_quote(f.kind) << ", f=" << st_quote(keys.key(f.name, f.kind)) << "},\n";
        break;
      case Item::record:
        out << "{t=\"rec\", n=" << st_quote(f.name) << ", o=" << f.offset << ", w=" << f.width
            << ", rec=" << st_quote(f.kind) << "},\n";
        break;
      case Item::list:
        out << "{t=\"list\", n=" << st_quote(f.name) << ", o=" << f.offset << ", w=" << f.width << ", room=" << f.room
            << ", count=" << st_quote(f.count) << ", ";
        if (f.kind[0] == '@') {
          out << "rec=" << st_quote(f.kind.substr(1)) << "},\n";
        } else {
          out << "k=" << st_quote(f.kind) << ", f=" << st_quote(keys.key(f.name, f.kind)) << "},\n";
        }
        break;
      case Item::select:
        out << "{t=\"select\", on=" << st_quote(f.on) << ", v={\n";
        for (const auto& [value, items] : f.variants) {
          out << indent << "  [" << value << "]={\n";
          st_emit_fields(out, keys, items, depth + 2);
          out << indent << "  },\n";
        }
        out << indent << "}, d={\n";
        st_emit_fields(out, keys, f.otherwise, depth + 1);
        out << indent << "}},\n";
        break;
    }
  }
}

void st_emit_names(std::ostream& out, const char* name, const CL_NAME_ENTRY* table, int size, bool has_end) {
  out << "NAMES." << name << " = {";
  for (int i = 0; i < size - (has_end ? 1 : 0); ++i)
    out << "[" << table[i].value << "]=" << st_quote(table[i].name) << ", ";
  out << "}\n";
}

template <typename Pairs>
void st_emit_pairs(std::ostream& out, const std::string& lhs, const Pairs& pairs) {
  out << lhs << " = {";
  for (const auto& [value, name] : pairs) out << "{" << value << ", " << st_quote(name) << "}, ";
  out << "}\n";
}

std::string st_generated(const Constants& c, const std::vector<Record>& recs, const std::vector<Body>& bodies,
                         const FieldKeys& keys) {
  std::ostringstream out;
  out << "-- Generated by gen_dissector from the records of h/: do not edit.\n";
  out << "local K = {ipc_header_size=" << c.ipc_header_size << ", max_message_size=" << c.max_message_size
      << ", csi_header_size=" << c.csi_header_size << ", csi_adi_header_size=" << c.csi_adi_header_size
      << ", v0_header_size=" << c.v0_header_size << ", message_header_size=" << c.message_header_size
      << ", extended=" << c.extended << ", acknowledge=" << c.acknowledge << ", intermediate=" << c.intermediate
      << ", type_ssi=" << c.type_ssi << ", event_log_types={";
  for (int32_t t : c.event_log_types) out << "[" << t << "]=true, ";
  out << "}, command_last=" << c.command_last << ", version_last=" << c.version_last;
  for (const auto& [name, value] : c.offsets) out << ", " << name << "=" << value;
  out << "}\n";
  // The widths of the leaf kinds, for the dissector's own reads.
  out << "local W = {";
  for (const auto& [kind, width] : c.leaf_widths) out << kind << "=" << width << ", ";
  out << "}\n";
  out << "local NAMES = {}\n";
  st_emit_names(out, "command", cl_command_table, cl_command_table_size, false);
  st_emit_names(out, "type", cl_type_table, cl_type_table_size, true);
  st_emit_names(out, "status", cl_status_table, cl_status_table_size, true);
  st_emit_names(out, "state", cl_state_table, cl_state_table_size, true);
  for (const auto& [name, pairs] : c.enums) {
    out << "NAMES." << name << " = {";
    for (const auto& [value, text] : pairs) out << "[" << value << "]=" << st_quote(text) << ", ";
    out << "}\n";
  }
  st_emit_pairs(out, "local MESSAGE_OPTIONS", c.message_options);
  st_emit_pairs(out, "local EXTENDED_OPTIONS", c.extended_options);
  out << "local TYPED_IDS = {";
  for (const auto& [value, kind] : c.typed_ids) out << "[" << value << "]=" << st_quote(kind) << ", ";
  out << "}\n";
  out << "local FIELDS = {\n";
  for (const auto& [name, kinds] : keys.all())
    for (const std::string& kind : kinds)
      out << "  {key=" << st_quote(keys.key(name, kind)) << ", label=" << st_quote(name) << ", kind=" << st_quote(kind)
          << "},\n";
  out << "}\n";
  out << "local RECORDS = {}\n";
  for (const Record& r : recs) {
    out << "RECORDS[" << st_quote(r.name) << "] = {name=" << st_quote(r.name) << ", size=" << r.size << ", items={\n";
    st_emit_fields(out, keys, r.fields, 1);
    out << "}}\n";
  }
  out << "local BODIES = {\n";
  for (const Body& b : bodies)
    out << "  {kind=" << (b.kind == Body::request ? "\"request\"" : "\"response\"") << ", version=" << b.version
        << ", command=" << b.command << ", mopt=" << static_cast<int>(b.message_option)
        << ", xopt=" << b.extended_option << ", record=" << st_quote(b.record)
        << ", whole_header=" << (b.whole_header ? "true" : "false") << "},\n";
  out << "}\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: gen_dissector TEMPLATE OUTPUT\n";
    return 1;
  }
  const Constants c = constants();
  const std::vector<Record> recs = records();
  const std::vector<Body> body_table = bodies();

  Checker check{c, {}, {}};
  for (const Record& r : recs) {
    if (!check.record_sizes.emplace(r.name, r.size).second) {
      std::cerr << "gen_dissector: two records are named " << r.name << "\n";
      return 1;
    }
  }
  for (const Record& r : recs) {
    if (!check.fields(r.name, r.size, r.fields)) {
      std::cerr << "gen_dissector: " << check.error << "\n";
      return 1;
    }
  }
  for (const Body& b : body_table) {
    if (b.record[0] != '\0' && check.record_sizes.count(b.record) == 0) {
      std::cerr << "gen_dissector: body " << b.record << " is not described\n";
      return 1;
    }
  }
  FieldKeys keys;
  for (const Record& r : recs) st_note_keys(keys, r.fields);

  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "gen_dissector: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::ostringstream code;
  std::string line;
  bool placed = false;
  while (std::getline(in, line)) {
    if (line == "-- @RECORDS@") {
      code << st_generated(c, recs, body_table, keys);
      placed = true;
    } else {
      code << line << "\n";
    }
  }
  if (!placed) {
    std::cerr << "gen_dissector: " << argv[1] << " has no line \"-- @RECORDS@\"\n";
    return 1;
  }
  std::ofstream out(argv[2]);
  out << code.str();
  out.close();
  if (!out) {
    std::cerr << "gen_dissector: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
