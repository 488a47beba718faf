/*
 * Turns the text forms of library identifiers and volume labels into structs and back, and builds
 * the JSON of each. The comma-separated ids go through st_numbers, which checks the whole text
 * before a struct is filled, so a caller gets a complete id or std::nullopt. Labels are judged by
 * volume_label_problem, which parse_volume uses as its test and callers use for their messages. In
 * the other direction the text_of overloads read the structs, and the json_of overloads build on
 * text_of and on one another. Nothing is kept between calls.
 */
#include "ids.h"

#include <charconv>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "json_text.h"

namespace {

// Splits "a,b,c" into exactly `n` numbers 0..127.
bool st_numbers(const std::string& text, size_t n, std::vector<int>& out) {
  out.clear();
  size_t i = 0;
  while (out.size() < n) {
    size_t start = i;
    int value = 0;
    // Three digits at most keep `value` within 999, so it cannot overflow. A fourth digit is left
    // unread and fails the comma or end check below: "0128" is read as 12 and then meets '8'.
    // Leading zeros within three digits pass, so "007" is 7.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 3) {
      value = value * 10 + (text[i] - '0');
      ++i;
    }
    // No digit read means an empty component or a foreign character, as in "", "0,,1" or "-1".
    if (i == start || value > 127) return false;
    out.push_back(value);
    // A comma is consumed only when another number must follow, so for n = 2 the text "0,1," stops
    // at index 3 and fails the final length check.
    if (out.size() < n) {
      if (i >= text.size() || text[i] != ',') return false;
      ++i;
    }
  }
  return i == text.size();
}

// The cast loses nothing for numbers from st_numbers, which refuses those above 127, the largest
// int8_t.
int8_t st_i8(int v) { return static_cast<int8_t>(v); }

bool st_label_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '$' || c == '#' ||
         c == '-' || c == '_';
}

}  // namespace

std::optional<ACS> parse_acs(const std::string& text) {
  std::vector<int> v;
  if (!st_numbers(text, 1, v)) return std::nullopt;
  return st_i8(v[0]);
}

std::optional<LSMID> parse_lsm(const std::string& text) {
  std::vector<int> v;
  if (!st_numbers(text, 2, v)) return std::nullopt;
  return LSMID{st_i8(v[0]), st_i8(v[1])};
}

std::optional<CAPID> parse_cap(const std::string& text) {
  std::vector<int> v;
  if (!st_numbers(text, 3, v)) return std::nullopt;
  return CAPID{{st_i8(v[0]), st_i8(v[1])}, st_i8(v[2])};
}

std::optional<PANELID> parse_panel(const std::string& text) {
  std::vector<int> v;
  if (!st_numbers(text, 3, v)) return std::nullopt;
  return PANELID{{st_i8(v[0]), st_i8(v[1])}, st_i8(v[2])};
}

std::optional<DRIVEID> parse_drive(const std::string& text) {
  std::vector<int> v;
  if (!st_numbers(text, 4, v)) return std::nullopt;
  // The braces follow the nesting of the struct: "0,0,10,1" becomes lsm_id {0, 0}, then panel 10,
  // then drive 1.
  return DRIVEID{{{st_i8(v[0]), st_i8(v[1])}, st_i8(v[2])}, st_i8(v[3])};
}

std::optional<PORTID> parse_port(const std::string& text) {
  std::vector<int> v;
  if (!st_numbers(text, 2, v)) return std::nullopt;
  return PORTID{st_i8(v[0]), st_i8(v[1])};
}

std::optional<CELLID> parse_cell(const std::string& text) {
  std::vector<int> v;
  if (!st_numbers(text, 5, v)) return std::nullopt;
  return CELLID{{{st_i8(v[0]), st_i8(v[1])}, st_i8(v[2])}, st_i8(v[3]), st_i8(v[4])};
}

std::optional<POOL> parse_pool(const std::string& text) {
  // Without the empty check the loop would not run and "" would come back as pool 0. Leading zeros
  // count toward the five characters: "00007" is pool 7, while "000007" is refused.
  if (text.empty() || text.size() > 5) return std::nullopt;
  POOL value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > 65534) return std::nullopt;
  return value;
}

// An empty result means the label is good. The tests run in the order empty, too long, bad
// character, and the first that applies gives the message.
std::string volume_label_problem(const std::string& text) {
  if (text.empty()) return "a volume label is 1 to 6 characters; this one is empty";
  if (text.size() > EXTERNAL_LABEL_SIZE)
    return "volume label \"" + text + "\" is longer than " + std::to_string(EXTERNAL_LABEL_SIZE) + " characters";
  for (char c : text)
    if (!st_label_char(c))
      return "volume label \"" + text + "\" has a character other than letters, digits and $ # - _";
  return "";
}

std::optional<VOLID> parse_volume(const std::string& text) {
  if (!volume_label_problem(text).empty()) return std::nullopt;
  // The zeroed struct leaves NULs after a label shorter than six characters, which is where
  // text_of stops. The length check inside volume_label_problem bounds the copy below.
  VOLID id{};
  // Labels are upper case on the cartridges; "vol001" means VOL001.
  for (size_t i = 0; i < text.size(); ++i)
    id.external_label[i] = (text[i] >= 'a' && text[i] <= 'z') ? static_cast<char>(text[i] - 'a' + 'A') : text[i];
  return id;
}

std::optional<VOLRANGE> parse_volume_range(const std::string& text) {
  // No label may contain a dot, so the first ".." is the separator. In "A..B..C" the second part
  // is "B..C", which parse_volume refuses, as it does the empty part of "VOL001..".
  size_t dots = text.find("..");
  std::optional<VOLID> first = parse_volume(dots == std::string::npos ? text : text.substr(0, dots));
  std::optional<VOLID> last = dots == std::string::npos ? first : parse_volume(text.substr(dots + 2));
  if (!first || !last) return std::nullopt;
  VOLRANGE r{};
  r.start_vol_id = *first;
  r.end_vol_id = *last;
  return r;
}

namespace {

// Numbers joined by commas, written in one piece (whole-library reports
// ask for hundreds of thousands of these).
std::string st_joined(std::initializer_list<int> numbers) {
  // The longest list passed in is a CELLID's five numbers: at 11 characters for the longest int,
  // plus four commas, that is 59 characters. Check this size again before joining more numbers.
  char text[64];
  char* end = text;
  for (int n : numbers) {
    if (end != text) *end++ = ',';
    end = std::to_chars(end, text + sizeof text, n).ptr;
  }
  // std::to_chars writes no terminating NUL, so the string is built from the two pointers.
  return std::string(text, end);
}

}  // namespace

std::string text_of(ACS acs) { return st_joined({acs}); }
std::string text_of(const LSMID& id) { return st_joined({id.acs, id.lsm}); }
std::string text_of(const CAPID& id) { return st_joined({id.lsm_id.acs, id.lsm_id.lsm, id.cap}); }
std::string text_of(const PANELID& id) { return st_joined({id.lsm_id.acs, id.lsm_id.lsm, id.panel}); }
std::string text_of(const DRIVEID& id) {
  return st_joined({id.panel_id.lsm_id.acs, id.panel_id.lsm_id.lsm, id.panel_id.panel, id.drive});
}
std::string text_of(const PORTID& id) { return st_joined({id.acs, id.port}); }
std::string text_of(const CELLID& id) {
  return st_joined({id.panel_id.lsm_id.acs, id.panel_id.lsm_id.lsm, id.panel_id.panel, id.row, id.col});
}
std::string text_of(const VOLID& id) {
  // The bound matters for a label that fills all its characters and has no NUL. A label of NULs
  // alone gives "", which st_mount takes as no volume named.
  return std::string(id.external_label, strnlen(id.external_label, EXTERNAL_LABEL_SIZE));
}

Json label_json(const VOLID& id) { return json_text(text_of(id)); }

Json json_of(ACS acs) {
  Json j;
  j["id"] = text_of(acs);
  j["acs"] = acs;
  return j;
}
// Each id's object is its parent's with the id text replaced and its own number added.
Json json_of(const LSMID& id) {
  Json j = json_of(id.acs);
  j["id"] = text_of(id);
  j["lsm"] = id.lsm;
  return j;
}
Json json_of(const CAPID& id) {
  Json j = json_of(id.lsm_id);
  j["id"] = text_of(id);
  j["cap"] = id.cap;
  return j;
}
Json json_of(const PANELID& id) {
  Json j = json_of(id.lsm_id);
  j["id"] = text_of(id);
  j["panel"] = id.panel;
  return j;
}
Json json_of(const DRIVEID& id) {
  Json j = json_of(id.panel_id);
  j["id"] = text_of(id);
  j["drive"] = id.drive;
  return j;
}
// A port belongs directly to an acs, so its object starts from the acs and has no "lsm" member.
Json json_of(const PORTID& id) {
  Json j = json_of(id.acs);
  j["id"] = text_of(id);
  j["port"] = id.port;
  return j;
}
Json json_of(const CELLID& id) {
  Json j = json_of(id.panel_id);
  j["id"] = text_of(id);
  j["row"] = id.row;
  j["column"] = id.col;
  return j;
}

bool same(const LSMID& a, const LSMID& b) { return a.acs == b.acs && a.lsm == b.lsm; }
bool same(const CAPID& a, const CAPID& b) { return same(a.lsm_id, b.lsm_id) && a.cap == b.cap; }
// There is no overload for PANELID, so the panel number is compared here, next to the lsm.
bool same(const DRIVEID& a, const DRIVEID& b) {
  return same(a.panel_id.lsm_id, b.panel_id.lsm_id) && a.panel_id.panel == b.panel_id.panel && a.drive == b.drive;
}
bool same(const CELLID& a, const CELLID& b) {
  return same(a.panel_id.lsm_id, b.panel_id.lsm_id) && a.panel_id.panel == b.panel_id.panel && a.row == b.row &&
         a.col == b.col;
}
bool same(const PORTID& a, const PORTID& b) { return a.acs == b.acs && a.port == b.port; }
// Comparing the text forms ignores whatever bytes follow the first NUL. Case counts, which suits
// labels from parse_volume because they are already upper case.
bool same(const VOLID& a, const VOLID& b) { return text_of(a) == text_of(b); }
