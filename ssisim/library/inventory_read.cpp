// Reading an inventory text into the library model.
#include "library/model.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "library/inventory_words.h"

namespace ssisim::library {

namespace {

// Turns an inventory text, one definition to a line, into the tables of a Model, refusing the
// first line that breaks a rule. load_inventory_file and parse_inventory both push text through
// InventoryParser, which joins the pieces into whole lines and hands each to Reader; Reader splits
// it into words and picks a handler by the first. Handlers check a line against what earlier lines
// put in the model, so a definition must come before the lines that refer to it. The first failure
// stops the parse and leaves the model partly filled. InventoryParser::finish must follow the last
// piece: it makes the checks that need the whole text and brings the indexes up to date.
struct StateName {
  const char* name;
  STATE state;
};
constexpr StateName st_device_states[] = {{"online", STATE_ONLINE},
                                          {"offline", STATE_OFFLINE},
                                          {"diagnostic", STATE_DIAGNOSTIC}};

// The whole text must be one decimal number: from_chars takes a minus sign but no plus or leading
// blank, and anything left behind the digits, as in "12x", is refused. On failure out keeps its
// old value.
bool st_number(std::string_view text, long long low, long long high, long long& out) {
  if (text.empty()) return false;
  long long v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high) return false;
  out = v;
  return true;
}

// A comma-separated list of `count` numbers, each within [low, high].
bool st_numbers(std::string_view text, std::size_t count, long long low, long long high, long long* out) {
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t comma = text.find(',');
    // The last number takes all that is left, so one number too many is caught here: "1,2,3" with
    // a count of 2 gives "1" and then "2,3", which st_number refuses.
    std::string_view part = i + 1 < count ? text.substr(0, comma) : text;
    if (i + 1 < count && comma == std::string_view::npos) return false;
    if (!st_number(part, low, high, out[i])) return false;
    if (i + 1 < count) text.remove_prefix(comma + 1);
  }
  return true;
}

// Checks one line at a time and enters it in the model. It keeps beside the model what the model's
// tables do not answer directly: which cells are taken and which labels wait in a CAP.
class Reader {
 public:
  Reader(Model& model, std::string& error) : model_(model), error_(error) {}

  // The words are views into text, not copies, so text must stay unchanged until this returns.
  // Returns true for blank lines and comments as well.
  bool line(std::size_t number, std::string_view text) {
    number_ = number;
    words_.clear();
    std::size_t i = 0;
    while (i < text.size()) {
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) ++i;
      if (i >= text.size()) break;
      std::size_t j = i;
      while (j < text.size() && text[j] != ' ' && text[j] != '\t' && text[j] != '\r') ++j;
      words_.push_back(text.substr(i, j - i));
      i = j;
    }
    // A '#' marks a comment only at the start of the first word; further along the line it is an
    // ordinary character.
    if (words_.empty() || words_[0][0] == '#') return true;
    std::string_view kind = words_[0];
    if (kind == "server") return server();
    if (kind == "next-lock") return next_lock();
    if (kind == "media") return media();
    if (kind == "drivetype") return drive_type();
    if (kind == "acs") return acs();
    if (kind == "lsm") return lsm();
    if (kind == "panel") return panel();
    if (kind == "cap") return cap();
    if (kind == "drive") return drive();
    if (kind == "port") return port();
    if (kind == "pool") return pool();
    if (kind == "volume") return volume();
    if (kind == "waiting") return waiting();
    return fail("unknown line kind \"%.40s\"", std::string(kind).c_str());
  }

  // Run once, after the last line, because only then are all media types known. That a media type
  // names only defined drive types is already seen to by media(), so this counts the other way
  // round: the media types for each drive type.
  bool finish() {
    // Every drive type a media type names must be in the drive type table,
    // and no drive type may read more media types than its entry lists.
    for (const DriveType& d : model_.drive_types) {
      int n = 0;
      for (const MediaType& m : model_.media)
        if (std::find(m.drive_types.begin(), m.drive_types.end(), d.code) != m.drive_types.end()) ++n;
      if (n > MAX_COMPAT_MEDIA_TYPES) {
        number_ = 0;
        error_ = "drive type " + std::to_string(d.code) + " reads more than 16 media types";
        return false;
      }
    }
    return true;
  }

 private:
  // Returns false in every case, so that a check can end with "return fail(...)". The format
  // attribute counts from 2 because the object itself is argument 1. Long messages are cut to the
  // buffers, not refused.
  bool fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    char line[320];
    std::snprintf(line, sizeof line, "line %zu: %s", number_, text);
    error_ = line;
    return false;
  }

  // Splits the attributes behind the first `fixed` words into key=value
  // pairs; every key must be one of `allowed`.
  bool attributes(std::size_t fixed, std::initializer_list<std::string_view> allowed) {
    // The views of the line before point into text that may be gone, so they are dropped before
    // anything is looked up.
    attrs_.clear();
    for (std::size_t i = fixed; i < words_.size(); ++i) {
      std::string_view w = words_[i];
      // Only the first '=' splits, so a value may hold more of them, and it may be empty; an empty
      // key is refused.
      std::size_t eq = w.find('=');
      if (eq == std::string_view::npos || eq == 0)
        return fail("expected key=value, found \"%.40s\"", std::string(w).c_str());
      std::string_view key = w.substr(0, eq);
      if (std::find(allowed.begin(), allowed.end(), key) == allowed.end())
        return fail("unknown attribute \"%.40s\"", std::string(key).c_str());
      for (const auto& a : attrs_)
        if (a.first == key) return fail("attribute \"%.40s\" given twice", std::string(key).c_str());
      attrs_.emplace_back(key, w.substr(eq + 1));
    }
    return true;
  }

  // Null means the attribute was not given, while "key=" gives a pointer to an empty value. The
  // pointer holds until the next call of attributes(), which must have run for this line.
  const std::string_view* attr(std::string_view key) const {
    for (const auto& a : attrs_)
      if (a.first == key) return &a.second;
    return nullptr;
  }

  bool need_words(std::size_t n, const char* form) {
    if (words_.size() < n) return fail("too few fields; expected %s", form);
    return true;
  }

  // When an optional attribute is missing, out is left alone, so the value the caller set
  // beforehand is the default.
  bool attr_number(std::string_view key, long long low, long long high, long long& out, bool required) {
    const std::string_view* v = attr(key);
    if (v == nullptr) {
      if (required) return fail("missing attribute \"%s\"", std::string(key).c_str());
      return true;
    }
    if (!st_number(*v, low, high, out)) {
      char what[96];
      std::snprintf(what, sizeof what, "%.20s must be a number from %lld to %lld", std::string(key).c_str(), low, high);
      // The finished message goes through "%s" so that nothing in it is read as a format.
      return fail("%s", what);
    }
    return true;
  }

  // Without a state attribute the caller's value stands, so it has to be set before the call.
  bool device_state(STATE& state) {
    const std::string_view* v = attr("state");
    if (v == nullptr) return true;
    for (const StateName& s : st_device_states)
      if (*v == s.name) {
        state = s.state;
        return true;
      }
    return fail("state must be online, offline or diagnostic, not \"%.20s\"", std::string(*v).c_str());
  }

  bool lock_attributes(LockHold& lock) {
    long long id = 0, since = 0;
    if (!attr_number("lock", 1, 32767, id, false) || !attr_number("since", 0, INT64_MAX, since, false)) return false;
    const std::string_view* user = attr("user");
    // A lock given on the line is at least 1, so 0 here can only mean that lock= was left out.
    if (id == 0) {
      if (user != nullptr || attr("since") != nullptr) return fail("user and since belong to a lock=");
      return true;
    }
    lock.id = static_cast<LOCKID>(id);
    lock.since = since;
    if (user != nullptr) {
      bool ok = false;
      const std::string decoded = decode_user(*user, ok);
      if (!ok) return fail("bad %%XX escape in user");
      // The limit applies to the decoded name, so an escape of three characters does not count as
      // three.
      if (decoded.size() > MAX_USER_LENGTH) return fail("user is longer than 63 characters");
      // InventoryParser refuses a raw NUL before the line gets here, so one found now can only
      // come from decoding.
      if (decoded.find('\0') != std::string::npos) return fail("user holds a NUL character");
      lock.user = decoded;
    }
    return true;
  }

  bool component_limit(std::size_t size) {
    // Tested before the new entry goes in, so a table can reach MAX_COMPONENTS but not pass it. A
    // repeated definition in a full table is therefore reported as one too many.
    if (size >= MAX_COMPONENTS) return fail("more than %s entries of one kind", "10000");
    return true;
  }

  bool server() {
    if (!attributes(1, {"state"})) return false;
    const std::string_view* v = attr("state");
    // A server line without a state changes nothing. The line may be repeated, and the last state
    // given wins.
    if (v == nullptr) return true;
    if (*v == "run")
      model_.server_state = STATE_RUN;
    else if (*v == "idle")
      model_.server_state = STATE_IDLE;
    else
      return fail("server state must be run or idle");
    return true;
  }

  bool next_lock() {
    long long v = 0;
    if (!need_words(2, "next-lock N")) return false;
    // This line takes no attributes, so a third word is refused here and attributes() is not
    // called.
    if (words_.size() > 2 || !st_number(words_[1], 1, 32767, v))
      return fail("next-lock takes one number from 1 to 32767");
    model_.next_lock_id = static_cast<LOCKID>(v);
    return true;
  }

  // The type is built aside and joins the model as the last step, so a refused line leaves no
  // half-filled entry in the table. Its drive types must be defined by earlier lines.
  bool media() {
    long long code = 0, max = 0;
    if (!need_words(2, "media CODE name=NAME drives=T,...")) return false;
    if (!st_number(words_[1], 0, 127, code)) return fail("media code must be a number from 0 to 127");
    if (!attributes(2, {"name", "clean", "max-cleaning", "drives"})) return false;
    if (model_.find_media(static_cast<MEDIA_TYPE>(code)) != nullptr) return fail("media type defined twice");
    if (model_.media.size() >= MAX_QU_MEDIA_TYPES) return fail("more than 42 media types");
    MediaType m;
    m.code = static_cast<MEDIA_TYPE>(code);
    const std::string_view* name = attr("name");
    if (name == nullptr || name->empty() || name->size() > MEDIA_TYPE_NAME_LEN - 1)
      return fail("media needs a name of 1 to 10 characters");
    m.name = std::string(*name);
    if (const std::string_view* c = attr("clean")) {
      if (*c == "never")
        m.clean = CLN_CART_NEVER;
      else if (*c == "indeterminate")
        m.clean = CLN_CART_INDETERMINATE;
      else if (*c == "always")
        m.clean = CLN_CART_ALWAYS;
      else
        return fail("clean must be never, indeterminate or always");
    }
    if (!attr_number("max-cleaning", 0, 65535, max, false)) return false;
    m.max_cleaning_usage = static_cast<int32_t>(max);
    if (const std::string_view* d = attr("drives")) {
      std::string_view rest = *d;
      // Takes one code off the front each time round. An empty value lists no drive types, and an
      // empty code in the middle, as in "3,,5", is refused by st_number.
      while (!rest.empty()) {
        std::size_t comma = rest.find(',');
        long long t = 0;
        if (!st_number(rest.substr(0, comma), 0, 127, t)) return fail("drives lists drive type codes from 0 to 127");
        if (model_.find_drive_type(static_cast<DRIVE_TYPE>(t)) == nullptr)
          return fail("drive type %s is not defined (drivetype lines come first)", std::to_string(t).c_str());
        if (std::find(m.drive_types.begin(), m.drive_types.end(), t) != m.drive_types.end())
          return fail("drive type listed twice");
        if (m.drive_types.size() >= MAX_COMPAT_DRIVE_TYPES) return fail("more than 18 drive types for one media type");
        m.drive_types.push_back(static_cast<DRIVE_TYPE>(t));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
        // Without this test the loop would simply end on a trailing comma: "3," leaves an empty
        // rest after the 3, which would pass for a complete list.
        if (rest.empty()) return fail("drives ends with a comma");
      }
    }
    model_.media.push_back(std::move(m));
    return true;
  }

  bool drive_type() {
    long long code = 0;
    if (!need_words(2, "drivetype CODE name=NAME")) return false;
    if (!st_number(words_[1], 0, 127, code)) return fail("drive type code must be a number from 0 to 127");
    if (!attributes(2, {"name"})) return false;
    if (model_.find_drive_type(static_cast<DRIVE_TYPE>(code)) != nullptr) return fail("drive type defined twice");
    if (model_.drive_types.size() >= MAX_QU_DRIVE_TYPES) return fail("more than 42 drive types");
    const std::string_view* name = attr("name");
    if (name == nullptr || name->empty() || name->size() > DRIVE_TYPE_NAME_LEN - 1)
      return fail("drivetype needs a name of 1 to 10 characters");
    model_.drive_types.push_back(DriveType{static_cast<DRIVE_TYPE>(code), std::string(*name)});
    return true;
  }

  bool acs() {
    long long a = 0;
    if (!need_words(2, "acs A")) return false;
    if (!st_number(words_[1], 0, 126, a)) return fail("ACS must be a number from 0 to 126");
    if (!attributes(2, {"state"}) || !component_limit(model_.acss.size())) return false;
    Acs acs{static_cast<ACS>(a), STATE_ONLINE};
    if (!device_state(acs.state)) return false;
    // emplace does not overwrite: on a repeated id it keeps the first entry and returns false in
    // second. Like the other lines, this writes through unrecorded() and leaves the indexes to the
    // catch_up_indexes call in InventoryParser::finish.
    if (!model_.acss.unrecorded().emplace(key_of(acs.id), acs).second) return fail("ACS defined twice");
    return true;
  }

  bool lsm() {
    long long v[2];
    if (!need_words(2, "lsm A,L")) return false;
    if (!st_numbers(words_[1], 2, 0, 126, v)) return fail("LSM must be A,L with numbers from 0 to 126");
    if (!attributes(2, {"state"}) || !component_limit(model_.lsms.size())) return false;
    Lsm lsm{LSMID{static_cast<ACS>(v[0]), static_cast<LSM>(v[1])}, STATE_ONLINE};
    // A parent must already be in its table, so acs lines come before the lsm lines that name
    // them.
    if (model_.acss.count(key_of(lsm.id.acs)) == 0) return fail("the LSM's ACS is not defined");
    if (!device_state(lsm.state)) return false;
    if (!model_.lsms.unrecorded().emplace(key_of(lsm.id), lsm).second) return fail("LSM defined twice");
    return true;
  }

  // Shared by panel, cap and drive lines, which all hang on an LSM defined earlier.
  bool known_lsm(const LSMID& id) {
    if (model_.lsms.count(key_of(id)) == 0)
      return fail("LSM %s is not defined", (std::to_string(id.acs) + "," + std::to_string(id.lsm)).c_str());
    return true;
  }

  bool panel() {
    long long v[3], rows = 0, cols = 0;
    if (!need_words(2, "panel A,L,P rows=R cols=C")) return false;
    if (!st_numbers(words_[1], 3, 0, 126, v)) return fail("panel must be A,L,P with numbers from 0 to 126");
    if (!attributes(2, {"rows", "cols"}) || !component_limit(model_.panels.size())) return false;
    // Both sizes are required and at least 1, so a panel has at least one cell, and take_cell can
    // size its bits from them.
    if (!attr_number("rows", 1, MAX_PANEL_ROWS, rows, true) || !attr_number("cols", 1, MAX_PANEL_COLS, cols, true))
      return false;
    Panel p{PANELID{LSMID{static_cast<ACS>(v[0]), static_cast<LSM>(v[1])}, static_cast<PANEL>(v[2])},
            static_cast<int>(rows), static_cast<int>(cols)};
    if (!known_lsm(p.id.lsm_id)) return false;
    if (!model_.panels.unrecorded().emplace(key_of(p.id), p).second) return fail("panel defined twice");
    return true;
  }

  bool cap() {
    long long v[3], size = 0, priority = 0;
    if (!need_words(2, "cap A,L,C size=N priority=P mode=M")) return false;
    if (!st_numbers(words_[1], 3, 0, 126, v)) return fail("CAP must be A,L,C with numbers from 0 to 126");
    if (!attributes(2, {"size", "priority", "mode", "state"}) || !component_limit(model_.caps.size())) return false;
    // Size must be given; priority is optional and stays 0 without it.
    if (!attr_number("size", 1, MAX_CAP_SIZE, size, true) || !attr_number("priority", 0, MAX_PRIORITY, priority, false))
      return false;
    Cap c;
    c.id = CAPID{LSMID{static_cast<ACS>(v[0]), static_cast<LSM>(v[1])}, static_cast<CAP>(v[2])};
    c.size = static_cast<uint16_t>(size);
    c.priority = static_cast<CAP_PRIORITY>(priority);
    if (const std::string_view* m = attr("mode")) {
      if (*m == "manual")
        c.mode = CAP_MODE_MANUAL;
      else if (*m == "automatic")
        c.mode = CAP_MODE_AUTOMATIC;
      else
        return fail("mode must be manual or automatic");
    }
    if (!known_lsm(c.id.lsm_id) || !device_state(c.state)) return false;
    if (!model_.caps.unrecorded().emplace(key_of(c.id), c).second) return fail("CAP defined twice");
    return true;
  }

  bool drive() {
    long long v[4], type = 0;
    if (!need_words(2, "drive A,L,P,D type=T")) return false;
    if (!st_numbers(words_[1], 4, 0, 126, v)) return fail("drive must be A,L,P,D with numbers from 0 to 126");
    if (!attributes(2, {"type", "state", "lock", "user", "since"}) || !component_limit(model_.drives.size()))
      return false;
    if (!attr_number("type", 0, 127, type, true)) return false;
    Drive d;
    d.id = DRIVEID{PANELID{LSMID{static_cast<ACS>(v[0]), static_cast<LSM>(v[1])}, static_cast<PANEL>(v[2])},
                   static_cast<DRIVE>(v[3])};
    d.type = static_cast<DRIVE_TYPE>(type);
    // Only the LSM is looked up; the panel number of a drive is not compared with the panel lines.
    if (!known_lsm(d.id.panel_id.lsm_id)) return false;
    if (model_.find_drive_type(d.type) == nullptr)
      return fail("drive type %s is not defined", std::to_string(type).c_str());
    // The drive starts without a volume: a later volume line with drive= fills that in from its
    // side.
    if (!device_state(d.state) || !lock_attributes(d.lock)) return false;
    if (!model_.drives.unrecorded().emplace(key_of(d.id), d).second) return fail("drive defined twice");
    return true;
  }

  bool port() {
    long long v[2];
    if (!need_words(2, "port A,P")) return false;
    if (!st_numbers(words_[1], 2, 0, 126, v)) return fail("port must be A,P with numbers from 0 to 126");
    if (!attributes(2, {"state"}) || !component_limit(model_.ports.size())) return false;
    Port p{PORTID{static_cast<ACS>(v[0]), static_cast<PORT>(v[1])}, STATE_ONLINE};
    if (model_.acss.count(key_of(p.id.acs)) == 0) return fail("the port's ACS is not defined");
    if (!device_state(p.state)) return false;
    // device_state accepts all three words, so the one that a port cannot have is turned away
    // afterwards.
    if (p.state == STATE_DIAGNOSTIC) return fail("a port is online or offline");
    if (!model_.ports.unrecorded().emplace(key_of(p.id), p).second) return fail("port defined twice");
    return true;
  }

  bool pool() {
    long long id = 0, low = 0, high = 0;
    if (!need_words(2, "pool N low=L high=H")) return false;
    if (!st_number(words_[1], 0, MAX_POOL_ID, id)) return fail("pool must be a number from 0 to 65534");
    if (!attributes(2, {"low", "high", "attributes"}) || !component_limit(model_.pools.size())) return false;
    if (!attr_number("low", 0, UINT32_MAX, low, false) || !attr_number("high", 0, UINT32_MAX, high, false))
      return false;
    // Must come before the comparison below: "pool 3 low=5" leaves high at 0, which would count as
    // below low, and so becomes 4294967295 first. A high=0 that is written out is kept as it is.
    if (attr("high") == nullptr) high = UINT32_MAX;
    if (low > high) return fail("low water mark above the high water mark");
    Pool p{static_cast<POOL>(id), static_cast<uint32_t>(low), static_cast<uint32_t>(high), 0};
    if (const std::string_view* a = attr("attributes")) {
      if (*a == "overflow")
        p.attributes = POOL_ATTRIBUTE_OVERFLOW;
      else if (*a != "none")
        return fail("attributes must be overflow or none");
    }
    if (!model_.pools.unrecorded().emplace(p.id, p).second) return fail("pool defined twice");
    return true;
  }

  // On success the media type is known to be in the model, so a caller may use what find_media
  // returns without testing for null.
  bool media_attribute(MEDIA_TYPE& media) {
    long long m = 0;
    if (!attr_number("media", 0, 127, m, true)) return false;
    if (model_.find_media(static_cast<MEDIA_TYPE>(m)) == nullptr)
      return fail("media type %s is not defined", std::to_string(m).c_str());
    media = static_cast<MEDIA_TYPE>(m);
    return true;
  }

  // Volumes in the library and volumes waiting in a CAP share one set of labels, so both places
  // are searched.
  bool label_known(const std::string& label) {
    return model_.volumes.count(label) != 0 || waiting_labels_.count(label) != 0;
  }

  // Marks a cell (one that exists) as some volume's; false when it was.
  bool take_cell(const CELLID& cell) {
    // The cell must have passed cell_exists: at() throws for an unknown panel, and the row and
    // column are not checked against its size here.
    const Panel& p = model_.panels.at(key_of(cell.panel_id));
    std::vector<bool>& used = used_cells_[key_of(cell.panel_id)];
    // The first cell of a panel makes its bits, all false; later calls ask for the same size and
    // change nothing, since a panel cannot be defined twice.
    used.resize(static_cast<std::size_t>(p.rows) * static_cast<std::size_t>(p.cols));
    // Cells are counted row after row: on a panel with 6 columns, row 2 and column 3 give 2 * 6 +
    // 3 = 15.
    const std::size_t at = static_cast<std::size_t>(cell.row) * static_cast<std::size_t>(p.cols) +
                           static_cast<std::size_t>(cell.col);
    if (used[at]) return false;
    used[at] = true;
    return true;
  }

  // Checks and changes are mixed here: the cell is marked and the drive filled before the last
  // checks are done. That is sound only because a refused line ends the whole parse.
  bool volume() {
    if (!need_words(2, "volume LABEL media=M cell=A,L,P,R,C")) return false;
    if (!valid_label(words_[1])) return fail("bad volume label \"%.20s\"", std::string(words_[1]).c_str());
    if (!attributes(2, {"media", "cell", "drive", "pool", "clean", "lock", "user", "since"})) return false;
    if (model_.volumes.size() >= MAX_VOLUMES) return fail("more than %s volumes", std::to_string(MAX_VOLUMES).c_str());
    Volume v;
    v.label = std::string(words_[1]);
    if (label_known(v.label)) return fail("volume %s is defined twice", std::string(words_[1]).c_str());
    if (!media_attribute(v.media)) return false;
    long long c[5];
    const std::string_view* cell = attr("cell");
    if (cell == nullptr) return fail("missing attribute \"cell\"");
    if (!st_numbers(*cell, 5, 0, 126, c)) return fail("cell must be A,L,P,R,C");
    v.home = CELLID{PANELID{LSMID{static_cast<ACS>(c[0]), static_cast<LSM>(c[1])}, static_cast<PANEL>(c[2])},
                    static_cast<ROW>(c[3]), static_cast<COL>(c[4])};
    if (!model_.cell_exists(v.home))
      return fail("cell %s is on no panel or outside its rows and columns", std::string(*cell).c_str());
    // A volume in a drive takes its home cell too, so no other volume can be given that cell while
    // it is mounted.
    if (!take_cell(v.home)) return fail("cell %s already holds a volume", std::string(*cell).c_str());
    if (const std::string_view* d = attr("drive")) {
      long long dv[4];
      if (!st_numbers(*d, 4, 0, 126, dv)) return fail("drive must be A,L,P,D");
      v.drive = DRIVEID{PANELID{LSMID{static_cast<ACS>(dv[0]), static_cast<LSM>(dv[1])}, static_cast<PANEL>(dv[2])},
                        static_cast<DRIVE>(dv[3])};
      auto it = model_.drives.unrecorded().find(key_of(v.drive));
      if (it == model_.drives.unrecorded().end()) return fail("drive %s is not defined", std::string(*d).c_str());
      if (!it->second.volume.empty()) return fail("drive already holds volume %s", it->second.volume.c_str());
      if (!model_.compatible(v.media, it->second.type)) return fail("the drive cannot read the volume's media type");
      // The mount is recorded on both sides, the drive naming the volume and the volume naming the
      // drive; a change to one needs the other.
      it->second.volume = v.label;
      v.in_drive = true;
    }
    if (const std::string_view* p = attr("pool")) {
      long long id = 0;
      if (!st_number(*p, 0, MAX_POOL_ID, id)) return fail("pool must be a number from 0 to 65534");
      // The pool must already be in the table. The pool 0 that InventoryParser::finish adds by
      // itself comes after the last line, too late for a volume that names it here.
      if (model_.pools.count(static_cast<POOL>(id)) == 0)
        return fail("pool %s is not defined", std::string(*p).c_str());
      // Naming a pool is what makes a volume scratch; there is no separate word for it.
      v.scratch = true;
      v.pool = static_cast<POOL>(id);
    }
    if (const std::string_view* cl = attr("clean")) {
      // The maximum comes first: clean=50,12 sets max_use to 50 and cur_use to 12. The two are not
      // compared with each other.
      long long u[2];
      if (!st_numbers(*cl, 2, 0, 65535, u)) return fail("clean must be MAX,CUR with numbers from 0 to 65535");
      v.cleaning = true;
      v.max_use = static_cast<uint16_t>(u[0]);
      v.cur_use = static_cast<uint16_t>(u[1]);
      // This depends on the pool attribute having been handled above, wherever the two stand on
      // the line.
      if (v.scratch) return fail("a cleaning cartridge is not a scratch volume");
      if (model_.find_media(v.media)->clean == CLN_CART_NEVER)
        return fail("the media type is never a cleaning cartridge");
    }
    if (!lock_attributes(v.lock)) return false;
    // label_known has ruled out a second entry of this label, so the result of emplace is not
    // looked at.
    model_.volumes.unrecorded().emplace(v.label, std::move(v));
    return true;
  }

  // The label is a plain word behind the CAP, so the attributes start at the fourth word. A
  // waiting volume takes no cell and goes on the CAP's list, not into the volumes table.
  bool waiting() {
    long long c[3];
    if (!need_words(3, "waiting A,L,C LABEL media=M")) return false;
    if (!st_numbers(words_[1], 3, 0, 126, c)) return fail("CAP must be A,L,C");
    CAPID id{LSMID{static_cast<ACS>(c[0]), static_cast<LSM>(c[1])}, static_cast<CAP>(c[2])};
    auto it = model_.caps.unrecorded().find(key_of(id));
    if (it == model_.caps.unrecorded().end()) return fail("CAP %s is not defined", std::string(words_[1]).c_str());
    if (!valid_label(words_[2])) return fail("bad volume label \"%.20s\"", std::string(words_[2]).c_str());
    if (!attributes(3, {"media"})) return false;
    WaitingVolume w;
    w.label = std::string(words_[2]);
    if (label_known(w.label)) return fail("volume %s is defined twice", w.label.c_str());
    if (!media_attribute(w.media)) return false;
    // Counts over all CAPs together, not for each one.
    if (++waiting_count_ > MAX_VOLUMES)
      return fail("more than %s volumes waiting", std::to_string(MAX_VOLUMES).c_str());
    // The label is copied into the set before w is moved from on the next line.
    waiting_labels_.insert(w.label);
    it->second.waiting.push_back(std::move(w));
    return true;
  }

  Model& model_;
  std::string& error_;
  std::size_t number_ = 0;
  std::size_t waiting_count_ = 0;
  std::map<uint32_t, std::vector<bool>> used_cells_;  // by panel key: a bit for each cell
  std::set<std::string> waiting_labels_;
  // These views and those in attrs_ point into the line being read and mean nothing once line()
  // has returned.
  std::vector<std::string_view> words_;
  std::vector<std::pair<std::string_view, std::string_view>> attrs_;
};

}  // namespace

// The reader keeps a reference to error and writes its messages straight into it, so an Impl must
// stay where it was built and cannot simply be copied.
struct InventoryParser::Impl {
  Impl(Model& model) : reader(model, error) {}
  std::string error;
  Reader reader;
  std::string carry;  // the start of a line that the next piece ends
  std::size_t number = 0;
  bool failed = false;

  bool line(std::string_view text) {
    // Blank and comment lines count too, so the number in a message matches the line in the text.
    ++number;
    if (text.size() > MAX_LINE_LENGTH) return fail("line " + std::to_string(number) + ": longer than 1024 characters");
    if (text.find('\0') != std::string_view::npos)
      return fail("line " + std::to_string(number) + ": holds a NUL character");
    // error is copied into the argument before fail assigns it, so the reader's message survives
    // and failed is set along with it.
    return reader.line(number, text) || fail(error);
  }
  bool fail(std::string why) {
    error = std::move(why);
    failed = true;
    return false;
  }
};

// Whatever the model held is dropped at once, even if the parse fails later. The parser works in
// the caller's model, which must outlive it.
InventoryParser::InventoryParser(Model& model) : model_(model) {
  model_ = Model{};
  impl_ = std::make_unique<Impl>(model_);
}

// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
InventoryParser::~InventoryParser() = default;

// Pieces may end anywhere: after "acs 0\nls" the acs line is done and "ls" is carried, and a next
// piece "m 0,0\n" completes the lsm line. After a failure each further call returns false with the
// same message; on success error is not touched.
bool InventoryParser::feed(std::string_view piece, std::string& error) {
  Impl& p = *impl_;
  while (!p.failed && !piece.empty()) {
    const std::size_t end = piece.find('\n');
    const std::string_view part = piece.substr(0, end);
    piece.remove_prefix(end == std::string_view::npos ? piece.size() : end + 1);
    if (end == std::string_view::npos) {
      // A line longer than any allowed is refused without waiting for its end.
      if (p.carry.size() + part.size() > MAX_LINE_LENGTH) {
        ++p.number;
        p.fail("line " + std::to_string(p.number) + ": longer than 1024 characters");
        break;
      }
      p.carry.append(part);
      break;
    }
    // A line that lies whole in the piece is read in place, without a copy.
    if (p.carry.empty()) {
      p.line(part);
    } else {
      // One character more than the limit is enough for line() to refuse the line, so a very long
      // rest is not copied in full.
      p.carry.append(part.substr(0, MAX_LINE_LENGTH + 1));
      p.line(p.carry);
      // Cleared only after the line is done, since the reader's words point into it.
      p.carry.clear();
    }
  }
  if (p.failed) error = p.error;
  return !p.failed;
}

// To be called once: the carried text is not cleared, so a second call would read the last line
// again.
bool InventoryParser::finish(std::string& error) {
  Impl& p = *impl_;
  // The last line need not end in a newline; without one it is still in carry.
  if (!p.failed && !p.carry.empty()) p.line(p.carry);
  // The reader has already put its message in error, so only the flag is set.
  if (!p.failed && !p.reader.finish()) p.failed = true;
  if (!p.failed && model_.acss.empty()) p.fail("the inventory defines no ACS");
  if (!p.failed && model_.pools.count(0) == 0)
    model_.pools.unrecorded().emplace(0, Pool{0, 0, UINT32_MAX, 0});  // the common pool
  // The limit on pool lines lets 10000 through; if none of them is pool 0, the one just added
  // makes 10001, which is refused here.
  if (!p.failed && model_.pools.size() > MAX_COMPONENTS) p.fail("more than 10000 pools, the common pool 0 included");
  if (p.failed) {
    error = p.error;
    return false;
  }
  // Left to the end so that the indexes are brought level once for the whole inventory, and only
  // when it was accepted.
  model_.catch_up_indexes();
  return true;
}

bool parse_inventory(std::string_view text, Model& model, std::string& error) {
  if (text.size() > MAX_INVENTORY_BYTES) {
    // No parser is made on this path, so the model is emptied here, as the parser would have done.
    model = Model{};
    error = std::string("inventory larger than ") + MAX_INVENTORY_TEXT;
    return false;
  }
  InventoryParser parser(model);
  return parser.feed(text, error) && parser.finish(error);
}

// If the file cannot be opened the model keeps what it held; from then on it is emptied and filled
// like in parse_inventory. Errors start with the path.
bool load_inventory_file(const std::string& path, Model& model, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  // Read in pieces, never held whole. A file found too large is refused
  // before any of it is read, as far as its size is known beforehand.
  struct stat st {};
  // Only a regular file tells its size here. Pipes and the like, and files that grow while being
  // read, are caught by the running total in the loop.
  bool too_large = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) &&
                   static_cast<uint64_t>(st.st_size) > MAX_INVENTORY_BYTES;
  // Made even when the file is too large, so that the model is emptied in that case as well.
  InventoryParser parser(model);
  bool parsed = true;
  std::size_t total = 0;
  std::vector<char> buffer(1u << 16);
  std::size_t n;
  // fread returns 0 at the end of the file and may also do so on an error, so the loop cannot tell
  // them apart; ferror does that below.
  while (!too_large && parsed && (n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) {
    total += n;
    if (total > MAX_INVENTORY_BYTES) {
      too_large = true;
      break;
    }
    parsed = parser.feed(std::string_view(buffer.data(), n), error);
  }
  // Asked before fclose, after which the stream may no longer be used.
  bool read_error = std::ferror(f) != 0;
  std::fclose(f);
  if (too_large) {
    error = path + ": larger than " + MAX_INVENTORY_TEXT;
    return false;
  }
  // Must come before finish: a file cut short by a read error could otherwise pass for a complete,
  // smaller inventory. If a line was refused as well, that message is the one reported.
  if (parsed && read_error) {
    error = path + ": read error";
    return false;
  }
  if (!parsed || !parser.finish(error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

}  // namespace ssisim::library
