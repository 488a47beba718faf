// The words an inventory's reader and writer share.
#ifndef SSISIM_LIBRARY_INVENTORY_WORDS_H
#define SSISIM_LIBRARY_INVENTORY_WORDS_H

#include <string>
#include <string_view>

#include "defs.h"

namespace ssisim::library {

// The inventory's name of a device or server state ("online", "run", ...).
const char* state_name(STATE s);
// A user name from its inventory form, in which a byte other than letters,
// digits and ".", "_", "-", "@" is written %XX; `ok` false when a %XX is cut
// or not hexadecimal.
std::string decode_user(std::string_view text, bool& ok);
std::string encode_user(std::string_view text);

}  // namespace ssisim::library

#endif
