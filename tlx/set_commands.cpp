// tlx set: the attributes of volumes and CAPs. Scratch and cleaning
// cartridges are set over volume ranges (VOL001..VOL009 or one label);
// more than MAX_ID_COUNT ranges or CAPs go in batches, answered as one
// report.
#include "batches.h"
#include "commands.h"
#include "element_list.h"
#include "entries.h"
#include "exit_status.h"

namespace {

// Serves every set subcommand, each with its own instance and using only some fields. Pool and
// mode stay text until the handlers interpret them, and SAME_PRIORITY stands for a priority that
// was not given.
struct SetArgs {
  std::string pool;
  std::vector<std::string> items;
  int lock_id = 0;
  int max_use = 0;
  std::string mode;
  int priority = SAME_PRIORITY;
};

std::string st_range_problem(const std::string& text) {
  return "\"" + text + "\" is not a volume label or a range of them (VOL001..VOL009)";
}

// Parses every range before a request is sent. At the first bad text it reports a usage error,
// puts the exit status in status and returns false; out may then hold the ranges parsed so far. On
// success status is left alone.
bool st_ranges(const Context& ctx, const std::vector<std::string>& texts, std::vector<VOLRANGE>& out, int& status) {
  for (const std::string& t : texts) {
    std::optional<VOLRANGE> r = parse_volume_range(t);
    if (!r) {
      status = ctx.output().usage(st_range_problem(t));
      return false;
    }
    out.push_back(*r);
  }
  return true;
}

// The scratch and clean responses are different structs, so the caller passes the offsets of the
// count, the volume ids and the statuses within its own response type.
Accept st_volumes(std::vector<ElementResult<VOLID>>& out, size_t count_at, size_t ids_at, size_t statuses_at) {
  return gather_elements<VOLID>(out, count_at, ids_at, statuses_at);
}

// Handles both scratch and unscratch, told apart by on. Pool and ranges are checked first, so a
// typing error in the last range stops the command before the first batch goes out.
int st_scratch(Context& ctx, const SetArgs& a, bool on) {
  POOL pool = 0;
  // Only scratch takes a pool from the command line; unscratch sends 0 and reports null.
  if (on) {
    std::optional<POOL> p = parse_pool(a.pool);
    if (!p) return ctx.output().usage("pool \"" + a.pool + "\" is not a pool number (0 to 65534)");
    pool = *p;
  }
  std::vector<VOLRANGE> ranges;
  int status = EXIT_OK;
  if (!st_ranges(ctx, a.items, ranges, status)) return status;
  // Declared outside the batch lambda so that the answers of all batches land in one list, which
  // report_elements prints once at the end.
  std::vector<ElementResult<VOLID>> results;
  const char* what = on ? "set scratch" : "set unscratch";
  // Called once per batch, with a pointer to its first range and the number of ranges in it. The
  // pointer leads into ranges, which must not change while the batches run.
  Outcome o = in_batches<VOLRANGE>(ranges, [&](const VOLRANGE* first, uint16_t n) {
    return exchange(
        ctx, what,
        [&](SEQ_NO id) { return acs_set_scratch(id, static_cast<LOCKID>(a.lock_id), pool, first, on ? 1 : 0, n); },
        st_volumes(results, offsetof(SET_SCRATCH_RESPONSE, count), offsetof(SET_SCRATCH_RESPONSE, vol_id),
                   offsetof(SET_SCRATCH_RESPONSE, vol_status)));
  });
  if (!o.ok()) return report_failure(ctx, what, o);
  Json doc = {{"scratch", on}, {"pool", on ? Json(pool) : Json(nullptr)}};
  std::string heading = on ? "scratch in pool " + std::to_string(pool) + "\n" : std::string("no longer scratch\n");
  return report_elements<VOLID>(ctx, what, doc, heading, "volumes", "VOLUME", results);
}

// Follows the same path as st_scratch, with a use limit in place of the pool.
int st_clean(Context& ctx, const SetArgs& a, bool on) {
  std::vector<VOLRANGE> ranges;
  int status = EXIT_OK;
  if (!st_ranges(ctx, a.items, ranges, status)) return status;
  std::vector<ElementResult<VOLID>> results;
  const char* what = on ? "set clean" : "set unclean";
  // The option check keeps --max-use within 1 to 65535, so the cast to 16 bits loses nothing.
  // Unclean has no such option and sends 0, shown as null in the JSON.
  uint16_t max_use = static_cast<uint16_t>(on ? a.max_use : 0);
  Outcome o = in_batches<VOLRANGE>(ranges, [&](const VOLRANGE* first, uint16_t n) {
    return exchange(
        ctx, what,
        [&](SEQ_NO id) { return acs_set_clean(id, static_cast<LOCKID>(a.lock_id), max_use, first, on ? 1 : 0, n); },
        st_volumes(results, offsetof(SET_CLEAN_RESPONSE, count), offsetof(SET_CLEAN_RESPONSE, vol_id),
                   offsetof(SET_CLEAN_RESPONSE, vol_status)));
  });
  if (!o.ok()) return report_failure(ctx, what, o);
  Json doc = {{"cleaning", on}, {"max_use", on ? Json(max_use) : Json(nullptr)}};
  std::string heading = on ? "cleaning cartridges, at most " + std::to_string(max_use) + " uses\n"
                           : std::string("no longer cleaning\n");
  return report_elements<VOLID>(ctx, what, doc, heading, "volumes", "VOLUME", results);
}

// Sets mode, priority or both on the listed CAPs. Whatever was not given goes out as its "same"
// value, so the server is asked to leave it unchanged.
int st_cap(Context& ctx, const SetArgs& a) {
  std::vector<CAPID> caps;
  for (const std::string& t : a.items) {
    std::optional<CAPID> c = parse_cap(t);
    if (!c) return ctx.output().usage("CAP \"" + t + "\" is not a CAP id (A,L,C)");
    caps.push_back(*c);
  }
  // The option accepts only the two words tested below, so CAP_MODE_SAME remains exactly when
  // --mode was left out.
  CAP_MODE mode = CAP_MODE_SAME;
  if (a.mode == "manual") mode = CAP_MODE_MANUAL;
  if (a.mode == "automatic") mode = CAP_MODE_AUTOMATIC;
  // With neither option the request would change nothing, so it is refused as a usage error. The
  // parser cannot see this, since each option is optional by itself.
  if (mode == CAP_MODE_SAME && a.priority == SAME_PRIORITY)
    return ctx.output().usage("set cap needs --mode or --priority");
  std::vector<ElementResult<CAPID>> results;
  CAP_PRIORITY priority = static_cast<CAP_PRIORITY>(a.priority);
  Outcome o = in_batches<CAPID>(caps, [&](const CAPID* first, uint16_t n) {
    return exchange(
        ctx, "set cap", [&](SEQ_NO id) { return acs_set_cap(id, priority, mode, first, n); },
        gather_elements<CAPID>(results, offsetof(SET_CAP_RESPONSE, count), offsetof(SET_CAP_RESPONSE, cap_id),
                               offsetof(SET_CAP_RESPONSE, cap_status)));
  });
  if (!o.ok()) return report_failure(ctx, "set cap", o);
  // An unchanged attribute appears as null, so both keys are present in each document.
  Json doc = {{"mode", mode == CAP_MODE_SAME ? Json(nullptr) : Json(cap_mode_name(mode))},
              {"priority", a.priority == SAME_PRIORITY ? Json(nullptr) : Json(a.priority)}};
  // Names only what was set: --priority 5 alone gives "CAP priority 5".
  std::string heading = "CAP";
  if (mode != CAP_MODE_SAME) heading += " mode " + cap_mode_name(mode);
  if (a.priority != SAME_PRIORITY) heading += " priority " + std::to_string(a.priority);
  return report_elements<CAPID>(ctx, "set cap", doc, heading + "\n", "caps", "CAP", results);
}

// Binds the option to a field of a, so a must live until parsing is done. The range check also
// keeps the later cast to LOCKID within 0 to 32767.
void st_lock_option(CLI::App* sub, SetArgs& a) {
  sub->add_option("--lock-id", a.lock_id, "The lock that holds the volumes (default 0: none)")
      ->check(CLI::Range(0, 32767))
      ->option_text("ID");
}

}  // namespace

void add_set_commands(CLI::App& app, Context& ctx) {
  CLI::App* set = app.add_subcommand("set", "Set attributes of volumes and CAPs: scratch, cleaning, CAP mode");
  // A bare "tlx set" is an error: exactly one subcommand must follow.
  set->require_subcommand(1);
  const char* ranges = "Volume labels or ranges VOL001..VOL009";

  // Each subcommand has its own shared SetArgs. The options write into it during parsing and the
  // callback reads it afterwards; the callback's copy of the pointer keeps it alive once this
  // function returns.
  auto s = std::make_shared<SetArgs>();
  CLI::App* scratch =
      add_command(*set, ctx,
                  {"scratch", "Make volumes scratch volumes of a pool", Needs::gateway, OPERATION_TIMEOUT_SECONDS},
                  [&ctx, s] { return st_scratch(ctx, *s, true); });
  // Positionals fill in the order they are added, so POOL must come before RANGE. In "scratch 5
  // VOL001 VOL002" the pool is "5" and the other two are ranges.
  scratch->add_option("POOL", s->pool, "Scratch pool number")->required();
  scratch->add_option("RANGE", s->items, ranges)->required();
  st_lock_option(scratch, *s);

  auto u = std::make_shared<SetArgs>();
  CLI::App* unscratch = add_command(*set, ctx,
                                    {"unscratch", "Make scratch volumes ordinary volumes again", Needs::gateway,
                                     OPERATION_TIMEOUT_SECONDS},
                                    [&ctx, u] { return st_scratch(ctx, *u, false); });
  unscratch->add_option("RANGE", u->items, ranges)->required();
  st_lock_option(unscratch, *u);

  auto c = std::make_shared<SetArgs>();
  CLI::App* clean =
      add_command(*set, ctx, {"clean", "Make volumes cleaning cartridges", Needs::gateway, OPERATION_TIMEOUT_SECONDS},
                  [&ctx, c] { return st_clean(ctx, *c, true); });
  clean->add_option("RANGE", c->items, ranges)->required();
  // Required, because the field's default of 0 lies outside the accepted range and would otherwise
  // reach the server unchecked.
  clean->add_option("--max-use", c->max_use, "How many cleanings each cartridge is good for")
      ->check(CLI::Range(1, 65535))
      ->option_text("N")
      ->required();
  st_lock_option(clean, *c);

  auto n = std::make_shared<SetArgs>();
  CLI::App* unclean = add_command(*set, ctx,
                                  {"unclean", "Make cleaning cartridges ordinary volumes again", Needs::gateway,
                                   OPERATION_TIMEOUT_SECONDS},
                                  [&ctx, n] { return st_clean(ctx, *n, false); });
  unclean->add_option("RANGE", n->items, ranges)->required();
  st_lock_option(unclean, *n);

  // Has no --lock-id, as acs_set_cap is called without a lock.
  auto p = std::make_shared<SetArgs>();
  CLI::App* cap = add_command(*set, ctx,
                              {"cap", "Set the mode or priority of CAPs", Needs::gateway, OPERATION_TIMEOUT_SECONDS},
                              [&ctx, p] { return st_cap(ctx, *p); });
  cap->add_option("CAP", p->items, "CAP ids A,L,C")->required();
  cap->add_option("--mode", p->mode, "manual or automatic (default: unchanged)")
      ->check(CLI::IsMember({"manual", "automatic"}))
      ->option_text("MODE");
  cap->add_option("--priority", p->priority, "0 (never chosen) to 16 (default: unchanged)")
      ->check(CLI::Range(0, 16))
      ->option_text("N");
}
