/*
 * Turns the text of a changer configuration into a slot map and a set of drives and CAPs, refusing
 * the whole text at the first bad line. read_changer_config loads the file within a size limit and
 * hands it to parse_changer_config, which splits each line into words and acts on the first.
 * Panels go in through add_panel, which keeps the panel list, the first slot of each panel and the
 * key index in step. cell_of and slot_of then use those three to translate between slot numbers
 * and cells in both directions.
 */
#include "changer_config.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "ids.h"

namespace {

constexpr size_t MAX_CONFIG_BYTES = 1 << 20;
constexpr size_t MAX_LINE = 1024;
constexpr int MAX_DRIVE_INDEX = 1000;

// Any run of white space separates words, so tabs and the carriage return of a CRLF line end
// vanish, and no word is empty.
std::vector<std::string> st_words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

// A whole decimal number within [low, high].
std::optional<int> st_int(const std::string& text, int low, int high) {
  // Nine digits at most keep v within a 32-bit int, so the sum below cannot overflow. Leading
  // zeros count towards the nine.
  if (text.empty() || text.size() > 9) return std::nullopt;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  if (v < low || v > high) return std::nullopt;
  return v;
}

// "rows=R" / "cols=C".
std::optional<int> st_key(const std::string& word, const std::string& key) {
  // rfind with position 0 tests only the start of the word, so it acts as a prefix test. With key
  // "rows", "rows=12" gives 12, while "rows=0" and "rows=" give nothing.
  if (word.rfind(key + "=", 0) != 0) return std::nullopt;
  return st_int(word.substr(key.size() + 1), 1, 100);
}

// Packs the three numbers into one integer, a byte each: panel 0,1,10 becomes 0x00010A, or 266.
// The cast to uint8_t comes first so that a negative field cannot spread its sign bits over its
// neighbours.
uint32_t st_key(const PANELID& p) {
  return static_cast<uint32_t>(static_cast<uint8_t>(p.lsm_id.acs)) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(p.lsm_id.lsm)) << 8 | static_cast<uint8_t>(p.panel);
}

// The same packing for a CAP. Panel and CAP keys can be equal, so the two kinds must not share one
// set or map.
uint32_t st_key(const CAPID& c) {
  return static_cast<uint32_t>(static_cast<uint8_t>(c.lsm_id.acs)) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(c.lsm_id.lsm)) << 8 | static_cast<uint8_t>(c.cap);
}

}  // namespace

int ChangerConfig::storage_slots() const { return slots_; }

bool ChangerConfig::add_panel(const ChangerPanel& panel) {
  // The place stored is the one the panel gets from push_back below. A duplicate leaves the whole
  // configuration unchanged.
  if (!panel_at_.emplace(st_key(panel.panel), panels.size()).second) return false;
  panels.push_back(panel);
  // With panels of 2x3 and then 4x5 the first slots are 1 and 7, and slots_ ends at 26.
  first_slot_.push_back(slots_ + 1);
  slots_ += panel.rows * panel.cols;
  return true;
}

std::optional<CELLID> ChangerConfig::cell_of(int slot) const {
  // This also covers a map without panels, where slots_ is 0. Past this check first_slot_ begins
  // with 1, so upper_bound cannot return begin() and the subtraction below cannot wrap.
  if (slot < 1 || slot > slots_) return std::nullopt;
  // The last panel whose first slot is at or before `slot`.
  size_t at =
      static_cast<size_t>(std::upper_bound(first_slot_.begin(), first_slot_.end(), slot) - first_slot_.begin()) - 1;
  const ChangerPanel& p = panels[at];
  // Continuing with panels of 2x3 and 4x5: slot 12 falls in the second panel, left is 12 - 7 = 5,
  // and 5 columns give row 1, column 0.
  int left = slot - first_slot_[at];
  return CELLID{p.panel, static_cast<ROW>(left / p.cols), static_cast<COL>(left % p.cols)};
}

int ChangerConfig::slot_of(const CELLID& cell) const {
  auto found = panel_at_.find(st_key(cell.panel_id));
  if (found == panel_at_.end()) return 0;
  const ChangerPanel& p = panels[found->second];
  // A known panel is not enough: a cell beyond the configured rows or columns would otherwise
  // yield a slot of this panel's later rows or of the next panel.
  if (cell.row < 0 || cell.row >= p.rows || cell.col < 0 || cell.col >= p.cols) return 0;
  return first_slot_[found->second] + cell.row * p.cols + cell.col;
}

std::optional<ChangerConfig> parse_changer_config(const std::string& text, const std::string& name,
                                                  std::string& error) {
  ChangerConfig config;
  std::set<uint32_t> caps_named;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  // Reads number by reference, so the message carries the line being parsed at the time of the
  // call.
  auto fail = [&](const std::string& reason) {
    error = name + ":" + std::to_string(number) + ": " + reason;
    return std::nullopt;
  };
  while (std::getline(in, line)) {
    ++number;
    if (line.size() > MAX_LINE) return fail("line longer than " + std::to_string(MAX_LINE) + " characters");
    std::vector<std::string> w = st_words(line);
    // A # counts only at the start of the first word; later in a line it is ordinary text.
    if (w.empty() || w[0][0] == '#') continue;
    const std::string& key = w[0];
    if (key == "socket") {
      if (w.size() != 2 || !st_int(w[1], 1, 65535)) return fail("socket takes one port number (1 to 65535)");
      // The port is checked as a number but kept as text. When a single-value keyword such as this
      // is repeated, the last line wins.
      config.socket = w[1];
    } else if (key == "timeout") {
      std::optional<int> t = w.size() == 2 ? st_int(w[1], 1, 86400) : std::nullopt;
      if (!t) return fail("timeout takes a number of seconds (1 to 86400)");
      config.timeout = *t;
    } else if (key == "state") {
      if (w.size() != 2) return fail("state takes one file name (without blanks)");
      config.state_file = w[1];
    } else if (key == "amanda-drive") {
      std::optional<int> d = w.size() == 2 ? st_int(w[1], 0, MAX_DRIVE_INDEX) : std::nullopt;
      if (!d) return fail("amanda-drive takes a drive index");
      config.amanda_drive = *d;
    } else if (key == "panel") {
      if (w.size() != 4) return fail("panel takes A,L,P (or A,L,P1-P2), rows=R and cols=C");
      std::string id = w[1];
      // -1 marks a word without a range, since a parsed end is 0 or more.
      int last = -1;
      size_t dash = id.find('-');
      if (dash != std::string::npos) {
        // For "0,1,2-5" the dash splits the word into last = 5 and id "0,1,2", which parse_panel
        // then reads as the first panel.
        std::optional<int> l = st_int(id.substr(dash + 1), 0, 127);
        if (!l) return fail("\"" + w[1] + "\" is not a panel range A,L,P1-P2");
        last = *l;
        id = id.substr(0, dash);
      }
      std::optional<PANELID> panel = parse_panel(id);
      if (!panel) return fail("\"" + w[1] + "\" is not a panel id A,L,P");
      std::optional<int> rows = st_key(w[2], "rows");
      std::optional<int> cols = st_key(w[3], "cols");
      if (!rows || !cols) return fail("panel needs rows=R and cols=C, each 1 to 100, in that order");
      if (last < 0) last = panel->panel;
      if (last < panel->panel) return fail("panel range \"" + w[1] + "\" ends before it begins");
      // A single panel runs this loop once. The counter is an int so that it can step past the
      // last panel whatever the width of PANEL.
      for (int p = panel->panel; p <= last; ++p) {
        PANELID each = *panel;
        each.panel = static_cast<PANEL>(p);
        // Tested before adding, by subtraction, so the total never passes the limit. Rows and
        // columns are at most 100 each, so the product is at most 10000.
        if (config.storage_slots() > MAX_CHANGER_SLOTS - *rows * *cols)
          return fail("the panels make more than " + std::to_string(MAX_CHANGER_SLOTS) +
                      " storage slots, more than a changer has");
        if (!config.add_panel({each, *rows, *cols})) return fail("panel " + text_of(each) + " is named twice");
      }
    } else if (key == "drive") {
      if (w.size() != 3 && w.size() != 4) return fail("drive takes an index, a drive id A,L,P,D and maybe a device");
      std::optional<int> index = st_int(w[1], 0, MAX_DRIVE_INDEX);
      if (!index) return fail("\"" + w[1] + "\" is not a drive index (0 to " + std::to_string(MAX_DRIVE_INDEX) + ")");
      std::optional<DRIVEID> drive = parse_drive(w[2]);
      if (!drive) return fail("\"" + w[2] + "\" is not a drive id A,L,P,D");
      if (config.drives.count(*index) != 0) return fail("drive index " + w[1] + " is named twice");
      // The map is keyed by index, so finding the same drive under another index takes a walk
      // through the entries.
      for (const auto& [i, d] : config.drives)
        if (same(d.drive, *drive)) return fail("drive " + w[2] + " already has index " + std::to_string(i));
      config.drives[*index] = {*drive, w.size() == 4 ? w[3] : ""};
    } else if (key == "cap") {
      std::optional<CAPID> cap = w.size() == 2 ? parse_cap(w[1]) : std::nullopt;
      if (!cap) return fail("cap takes one CAP id A,L,C");
      // The set exists only to catch duplicates; config.caps keeps the order of the lines, which
      // the slot numbering needs.
      if (!caps_named.insert(st_key(*cap)).second) return fail("CAP " + w[1] + " is named twice");
      if (config.caps.size() >= static_cast<size_t>(MAX_CHANGER_CAPS))
        return fail("more than " + std::to_string(MAX_CHANGER_CAPS) + " CAPs");
      config.caps.push_back(*cap);
    } else {
      return fail("unknown keyword \"" + key + "\"");
    }
  }
  number = 0;
  // These two checks concern the file as a whole, so their messages carry no line number.
  if (config.panels.empty()) {
    error = name + ": no panel line: the changer has no slots";
    return std::nullopt;
  }
  if (config.drives.empty()) {
    error = name + ": no drive line: the changer has no drives";
    return std::nullopt;
  }
  return config;
}

std::optional<ChangerConfig> read_changer_config(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot be read";
    return std::nullopt;
  }
  std::string text;
  char buffer[8192];
  // The last, partly filled read sets the stream to failed but still delivers bytes; gcount()
  // keeps that tail from being lost.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<size_t>(in.gcount()));
    // Checked after each block, so an oversized file is dropped at most one buffer beyond the
    // limit instead of being read whole.
    if (text.size() > MAX_CONFIG_BYTES) {
      error = path + ": larger than " + std::to_string(MAX_CONFIG_BYTES) + " bytes";
      return std::nullopt;
    }
  }
  return parse_changer_config(text, path, error);
}
