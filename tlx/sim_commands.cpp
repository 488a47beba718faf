// tlx sim: the simulator while it runs, through its status server (ssisim
// --http): status, the library as a picture in text, the fault rules, a
// cartridge put into a CAP, and a reset to the inventory.
#include <cstdio>
#include <map>

#include "commands.h"
#include "delegated_groups.h"
#include "exit_status.h"
#include "json_text.h"
#include "sim_client.h"

namespace {

// Applies when the context carries no timeout of its own.
constexpr double SIM_TIMEOUT_SECONDS = 5;

// One set of options shared by the sim subcommands; the option parser writes into it and each
// handler reads the fields it needs.
struct SimOptions {
  SimEndpoint endpoint;
  std::vector<std::string> add;  // faults --add RULE
  bool clear = false;            // faults --clear
  std::string clear_command;     // faults --clear-command COMMAND
  std::string cap;               // put CAP LABEL
  std::string label;
};

double st_timeout(const Context& ctx) { return ctx.timeout ? *ctx.timeout : SIM_TIMEOUT_SECONDS; }

// The message goes to standard error in either output format; JSON output also gets an error
// document on standard output. The exit status is handed back so that a caller can report and
// return in one statement.
int st_error(const Context& ctx, int exit_status, const std::string& message) {
  std::string line = Output::error_line(message);
  std::fwrite(line.data(), 1, line.size(), stderr);
  if (ctx.output().json()) {
    std::string doc = ctx.output().error_document(exit_status, message, nullptr);
    std::fwrite(doc.data(), 1, doc.size(), stdout);
  }
  return exit_status;
}

// The reply's JSON document, or the exit status of what went wrong.
int st_document(const Context& ctx, const std::string& what, const SimReply& reply, Json& doc) {
  // Tested before the status, because a request that was not sent also has status -1: a missing
  // token is a usage error, not a silent server.
  if (reply.not_sent) return ctx.output().usage(what + ": " + reply.failure);
  if (reply.status < 0) return st_error(ctx, EXIT_NO_ANSWER, what + ": " + reply.failure);
  // A reply with bytes that are not UTF-8 is read with those bytes replaced.
  doc = Json::parse(json_text(reply.body), nullptr, false);
  // Parsing does not throw; bad JSON gives a discarded value. Success therefore takes both a 2xx
  // status and a readable document, and callers may use doc only after EXIT_OK.
  if (reply.status >= 200 && reply.status < 300 && !doc.is_discarded()) return EXIT_OK;
  // The server's own "error" string is preferred; a body without one, or one that is no JSON
  // object, falls back to the status number.
  std::string reason = doc.is_object() && doc.contains("error") && doc["error"].is_string()
                           ? doc["error"].get<std::string>()
                           : "HTTP status " + std::to_string(reply.status);
  // A 503 gives EXIT_NO_ANSWER and a 409 gives EXIT_REFUSED, so scripts can tell a failing server
  // from a rejected request.
  return st_error(ctx, reply.status >= 500 ? EXIT_NO_ANSWER : EXIT_REFUSED,
                  what + ": refused (" + std::to_string(reply.status) + "): " + reason);
}

// Strings lose their JSON quotes and null becomes "-"; the rest prints as JSON, so the number 3
// gives "3".
std::string st_text(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "-";
  return dump_json(v);
}

// A rule of kind no_final for MOUNT with count 1 and applied 0 reads "no_final MOUNT, 1 more,
// applied 0". Optional parts appear only when their key is there.
std::string st_rule_text(const Json& r) {
  std::string out = st_text(r["kind"]) + " " + (r["command"] == "*" ? "every command" : st_text(r["command"]));
  if (r.contains("status")) out += " " + st_text(r["status"]);
  if (r.contains("seconds")) out += " " + st_text(r["seconds"]) + " s";
  if (r.contains("bytes")) out += " " + st_text(r["bytes"]) + " bytes";
  if (r.contains("pause_ms")) out += " every " + st_text(r["pause_ms"]) + " ms";
  // A count of 0, or none, stands for a rule without a limit.
  out += r.value("count", 0) == 0 ? ", always" : ", " + st_text(r["count"]) + " more";
  // The seed matters, and is looked up, only for a rule that applies by chance; a missing
  // probability counts as 1.
  if (r.value("probability", 1.0) < 1)
    out += ", probability " + st_text(r["probability"]) + " seed " + st_text(r["seed"]);
  return out + ", applied " + st_text(r["applied"]) + "\n";
}

std::string st_rules_text(const Json& rules) {
  if (!rules.is_array() || rules.empty()) return "no fault rules\n";
  std::string out;
  for (const Json& r : rules) out += st_rule_text(r);
  return out;
}

// The simulator's state in the words and keys of the rest of tlx: a
// drive's type is its drive_type (with its name beside it), a pool is
// named by "pool" and counts its "scratch_volumes".
void st_tlx_keys(Json& state) {
  // Drive type code to name, gathered first so that the loop over the drives can look names up. An
  // entry without a name maps to null.
  std::map<int, Json> type_names;
  if (state.contains("drive_types") && state["drive_types"].is_array())
    for (const Json& t : state["drive_types"])
      if (t.contains("code") && t["code"].is_number_integer())
        type_names[t["code"].get<int>()] = t.value("name", Json());
  if (state.contains("drives") && state["drives"].is_array())
    for (Json& d : state["drives"]) {
      if (!d.is_object() || !d.contains("type")) continue;
      // Copied before the erase, which destroys the original value.
      Json type = d["type"];
      d.erase("type");
      d["drive_type"] = type;
      // The name is null when the type is no integer or its code is not in the list; the key
      // itself is set either way.
      d["drive_type_name"] = type.is_number_integer() && type_names.count(type.get<int>()) ? type_names[type.get<int>()]
                                                                                           : Json();
    }
  if (state.contains("pools") && state["pools"].is_array())
    for (Json& p : state["pools"]) {
      if (!p.is_object()) continue;
      // Each rename is skipped when the old key is absent, so a pool already in the new form
      // passes unchanged.
      if (p.contains("id")) {
        p["pool"] = p["id"];
        p.erase("id");
      }
      if (p.contains("volumes")) {
        p["scratch_volumes"] = p["volumes"];
        p.erase("volumes");
      }
    }
}

// The state's volumes come a page at a time; the page says how many there are.
std::string st_volume_total(const Json& state) {
  // The page's total is preferred, since the array holds just one page: with 50 of 1200 volumes
  // sent, the answer is 1200. The array's size serves only when no total is given.
  if (state.contains("volumes_page") && state["volumes_page"].is_object() && state["volumes_page"].contains("total"))
    return st_text(state["volumes_page"]["total"]);
  return std::to_string(state["volumes"].size());
}

// 1 gives "1 scratch volume" and 0 gives "0 scratch volumes"; a value that is no integer takes the
// plural too.
std::string st_count_text(const Json& n, const char* word) {
  std::string text = st_text(n) + " " + word;
  return n.is_number_integer() && n.get<long>() == 1 ? text : text + "s";
}

// Needs two replies, state and faults, before it prints anything; the first one that fails decides
// the exit status, and the text and the JSON document are then built from the same values.
int st_status(Context& ctx, SimOptions& o) {
  SimClient sim;
  std::string problem = sim.resolve(o.endpoint);
  if (!problem.empty()) return ctx.output().usage(problem);
  Json state, faults;
  if (int s = st_document(ctx, "sim status", sim.get("/api/state", st_timeout(ctx)), state); s != EXIT_OK) return s;
  if (int s = st_document(ctx, "sim status", sim.get("/api/faults", st_timeout(ctx)), faults); s != EXIT_OK) return s;
  // The JSON accessors throw when a value has the wrong type, for instance when "server" is not an
  // object. The catch below turns that into an ordinary error and exit status.
  try {
    // Leaves before the drives, CAPs and pools are touched, and passes the state on with its keys
    // unchanged. A server that does not mention "library" is taken to have one.
    if (!state["server"].value("library", true)) {
      std::string text = "simulator at 127.0.0.1:" + std::to_string(sim.port()) + ": the " +
                         st_text(state["server"]["profile"]) + " profile keeps no library\n" +
                         st_rules_text(faults["rules"]);
      return ctx.output().success(Json{{"port", sim.port()}, {"state", state}, {"faults", faults["rules"]}}, text);
    }
    // Has to come before the pool loop below, which reads "pool" and "scratch_volumes", and before
    // the JSON document is built from the same state.
    st_tlx_keys(state);
    std::size_t mounted = 0;
    // A drive counts as mounted when its volume is not null.
    for (const Json& d : state["drives"]) mounted += d["volume"].is_null() ? 0 : 1;
    std::string text = "simulator at 127.0.0.1:" + std::to_string(sim.port()) + ": server " +
                       st_text(state["server"]["state"]) + ", " + st_volume_total(state) + " volumes, " +
                       std::to_string(mounted) + " mounted, " + st_text(state["server"]["pending_requests"]) +
                       " requests pending\n";
    text += "drives:\n";
    for (const Json& d : state["drives"]) {
      // snprintf cuts a longer line at 159 characters. The lock is appended to the string
      // afterwards, so it does not count towards that limit.
      char line[160];
      std::snprintf(line, sizeof line, "  %-10s %-8s %s", st_text(d["id"]).c_str(), st_text(d["volume"]).c_str(),
                    st_text(d["state"]).c_str());
      text += line;
      if (!d["lock"].is_null()) text += ", locked #" + st_text(d["lock"]["id"]);
      text += "\n";
    }
    text += "CAPs:\n";
    for (const Json& c : state["caps"]) {
      text += "  " + st_text(c["id"]) + " (" + st_text(c["size"]) + " places):";
      if (c["waiting"].empty()) text += " empty";
      for (const Json& w : c["waiting"]) text += " " + st_text(w["label"]);
      text += "\n";
    }
    text += "pools:\n";
    for (const Json& p : state["pools"])
      text += "  " + st_text(p["pool"]) + ": " + st_count_text(p["scratch_volumes"], "scratch volume") + "\n";
    text += st_rules_text(faults["rules"]);
    Json doc = {{"port", sim.port()}, {"state", state}, {"faults", faults["rules"]}};
    return ctx.output().success(doc, text);
  } catch (const Json::exception&) {
    return st_error(ctx, EXIT_NO_ANSWER, "sim status: the status server's state is not what tlx reads");
  }
}

// The map is plain text, not JSON, so the reply is checked here instead of through st_document.
int st_map(Context& ctx, SimOptions& o) {
  SimClient sim;
  std::string problem = sim.resolve(o.endpoint);
  if (!problem.empty()) return ctx.output().usage(problem);
  SimReply reply = sim.get("/api/map", st_timeout(ctx));
  if (reply.status < 0) return st_error(ctx, EXIT_NO_ANSWER, "sim map: " + reply.failure);
  if (reply.status != 200)
    return st_error(ctx, EXIT_REFUSED, "sim map: refused (" + std::to_string(reply.status) + ")");
  // The JSON document needs valid UTF-8, hence json_text; the text output gets the body as it
  // came.
  return ctx.output().success(Json{{"port", sim.port()}, {"map", json_text(reply.body)}}, reply.body);
}

// Clears, then adds, then lists, so `--clear --add RULE` replaces the rules and the output shows
// what holds afterwards. Without options only the listing is requested, which needs no access
// token.
int st_faults(Context& ctx, SimOptions& o) {
  SimClient sim;
  std::string problem = sim.resolve(o.endpoint);
  if (!problem.empty()) return ctx.output().usage(problem);
  Json doc;
  if (o.clear || !o.clear_command.empty()) {
    std::string path = "/api/faults";
    // Letters and underscores need no escaping in the query string built below. An empty name
    // passes and leaves the path without a query.
    if (o.clear_command.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_") != std::string::npos)
      return ctx.output().usage("--clear-command takes a command name such as MOUNT");
    // When --clear is given as well, the request still names the command.
    if (!o.clear_command.empty()) path += "?command=" + o.clear_command;
    if (int s = st_document(ctx, "sim faults", sim.send("DELETE", path, "", st_timeout(ctx)), doc); s != EXIT_OK)
      return s;
  }
  if (!o.add.empty()) {
    // The rules are parsed before the POST and travel as one array, so a single malformed rule
    // keeps the others from being sent too.
    Json rules = Json::array();
    for (const std::string& text : o.add) {
      Json rule = Json::parse(text, nullptr, false);
      if (rule.is_discarded())
        return ctx.output().usage(
            "--add takes a rule in JSON, e.g. '{\"kind\": \"no_final\", \"command\": \"MOUNT\", \"count\": 1}'");
      rules.push_back(rule);
    }
    if (int s = st_document(ctx, "sim faults", sim.send("POST", "/api/faults", dump_json(rules), st_timeout(ctx)), doc);
        s != EXIT_OK)
      return s;
  }
  // Replaces whatever the earlier replies left in doc; the list shown comes from this last
  // request.
  if (int s = st_document(ctx, "sim faults", sim.get("/api/faults", st_timeout(ctx)), doc); s != EXIT_OK) return s;
  return ctx.output().success(doc, st_rules_text(doc["rules"]));
}

int st_put(Context& ctx, SimOptions& o) {
  SimClient sim;
  std::string problem = sim.resolve(o.endpoint);
  if (!problem.empty()) return ctx.output().usage(problem);
  Json doc;
  std::string path = "/api/caps/" + o.cap + "/cartridges";
  // Digits and commas can stand in a URL path as they are: 0,0,0 gives /api/caps/0,0,0/cartridges.
  // Nothing is sent before this check.
  if (o.cap.empty() || o.cap.find_first_not_of("0123456789,") != std::string::npos)
    return ctx.output().usage("a CAP is named ACS,LSM,CAP, e.g. 0,0,0");
  // The label travels in the JSON body, where dump_json quotes it, so unlike the CAP it needs no
  // check of its characters.
  if (int s = st_document(ctx, "sim put",
                          sim.send("POST", path, dump_json(Json{{"label", json_text(o.label)}}), st_timeout(ctx)), doc);
      s != EXIT_OK)
    return s;
  return ctx.output().success(doc, o.label + " waits in CAP " + o.cap + "\n");
}

// The request has an empty body but is still a change, so it needs the access token.
int st_reset(Context& ctx, SimOptions& o) {
  SimClient sim;
  std::string problem = sim.resolve(o.endpoint);
  if (!problem.empty()) return ctx.output().usage(problem);
  Json doc;
  if (int s = st_document(ctx, "sim reset", sim.send("POST", "/api/reset", "", st_timeout(ctx)), doc); s != EXIT_OK)
    return s;
  return ctx.output().success(doc, "the library is back to its inventory\n");
}

void st_endpoint_options(CLI::App& app, SimOptions& o) {
  app.add_option("--ready-file", o.endpoint.ready_file,
                 "The simulator's ready file, which names its status server (default: TOLMA_SIM_READY_FILE, "
                 "else the ssisim service's /run/ssisim/ready)")
      ->option_text("FILE");
  // The range excludes 0, which keeps 0 free to mean that no port was given.
  app.add_option("--http", o.endpoint.port, "The status server's port on 127.0.0.1")
      ->check(CLI::Range(1, 65535))
      ->option_text("PORT");
  app.add_option("--token-file", o.endpoint.token_file, "The access token file, for changes")->option_text("FILE");
}

}  // namespace

void add_sim_commands(CLI::App& app, Context& ctx) {
  // Static because the parser writes to it and the handlers read it after this function has
  // returned.
  static SimOptions o;
  CLI::App* sim = app.add_subcommand(SIM_GROUP.name, SIM_GROUP.description);
  sim->require_subcommand(1);
  // Lets an option unknown to a subcommand be looked up in its parent. The endpoint options belong
  // to sim, so `tlx sim status --http 8080` works only because the subcommands fall through as
  // well.
  sim->fallthrough();
  st_endpoint_options(*sim, o);
  add_command(*sim, ctx,
              {"status", "Summary of the library, the pending requests and the fault rules", Needs::timeout,
               SIM_TIMEOUT_SECONDS},
              [&ctx] { return st_status(ctx, o); })
      ->fallthrough();
  add_command(*sim, ctx,
              {"map", "The library as a picture in text: panels, drives, CAPs", Needs::timeout, SIM_TIMEOUT_SECONDS},
              [&ctx] { return st_map(ctx, o); })
      ->fallthrough();
  CLI::App* faults =
      add_command(*sim, ctx,
                  {"faults", "List the fault rules, add some, or clear them", Needs::timeout, SIM_TIMEOUT_SECONDS},
                  [&ctx] { return st_faults(ctx, o); });
  faults->fallthrough();
  faults->add_option("--add", o.add, "A rule in JSON to add (repeatable)")->option_text("RULE");
  faults->add_flag("--clear", o.clear, "Remove every rule first");
  faults->add_option("--clear-command", o.clear_command, "Remove the rules of one command first")
      ->option_text("COMMAND");
  CLI::App* put = add_command(*sim, ctx,
                              {"put", "Put a cartridge into a CAP, to be entered", Needs::timeout, SIM_TIMEOUT_SECONDS},
                              [&ctx] { return st_put(ctx, o); });
  put->fallthrough();
  put->add_option("CAP", o.cap, "The CAP as ACS,LSM,CAP")->required();
  put->add_option("LABEL", o.label, "The cartridge's volume label")->required();
  add_command(*sim, ctx, {"reset", "Put the library back to its inventory", Needs::timeout, SIM_TIMEOUT_SECONDS},
              [&ctx] { return st_reset(ctx, o); })
      ->fallthrough();
}
