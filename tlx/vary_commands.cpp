// tlx vary: ACSs, LSMs, CAPs, drives and ports online, offline or to
// diagnostic.
#include <cstddef>
#include <cstring>

#include "batches.h"
#include "commands.h"
#include "exchange.h"
#include "exit_status.h"
#include "id_list.h"
#include "ids.h"
#include "text_table.h"

namespace {

// Filled by the command line parser. A kind that does not offer --force or --lock-id leaves that
// field at its default.
struct VaryArgs {
  std::vector<std::string> words;  // the identifiers, then the state
  bool force = false;
  int lock_id = 0;
};

// The match is exact and in lower case: "Online" gives nullopt, which st_vary turns into a usage
// error.
std::optional<STATE> st_state(const std::string& word) {
  if (word == "online") return STATE_ONLINE;
  if (word == "offline") return STATE_OFFLINE;
  if (word == "diagnostic") return STATE_DIAGNOSTIC;
  return std::nullopt;
}

// One kind of component: its subcommand, how its ids parse and print, its
// request and where its record holds the answers.
template <typename Id>
struct Kind {
  const char* name;
  const char* description;
  // The id's written form, quoted in the usage message when parse rejects a word.
  const char* form;
  std::optional<Id> (*parse)(const std::string&);
  STATUS (*submit)(SEQ_NO, const VaryArgs&, const std::vector<Id>&, STATE);
  bool force;  // takes --force
  bool lock;   // takes --lock-id
  // Byte offsets into the response record. They let one template read response structures that
  // differ in layout; the ids and statuses are parallel arrays, entry i of one belonging to entry
  // i of the other.
  size_t count_at, ids_at, statuses_at;
};

// Checks all words before sending anything, so a bad id or state costs no request. Then it sends
// the ids in batches, gathers each id with its status, makes sure the answers cover what was
// asked, and reports. Both output forms are built from the same results.
template <typename Id>
int st_vary(Context& ctx, const VaryArgs& a, const Kind<Id>& kind) {
  if (a.words.size() < 2) return ctx.output().usage(std::string("vary ") + kind.name + " needs ids and a state");
  std::optional<STATE> state = st_state(a.words.back());
  if (!state) return ctx.output().usage("state \"" + a.words.back() + "\" is not online, offline or diagnostic");
  std::vector<Id> ids;
  // Stops one short of the end because the last word is the state: for "0,0 0,1 offline" it parses
  // words 0 and 1.
  for (size_t i = 0; i + 1 < a.words.size(); ++i) {
    std::optional<Id> id = kind.parse(a.words[i]);
    if (!id)
      return ctx.output().usage(std::string(kind.name) + " \"" + a.words[i] + "\" is not an id (" + kind.form + ")");
    ids.push_back(*id);
  }

  // Declared outside the callback so that the answers of successive batches collect in one list.
  std::vector<std::pair<Id, STATUS>> results;
  // Returns an empty text when the record fits the request, otherwise what is wrong with it.
  Accept accept = [&](ACS_RESPONSE_TYPE, const Record& record) -> std::string {
    unsigned count = load_be16(record.bytes + kind.count_at);
    // The count comes from the response, so it is bounded before it is used to index the arrays.
    if (count > static_cast<unsigned>(MAX_ID_COUNT)) return "a list of " + std::to_string(count) + " elements";
    for (unsigned i = 0; i < count; ++i) {
      Id id;
      // Copied by bytes, as the record's position need not suit the alignment of Id. Entry 2 lies
      // two Id sizes past ids_at.
      std::memcpy(&id, record.bytes + kind.ids_at + i * sizeof(Id), sizeof(Id));
      const uint8_t* status_at = record.bytes + kind.statuses_at + sizeof(STATUS) * i;
      // Passing through int32_t keeps the sign: the bytes FF FF FF FF give -1 and not 4294967295.
      STATUS s = static_cast<STATUS>(static_cast<int32_t>(load_be32(status_at)));
      bool asked = false;
      for (const Id& want : ids) asked = asked || same(want, id);
      if (!asked) return "it names " + text_of(id) + ", which was not asked for";
      results.emplace_back(id, s);
    }
    return "";
  };
  // More than one request holds go in batches, answered as one report.
  Outcome o = in_batches<Id>(ids, [&](const Id* first, uint16_t n) {
    // The submit functions take the request's count from the vector's size, so each batch gets a
    // vector of exactly n ids.
    std::vector<Id> batch(first, first + n);
    return exchange(
        ctx, "vary", [&](SEQ_NO id) { return kind.submit(id, a, batch, *state); }, accept);
  });
  if (!o.ok()) return report_failure(ctx, "vary", o);
  std::vector<std::string> asked_ids, answered;
  for (const Id& id : ids) asked_ids.push_back(text_of(id));
  for (const auto& result : results) answered.push_back(text_of(result.first));
  // The counterpart of the check in accept: that one refuses ids nobody asked for, this one finds
  // asked ids that got no answer. The ids are compared in their printed form.
  std::string missing = unanswered(asked_ids, answered);
  if (!missing.empty()) return ctx.output().no_answer("vary", "the response does not fit the request: " + missing);

  Json list = Json::array();
  TextTable table({"ID", "STATUS"});
  std::vector<std::string> failed;
  for (const auto& [id, s] : results) {
    Json j = json_of(id);
    j["status"] = acs_status(s);
    list.push_back(j);
    table.add({text_of(id), acs_status(s)});
    // A component that could not be varied stays in the table with its status and also adds a line
    // here, which turns the whole report into a partial one.
    if (s != STATUS_SUCCESS) failed.push_back("vary: " + text_of(id) + ": " + acs_status(s));
  }
  Json doc = {{"kind", kind.name}, {"state", acs_state(*state)}, {"components", list}};
  std::string text = std::string("vary ") + kind.name + " " + acs_state(*state) + "\n" + table.str();
  if (!failed.empty()) return ctx.output().partial(doc, text, failed);
  return ctx.output().success(doc, text);
}

// The cast loses nothing for a batch, whose size came from a uint16_t.
uint16_t st_count(const auto& ids) { return static_cast<uint16_t>(ids.size()); }

// Each kind's request.
STATUS st_vary_acs(SEQ_NO id, const VaryArgs& a, const std::vector<ACS>& ids, STATE s) {
  return acs_vary_acs(id, ids.data(), s, a.force ? 1 : 0, st_count(ids));
}
STATUS st_vary_lsm(SEQ_NO id, const VaryArgs& a, const std::vector<LSMID>& ids, STATE s) {
  return acs_vary_lsm(id, ids.data(), s, a.force ? 1 : 0, st_count(ids));
}
// The arguments are unnamed because this request carries neither a force flag nor a lock id.
STATUS st_vary_cap(SEQ_NO id, const VaryArgs&, const std::vector<CAPID>& ids, STATE s) {
  return acs_vary_cap(id, ids.data(), s, st_count(ids));
}
STATUS st_vary_drive(SEQ_NO id, const VaryArgs& a, const std::vector<DRIVEID>& ids, STATE s) {
  // The --lock-id option accepts only 0 to 32767, so the value is in that range before the cast.
  return acs_vary_drive(id, static_cast<LOCKID>(a.lock_id), ids.data(), s, st_count(ids));
}
STATUS st_vary_port(SEQ_NO id, const VaryArgs&, const std::vector<PORTID>& ids, STATE s) {
  return acs_vary_port(id, ids.data(), s, st_count(ids));
}

// The kinds, one row each: name, description, id form, parser, request,
// whether it takes --force and --lock-id; where the response holds the
// count, the ids and their statuses.
// clang-format off
constexpr Kind<ACS> ACS_KIND{"acs", "Vary ACSs", "A", parse_acs, st_vary_acs, true, false,
  offsetof(VARY_ACS_RESPONSE, count), offsetof(VARY_ACS_RESPONSE, acs_id), offsetof(VARY_ACS_RESPONSE, acs_status)};
constexpr Kind<LSMID> LSM_KIND{"lsm", "Vary LSMs", "A,L", parse_lsm, st_vary_lsm, true, false,
  offsetof(VARY_LSM_RESPONSE, count), offsetof(VARY_LSM_RESPONSE, lsm_id), offsetof(VARY_LSM_RESPONSE, lsm_status)};
constexpr Kind<CAPID> CAP_KIND{"cap", "Vary CAPs", "A,L,C", parse_cap, st_vary_cap, false, false,
  offsetof(VARY_CAP_RESPONSE, count), offsetof(VARY_CAP_RESPONSE, cap_id), offsetof(VARY_CAP_RESPONSE, cap_status)};
// The only kind that takes a lock id. The offsets must name the same response structure
// throughout, as st_vary cannot tell a mismatch.
constexpr Kind<DRIVEID> DRIVE_KIND{"drive", "Vary drives", "A,L,P,D", parse_drive, st_vary_drive, false, true,
  offsetof(VARY_DRV_RESPONSE, count), offsetof(VARY_DRV_RESPONSE, drive_id), offsetof(VARY_DRV_RESPONSE, drive_status)};
constexpr Kind<PORTID> PORT_KIND{"port", "Vary ports", "A,P", parse_port, st_vary_port, false, false,
  offsetof(VARY_PRT_RESPONSE, count), offsetof(VARY_PRT_RESPONSE, port_id), offsetof(VARY_PRT_RESPONSE, port_status)};
// clang-format on

}  // namespace

void add_vary_commands(CLI::App& app, Context& ctx) {
  CLI::App* vary = app.add_subcommand("vary", "Vary library components online, offline or to diagnostic");
  // Exactly one kind must follow "vary".
  vary->require_subcommand(1);
  auto add = [&](const auto& kind) {
    // The options write into this object and the callback reads it after add has returned, so the
    // callback's shared pointer keeps it alive. The kind is captured by reference, which works
    // because the kinds are namespace-scope constants.
    auto a = std::make_shared<VaryArgs>();
    CLI::App* sub = add_command(*vary, ctx, {kind.name, kind.description, Needs::gateway, OPERATION_TIMEOUT_SECONDS},
                                [a, &ctx, &kind] { return st_vary(ctx, *a, kind); });
    // Ids and state share one positional list, since the number of ids varies; st_vary splits off
    // the last word.
    sub->add_option("ARGS", a->words, "Ids, then the state: online, offline or diagnostic")->required();
    // Registered only where the request can carry it, so the option does not exist for the other
    // kinds.
    if (kind.force) sub->add_flag("--force", a->force, "Vary offline at once, without waiting for running requests");
    if (kind.lock)
      sub->add_option("--lock-id", a->lock_id, "The lock that holds the drives (default 0: none)")
          ->check(CLI::Range(0, 32767))
          ->option_text("ID");
  };
  add(ACS_KIND);
  add(LSM_KIND);
  add(CAP_KIND);
  add(DRIVE_KIND);
  add(PORT_KIND);
}
