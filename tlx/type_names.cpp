/*
 * Turns the media query's answer into maps from type number to name, and looks names up in them
 * for the reports. A failed query gives empty maps, which the lookups treat like any unknown type,
 * so callers need no separate error path.
 */
#include "type_names.h"

#include "entries.h"
#include "queries.h"

namespace {

// An empty name counts as unknown: type 7 with no entry or an empty one gives "7".
std::string st_text(const std::map<int, std::string>& names, int type) {
  auto it = names.find(type);
  if (it == names.end() || it->second.empty()) return std::to_string(type);
  return it->second + " (" + std::to_string(type) + ")";
}

Json st_name(const std::map<int, std::string>& names, int type) {
  auto it = names.find(type);
  if (it == names.end() || it->second.empty()) return nullptr;
  return it->second;
}

}  // namespace

std::string TypeNames::media_text(int media_type) const { return st_text(media, media_type); }
std::string TypeNames::drive_text(int drive_type) const { return st_text(drives, drive_type); }
Json TypeNames::media_name(int media_type) const { return st_name(media, media_type); }
Json TypeNames::drive_name(int drive_type) const { return st_name(drives, drive_type); }

TypeNames type_names_of(const QU_MEDIA_RESPONSE& media) {
  TypeNames names;
  // The keys read below must match those media_json writes.
  Json doc = media_json(media);
  for (const auto& m : doc["media_types"]) names.media[m["media_type"].get<int>()] = m["name"].get<std::string>();
  for (const auto& d : doc["drive_types"]) {
    int type = d["drive_type"].get<int>();
    names.drives[type] = d["name"].get<std::string>();
    // A drive type whose list is empty gets no entry in reads, as the entry is created by the
    // first push.
    for (const auto& k : d["media_types"]) names.reads[type].push_back(k.get<int>());
  }
  return names;
}

TypeNames ask_type_names(const Context& ctx) {
  static QU_MEDIA_RESPONSE media;
  // The static record outlives the call, so it is cleared to keep an earlier answer from showing
  // through.
  media = {};
  if (!query_media(ctx, media).ok()) return {};
  return type_names_of(media);
}
