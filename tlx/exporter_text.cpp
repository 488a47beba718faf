/*
 * Renders plain structs into Prometheus exposition text and keeps nothing between calls. Each
 * metric family collects its header and samples in a buffer of its own, and the buffers are joined
 * only at the end, so a loop that fills several families still leaves each one's samples together.
 * The library's text is rendered in the poll's child process and reaches the scrapes as a finished
 * string, while the poll account and the build info are rendered anew at every scrape.
 */
#include "exporter_text.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "entries.h"
#include "ids.h"
#include "queries.h"

namespace {

using Labels = std::vector<std::pair<std::string, std::string>>;

// One metric family: its header, then its samples.
class Family {
 public:
  Family(const char* name, const char* type, const char* help) : name_(name) {
    // The header is written at once, so a family that gets no samples still shows its HELP and
    // TYPE lines. The help text goes in unescaped and must stay on one line.
    text_ = std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
  }
  void add(const Labels& labels, double value) {
    text_ += name_;
    if (!labels.empty()) {
      text_ += '{';
      for (std::size_t i = 0; i < labels.size(); ++i) {
        if (i > 0) text_ += ',';
        // Only the value is escaped; label names are written as given and must already be valid in
        // the format.
        text_ += labels[i].first + "=\"" + label_value(labels[i].second) + "\"";
      }
      text_ += '}';
    }
    // Whole numbers (every count) in digits, "800000" rather than the
    // shortest form's "8e+05"; anything else in the shortest text that
    // reads back as the same number.
    char number[40];
    // The bound is 2^53, below which a double holds every whole number exactly. Fixed notation
    // then needs at most 16 digits and a sign, well within the buffer. So 15 gives "15", while
    // 0.25 takes the other branch.
    const bool whole = std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9.007199254740992e15;
    auto end = whole ? std::to_chars(number, number + sizeof number, value, std::chars_format::fixed).ptr
                     : std::to_chars(number, number + sizeof number, value).ptr;
    text_ += ' ';
    // to_chars writes no terminating zero, so the end pointer delimits the number.
    text_.append(number, end);
    text_ += '\n';
  }
  const std::string& text() const { return text_; }

 private:
  std::string name_;
  std::string text_;
};

// "STATE_ONLINE" as "online", "DISMOUNT" as "dismount".
std::string st_word(const char* name, const char* prefix) {
  // A std::string must not be built from a null pointer, hence the substitute word.
  std::string s = name == nullptr ? "unknown" : name;
  std::string p = prefix;
  // Searching backwards from position 0 can match only at the start. An empty prefix matches too
  // and removes nothing, which st_command relies on.
  if (s.rfind(p, 0) == 0) s = s.substr(p.size());
  // tolower is undefined for negative values other than EOF, so the character passes through
  // unsigned char first.
  for (char& c : s) c = c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string st_state(STATE state) { return st_word(acs_state(state), "STATE_"); }

// A command as the exporter names it: its code's own word ("mount_scratch"),
// where the printable names the client library keeps give two codes one
// name (MOUNT).
std::string st_command(COMMAND command) {
  // The included list expands to one case per command, and #id turns the entry's own token into
  // text: MOUNT_SCRATCH becomes "mount_scratch". A code outside the list falls through to the
  // client library's name.
  switch (command) {
#define COMMAND_ENTRY(id, value, name) \
  case COMMAND_##id:                   \
    return st_word(#id, "");
#include "command.def"
#undef COMMAND_ENTRY
    default: return st_word(acs_command(command), "COMMAND_");
  }
}

bool st_present(STATUS status) { return !entity_missing(status); }

}  // namespace

std::string label_value(const std::string& raw) {
  std::string out;
  out.reserve(raw.size());
  for (char c : raw) {
    // Where char is signed, bytes from 0x80 up are negative; the unsigned copy makes the range
    // test below hold for them. Each byte is replaced singly, so a two-byte UTF-8 character
    // becomes two U+FFFD.
    unsigned char b = static_cast<unsigned char>(c);
    if (c == '\\')
      out += "\\\\";
    else if (c == '"')
      out += "\\\"";
    else if (c == '\n')
      out += "\\n";
    else if (b < 0x20 || b > 0x7e)
      out += "\xEF\xBF\xBD";
    else
      out += c;
  }
  return out;
}

std::string library_metrics_text(const LibrarySnapshot& s) {
  Family server_state("tlx_server_state", "gauge", "The server's state: 1 for the state it reports.");
  // The state is a label, so a change of state ends one time series and begins another instead of
  // changing a value.
  server_state.add({{"state", st_state(s.server.state)}}, 1);
  Family server_free("tlx_server_free_cells", "gauge", "Free cells of the whole library, as the server reports.");
  server_free.add({}, s.server.freecells.get());

  Family acs_state_f("tlx_acs_state", "gauge", "Each ACS's state: 1 for the state it reports.");
  for (const QU_ACS_STATUS& e : s.acss)
    if (st_present(e.status)) acs_state_f.add({{"acs", text_of(e.acs_id)}, {"state", st_state(e.state)}}, 1);

  Family lsm_state_f("tlx_lsm_state", "gauge", "Each LSM's state: 1 for the state it reports.");
  Family lsm_free("tlx_lsm_free_cells", "gauge", "Free cells of each LSM.");
  Family lsm_used("tlx_lsm_used_cells", "gauge",
                  "Cells of each LSM that hold a volume or are kept for a volume in a drive.");
  for (const QU_LSM_STATUS& e : s.lsms) {
    if (!st_present(e.status)) continue;
    Labels id{{"lsm", text_of(e.lsm_id)}};
    lsm_state_f.add({id[0], {"state", st_state(e.state)}}, 1);
    lsm_free.add(id, e.freecells.get());
    // An LSM for which no volume was counted yields 0 here, so its sample is present all the same.
    lsm_used.add(id, static_cast<double>(s.used_cells.of(e.lsm_id)));
  }

  Family drive_state_f("tlx_drive_state", "gauge", "Each drive's state: 1 for the state it reports.");
  Family drive_loaded("tlx_drive_loaded", "gauge",
                      "Whether a volume is in the drive (1, the volume as label) or not (0, an empty label).");
  for (const QU_DRIVE_STATUS& e : s.drives) {
    if (!st_present(e.status)) continue;
    std::string id = text_of(e.drive_id);
    drive_state_f.add({{"drive", id}, {"state", st_state(e.state)}}, 1);
    // The volume's id is read only when the drive holds one. A mount thus moves the drive from the
    // series with volume="" and value 0 to one naming the volume with value 1.
    bool full = drive_holds_volume(e);
    drive_loaded.add({{"drive", id}, {"volume", full ? text_of(e.vol_id) : ""}}, full ? 1 : 0);
  }

  Family cap_state_f("tlx_cap_state", "gauge", "Each CAP's state: 1 for the state it reports.");
  for (const QU_CAP_STATUS& e : s.caps)
    if (st_present(e.status)) cap_state_f.add({{"cap", text_of(e.cap_id)}, {"state", st_state(e.cap_state)}}, 1);

  Family scratch("tlx_pool_scratch_volumes", "gauge", "Scratch volumes of each pool.");
  Family low("tlx_pool_low_water_mark_volumes", "gauge",
             "The pool's low water mark: fewer scratch volumes is a warning.");
  Family high("tlx_pool_high_water_mark_volumes", "gauge", "The pool's high water mark.");
  for (const QU_POOL_STATUS& e : s.pools) {
    if (!st_present(e.status)) continue;
    Labels id{{"pool", std::to_string(e.pool_id.pool.get())}};
    scratch.add(id, e.volume_count.get());
    low.add(id, e.low_water_mark.get());
    high.add(id, e.high_water_mark.get());
  }

  Family in_flight("tlx_requests_in_flight", "gauge", "Requests the server has in progress, by command.");
  // Summing by word first keeps label sets unique, even if two codes share a word. Two mounts and
  // one dismount give dismount 1 and mount 2, in the map's order; a command with no request gets
  // no sample, not a 0.
  std::map<std::string, long> by_command;
  for (const QU_REQ_STATUS& e : s.requests) ++by_command[st_command(e.command)];
  for (const auto& [command, n] : by_command) in_flight.add({{"command", command}}, static_cast<double>(n));

  return server_state.text() + server_free.text() + acs_state_f.text() + lsm_state_f.text() + lsm_free.text() +
         lsm_used.text() + drive_state_f.text() + drive_loaded.text() + cap_state_f.text() + scratch.text() +
         low.text() + high.text() + in_flight.text();
}

std::string poll_metrics_text(const PollAccount& a) {
  Family up("tlx_up", "gauge", "Whether the latest poll of the server succeeded.");
  up.add({}, a.last_ok ? 1 : 0);
  Family age("tlx_last_success_age_seconds", "gauge",
             "Seconds since the last successful poll of the server ended (since the start, before the first): "
             "how stale the library's values are.");
  age.add({}, a.success_age_seconds);
  Family duration("tlx_last_success_duration_seconds", "gauge",
                  "How long the last successful poll of the server took.");
  // Before the first good poll there is no duration to tell, and a 0 would read as an instant
  // poll, so only the header appears.
  if (a.ever_ok) duration.add({}, a.success_duration_seconds);
  Family polls("tlx_polls_total", "counter", "Polls of the server since the start.");
  polls.add({}, static_cast<double>(a.polls));
  Family failures("tlx_poll_failures_total", "counter", "Polls of the server that failed since the start.");
  failures.add({}, static_cast<double>(a.failures));
  Family interval("tlx_poll_interval_seconds", "gauge", "The interval between polls of the server.");
  interval.add({}, a.interval_seconds);
  return up.text() + age.text() + duration.text() + polls.text() + failures.text() + interval.text();
}

std::string build_info_text(const std::string& version) {
  Family info("tlx_build_info", "gauge", "The exporter's version, as a label; always 1.");
  info.add({{"version", version}}, 1);
  return info.text();
}
