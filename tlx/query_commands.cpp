// The queries: tlx volumes, drives, pools, caps, locks, requests, media.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>

#include "commands.h"
#include "entries.h"
#include "exit_status.h"
#include "id_list.h"
#include "ids.h"
#include "json_writer.h"
#include "queries.h"
#include "report_stream.h"
#include "text_table.h"

namespace {

// Entries answer what was asked: with a list, each entry names one of its
// identifiers. Returns the reason when one does not.
template <typename Id, typename Entry>
std::string st_unasked(const std::vector<Id>& asked, const std::vector<Entry>& entries,
                       const std::function<Id(const Entry&)>& id_of) {
  // An empty list asked about everything, so there is nothing to hold the entries against.
  if (asked.empty()) return "";
  for (const Entry& e : entries) {
    Id id = id_of(e);
    // A linear search for each entry: 1,000 entries against 1,000 identifiers take up to a million
    // comparisons.
    bool found = std::any_of(asked.begin(), asked.end(), [&](const Id& a) { return same(a, id); });
    if (!found) return "an entry for " + text_of(id) + ", which was not asked about";
  }
  // Only too few entries are an error here; more than were asked pass, provided each names an
  // asked identifier.
  if (entries.size() < asked.size()) return "fewer entries than identifiers asked about";
  return "";
}

// Prints a list report; entities the server does not know make it partial.
int st_report(const Context& ctx, const Json& doc, const std::string& text, const std::vector<std::string>& missing) {
  if (!missing.empty()) return ctx.output().partial(doc, text, missing);
  return ctx.output().success(doc, text);
}

// Ends with the status for no usable answer, not for a refusal: the server did reply, but the
// reply cannot be matched to the question.
int st_misfit(const Context& ctx, const std::string& what, const std::string& reason) {
  return ctx.output().no_answer(what, "the response does not fit the request: " + reason);
}

// What the scratch and cleaning queries tell about volumes, by label. A
// server that does not answer them leaves them unknown.
struct VolumeExtras {
  // The two flags keep "the server says no" apart from "the server did not tell". A label absent
  // from a map means no only while the flag of that map is true.
  bool scratch_known = false;
  bool cleaning_known = false;
  std::unordered_map<std::string, int> pool;                  // scratch volumes
  std::unordered_map<std::string, std::pair<int, int>> uses;  // cleaning cartridges: uses, max uses
};

VolumeExtras st_volume_extras(const Context& ctx) {
  VolumeExtras x;
  std::vector<QU_SCRATCH_STATUS> scratch;
  std::vector<QU_CLEAN_STATUS> cleaning;
  // The empty lists ask about every scratch volume and every cleaning cartridge. A failure is not
  // reported; it only leaves the flag false, so the volume report still appears.
  x.scratch_known = query_scratch(ctx, {}, scratch).ok();
  x.cleaning_known = query_cleaning(ctx, {}, cleaning).ok();
  // Entries gathered before a query failed are taken too, so a map may hold labels while its flag
  // is false. For a repeated label the later entry wins.
  for (const QU_SCRATCH_STATUS& s : scratch)
    if (!entity_missing(s.status)) x.pool[text_of(s.vol_id)] = s.pool_id.pool.get();
  for (const QU_CLEAN_STATUS& c : cleaning)
    if (!entity_missing(c.status)) x.uses[text_of(c.vol_id)] = {c.cur_use.get(), c.max_use.get()};
  return x;
}

// The order fixes the meaning of the cell indexes 0 to 5 in st_fill_volume_row, and the size fixes
// the number of cells.
const std::vector<std::string> VOLUME_HEADING = {"VOLUME", "MEDIA", "LOCATION", "SCRATCH", "CLEANING", "STATUS"};

// One volume's entry of the report, in the JSON formats and as a row.
Json st_volume_json(const QU_VOL_STATUS& e, const TypeNames& names, const VolumeExtras& x) {
  // Adds the scratch and cleaning members to those of volume_json. st_write_volume writes the same
  // entry without a Json object, so a change to the members or their order must be made in both.
  Json j = volume_json(e, names);
  const bool known = !entity_missing(e.status);
  const std::string label = text_of(e.vol_id);
  auto pool = x.pool.find(label);
  auto uses = x.uses.find(label);
  // Three answers are possible: true or false when the volume exists and the scratch query
  // succeeded, null otherwise. `pool` below depends on the map alone.
  j["scratch"] = known && x.scratch_known ? Json(pool != x.pool.end()) : Json(nullptr);
  j["pool"] = pool != x.pool.end() ? Json(pool->second) : Json(nullptr);
  j["cleaning"] = known && x.cleaning_known ? Json(uses != x.uses.end()) : Json(nullptr);
  j["cleaning_uses"] = uses != x.uses.end() ? Json(uses->second.first) : Json(nullptr);
  j["cleaning_max_uses"] = uses != x.uses.end() ? Json(uses->second.second) : Json(nullptr);
  return j;
}

// The members json_of gives an identifier: its text form under "id", then
// each component by name.
void st_write_id(JsonWriter& w, std::initializer_list<std::pair<const char*, int>> components) {
  // Five components fit at their longest: an int takes up to 11 characters, so 5 * 11 digits and
  // signs plus 4 commas make 59 of the 64. A sixth could reach 71 and would need a larger buffer.
  char text[64];
  char* end = text;
  for (const auto& c : components) {
    // A comma goes before each component but the first: 0, 0, 1, 0, 0 becomes "0,0,1,0,0".
    if (end != text) *end++ = ',';
    end = std::to_chars(end, text + sizeof text, c.second).ptr;
  }
  // to_chars writes no terminating NUL, so the length must come from `end`.
  w.key("id").string(std::string_view(text, end - text));
  for (const auto& [name, value] : components) w.key(name).number(value);
}

// Takes the writer after key() has run: callers write the key while the arguments are evaluated,
// and this adds the one value that must follow it.
void st_write_number_or_null(JsonWriter& w, bool known, std::int64_t value) {
  if (known)
    w.number(value);
  else
    w.null();
}

// st_volume_json's entry written straight as text, member for member, for
// the streamed report of every volume.
void st_write_volume(JsonWriter& w, const QU_VOL_STATUS& e, const TypeNames& names, const VolumeExtras& x) {
  const bool known = !entity_missing(e.status);
  const std::string label = text_of(e.vol_id);
  w.begin_object();
  w.key("volume").string(label);
  st_write_number_or_null(w.key("media_type"), known, e.media_type);
  // A volume the server does not know is given end() without a lookup, since its media type means
  // nothing. An unlisted type and one with an empty name both end as null too.
  auto media = known ? names.media.find(e.media_type) : names.media.end();
  if (media != names.media.end() && !media->second.empty())
    w.key("media_type_name").string(media->second);
  else
    w.key("media_type_name").null();
  // The key is out now, so each branch below must write exactly one value: an object or null.
  w.key("location");
  // location_type says which member of `location` is filled, so it is tested before cell_id or
  // drive_id is read.
  if (known && e.location_type == LOCATION_CELL) {
    const CELLID& c = e.location.cell_id;
    w.begin_object();
    w.key("type").string("cell");
    st_write_id(w, {{"acs", c.panel_id.lsm_id.acs},
                    {"lsm", c.panel_id.lsm_id.lsm},
                    {"panel", c.panel_id.panel},
                    {"row", c.row},
                    {"column", c.col}});
    w.end_object();
  } else if (known && e.location_type == LOCATION_DRIVE) {
    const DRIVEID& d = e.location.drive_id;
    w.begin_object();
    w.key("type").string("drive");
    st_write_id(w, {{"acs", d.panel_id.lsm_id.acs},
                    {"lsm", d.panel_id.lsm_id.lsm},
                    {"panel", d.panel_id.panel},
                    {"drive", d.drive}});
    w.end_object();
  } else {
    w.null();
  }
  w.key("status").string(acs_status(e.status));
  // From here on the members follow the order in which st_volume_json appends them.
  auto pool = x.pool.find(label);
  auto uses = x.uses.find(label);
  if (known && x.scratch_known)
    w.key("scratch").boolean(pool != x.pool.end());
  else
    w.key("scratch").null();
  // Arguments are evaluated before the call, so the second test is needed as well: without it,
  // pool->second would be read through end().
  st_write_number_or_null(w.key("pool"), pool != x.pool.end(), pool != x.pool.end() ? pool->second : 0);
  if (known && x.cleaning_known)
    w.key("cleaning").boolean(uses != x.uses.end());
  else
    w.key("cleaning").null();
  // One flag guards both numbers, as they come from the same map entry.
  const bool cleaning = uses != x.uses.end();
  st_write_number_or_null(w.key("cleaning_uses"), cleaning, cleaning ? uses->second.first : 0);
  st_write_number_or_null(w.key("cleaning_max_uses"), cleaning, cleaning ? uses->second.second : 0);
  w.end_object();
}

// One volume's row, into `cells` (six of them), which keep their room
// from row to row.
void st_fill_volume_row(std::vector<std::string>& cells, const QU_VOL_STATUS& e, const TypeNames& names,
                        const VolumeExtras& x) {
  // Does nothing after the first row, so the strings keep their buffers. It must come before
  // `label` is bound, because growing the vector would leave the reference dangling.
  cells.resize(VOLUME_HEADING.size());
  const bool known = !entity_missing(e.status);
  std::string& label = cells[0];
  // The label field may fill its whole width without a NUL, so strnlen stops at the field's end.
  // The two lookups below use this cell as their key and must follow it.
  label.assign(e.vol_id.external_label, strnlen(e.vol_id.external_label, EXTERNAL_LABEL_SIZE));
  auto pool = x.pool.find(label);
  auto uses = x.uses.find(label);
  cells[1] = known ? names.media_text(e.media_type) : UNKNOWN_TEXT;
  cells[2] = known ? location_text(e) : UNKNOWN_TEXT;
  // Unknown comes first: a label missing from the map may read "no" only when the volume exists
  // and the scratch query succeeded.
  if (!known || !x.scratch_known)
    cells[3] = UNKNOWN_TEXT;
  else if (pool != x.pool.end())
    cells[3].assign("pool ").append(std::to_string(pool->second));
  else
    cells[3] = "no";
  // The same order of tests as for scratch; a cartridge used 3 times of 100 reads "3/100 uses".
  if (!known || !x.cleaning_known)
    cells[4] = UNKNOWN_TEXT;
  else if (uses != x.uses.end())
    cells[4]
        .assign(std::to_string(uses->second.first))
        .append("/")
        .append(std::to_string(uses->second.second))
        .append(" uses");
  else
    cells[4] = "no";
  // Filled for unknown volumes too, where the status is what explains the other cells.
  cells[5] = acs_status(e.status);
}

// For the gathered table, which takes each row as a vector of its own; the streamed report reuses
// one vector through st_fill_volume_row instead.
std::vector<std::string> st_volume_row(const QU_VOL_STATUS& e, const TypeNames& names, const VolumeExtras& x) {
  std::vector<std::string> cells;
  st_fill_volume_row(cells, e, names, x);
  return cells;
}

// Every volume of the library: the report is written while the entries
// arrive, none of them held, however many there are.
int st_every_volume(Context& ctx) {
  // Names and extras are asked before the volumes, because each entry is written as it arrives and
  // needs both at that moment.
  TypeNames names = ask_type_names(ctx);
  const VolumeExtras extras = st_volume_extras(ctx);
  // The text table's columns: as wide as their usual cells.
  std::size_t media_width = std::string(UNKNOWN_TEXT).size();
  // Widths must be settled before the first row is printed, so the widest media name is found from
  // the table of names rather than from the rows.
  for (const auto& [number, name] : names.media) media_width = std::max(media_width, names.media_text(number).size());
  // Five widths for six columns: the last, STATUS, has none. The sample texts give 14 characters
  // for the location and 10 for the cleaning uses.
  ReportStream report(ctx.output(), "volumes", VOLUME_HEADING,
                      {6, media_width, std::string("cell 0,0,1,0,0").size(), 7, std::string("3/100 uses").size()});
  std::vector<std::string> missing;
  // Declared outside the callback so that its six strings are reused for every row.
  std::vector<std::string> cells;
  Outcome o = query_every_volume(ctx, [&](const QU_VOL_STATUS& e) {
    if (report.json()) {
      st_write_volume(report.next_json_entry(), e, names, extras);
    } else {
      st_fill_volume_row(cells, e, names, extras);
      report.text_row(cells);
    }
    // Only the messages for unknown volumes are kept while streaming; they are needed after the
    // last entry.
    if (entity_missing(e.status)) missing.push_back("volumes: " + text_of(e.vol_id) + ": " + acs_status(e.status));
  });
  // The outcome is not tested here, because part of the report may already be printed when the
  // query fails. The function that ends the report gets both the outcome and the problems.
  return end_streamed_report(report, ctx.output(), "volumes", o, missing);
}

// With labels the entries are gathered and checked against the request before anything is printed;
// without labels they are streamed. SIZE_MAX sets no limit on the list, as query_volumes splits it
// into batches.
int st_volumes(Context& ctx, const std::vector<std::string>& labels) {
  std::vector<VOLID> ids;
  int status = EXIT_OK;
  if (!parse_id_list<VOLID>(ctx, labels, parse_volume, id_list_wording("volume", volume_label_problem), ids, status,
                            SIZE_MAX))
    return status;
  if (ids.empty()) return st_every_volume(ctx);
  std::vector<QU_VOL_STATUS> entries;
  Outcome o = query_volumes(ctx, ids, entries);
  if (!o.ok()) return report_failure(ctx, "volumes", o);
  // Checked before the names and extras are asked, so an answer that does not fit costs no further
  // queries.
  std::string misfit = st_unasked<VOLID, QU_VOL_STATUS>(ids, entries, [](const QU_VOL_STATUS& e) { return e.vol_id; });
  if (!misfit.empty()) return st_misfit(ctx, "volumes", misfit);

  TypeNames names = ask_type_names(ctx);
  const VolumeExtras extras = st_volume_extras(ctx);
  Json list = Json::array();
  TextTable table(VOLUME_HEADING);
  std::vector<std::string> missing;
  // Both forms are built for every entry, and the output prints the one that the format asks for.
  for (const QU_VOL_STATUS& e : entries) {
    list.push_back(st_volume_json(e, names, extras));
    table.add(st_volume_row(e, names, extras));
    if (entity_missing(e.status)) missing.push_back("volumes: " + text_of(e.vol_id) + ": " + acs_status(e.status));
  }
  return st_report(ctx, {{"volumes", list}}, table.str(), missing);
}

// What an entry for an entity the server does not know tells, for
// standard error ("" for any other entry).
std::string st_drive_problem(const QU_DRIVE_STATUS& e) {
  // The empty string means there is nothing to report; stream_json_list gets this function to
  // judge each entry.
  return entity_missing(e.status) ? "drives: " + text_of(e.drive_id) + ": " + acs_status(e.status) : "";
}
std::string st_pool_problem(const QU_POOL_STATUS& e) {
  return entity_missing(e.status) ? "pools: " + std::to_string(e.pool_id.pool.get()) + ": " + acs_status(e.status) : "";
}

// In the JSON formats the lists of every drive, of pools and of requests
// are written while their entries arrive (none held); the text tables
// gather theirs, their columns as wide as their widest cells.
int st_drives(Context& ctx, const std::vector<std::string>& texts) {
  std::vector<DRIVEID> ids;
  int status = EXIT_OK;
  if (!parse_id_list<DRIVEID>(ctx, texts, parse_drive, id_list_wording("drive"), ids, status, SIZE_MAX)) return status;
  // Only the list of every drive is streamed. With ids given, st_unasked needs the whole answer
  // before anything may be printed.
  if (ctx.output().json() && ids.empty()) {
    // Asked before the stream starts, since drive_json needs the names for the very first entry.
    const TypeNames names = ask_type_names(ctx);
    return stream_json_list<QU_DRIVE_STATUS>(
        ctx.output(), "drives", "drives",
        [&](const EachEntry<QU_DRIVE_STATUS>& each) { return query_drives(ctx, ids, each); },
        [&](const QU_DRIVE_STATUS& e) { return drive_json(e, names); }, st_drive_problem);
  }
  std::vector<QU_DRIVE_STATUS> entries;
  Outcome o = query_drives(ctx, ids, entries);
  if (!o.ok()) return report_failure(ctx, "drives", o);
  std::string misfit =
      st_unasked<DRIVEID, QU_DRIVE_STATUS>(ids, entries, [](const QU_DRIVE_STATUS& e) { return e.drive_id; });
  if (!misfit.empty()) return st_misfit(ctx, "drives", misfit);

  TypeNames names = ask_type_names(ctx);
  Json list = Json::array();
  TextTable table({"DRIVE", "TYPE", "STATE", "VOLUME", "STATUS"});
  std::vector<std::string> missing;
  for (const QU_DRIVE_STATUS& e : entries) {
    list.push_back(drive_json(e, names));
    bool known = !entity_missing(e.status);
    // "-" marks a known drive that holds no volume; UNKNOWN_TEXT marks a drive of which the server
    // told nothing but the status.
    table.add({text_of(e.drive_id), known ? names.drive_text(e.drive_type) : UNKNOWN_TEXT,
               known ? acs_state(e.state) : UNKNOWN_TEXT,
               known ? (drive_holds_volume(e) ? text_of(e.vol_id) : "-") : UNKNOWN_TEXT, acs_status(e.status)});
    if (entity_missing(e.status)) missing.push_back(st_drive_problem(e));
  }
  return st_report(ctx, {{"drives", list}}, table.str(), missing);
}

// Wraps parse_pool so that parse_id_list can build POOLID values; text that is no pool number
// gives nullopt.
std::optional<POOLID> st_parse_poolid(const std::string& text) {
  std::optional<POOL> pool = parse_pool(text);
  if (!pool) return std::nullopt;
  POOLID id{};
  id.pool = *pool;
  return id;
}

int st_pools(Context& ctx, const std::vector<std::string>& texts) {
  std::vector<POOLID> ids;
  int status = EXIT_OK;
  if (!parse_id_list<POOLID>(ctx, texts, st_parse_poolid, id_list_wording("pool"), ids, status, SIZE_MAX))
    return status;
  // Streams whether or not pools were named: st_pools makes no st_unasked check on either path, so
  // it need not hold the answer.
  if (ctx.output().json())
    return stream_json_list<QU_POOL_STATUS>(
        ctx.output(), "pools", "pools",
        [&](const EachEntry<QU_POOL_STATUS>& each) { return query_pools(ctx, ids, each); }, pool_json, st_pool_problem);
  std::vector<QU_POOL_STATUS> entries;
  Outcome o = query_pools(ctx, ids, entries);
  if (!o.ok()) return report_failure(ctx, "pools", o);

  Json list = Json::array();
  TextTable table({"POOL", "SCRATCH", "LOW", "HIGH", "OVERFLOW", "STATUS"});
  std::vector<std::string> missing;
  for (const QU_POOL_STATUS& e : entries) {
    list.push_back(pool_json(e));
    // The counts, marks and attributes of an unknown pool are not shown, as they would read like
    // real zeros or settings.
    if (entity_missing(e.status))
      table.add({std::to_string(e.pool_id.pool.get()), UNKNOWN_TEXT, UNKNOWN_TEXT, UNKNOWN_TEXT, UNKNOWN_TEXT,
                 acs_status(e.status)});
    else
      table.add({std::to_string(e.pool_id.pool.get()), std::to_string(e.volume_count.get()),
                 std::to_string(e.low_water_mark.get()), std::to_string(e.high_water_mark.get()),
                 (e.pool_attributes.get() & POOL_ATTRIBUTE_OVERFLOW) ? "yes" : "no", acs_status(e.status)});
    if (entity_missing(e.status)) missing.push_back(st_pool_problem(e));
  }
  return st_report(ctx, {{"pools", list}}, table.str(), missing);
}

// Gathers in every format, with or without ids, so the st_unasked check and the report share one
// path.
int st_caps(Context& ctx, const std::vector<std::string>& texts) {
  std::vector<CAPID> ids;
  int status = EXIT_OK;
  if (!parse_id_list<CAPID>(ctx, texts, parse_cap, id_list_wording("CAP"), ids, status, SIZE_MAX)) return status;
  std::vector<QU_CAP_STATUS> entries;
  Outcome o = query_caps(ctx, ids, entries);
  if (!o.ok()) return report_failure(ctx, "caps", o);
  std::string misfit = st_unasked<CAPID, QU_CAP_STATUS>(ids, entries, [](const QU_CAP_STATUS& e) { return e.cap_id; });
  if (!misfit.empty()) return st_misfit(ctx, "caps", misfit);

  Json list = Json::array();
  TextTable table({"CAP", "SIZE", "STATE", "MODE", "PRIORITY", "STATUS"});
  std::vector<std::string> missing;
  for (const QU_CAP_STATUS& e : entries) {
    list.push_back(cap_json(e));
    // Unknown ports keep their id and status and show the other cells as unknown, so the row still
    // tells what was asked.
    if (entity_missing(e.status))
      table.add({text_of(e.cap_id), UNKNOWN_TEXT, UNKNOWN_TEXT, UNKNOWN_TEXT, UNKNOWN_TEXT, acs_status(e.status)});
    else
      table.add({text_of(e.cap_id), std::to_string(e.cap_size.get()), acs_state(e.cap_state), cap_mode_name(e.cap_mode),
                 std::to_string(e.cap_priority), acs_status(e.status)});
    if (entity_missing(e.status)) missing.push_back("caps: " + text_of(e.cap_id) + ": " + acs_status(e.status));
  }
  return st_report(ctx, {{"caps", list}}, table.str(), missing);
}

int st_locks(Context& ctx) {
  std::vector<DRV_LOCK_INFO> drives;
  std::vector<VOL_LOCK_INFO> volumes;
  Outcome o = query_drive_locks(ctx, drives);
  // The volume locks are asked only if the drive locks came. Either failure ends the command with
  // no locks printed, so a half list cannot pass for a whole one.
  if (o.ok()) o = query_volume_locks(ctx, volumes);
  if (!o.ok()) return report_failure(ctx, "locks", o);

  Json drive_list = Json::array();
  Json volume_list = Json::array();
  TextTable table({"KIND", "ID", "LOCK", "USER", "SECONDS", "PENDING", "STATUS"});
  for (const DRV_LOCK_INFO& e : drives) {
    drive_list.push_back(drive_lock_json(e));
    table.add({"drive", text_of(e.drive_id), std::to_string(e.lock_id.get()), user_text(e.user_id),
               std::to_string(e.lock_duration.get()), std::to_string(e.lock_pending.get()), acs_status(e.status)});
  }
  for (const VOL_LOCK_INFO& e : volumes) {
    volume_list.push_back(volume_lock_json(e));
    table.add({"volume", text_of(e.vol_id), std::to_string(e.lock_id.get()), user_text(e.user_id),
               std::to_string(e.lock_duration.get()), std::to_string(e.lock_pending.get()), acs_status(e.status)});
  }
  // JSON keeps drives and volumes in two lists, while the text has one table whose KIND column
  // tells them apart.
  return ctx.output().success({{"drives", drive_list}, {"volumes", volume_list}}, table.str());
}

int st_requests(Context& ctx) {
  // No identifiers are given here, so no entry can name something unknown: the problem function
  // returns "" each time, and the text form ends in success() rather than partial().
  if (ctx.output().json())
    return stream_json_list<QU_REQ_STATUS>(
        ctx.output(), "requests", "requests",
        [&](const EachEntry<QU_REQ_STATUS>& each) { return query_requests(ctx, each); }, request_json,
        [](const QU_REQ_STATUS&) { return std::string(); });
  std::vector<QU_REQ_STATUS> entries;
  Outcome o = query_requests(ctx, entries);
  if (!o.ok()) return report_failure(ctx, "requests", o);
  Json list = Json::array();
  TextTable table({"REQUEST", "COMMAND", "STATUS"});
  for (const QU_REQ_STATUS& e : entries) {
    list.push_back(request_json(e));
    table.add({std::to_string(e.request.get()), acs_command(e.command), acs_status(e.status)});
  }
  return ctx.output().success({{"requests", list}}, table.str());
}

// Joins with commas, so [1,2] becomes "1,2" and an empty array "-". Each element must be a number,
// or get<int>() throws.
std::string st_join(const Json& numbers) {
  std::string s;
  for (const auto& n : numbers) s += (s.empty() ? "" : ",") + std::to_string(n.get<int>());
  return s.empty() ? "-" : s;
}

int st_media(Context& ctx) {
  // Static storage starts zeroed and is shared by all calls, so the function must not run twice at
  // once.
  static QU_MEDIA_RESPONSE media;
  Outcome o = query_media(ctx, media);
  if (!o.ok()) return report_failure(ctx, "media", o);
  // Both tables are filled from this document rather than from `media`, so text and JSON cannot
  // disagree. The member names read below must match those media_json writes, and a null where a
  // string is expected would throw.
  Json doc = media_json(media);
  TextTable table({"MEDIA", "NAME", "CLEANING", "DRIVE TYPES"});
  for (const auto& m : doc["media_types"])
    table.add({std::to_string(m["media_type"].get<int>()), m["name"].get<std::string>(),
               m["cleaning"].get<std::string>(), st_join(m["drive_types"])});
  TextTable drives({"DRIVE TYPE", "NAME", "MEDIA TYPES"});
  for (const auto& d : doc["drive_types"])
    drives.add({std::to_string(d["drive_type"].get<int>()), d["name"].get<std::string>(), st_join(d["media_types"])});
  // The extra newline leaves a blank line between the two tables.
  return ctx.output().success(doc, table.str() + "\n" + drives.str());
}

}  // namespace

// Each list is shared between its option, which the parser fills, and its callback, which runs
// after this function has returned. With no argument the list stays empty, and the query then
// covers every entity of its kind.
void add_query_commands(CLI::App& app, Context& ctx) {
  auto labels = std::make_shared<std::vector<std::string>>();
  add_command(app, ctx,
              {"volumes", "List volumes: where each is, its media type", Needs::gateway, QUERY_TIMEOUT_SECONDS},
              [&ctx, labels] { return st_volumes(ctx, *labels); })
      ->add_option("LABEL", *labels, "Volume labels (default: every volume)");

  auto drives = std::make_shared<std::vector<std::string>>();
  add_command(app, ctx,
              {"drives", "List drives: state, type and the volume in each", Needs::gateway, QUERY_TIMEOUT_SECONDS},
              [&ctx, drives] { return st_drives(ctx, *drives); })
      ->add_option("ID", *drives, "Drive ids A,L,P,D (default: every drive)");

  auto pools = std::make_shared<std::vector<std::string>>();
  add_command(app, ctx,
              {"pools", "List scratch pools and their scratch volume counts", Needs::gateway, QUERY_TIMEOUT_SECONDS},
              [&ctx, pools] { return st_pools(ctx, *pools); })
      ->add_option("POOL", *pools, "Pool numbers (default: every pool)");

  auto caps = std::make_shared<std::vector<std::string>>();
  add_command(app, ctx, {"caps", "List cartridge access ports", Needs::gateway, QUERY_TIMEOUT_SECONDS}, [&ctx, caps] {
    return st_caps(ctx, *caps);
  })->add_option("ID", *caps, "CAP ids A,L,C (default: every CAP)");

  // Takes no arguments, so the callback needs only the context; the same holds for the two
  // commands below.
  add_command(app, ctx, {"locks", "List the locks held on drives and volumes", Needs::gateway, QUERY_TIMEOUT_SECONDS},
              [&ctx] { return st_locks(ctx); });
  add_command(app, ctx,
              {"requests", "List the requests the server is working on", Needs::gateway, QUERY_TIMEOUT_SECONDS},
              [&ctx] { return st_requests(ctx); });
  add_command(app, ctx,
              {"media", "List media types and drive types and which read which", Needs::gateway, QUERY_TIMEOUT_SECONDS},
              [&ctx] { return st_media(ctx); });
}
