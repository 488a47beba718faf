// tlx enter and eject: cartridges in and out through a CAP.
#include <algorithm>
#include <cstring>

#include "batches.h"

#include "commands.h"
#include "exchange.h"
#include "exit_status.h"
#include "id_list.h"
#include "ids.h"
#include "mounts.h"
#include "text_table.h"

namespace {

using VolumeResult = VolumeStatus;

// The report of the volumes of an enter or eject; any that failed make the
// exit status EXIT_REFUSED.
int st_report(const Context& ctx, const char* what, const CAPID& cap, const std::vector<VolumeResult>& results) {
  // Builds the JSON document, the table and the list of failures in one pass, so all three keep
  // the order in which the volumes were answered.
  Json list = Json::array();
  TextTable table({"VOLUME", "STATUS"});
  std::vector<std::string> failed;
  for (const VolumeResult& r : results) {
    list.push_back({{"volume", label_json(r.vol)}, {"status", acs_status(r.status)}});
    table.add({text_of(r.vol), acs_status(r.status)});
    // The exchange may succeed while single volumes fail. Such a volume stays in the table and
    // also gets a line of its own, for example "eject: VOL001: " followed by its status.
    if (r.status != STATUS_SUCCESS)
      failed.push_back(std::string(what) + ": " + text_of(r.vol) + ": " + acs_status(r.status));
  }
  Json doc = {{"cap", json_of(cap)}, {"volumes", list}};
  // The table is left out when no volume was answered, so an empty result reads "enter through CAP
  // 0,0,0: 0 volumes" without a bare heading.
  std::string text = std::string(what) + " through CAP " + text_of(cap) + ": " + std::to_string(results.size()) +
                     " volume" + (results.size() == 1 ? "" : "s") + "\n" + (results.empty() ? "" : table.str());
  if (!failed.empty()) return ctx.output().partial(doc, text, failed);
  return ctx.output().success(doc, text);
}

// Sends no labels: the volumes in the report are those the server names in its response. There is
// thus nothing to compare them with, unlike in st_eject_labels.
int st_enter(Context& ctx, const std::string& cap_text) {
  std::optional<CAPID> cap = parse_cap(cap_text);
  if (!cap) return ctx.output().usage("CAP \"" + cap_text + "\" is not a CAP id (A,L,C)");
  std::vector<VolumeResult> results;
  CAPID asked = *cap;
  // volume_list makes the callback that reads the volumes into results. The three offsets tell it
  // where this response type keeps its count, labels and statuses.
  Outcome o = exchange(
      ctx, "enter", [&asked](SEQ_NO id) { return acs_enter(id, &asked, 0); },
      volume_list(results, offsetof(ENTER_RESPONSE, count), offsetof(ENTER_RESPONSE, vol_id),
                  offsetof(ENTER_RESPONSE, vol_status)));
  if (!o.ok()) return report_failure(ctx, "enter", o);
  return st_report(ctx, "enter", asked, results);
}

// Ejects labels named one by one; more than MAX_ID_COUNT go in batches.
// Every volume asked for must be answered, and no other.
int st_eject_labels(Context& ctx, const CAPID& asked, const std::vector<VOLID>& vols) {
  // Declared outside the batches and shared by all of them, because the checks below compare the
  // whole run with the whole request.
  std::vector<VolumeResult> results;
  Outcome o = in_batches<VOLID>(vols, [&](const VOLID* first, uint16_t n) {
    return exchange(
        ctx, "eject", [&](SEQ_NO id) { return acs_eject(id, 0, &asked, n, first); },
        volume_list(results, offsetof(EJECT_RESPONSE, count), offsetof(EJECT_RESPONSE, vol_id),
                    offsetof(EJECT_RESPONSE, vol_status)));
  });
  // A failed batch ends the command here, before the comparison, which would otherwise count the
  // volumes of unsent batches as missing.
  if (!o.ok()) return report_failure(ctx, "eject", o);
  // Labels are compared as text when looking for missing ones. If VOL001 and VOL002 were asked for
  // and only VOL001 was answered, the result names the gap and the command ends as no-answer.
  std::vector<std::string> asked_labels, answered;
  for (const VOLID& v : vols) asked_labels.push_back(text_of(v));
  for (const VolumeResult& r : results) {
    // Looks through the full request and not just one batch, since results no longer tells which
    // batch a volume came from.
    bool asked_for = false;
    for (const VOLID& v : vols) asked_for = asked_for || same(v, r.vol);
    if (!asked_for)
      return ctx.output().no_answer("eject", "the response does not fit the request: it names volume " +
                                                 text_of(r.vol) + ", which was not asked for");
    answered.push_back(text_of(r.vol));
  }
  std::string missing = unanswered(asked_labels, answered);
  if (!missing.empty()) return ctx.output().no_answer("eject", "the response does not fit the request: " + missing);
  return st_report(ctx, "eject", asked, results);
}

// Ejects ranges of labels (VOL001..VOL009); the server names the volumes
// each range held.
int st_eject_ranges(Context& ctx, const CAPID& asked, const std::vector<VOLRANGE>& ranges) {
  // The answers are not checked against the request as for single labels: a range does not say
  // which of its volumes exist, so neither a gap nor an empty list is an error here.
  std::vector<VolumeResult> results;
  Outcome o = in_batches<VOLRANGE>(ranges, [&](const VOLRANGE* first, uint16_t n) {
    return exchange(
        ctx, "eject", [&](SEQ_NO id) { return acs_xeject(id, 0, &asked, first, n); },
        volume_list(results, offsetof(EJECT_RESPONSE, count), offsetof(EJECT_RESPONSE, vol_id),
                    offsetof(EJECT_RESPONSE, vol_status)));
  });
  if (!o.ok()) return report_failure(ctx, "eject", o);
  return st_report(ctx, "eject", asked, results);
}

// Checks the CAP and all labels, then picks the request type. Nothing is sent until the whole
// command line has been parsed, so a bad label cannot leave an eject half done.
int st_eject(Context& ctx, const std::string& cap_text, const std::vector<std::string>& labels) {
  std::optional<CAPID> cap = parse_cap(cap_text);
  if (!cap) return ctx.output().usage("CAP \"" + cap_text + "\" is not a CAP id (A,L,C)");
  // One ".." anywhere sends the whole list down the range path. With "VOL001 VOL005..VOL009", the
  // single label also goes through parse_volume_range and travels in the same kind of request.
  bool ranges =
      std::any_of(labels.begin(), labels.end(), [](const std::string& t) { return t.find("..") != std::string::npos; });
  if (ranges) {
    std::vector<VOLRANGE> asked;
    for (const std::string& t : labels) {
      std::optional<VOLRANGE> r = parse_volume_range(t);
      if (!r) return ctx.output().usage("\"" + t + "\" is not a volume label or a range of them (VOL001..VOL009)");
      asked.push_back(*r);
    }
    return st_eject_ranges(ctx, *cap, asked);
  }
  // Reached only when no argument contains "..", so each must be a single label.
  std::vector<VOLID> vols;
  for (const std::string& t : labels) {
    std::optional<VOLID> v = parse_volume(t);
    if (!v) return ctx.output().usage(volume_label_problem(t));
    vols.push_back(*v);
  }
  return st_eject_labels(ctx, *cap, vols);
}

// A virtual enter: the server takes the named volumes as entered through
// the CAP, for cartridges whose labels it cannot read.
int st_venter(Context& ctx, const std::string& cap_text, const std::vector<std::string>& labels) {
  std::optional<CAPID> cap = parse_cap(cap_text);
  if (!cap) return ctx.output().usage("CAP \"" + cap_text + "\" is not a CAP id (A,L,C)");
  // All labels are parsed before the first batch is sent, so one that is malformed stops the
  // command with nothing entered.
  std::vector<VOLID> vols;
  for (const std::string& t : labels) {
    std::optional<VOLID> v = parse_volume(t);
    if (!v) return ctx.output().usage(volume_label_problem(t));
    vols.push_back(*v);
  }
  std::vector<VolumeResult> results;
  CAPID asked = *cap;
  // Longer lists are split: with a limit of 42, 100 labels go as 42, 42 and 16, all through the
  // same CAP. The first batch that fails ends the run without a volume report.
  Outcome o = in_batches<VOLID>(vols, [&](const VOLID* first, uint16_t n) {
    return exchange(
        ctx, "venter", [&](SEQ_NO id) { return acs_venter(id, &asked, n, first); },
        volume_list(results, offsetof(ENTER_RESPONSE, count), offsetof(ENTER_RESPONSE, vol_id),
                    offsetof(ENTER_RESPONSE, vol_status)));
  });
  if (!o.ok()) return report_failure(ctx, "venter", o);
  return st_report(ctx, "venter", asked, results);
}

}  // namespace

// Registers the three subcommands. Their argument storage is shared with the callbacks, because
// parsing starts only after this function has returned; ctx is held by reference and must live as
// long.
void add_cartridge_commands(CLI::App& app, Context& ctx) {
  auto enter_cap = std::make_shared<std::string>();
  // add_command returns the new subcommand, so its only argument can be chained straight on. The
  // callback runs after parsing, when enter_cap has been filled.
  add_command(app, ctx, {"enter", "Enter the cartridges waiting in a CAP", Needs::gateway, OPERATION_TIMEOUT_SECONDS},
              [&ctx, enter_cap] { return st_enter(ctx, *enter_cap); })
      ->add_option("CAP", *enter_cap, "CAP id A,L,C")
      ->required();

  auto eject_cap = std::make_shared<std::string>();
  auto labels = std::make_shared<std::vector<std::string>>();
  CLI::App* eject = add_command(app, ctx,
                                {"eject", "Eject volumes through a CAP", Needs::gateway, OPERATION_TIMEOUT_SECONDS},
                                [&ctx, eject_cap, labels] { return st_eject(ctx, *eject_cap, *labels); });
  // CLI11 fills positional arguments in the order they are added. CAP must come first, as VOL
  // takes a list and would otherwise claim the CAP id too.
  eject->add_option("CAP", *eject_cap, "CAP id A,L,C")->required();
  eject->add_option("VOL", *labels, "Volume labels, or ranges VOL001..VOL009 (more than 42 go in batches)")->required();

  auto venter_cap = std::make_shared<std::string>();
  auto venter_labels = std::make_shared<std::vector<std::string>>();
  CLI::App* venter =
      add_command(app, ctx,
                  {"venter", "Enter volumes by label through a CAP (virtual enter, for unreadable labels)",
                   Needs::gateway, OPERATION_TIMEOUT_SECONDS},
                  [&ctx, venter_cap, venter_labels] { return st_venter(ctx, *venter_cap, *venter_labels); });
  // Same order as for eject: the first word is the CAP, all that follow are labels. Ranges are not
  // expanded here, since st_venter parses each word as one label.
  venter->add_option("CAP", *venter_cap, "CAP id A,L,C")->required();
  venter->add_option("VOL", *venter_labels, "Volume labels")->required();
}
