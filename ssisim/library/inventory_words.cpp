// The words an inventory's reader and writer share: device and server state
// names, and the %XX form of a lock's user name.
#include "library/inventory_words.h"

#include <charconv>
#include <cstdio>

namespace ssisim::library {

// Gives states their inventory words and carries a lock's user name through a form without blanks.
// encode_user and decode_user are inverses: what one escapes, the other restores byte for byte. A
// state without a word of its own is written as "online".
const char* state_name(STATE s) {
  switch (s) {
    case STATE_ONLINE: return "online";
    case STATE_OFFLINE: return "offline";
    case STATE_DIAGNOSTIC: return "diagnostic";
    case STATE_RUN: return "run";
    case STATE_IDLE: return "idle";
    default: return "online";
  }
}

std::string decode_user(std::string_view text, bool& ok) {
  std::string out;
  ok = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    long long v = 0;
    // A % needs two characters behind it: for "%4", i + 2 equals the size 2, so the form is cut.
    if (i + 2 >= text.size()) {
      ok = false;
      return out;
    }
    std::string_view hex = text.substr(i + 1, 2);
    auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), v, 16);
    // Both characters must be consumed: "4G" parses as 4 but stops after one.
    if (ec != std::errc() || end != hex.data() + 2) {
      ok = false;
      return out;
    }
    out.push_back(static_cast<char>(v));
    i += 2;
  }
  return out;
}

std::string encode_user(std::string_view text) {
  std::string out;
  for (char c : text) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
                 c == '-' || c == '@';
    if (plain) {
      out.push_back(c);
    } else {
      char hex[4];
      // A char may be negative; without the unsigned char step 0xE9 would widen and print eight
      // digits.
      std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
      out += hex;
    }
  }
  return out;
}

}  // namespace ssisim::library
