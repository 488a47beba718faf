#include "profiles.h"

#include "check/check_profile.h"
#include "check/default_profile.h"

namespace ssisim {

namespace {

struct ProfileEntry {
  std::string_view name;
  std::unique_ptr<Profile> (*make)(const LibraryConfig& library, std::string& error);
};

// The first is the default.
const ProfileEntry st_profiles[] = {
    {"library", [](const LibraryConfig& library, std::string& error) { return make_library_profile(library, error); }},
    {"check", [](const LibraryConfig&, std::string&) { return make_check_profile(); }},
    {"default", [](const LibraryConfig&, std::string&) { return make_default_profile(); }},
};

}  // namespace

const std::vector<std::string_view>& profile_names() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> v;
    for (const ProfileEntry& p : st_profiles) v.push_back(p.name);
    return v;
  }();
  return names;
}

std::unique_ptr<Profile> make_profile(std::string_view name, const LibraryConfig& library, std::string& error) {
  for (const ProfileEntry& p : st_profiles)
    if (p.name == name) return p.make(library, error);
  error = "unknown profile \"" + std::string(name) + "\"";
  return nullptr;
}

}  // namespace ssisim
