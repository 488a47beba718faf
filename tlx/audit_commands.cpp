// tlx audit: the server checks what the cells hold against its database.
// The volumes it finds, moves or ejects come in intermediate responses,
// which the text report prints as they come (a long audit shows its
// progress); the final response gives the status of each audited id.
#include <cstdio>
#include <cstring>

#include "batches.h"
#include "commands.h"
#include "exit_status.h"
#include "ids.h"
#include "text_table.h"

namespace {

// Holds what CLI11 parses for one audit subcommand until its callback runs. For the server audit,
// ids stays empty because that subcommand takes no ID argument.
struct AuditArgs {
  std::vector<std::string> ids;
  std::string cap;
};

// One audited element from a final response, already turned into JSON and text. The report code
// can therefore handle every id type alike, without being a template itself.
struct Audited {
  Json id;
  std::string text;
  STATUS status;
};

// A,L,P,BEGIN_ROW,BEGIN_COL,END_ROW,END_COL: the panel's cells from one
// corner to the other.
std::optional<SUBPANELID> st_parse_subpanel(const std::string& text) {
  // Splitting keeps empty pieces, so a trailing comma yields an eighth part and the count check
  // turns the text down. For "0,1,2,3,4,5,6" the panel is "0,1,2", the first corner is cell
  // "0,1,2,3,4" and the last is "0,1,2,5,6".
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t comma; (comma = text.find(',', from)) != std::string::npos; from = comma + 1)
    parts.push_back(text.substr(from, comma - from));
  parts.push_back(text.substr(from));
  if (parts.size() != 7) return std::nullopt;
  std::string panel = parts[0] + "," + parts[1] + "," + parts[2];
  // Each corner is rebuilt as a complete cell id, so rows and columns pass the same parser as cell
  // ids elsewhere. Both share the panel text, which is why taking panel_id from the first corner
  // alone is enough.
  std::optional<CELLID> begin = parse_cell(panel + "," + parts[3] + "," + parts[4]);
  std::optional<CELLID> end = parse_cell(panel + "," + parts[5] + "," + parts[6]);
  if (!begin || !end) return std::nullopt;
  SUBPANELID s{};
  s.panel_id = begin->panel_id;
  s.begin_row = begin->row;
  s.begin_col = begin->col;
  s.end_row = end->row;
  s.end_col = end->col;
  return s;
}

// These overloads let st_audit name st_text and st_json for any Id. The subpanel versions are
// written out here, the others forward to the shared helpers.
std::string st_text(ACS id) { return text_of(id); }
std::string st_text(const LSMID& id) { return text_of(id); }
std::string st_text(const PANELID& id) { return text_of(id); }
std::string st_text(const SUBPANELID& id) {
  return text_of(id.panel_id) + "," + std::to_string(id.begin_row) + "," + std::to_string(id.begin_col) + "," +
         std::to_string(id.end_row) + "," + std::to_string(id.end_col);
}
Json st_json(ACS id) { return json_of(id); }
Json st_json(const LSMID& id) { return json_of(id); }
Json st_json(const PANELID& id) { return json_of(id); }
Json st_json(const SUBPANELID& id) {
  Json j = json_of(id.panel_id);
  // Set after json_of has filled the object, so "id" holds all seven numbers and not just the
  // panel's three.
  j["id"] = st_text(id);
  j["begin_row"] = id.begin_row;
  j["begin_column"] = id.begin_col;
  j["end_row"] = id.end_row;
  j["end_column"] = id.end_col;
  return j;
}

// Gives parse_acs the exact signature that the parse pointer of Kind<ACS> takes.
std::optional<ACS> st_parse_acs(const std::string& t) { return parse_acs(t); }

// One kind of audit: its ids, its final record's layout, its request.
template <typename Id>
struct Kind {
  const char* name;
  const char* form;
  std::optional<Id> (*parse)(const std::string&);
  // Byte offsets into the final response record, taken with offsetof from the response struct of
  // this kind. They let one function read four different layouts.
  size_t count_at, ids_at, statuses_at;
  // Null marks the audit of the whole server, which has no id list; the offsets are then not read.
  STATUS (*submit)(SEQ_NO, const Id*, const CAPID*, uint16_t);
};

// Runs one audit from its parsed arguments to its report. It checks the CAP and ids, sends the
// requests, collects volumes and element statuses through the accept callback, and builds the
// report only once every batch has succeeded.
template <typename Id>
int st_audit(Context& ctx, const AuditArgs& a, const Kind<Id>& kind) {
  std::optional<CAPID> cap = parse_cap(a.cap);
  if (!cap) return ctx.output().usage("--cap \"" + a.cap + "\" is not a CAP id (A,L,C)");
  std::vector<Id> ids;
  // Every id is parsed before the first request goes out, so a typo in the last one stops the
  // command before the server has started on the others.
  for (const std::string& t : a.ids) {
    std::optional<Id> id = kind.parse(t);
    if (!id) return ctx.output().usage(std::string(kind.name) + " \"" + t + "\" is not an id (" + kind.form + ")");
    ids.push_back(*id);
  }
  bool server = kind.submit == nullptr;
  // in_batches calls its function once even for an empty list, so without this check a request
  // with no ids would be sent.
  if (!server && ids.empty()) return ctx.output().usage(std::string("audit ") + kind.name + " needs ids");
  bool text = !ctx.output().json();
  Json volumes = Json::array();
  std::vector<Audited> audited;
  CAPID through = *cap;
  // Called with each response record. An empty string accepts it, other text says what does not
  // fit. It captures the lists by reference, so the results of all batches add up in the same
  // volumes and audited.
  Accept accept = [&](ACS_RESPONSE_TYPE type, const Record& record) -> std::string {
    if (type == RT_INTERMEDIATE) {
      AUDIT_INT_RESPONSE r;
      // Copying the bytes into a local struct avoids any demand on the alignment of the record's
      // buffer.
      std::memcpy(&r, record.bytes, sizeof r);
      unsigned n = r.count.get();
      // The count comes from the response and bounds the loop over its arrays, so it must be
      // checked before the first element is read.
      if (n > static_cast<unsigned>(MAX_ID_COUNT)) return "a list of " + std::to_string(n) + " volumes";
      for (unsigned i = 0; i < n; ++i) {
        STATUS s = r.vol_status[i];
        volumes.push_back({{"volume", label_json(r.vol_id[i])}, {"status", acs_status(s)}});
        // Printed only for text reports; in the JSON formats the volumes go into the document
        // alone, so that no loose lines mix with it.
        if (text) std::printf("%-6s  %s\n", text_of(r.vol_id[i]).c_str(), acs_status(s));
      }
      // Output to a pipe or file is buffered in blocks, so without the flush the progress would
      // show up late.
      if (text) std::fflush(stdout);
      return "";
    }
    // The server audit's final record carries no list that is read here, and its zero offsets
    // would point at the start of the record.
    if (server) return "";
    unsigned n = load_be16(record.bytes + kind.count_at);
    if (n > static_cast<unsigned>(MAX_ID_COUNT)) return "a list of " + std::to_string(n) + " elements";
    for (unsigned i = 0; i < n; ++i) {
      Id id;
      // Ids lie one after another, so the third (i = 2) starts 2 * sizeof(Id) bytes behind ids_at.
      // The statuses form a separate array with a step of 4 bytes.
      std::memcpy(&id, record.bytes + kind.ids_at + i * sizeof(Id), sizeof(Id));
      // The cast by way of int32_t keeps the sign of the 32-bit value before it becomes a STATUS.
      STATUS s = static_cast<STATUS>(static_cast<int32_t>(load_be32(record.bytes + kind.statuses_at + 4 * i)));
      audited.push_back({st_json(id), st_text(id), s});
    }
    return "";
  };
  // The server audit is a single exchange; the others send one request per batch and stop at the
  // first that fails. Volume lines printed before a failure stay on the output.
  Outcome o = server ? exchange(
                           ctx, "audit", [&](SEQ_NO id) { return acs_audit_server(id, &through); }, accept)
                     : in_batches<Id>(ids, [&](const Id* first, uint16_t n) {
                         return exchange(
                             ctx, "audit", [&](SEQ_NO id) { return kind.submit(id, first, &through, n); }, accept);
                       });
  if (!o.ok()) return report_failure(ctx, "audit", o);

  Json list = Json::array();
  TextTable table({"AUDITED", "STATUS"});
  std::vector<std::string> failed;
  // A successful exchange does not mean that each element was audited, as every one has a status
  // of its own. Those other than STATUS_SUCCESS are still listed and also turn the report into a
  // partial one.
  for (const Audited& e : audited) {
    Json j = e.id;
    j["status"] = acs_status(e.status);
    list.push_back(j);
    table.add({e.text, acs_status(e.status)});
    if (e.status != STATUS_SUCCESS) failed.push_back("audit: " + e.text + ": " + acs_status(e.status));
  }
  Json doc = {{"kind", kind.name}, {"cap", json_of(through)}, {"audited", list}, {"volumes", volumes}};
  // The text gives only the number of volumes, since their lines were printed as they came. With
  // one volume it reads "audit of lsm done: 1 volume reported".
  std::string report = "audit of " + std::string(kind.name) + " done: " + std::to_string(volumes.size()) + " volume" +
                       (volumes.size() == 1 ? "" : "s") + " reported\n" + (audited.empty() ? "" : table.str());
  if (!failed.empty()) return ctx.output().partial(doc, report, failed);
  return ctx.output().success(doc, report);
}

// These wrappers give the four audit calls one signature, so that Kind can hold any of them as a
// plain function pointer.
STATUS st_audit_acs(SEQ_NO id, const ACS* ids, const CAPID* cap, uint16_t n) { return acs_audit_acs(id, ids, cap, n); }
STATUS st_audit_lsm(SEQ_NO id, const LSMID* ids, const CAPID* cap, uint16_t n) {
  return acs_audit_lsm(id, ids, cap, n);
}
STATUS st_audit_panel(SEQ_NO id, const PANELID* ids, const CAPID* cap, uint16_t n) {
  return acs_audit_panel(id, ids, cap, n);
}
STATUS st_audit_subpanel(SEQ_NO id, const SUBPANELID* ids, const CAPID* cap, uint16_t n) {
  return acs_audit_subpanel(id, ids, cap, n);
}

}  // namespace

// Builds the audit group with one subcommand per kind. The handlers keep a reference to ctx, so it
// must outlive the parse that runs them.
void add_audit_commands(CLI::App& app, Context& ctx) {
  CLI::App* audit = app.add_subcommand("audit", "Audit ACSs, LSMs, panels, subpanels or the whole server");
  audit->require_subcommand(1);
  auto add = [&](const char* name, const char* description, const char* ids_help,
                 std::function<int(const AuditArgs&)> run) {
    // Parsing happens after this function has returned, so the arguments live on the heap. The
    // options write into them by reference, and the callback's shared pointer keeps them alive.
    auto a = std::make_shared<AuditArgs>();
    CLI::App* sub = add_command(*audit, ctx, {name, description, Needs::gateway, OPERATION_TIMEOUT_SECONDS},
                                [a, run] { return run(*a); });
    // A null help text means that the subcommand takes no ids; otherwise at least one is required.
    if (ids_help != nullptr) sub->add_option("ID", a->ids, ids_help)->required();
    sub->add_option("--cap", a->cap, "The CAP that takes the cartridges the audit ejects (A,L,C)")
        ->option_text("CAP")
        ->required();
  };
  add("acs", "Audit whole ACSs", "ACS numbers", [&ctx](const AuditArgs& a) {
    return st_audit<ACS>(ctx, a,
                         {"acs", "A", st_parse_acs, offsetof(AUDIT_ACS_RESPONSE, count),
                          offsetof(AUDIT_ACS_RESPONSE, acs_id), offsetof(AUDIT_ACS_RESPONSE, acs_status),
                          st_audit_acs});
  });
  add("lsm", "Audit LSMs", "LSM ids A,L", [&ctx](const AuditArgs& a) {
    return st_audit<LSMID>(ctx, a,
                           {"lsm", "A,L", parse_lsm, offsetof(AUDIT_LSM_RESPONSE, count),
                            offsetof(AUDIT_LSM_RESPONSE, lsm_id), offsetof(AUDIT_LSM_RESPONSE, lsm_status),
                            st_audit_lsm});
  });
  add("panel", "Audit panels", "Panel ids A,L,P", [&ctx](const AuditArgs& a) {
    return st_audit<PANELID>(ctx, a,
                             {"panel", "A,L,P", parse_panel, offsetof(AUDIT_PNL_RESPONSE, count),
                              offsetof(AUDIT_PNL_RESPONSE, panel_id), offsetof(AUDIT_PNL_RESPONSE, panel_status),
                              st_audit_panel});
  });
  add("subpanel", "Audit the cells of parts of panels", "Subpanels A,L,P,ROW1,COL1,ROW2,COL2",
      [&ctx](const AuditArgs& a) {
        return st_audit<SUBPANELID>(ctx, a,
                                    {"subpanel", "A,L,P,ROW1,COL1,ROW2,COL2", st_parse_subpanel,
                                     offsetof(AUDIT_SUB_RESPONSE, count), offsetof(AUDIT_SUB_RESPONSE, subpanel_id),
                                     offsetof(AUDIT_SUB_RESPONSE, subpanel_status), st_audit_subpanel});
      });
  // ACS only fills the template parameter here: no id is parsed or sent, and the null submit
  // pointer selects the server request.
  add("server", "Audit the whole library", nullptr, [&ctx](const AuditArgs& a) {
    return st_audit<ACS>(ctx, a, {"server", "", st_parse_acs, 0, 0, 0, nullptr});
  });
}
