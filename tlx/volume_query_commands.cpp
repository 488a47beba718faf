// The queries about volumes beyond where they are: tlx scratch (the
// scratch volumes of pools), tlx cleaning (the cleaning cartridges) and
// tlx drives-for (the drives that can mount a volume).
#include "commands.h"
#include "entries.h"
#include "exit_status.h"
#include "ids.h"
#include "queries.h"
#include "report_stream.h"
#include "text_table.h"

namespace {

// Stops at the first label that does not parse, and sets status only then; ids may already hold
// the labels before it. An empty list succeeds and leaves ids empty.
bool st_labels(const Context& ctx, const std::vector<std::string>& texts, std::vector<VOLID>& ids, int& status) {
  for (const std::string& t : texts) {
    std::optional<VOLID> v = parse_volume(t);
    if (!v) {
      status = ctx.output().usage(volume_label_problem(t));
      return false;
    }
    ids.push_back(*v);
  }
  return true;
}

// Any missing entity makes the report partial, but the document and text still carry everything
// that was found.
int st_report(const Context& ctx, const Json& doc, const std::string& text, const std::vector<std::string>& missing) {
  if (!missing.empty()) return ctx.output().partial(doc, text, missing);
  return ctx.output().success(doc, text);
}

// An empty text means the entry is no problem. The streamed list and the text table share this
// function, so both word a missing pool alike.
std::string st_scratch_problem(const QU_SCRATCH_STATUS& e) {
  return entity_missing(e.status)
             ? "scratch: pool " + std::to_string(e.pool_id.pool.get()) + ": " + acs_status(e.status)
             : "";
}
// Wider than the scratch test: an incorrect attribute status also counts as unknown here.
bool st_cleaning_unknown(const QU_CLEAN_STATUS& e) {
  return entity_missing(e.status) || e.status == STATUS_INCORRECT_ATTRIBUTE;
}
std::string st_cleaning_problem(const QU_CLEAN_STATUS& e) {
  return st_cleaning_unknown(e) ? "cleaning: " + text_of(e.vol_id) + ": " + acs_status(e.status) : "";
}

// The lists of scratch volumes and of cleaning cartridges may be as long
// as the library: in the JSON formats they are written while their
// entries arrive (none held); the text tables gather theirs, their columns
// as wide as their widest cells.
int st_scratch(Context& ctx, const std::vector<std::string>& texts) {
  // Stays empty when no pool was given, which asks for every pool.
  std::vector<POOLID> pools;
  for (const std::string& t : texts) {
    std::optional<POOL> p = parse_pool(t);
    if (!p) return ctx.output().usage("pool \"" + t + "\" is not a pool number (0 to 65534)");
    // Value-initialized, so anything in the id besides the pool starts at zero.
    POOLID id{};
    id.pool = *p;
    pools.push_back(id);
  }
  if (ctx.output().json()) {
    // Asked for before the list begins, because each entry is converted with these names as it
    // arrives.
    const TypeNames names = ask_type_names(ctx);
    // Takes the query that feeds entries, the conversion of one entry, and the function that tells
    // whether an entry is a problem.
    return stream_json_list<QU_SCRATCH_STATUS>(
        ctx.output(), "scratch", "scratch_volumes",
        [&](const EachEntry<QU_SCRATCH_STATUS>& each) { return query_scratch(ctx, pools, each); },
        [&](const QU_SCRATCH_STATUS& e) { return scratch_json(e, names); }, st_scratch_problem);
  }
  std::vector<QU_SCRATCH_STATUS> entries;
  Outcome o = query_scratch(ctx, pools, entries);
  if (!o.ok()) return report_failure(ctx, "scratch", o);
  TypeNames names = ask_type_names(ctx);
  Json list = Json::array();
  TextTable table({"VOLUME", "POOL", "MEDIA", "HOME", "STATUS"});
  std::vector<std::string> missing;
  for (const QU_SCRATCH_STATUS& e : entries) {
    // Missing entries go into the document too, so the list accounts for each entry received.
    list.push_back(scratch_json(e, names));
    if (entity_missing(e.status)) {
      // An entry for a missing pool describes no volume, so only its pool number and status are
      // shown.
      table.add({"-", std::to_string(e.pool_id.pool.get()), UNKNOWN_TEXT, UNKNOWN_TEXT, acs_status(e.status)});
      missing.push_back(st_scratch_problem(e));
      continue;
    }
    table.add({text_of(e.vol_id), std::to_string(e.pool_id.pool.get()), names.media_text(e.media_type),
               text_of(e.home_location), acs_status(e.status)});
  }
  return st_report(ctx, {{"scratch_volumes", list}}, table.str(), missing);
}

int st_cleaning(Context& ctx, const std::vector<std::string>& texts) {
  std::vector<VOLID> ids;
  int status = EXIT_OK;
  // On failure status already holds the result of the usage report and is returned as it is.
  if (!st_labels(ctx, texts, ids, status)) return status;
  if (ctx.output().json()) {
    // As for scratch, the names must be there before the first entry is written.
    const TypeNames names = ask_type_names(ctx);
    return stream_json_list<QU_CLEAN_STATUS>(
        ctx.output(), "cleaning", "cleaning_cartridges",
        [&](const EachEntry<QU_CLEAN_STATUS>& each) { return query_cleaning(ctx, ids, each); },
        [&](const QU_CLEAN_STATUS& e) { return cleaning_json(e, names); }, st_cleaning_problem);
  }
  std::vector<QU_CLEAN_STATUS> entries;
  Outcome o = query_cleaning(ctx, ids, entries);
  if (!o.ok()) return report_failure(ctx, "cleaning", o);
  TypeNames names = ask_type_names(ctx);
  Json list = Json::array();
  TextTable table({"VOLUME", "MEDIA", "HOME", "USES", "MAX USES", "STATUS"});
  std::vector<std::string> missing;
  for (const QU_CLEAN_STATUS& e : entries) {
    list.push_back(cleaning_json(e, names));
    if (st_cleaning_unknown(e)) {
      // The label is kept, unlike in the scratch table, since the entry answers for a particular
      // volume; the other cells would have no meaning.
      table.add({text_of(e.vol_id), UNKNOWN_TEXT, UNKNOWN_TEXT, UNKNOWN_TEXT, UNKNOWN_TEXT, acs_status(e.status)});
      missing.push_back(st_cleaning_problem(e));
      continue;
    }
    table.add({text_of(e.vol_id), names.media_text(e.media_type), text_of(e.home_location),
               std::to_string(e.cur_use.get()), std::to_string(e.max_use.get()), acs_status(e.status)});
  }
  return st_report(ctx, {{"cleaning_cartridges", list}}, table.str(), missing);
}

// Builds its answer in memory for both output forms, with no streamed path. The text has one
// status line per volume, followed by a drive table of its own.
int st_drives_for(Context& ctx, const std::vector<std::string>& texts) {
  std::vector<VOLID> ids;
  int status = EXIT_OK;
  if (!st_labels(ctx, texts, ids, status)) return status;
  std::vector<QU_MOUNT_STATUS> entries;
  Outcome o = query_mount(ctx, ids, entries);
  if (!o.ok()) return report_failure(ctx, "drives-for", o);
  TypeNames names = ask_type_names(ctx);
  Json list = Json::array();
  std::string text;
  std::vector<std::string> missing;
  for (const QU_MOUNT_STATUS& e : entries) {
    list.push_back(mount_json(e, names));
    text += text_of(e.vol_id) + ": " + acs_status(e.status) + "\n";
    if (entity_missing(e.status)) {
      // The status line above is already in the text, so a missing volume is still shown; only its
      // drive table is skipped.
      missing.push_back("drives-for: " + text_of(e.vol_id) + ": " + acs_status(e.status));
      continue;
    }
    // The count comes from the response and is held to MAX_QU_DRIVES before it indexes drive_list.
    unsigned n = e.drive_count.get() > static_cast<unsigned>(MAX_QU_DRIVES) ? MAX_QU_DRIVES : e.drive_count.get();
    TextTable table({"  DRIVE", "TYPE", "STATE", "VOLUME", "STATUS"});
    for (unsigned i = 0; i < n; ++i) {
      const QU_DRIVE_STATUS& d = e.drive_list[i];
      // The two blanks, here and in the heading, indent the table below its volume's line. The
      // volume cell is filled only when the drive holds one.
      table.add({"  " + text_of(d.drive_id), names.drive_text(d.drive_type), acs_state(d.state),
                 drive_holds_volume(d) ? text_of(d.vol_id) : "-", acs_status(d.status)});
    }
    // A volume that no drive can take is a valid answer, so it is not added to missing.
    text += n == 0 ? "  no drive\n" : table.str();
  }
  return st_report(ctx, {{"volumes", list}}, text, missing);
}

}  // namespace

void add_volume_query_commands(CLI::App& app, Context& ctx) {
  // Shared with the callback, which runs after this function has returned; the option fills the
  // same vector while the command line is parsed.
  auto pools = std::make_shared<std::vector<std::string>>();
  add_command(app, ctx, {"scratch", "List the scratch volumes of pools", Needs::gateway, QUERY_TIMEOUT_SECONDS},
              [&ctx, pools] { return st_scratch(ctx, *pools); })
      ->add_option("POOL", *pools, "Pool numbers (default: every pool)");

  auto cleaning = std::make_shared<std::vector<std::string>>();
  add_command(app, ctx, {"cleaning", "List cleaning cartridges and their uses", Needs::gateway, QUERY_TIMEOUT_SECONDS},
              [&ctx, cleaning] { return st_cleaning(ctx, *cleaning); })
      ->add_option("LABEL", *cleaning, "Volume labels (default: every cleaning cartridge)");

  // Unlike the two lists above, this query has no "all volumes" default, so at least one label is
  // required.
  auto volumes = std::make_shared<std::vector<std::string>>();
  add_command(app, ctx,
              {"drives-for", "List the drives that can mount each volume", Needs::gateway, QUERY_TIMEOUT_SECONDS},
              [&ctx, volumes] { return st_drives_for(ctx, *volumes); })
      ->add_option("VOL", *volumes, "Volume labels")
      ->required();
}
