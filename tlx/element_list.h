// The results of requests that answer with one status per element (a
// volume, a pool, a CAP): gathered from their records, possibly over
// several batches, and reported as one list.
#ifndef TOLMA_TLX_ELEMENT_LIST_H
#define TOLMA_TLX_ELEMENT_LIST_H

#include <cstring>
#include <string>
#include <vector>

#include "exchange.h"
#include "ids.h"
#include "text_table.h"

template <typename Id>
struct ElementResult {
  Id id;
  STATUS status;
};

inline Json element_json(const VOLID& id) { return {{"volume", label_json(id)}}; }
inline Json element_json(const POOLID& id) { return {{"pool", id.pool.get()}}; }
inline Json element_json(const CAPID& id) { return json_of(id); }
inline std::string element_text(const VOLID& id) { return text_of(id); }
inline std::string element_text(const POOLID& id) { return std::to_string(id.pool.get()); }
inline std::string element_text(const CAPID& id) { return text_of(id); }

// Gathers the elements of a record whose count (16 bits) is at `count_at`,
// identifiers at `ids_at` and statuses at `statuses_at`.
template <typename Id>
Accept gather_elements(std::vector<ElementResult<Id>>& out, size_t count_at, size_t ids_at, size_t statuses_at) {
  return [&out, count_at, ids_at, statuses_at](ACS_RESPONSE_TYPE, const Record& record) -> std::string {
    unsigned count = load_be16(record.bytes + count_at);
    if (count > static_cast<unsigned>(MAX_ID_COUNT))
      return "a list of " + std::to_string(count) + " elements, more than a response holds";
    if (out.size() + count > 100000) return "too many elements in all";
    for (unsigned i = 0; i < count; ++i) {
      ElementResult<Id> e{};
      std::memcpy(&e.id, record.bytes + ids_at + i * sizeof(Id), sizeof(Id));
      e.status = static_cast<STATUS>(static_cast<int32_t>(load_be32(record.bytes + statuses_at + sizeof(STATUS) * i)));
      out.push_back(e);
    }
    return "";
  };
}

// Prints `doc` with the elements under `key`, and `heading` then a table
// of them as text; any element that failed makes the exit status
// EXIT_REFUSED, and so does a response that lists none of them.
template <typename Id>
int report_elements(const Context& ctx, const std::string& what, Json doc, const std::string& heading, const char* key,
                    const char* column, const std::vector<ElementResult<Id>>& results) {
  Json list = Json::array();
  TextTable table({column, "STATUS"});
  std::vector<std::string> failed;
  for (const ElementResult<Id>& r : results) {
    Json j = element_json(r.id);
    j["status"] = acs_status(r.status);
    list.push_back(j);
    table.add({element_text(r.id), acs_status(r.status)});
    if (r.status != STATUS_SUCCESS) failed.push_back(what + ": " + element_text(r.id) + ": " + acs_status(r.status));
  }
  if (results.empty()) failed.push_back(what + ": the response lists no element");
  doc[key] = list;
  std::string text = heading + (results.empty() ? "" : table.str());
  if (!failed.empty()) return ctx.output().partial(doc, text, failed);
  return ctx.output().success(doc, text);
}

#endif
