#include "json_text.h"

namespace {

constexpr char REPLACEMENT[] = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed sequence at `at`, 0 when none starts there.
std::size_t st_sequence(std::string_view t, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(t[i]); };
  unsigned char b = byte(at);
  if (b < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    if (b == 0xE0) low = 0xA0;   // no overlong forms
    if (b == 0xED) high = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    if (b == 0xF0) low = 0x90;   // no overlong forms
    if (b == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return 0;
  }
  if (at + length > t.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  return length;
}

// Appends the well-formed sequence at `at`, or U+FFFD for the one byte
// that starts none; the place after what it read.
std::size_t st_append_sequence(std::string& out, std::string_view text, std::size_t at) {
  const std::size_t n = st_sequence(text, at);
  if (n == 0) {
    out += REPLACEMENT;
    return at + 1;
  }
  out.append(text.substr(at, n));
  return at + n;
}

// The bytes that stand for themselves inside a JSON string: printable
// ASCII but quote and backslash (and DEL, which the JSON library leaves
// alone too).
bool st_plain(unsigned char b) { return b >= 0x20 && b < 0x80 && b != '"' && b != '\\'; }

void st_escape(std::string& out, unsigned char b) {
  switch (b) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: {
      static constexpr char HEX[] = "0123456789abcdef";
      const char u[] = {'\\', 'u', '0', '0', HEX[b >> 4], HEX[b & 0xF]};
      out.append(u, sizeof u);
    }
  }
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t at = 0; at < text.size();) {
    std::size_t run = at;
    while (run < text.size() && st_plain(static_cast<unsigned char>(text[run]))) ++run;
    out.append(text.data() + at, run - at);
    at = run;
    if (at == text.size()) break;
    const unsigned char b = static_cast<unsigned char>(text[at]);
    if (b < 0x80) {
      st_escape(out, b);
      ++at;
      continue;
    }
    at = st_append_sequence(out, text, at);
  }
  out += '"';
}

std::string json_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    at = st_append_sequence(out, text, at);
  }
  return out;
}
