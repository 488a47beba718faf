// The profiles the program knows, by the name given to --profile: the one
// table that --help, the option check and the start-up read.
#ifndef SSISIM_PROFILES_H
#define SSISIM_PROFILES_H

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "library/config.h"
#include "protocol/profile.h"

namespace ssisim {

// The names make_profile accepts, for --help; the first is the default.
const std::vector<std::string_view>& profile_names();

// The profile called `name`; the library profile is made with `library`.
// Null with a message in `error` for an unknown name, or when the library's
// inventory or state file cannot be read.
std::unique_ptr<Profile> make_profile(std::string_view name, const LibraryConfig& library, std::string& error);

}  // namespace ssisim

#endif
