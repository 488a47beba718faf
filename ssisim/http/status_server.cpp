/*
 * Answers HTTP requests on the front's worker threads with documents made from the library, which
 * is read and changed by jobs posted to the event loop. A handler that needs the library checks
 * its parameters, posts a job, waits up to LOOP_WAIT for a copy of what it shows, and formats that
 * copy on its own thread; no copy in time means 503. Fault rules and recent requests come from the
 * shared table and monitor without the loop. start makes the job pipe, the token, the routes and
 * the front in that order, and stop takes down the front before the router it calls.
 */
#include "http/status_server.h"

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <optional>

#include "http/access.h"
#include "http/front.h"
#include "http/library_pieces.h"
#include "http/router.h"
#include "http/token_file.h"
#include "http/view.h"

namespace ssisim {

namespace {

using nlohmann::json;

// How long a request waits for the event loop before it is answered 503.
constexpr auto LOOP_WAIT = std::chrono::seconds(3);
// Given to both the router and the front, so that the two agree on the largest body.
constexpr std::size_t MAX_BODY = 64 * 1024;
constexpr int HTTP_THREADS = 4;
constexpr int KEEP_ALIVE_SECONDS = 2;

// Runs `fn` on the event loop and waits for its result; nothing when the
// loop has ended or is too slow to answer.
template <typename F>
auto st_on_loop(Server& server, F fn) -> std::optional<decltype(fn())> {
  using T = decltype(fn());
  // Shared between this call and the job, because the job may run after the wait was given up: its
  // set_value then fills a result that nobody reads. For the same reason `fn` is copied into the
  // job and must hold no reference to its caller's locals.
  auto promise = std::make_shared<std::promise<T>>();
  std::future<T> future = promise->get_future();
  if (!server.post([promise, fn]() mutable { promise->set_value(fn()); })) return std::nullopt;
  // A job dropped without being run ends here as well, after the full wait: the local `promise`
  // keeps the shared state alive, so the future does not report a broken promise.
  if (future.wait_for(LOOP_WAIT) != std::future_status::ready) return std::nullopt;
  return future.get();
}

// Texts in the documents come from clients (a user id, a label) and from
// the state file: any bytes. A byte that is not UTF-8 is written as U+FFFD,
// so that every document is valid JSON.
void st_json(httplib::Response& res, const json& body, int status = 200) {
  res.status = status;
  res.set_content(body.dump(2, ' ', false, json::error_handler_t::replace) + "\n", "application/json");
}

void st_error(httplib::Response& res, int status, const std::string& message) {
  st_json(res, json{{"error", message}}, status);
}

void st_busy(httplib::Response& res) { st_error(res, 503, "the simulator's event loop does not answer"); }

// The switch has no default, so that a compiler can warn of a new code left out; the return after
// it covers a value outside the enum.
int st_control_status(ControlResult::Code code) {
  switch (code) {
    case ControlResult::ok: return 200;
    case ControlResult::not_found: return 404;
    case ControlResult::invalid: return 400;
    case ControlResult::conflict: return 409;
    case ControlResult::failed: return 500;
  }
  return 500;
}

// The pieces of the page go out compact: a panel's cells would double in
// size indented.
void st_piece(httplib::Response& res, const json& body, int status = 200) {
  res.status = status;
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace) + "\n", "application/json");
}

// A parameter, or nothing when the request does not give it.
std::optional<std::string> st_param(const httplib::Request& req, const char* name) {
  // A parameter given without a value, as in label=, counts as given: it yields an empty text,
  // which the caller's parser then judges, and not nothing.
  if (!req.has_param(name)) return std::nullopt;
  return req.get_param_value(name);
}

// The page's choices: where the lists start, a panel, a label. "" when
// they are good, else what is wrong.
struct PageAsk {
  OverviewRange range;
  std::optional<PANELID> panel;
  std::optional<std::string> label;
};
// The first wrong parameter ends the check and may leave `ask` partly filled, so handlers use it
// only after "" came back. With panel_needed or label_needed set, "" also promises that the
// matching optional holds a value.
std::string st_page_ask(const httplib::Request& req, PageAsk& ask, bool panel_needed, bool label_needed) {
  // Each name is paired with the field it fills, so another start position needs one more pair
  // here and no new branch.
  for (auto [name, at] : {std::pair{"from", &ask.range.from}, std::pair{"drives_from", &ask.range.drives_from}})
    if (auto text = st_param(req, name))
      if (std::string wrong = start_from_text(name, *text, *at); !wrong.empty()) return wrong;
  auto lsm = st_param(req, "lsm"), panel = st_param(req, "panel");
  // The first test catches one of the two without the other, such as lsm=0,0 alone; the second
  // catches both missing where a panel is a must. Past this line a given lsm means a given panel,
  // so *panel below is good.
  if (lsm.has_value() != panel.has_value() || (panel_needed && !panel))
    return "a panel is named by both lsm and panel, as in lsm=0,0&panel=1";
  if (lsm) {
    LSMID l{};
    PANELID p{};
    // The LSM goes first because the panel's text is read relative to it.
    if (std::string wrong = lsm_from_text(*lsm, l); !wrong.empty()) return wrong;
    if (std::string wrong = panel_from_text(l, *panel, p); !wrong.empty()) return wrong;
    ask.panel = p;
  }
  if (auto label = st_param(req, "label")) {
    if (std::string wrong = label_from_text(*label); !wrong.empty()) return wrong;
    ask.label = *label;
  } else if (label_needed) {
    return "label is needed, as in label=VOL001";
  }
  return "";
}

// Anything but GET and HEAD counts as a change, so a route added for another method needs the
// token without further code.
bool st_is_change(const httplib::Request& req) { return req.method != "GET" && req.method != "HEAD"; }

// Runs take(reading) on the event loop with the library as it stands (an
// empty one for a profile without a library) and hands back what it took.
template <typename Take>
auto st_read(Server& server, LibraryControl* control, Take take)
    -> std::optional<decltype(take(std::declval<const LibraryReading&>()))> {
  using T = decltype(take(std::declval<const LibraryReading&>()));
  // `take` and the pointer travel by value, since this job can outlive the request that posted it;
  // only the server is held by reference. What `take` returns must own its data, as it is used
  // after the loop has moved on.
  return st_on_loop(server, [&server, control, take] {
    std::optional<T> taken;
    if (control != nullptr) {
      // The callback writes to a local through a reference and *taken is read right after, so this
      // counts on read() running the callback before it returns.
      control->read([&](const LibraryReading& r) { taken = take(r); });
    } else {
      // An empty model lets the same `take` serve a profile without a library, so the reading
      // handlers need no branch of their own. It is a named local so that it lives until `take` is
      // done with it.
      const library::Model none;
      taken = take(LibraryReading{server.profile().name(), false, none, 0, 0,
                                  [](std::size_t) { return std::vector<PendingWork>{}; }});
    }
    return std::move(*taken);
  });
}

// A count from the query, "" leaving `value` as it is; false for anything
// but decimal digits.
bool st_count_param(const httplib::Request& req, const char* name, std::size_t& value) {
  // Only a parameter missing from the query keeps the default in `value`; one given as empty text
  // is turned down by the test below.
  if (!req.has_param(name)) return true;
  const std::string text = req.get_param_value(name);
  // Eighteen digits stay below 2^63, so stoull cannot go out of range and throw.
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  value = static_cast<std::size_t>(std::stoull(text));
  return true;
}

}  // namespace

HttpService::HttpService(Server& server, std::shared_ptr<FaultTable> faults, std::shared_ptr<RequestMonitor> monitor)
    : server_(server), faults_(std::move(faults)), monitor_(std::move(monitor)) {
  // Null when the profile does not implement LibraryControl; the handlers take that as "no
  // library".
  control_ = dynamic_cast<LibraryControl*>(&server_.profile());
  if (!faults_) faults_ = std::make_shared<FaultTable>();
  if (!monitor_) monitor_ = std::make_shared<RequestMonitor>();
}

// Harmless after an explicit stop: the front is null by then and the token path empty, which
// remove_token_file passes over.
HttpService::~HttpService() { stop(); }

bool HttpService::start(int port, std::string& error) {
  // Comes before anything can post a job, since st_on_loop reaches the loop through this pipe.
  if (!server_.accept_jobs()) {
    error = std::string("cannot make the status server's pipe to the event loop: ") + std::strerror(errno);
    return false;
  }
  token_ = make_access_token();
  if (token_.empty()) {
    error = "cannot make an access token for the status server";
    return false;
  }
  // Written before the port is opened, so a client that can connect finds the token in place. The
  // failure branch for the port below has to remove it again.
  token_path_ = write_token_file(token_, requested_token_file_, error);
  if (token_path_.empty()) return false;
  http_ = std::make_unique<StatusRouter>();
  http_->set_payload_max_length(MAX_BODY);
  http_->set_keep_alive_timeout(KEEP_ALIVE_SECONDS);
  // The routes are complete before the front starts, so no request meets a half-filled router.
  routes();
  // Its share of the descriptors, the rest staying the gateway's.
  HttpFrontLimits limits;
  limits.workers = HTTP_THREADS;
  limits.max_body = MAX_BODY;
  rlimit nofile{};
  // When the limit cannot be read or is unlimited, the front's default number of connections
  // stays.
  if (getrlimit(RLIMIT_NOFILE, &nofile) == 0 && nofile.rlim_cur != RLIM_INFINITY)
    limits.connections = http_connection_share(static_cast<std::size_t>(nofile.rlim_cur));
  // The front's handler keeps this bare pointer, so the router must outlive the front; both stop
  // and the failure branch below reset front_ first.
  StatusRouter* router = http_.get();
  front_ = std::make_unique<HttpFront>([router](const std::string& request, const HttpPeer& peer, std::string& answer,
                                                bool& close) { return router->answer(request, peer, answer, close); },
                                       limits);
  // port_ is set before start() lets requests in, because the Host check compares against it;
  // asked for port 0, it holds the port really taken.
  port_ = front_->listen(port);
  if (port_ <= 0 || !front_->start()) {
    // The message is built before the clean-up, whose own system calls could overwrite errno.
    error = "cannot listen on 127.0.0.1:" + std::to_string(port) + " for the status server: " + std::strerror(errno);
    remove_token_file(token_path_);
    token_path_.clear();
    front_.reset();
    http_.reset();
    return false;
  }
  return true;
}

void HttpService::stop() {
  // The front ends before the router is destroyed, as its handler calls into the router.
  if (front_) front_->stop();
  front_.reset();
  http_.reset();
  remove_token_file(token_path_);
  token_path_.clear();
}

void HttpService::routes() {
  httplib::Server& h = *http_;

  // Local peers only, asking for this server by a loopback name (a page of
  // another site whose name was made to point here names that site); a
  // change needs the token as well.
  h.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    // These three checks run ahead of every route, from the connection to the request: the peer's
    // address, the name it asked for, then the token for a change. Handled ends the request with
    // the answer already set; Unhandled lets the routes have it.
    if (!is_loopback_address(req.remote_addr)) {
      st_error(res, 403, "only peers on this host are served");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (!host_names_loopback(req.get_header_value("Host"), port_)) {
      st_error(res, 421,
               "this server answers requests for 127.0.0.1:" + std::to_string(port_) +
                   " or localhost:" + std::to_string(port_) + " only");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (st_is_change(req) && !bearer_matches(req.get_header_value("Authorization"), token_)) {
      res.set_header("WWW-Authenticate", "Bearer");
      st_error(res, 401, "a change needs the access token: Authorization: Bearer TOKEN");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // The exception's own text stays out of the answer.
  h.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    st_error(res, 500, "internal error");
  });

  // The page and its pieces: each bounded, whatever the library's size.
  // The page and its pieces: each bounded, whatever the library's size,
  // each taken on the loop at the cost of what it shows.
  h.Get("/", [this](const httplib::Request& req, httplib::Response& res) {
    PageAsk ask;
    if (std::string wrong = st_page_ask(req, ask, false, false); !wrong.empty()) {
      res.status = 400;
      res.set_content(wrong + "\n", "text/plain; charset=utf-8");
      return;
    }
    struct PageTake {
      Overview overview;
      std::vector<PendingWork> pending;
      std::optional<PanelPiece> panel;
      std::optional<FindPiece> find;
    };
    // `ask` is copied, not referenced, because a late job may run after this handler has returned.
    auto taken = st_read(server_, control_, [ask](const LibraryReading& r) {
      PageTake t{take_overview(r, ask.range), take_pending(r), std::nullopt, std::nullopt};
      // The label is looked up before the panel is chosen, since the choice below may need the
      // volume it finds. A request with lsm=0,0&panel=1&label=VOL001 shows panel 1 and still
      // reports the volume; with the label alone it shows the volume's home panel.
      if (ask.label) t.find = find_label(r.model, *ask.label);
      // The panel asked for, else the panel of the volume looked for.
      if (ask.panel)
        t.panel = take_panel(r.model, *ask.panel);
      else if (t.find && t.find->volume)
        t.panel = take_panel(r.model, t.find->volume->home.panel_id);
      return t;
    });
    if (!taken) return st_busy(res);
    // The recent requests and the fault rules are fetched here, after the read, so they can be
    // slightly newer than the library's part of the page.
    res.set_content(status_page(taken->overview, taken->pending, monitor_->recent(), faults_->rules(), taken->panel,
                                taken->find),
                    "text/html; charset=utf-8");
  });
  h.Get("/api/overview", [this](const httplib::Request& req, httplib::Response& res) {
    PageAsk ask;
    if (std::string wrong = st_page_ask(req, ask, false, false); !wrong.empty()) return st_error(res, 400, wrong);
    auto o = st_read(server_, control_, [ask](const LibraryReading& r) { return take_overview(r, ask.range); });
    if (!o) return st_busy(res);
    st_piece(res, overview_json(*o));
  });
  h.Get("/api/panel", [this](const httplib::Request& req, httplib::Response& res) {
    PageAsk ask;
    if (std::string wrong = st_page_ask(req, ask, true, false); !wrong.empty()) return st_error(res, 400, wrong);
    // st_page_ask was told that a panel is needed, so the optional is set here.
    const PANELID id = *ask.panel;
    auto panel = st_read(server_, control_, [id](const LibraryReading& r) { return take_panel(r.model, id); });
    // Two optionals are nested: the outer one is empty when the loop gave no answer (503), the
    // inner one when the panel does not exist (404).
    if (!panel) return st_busy(res);
    if (!*panel) return st_error(res, 404, "the library has no panel " + id_text(id));
    st_piece(res, panel_json(**panel));
  });
  h.Get("/api/find", [this](const httplib::Request& req, httplib::Response& res) {
    PageAsk ask;
    if (std::string wrong = st_page_ask(req, ask, false, true); !wrong.empty()) return st_error(res, 400, wrong);
    const std::string label = *ask.label;
    auto found = st_read(server_, control_, [label](const LibraryReading& r) { return find_label(r.model, label); });
    if (!found) return st_busy(res);
    // The body has the same form whether or not something was found; the status is 404 only when
    // neither a volume nor a CAP turned up.
    st_piece(res, find_json(*found), found->volume || found->cap ? 200 : 404);
  });
  h.Get("/api/pending", [this](const httplib::Request&, httplib::Response& res) {
    // The list and the count are taken in one read, so they describe the same moment.
    auto pending =
        st_read(server_, control_, [](const LibraryReading& r) { return std::make_pair(take_pending(r), r.pending); });
    if (!pending) return st_busy(res);
    st_piece(res, pending_json(pending->first, pending->second));
  });
  h.Get("/api/state", [this](const httplib::Request& req, httplib::Response& res) {
    VolumePage page;
    if (!st_count_param(req, "offset", page.offset) || !st_count_param(req, "limit", page.limit))
      return st_error(res, 400, "offset and limit are counts of volumes");
    // Too large a limit is cut down, not refused: limit=50000 gives a page of at most 10000.
    page.limit = std::min(page.limit, VolumePage::MAX_LIMIT);
    if (req.has_param("after")) {
      const std::string after = req.get_param_value("after");
      // Checked before the Label is made from it, so that a malformed text ends in a 400.
      if (!library::valid_label(after)) return st_error(res, 400, "after is a volume label");
      page.after = library::Label(after);
    }
    // The offset is reached a slice at a time, the loop serving clients between the slices.
    VolumeCursor from{page.after, page.after.has_value()};
    // An offset of 40000 takes three reads, over 16384, 16384 and 7232 volumes, unless the library
    // ends sooner. The loop finishes because a step either moves over volumes, lowering `left`, or
    // reaches the end. Each step has its own LOOP_WAIT.
    for (std::size_t left = page.offset; left > 0 && !from.at_end;) {
      // By value: a read the loop runs after its answer was given up on writes nothing here.
      auto step = st_read(server_, control_, [from, left](const LibraryReading& r) {
        VolumeCursor moved = from;
        const std::size_t skipped = skip_volumes(r, moved, left);
        return std::pair{moved, skipped};
      });
      if (!step) return st_busy(res);
      from = step->first;
      left -= step->second;
    }
    // The volumes and the rest of the state come from this one read and fit together, even if the
    // library changed while the offset was being stepped over.
    auto slice =
        st_read(server_, control_, [page, from](const LibraryReading& r) { return take_state(r, page, from); });
    if (!slice) return st_busy(res);
    st_json(res, state_json(*slice));
  });
  h.Get("/api/map", [this](const httplib::Request&, httplib::Response& res) {
    auto text = st_read(server_, control_, [](const LibraryReading& r) { return text_map(r); });
    if (!text) return st_busy(res);
    res.set_content(*text, "text/plain; charset=utf-8");
  });
  // Needs nothing from the library, so it answers even while the event loop is stuck.
  h.Get("/api/requests",
        [this](const httplib::Request&, httplib::Response& res) { st_json(res, requests_json(monitor_->recent())); });
  h.Get("/metrics", [this](const httplib::Request&, httplib::Response& res) {
    Server* server = &server_;
    struct Gauges {
      std::size_t connections;
      LibraryGauges library;
    };
    // The connection count is read inside the job too, on the loop's thread and at the same moment
    // as the library's gauges.
    auto g = st_read(server_, control_, [server](const LibraryReading& r) {
      return Gauges{server->open_connections(), take_gauges(r)};
    });
    if (!g) return st_busy(res);
    // The text format is made of lines, so each block added to `text` has to end with a newline
    // before the next one starts.
    std::string text =
        "# HELP ssisim_build_info The simulator's version, as a label; always 1.\n"
        "# TYPE ssisim_build_info gauge\nssisim_build_info{version=\"" TOLMA_VERSION "\"} 1\n";
    text += monitor_->metrics_text();
    text +=
        "# HELP ssisim_open_connections Connections open to clients and from them.\n"
        "# TYPE ssisim_open_connections gauge\nssisim_open_connections " +
        std::to_string(g->connections) + "\n";
    text +=
        "# HELP ssisim_state_commits_total Saves of the state file since the start.\n"
        "# TYPE ssisim_state_commits_total counter\nssisim_state_commits_total " +
        std::to_string(g->library.commits) + "\n";
    text += "# HELP ssisim_fault_rules Fault rules in force.\n# TYPE ssisim_fault_rules gauge\nssisim_fault_rules " +
            std::to_string(faults_->rules().size()) + "\n";
    text += library_metrics_text(g->library);
    res.set_content(text, "text/plain; version=0.0.4; charset=utf-8");
  });
  // Answers without the loop, and so tells only that the HTTP side is up; /readyz below posts a
  // job and thus tells whether the loop still runs them.
  h.Get("/healthz", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok\n", "text/plain"); });
  h.Get("/readyz", [this](const httplib::Request&, httplib::Response& res) {
    // Tests whether an answer came at all, not its value; a stuck loop gives the 503 after
    // LOOP_WAIT.
    if (!st_on_loop(server_, [] { return true; })) {
      res.status = 503;
      res.set_content("not ready\n", "text/plain");
      return;
    }
    res.set_content("ready\n", "text/plain");
  });

  h.Get("/api/faults", [this](const httplib::Request&, httplib::Response& res) {
    st_json(res, json{{"rules", faults_json(faults_->rules())}});
  });
  // A rule, a list of rules or {"rules": [...]}: all are checked before any is added.
  h.Post("/api/faults", [this](const httplib::Request& req, httplib::Response& res) {
    // With exceptions switched off, a syntax error gives a discarded value, which is tested next.
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded()) return st_error(res, 400, "the body is not JSON");
    // The json assignment takes its argument by value, so the inner list is copied before the
    // object holding it is replaced.
    if (body.is_object() && body.contains("rules")) body = body["rules"];
    // A single rule becomes a list of one, so the loop below handles all three forms alike.
    if (!body.is_array()) body = json::array({body});
    std::vector<FaultRule> rules;
    for (std::size_t i = 0; i < body.size(); ++i) {
      FaultRule rule;
      std::string error;
      // Nothing has reached the table yet, so a bad third rule leaves the first two out as well;
      // the message counts from 1.
      if (!fault_rule_from_json(body[i], rule, error))
        return st_error(res, 400, "rule " + std::to_string(i + 1) + ": " + error);
      rules.push_back(rule);
    }
    if (!faults_->add(rules))
      return st_error(res, 409, "at most " + std::to_string(FaultTable::MAX_RULES) + " rules are kept");
    st_json(res, json{{"rules", faults_json(faults_->rules())}});
  });
  h.Delete("/api/faults", [this](const httplib::Request& req, httplib::Response& res) {
    std::optional<COMMAND> command;
    if (req.has_param("command")) {
      COMMAND c{};
      // An unknown name stops here, before clear; passed on as no command, a misspelt name would
      // have the meaning of a request without the filter.
      if (!command_from_name(req.get_param_value("command"), c)) return st_error(res, 400, "unknown command");
      command = c;
    }
    std::size_t removed = faults_->clear(command);
    st_json(res, json{{"removed", removed}, {"rules", faults_json(faults_->rules())}});
  });

  // The pattern lets through any mix of digits and commas; cap_from_text decides whether it names
  // a CAP.
  h.Post(R"(/api/caps/([0-9,]+)/cartridges)", [this](const httplib::Request& req, httplib::Response& res) {
    LibraryControl* control = control_;
    // Needed here because a change goes through st_on_loop directly and not through st_read, which
    // copes with a null control.
    if (control == nullptr) return st_error(res, 404, "this profile keeps no library");
    CAPID cap{};
    if (!cap_from_text(req.matches[1], cap)) return st_error(res, 400, "a CAP is named ACS,LSM,CAP");
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object() || !body.contains("label") || !body["label"].is_string())
      return st_error(res, 400, "the body must be {\"label\": \"VOLUME\"}");
    std::string label = body["label"].get<std::string>();
    // A 503 after this does not mean that nothing was changed: the job stays posted when the wait
    // ends, and the loop may still run it.
    auto result = st_on_loop(server_, [control, cap, label] { return control->put_in_cap(cap, label); });
    if (!result) return st_busy(res);
    // The loop did answer here; this is the library's own refusal, with its message passed on to
    // the client.
    if (result->code != ControlResult::ok) return st_error(res, st_control_status(result->code), result->message);
    st_json(res, json{{"cap", id_text(cap)}, {"label", label}}, 201);
  });
  h.Post("/api/reset", [this](const httplib::Request&, httplib::Response& res) {
    LibraryControl* control = control_;
    if (control == nullptr) return st_error(res, 404, "this profile keeps no library");
    // The whole reset is one job on the loop's thread, so a read posted by another request comes
    // before it or after it, not in its midst.
    auto result = st_on_loop(server_, [control] { return control->reset(); });
    if (!result) return st_busy(res);
    if (result->code != ControlResult::ok) return st_error(res, st_control_status(result->code), result->message);
    st_json(res, json{{"reset", true}});
  });
}

}  // namespace ssisim
