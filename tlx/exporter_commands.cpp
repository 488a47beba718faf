// tlx exporter: the library's state for Prometheus. A thread of its own
// polls the server through the client API at each interval (each poll in a
// child process, exporter_poll.h); /metrics
// serves the text of the last good poll, never waiting for the server, so
// that a scrape answers at once however the server fares. When the server
// stops answering the last good values stay, and tlx_up and
// tlx_last_success_age_seconds say how stale they are.
#include <httplib.h>
// The resolver header it includes names a macro STATUS, the status type here.
#undef STATUS

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "commands.h"
#include "delegated_groups.h"
#include "exit_status.h"
#include "exporter_poll.h"
#include "exporter_text.h"

#ifndef TOLMA_VERSION
#define TOLMA_VERSION "unknown"
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr double EXPORTER_POLL_TIMEOUT_SECONDS = 10;
constexpr const char* DEFAULT_LISTEN = "127.0.0.1:9731";

struct ExporterOptions {
  std::string listen = DEFAULT_LISTEN;
  double interval = 15;
};

// What the polling thread hands to the scrapes, under its lock.
class PollState {
 public:
  explicit PollState(double interval) : started_(Clock::now()) { account_.interval_seconds = interval; }

  void record(bool ok, std::string library_text, double duration, Clock::time_point ended) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++account_.polls;
    account_.last_ok = ok;
    if (!ok) {
      ++account_.failures;
      return;
    }
    account_.ever_ok = true;
    account_.success_duration_seconds = duration;
    last_success_ = ended;
    library_text_ = std::move(library_text);
  }

  // The whole /metrics text as of now.
  std::string text() const {
    std::lock_guard<std::mutex> lock(mutex_);
    PollAccount a = account_;
    Clock::time_point since = a.ever_ok ? last_success_ : started_;
    a.success_age_seconds = std::chrono::duration<double>(Clock::now() - since).count();
    return build_info_text(TOLMA_VERSION) + poll_metrics_text(a) + library_text_;
  }

  // Waits until `until` or a stop; returns false on a stop.
  bool wait_until(Clock::time_point until) {
    std::unique_lock<std::mutex> lock(mutex_);
    return !stopped_.wait_until(lock, until, [this] { return stopping_; });
  }

  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    stopped_.notify_all();
  }

  // The polling thread says it returned; the main thread waits for that,
  // at most for `limit`.
  void poller_done() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      poller_done_ = true;
    }
    stopped_.notify_all();
  }
  bool wait_for_poller(std::chrono::seconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return stopped_.wait_for(lock, limit, [this] { return poller_done_; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  bool poller_done_ = false;
  Clock::time_point started_;
  Clock::time_point last_success_{};
  PollAccount account_;
  std::string library_text_;
};

void st_poll_loop(Context& ctx, PollState& state, double interval, double timeout) {
  for (;;) {
    Clock::time_point start = Clock::now();
    std::string text, reason;
    bool ok = poll_library(ctx, timeout, text, reason);
    Clock::time_point end = Clock::now();
    double took = std::chrono::duration<double>(end - start).count();
    if (!ok) std::fprintf(stderr, "tlx exporter: the poll failed: %s\n", reason.c_str());
    state.record(ok, std::move(text), took, end);
    auto next = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(interval));
    if (!state.wait_until(next)) return;
  }
}

// "ADDRESS:PORT", "[IPV6]:PORT"; false when it is neither.
bool st_split_listen(const std::string& text, std::string& host, int& port) {
  std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
  host = text.substr(0, colon);
  if (host.front() == '[') {
    if (host.size() < 3 || host.back() != ']') return false;
    host = host.substr(1, host.size() - 2);
  } else if (host.find(':') != std::string::npos) {
    return false;
  }
  std::string digits = text.substr(colon + 1);
  if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  port = std::stoi(digits);
  return port <= 65535;
}

int st_exporter(Context& ctx, const ExporterOptions& opt) {
  std::string host;
  int port = 0;
  if (!st_split_listen(opt.listen, host, port))
    return ctx.output().usage("--listen wants ADDRESS:PORT (for example 127.0.0.1:9731), not \"" + opt.listen + "\"");
  if (!(opt.interval >= 1 && opt.interval <= 86400))
    return ctx.output().usage("--interval wants seconds from 1 to 86400");
  double timeout = ctx.timeout ? *ctx.timeout : EXPORTER_POLL_TIMEOUT_SECONDS;

  // SIGINT and SIGTERM end the service through one thread of its own; every
  // other thread leaves them blocked.
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);

  httplib::Server http;
  http.new_task_queue = [] { return new httplib::ThreadPool(4); };
  http.set_read_timeout(5);
  http.set_write_timeout(5);
  http.set_keep_alive_timeout(5);
  PollState state(opt.interval);
  http.Get("/metrics", [&state](const httplib::Request&, httplib::Response& res) {
    res.set_content(state.text(), "text/plain; version=0.0.4; charset=utf-8");
  });
  http.Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("tlx exporter: the library's metrics are at /metrics\n", "text/plain; charset=utf-8");
  });
  int bound = port == 0 ? http.bind_to_any_port(host) : (http.bind_to_port(host, port) ? port : -1);
  if (bound <= 0) {
    std::string line = Output::error_line("exporter: cannot listen on " + opt.listen);
    std::fwrite(line.data(), 1, line.size(), stderr);
    return EXIT_USAGE;
  }
  std::string where = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  std::printf("tlx exporter: serving http://%s:%d/metrics\n", where.c_str(), bound);
  std::fflush(stdout);

  std::thread poller([&] {
    st_poll_loop(ctx, state, opt.interval, timeout);
    state.poller_done();
  });
  std::thread ender([&http, &state, ending] {
    int sig = 0;
    sigwait(&ending, &sig);
    state.stop();
    http.stop();
  });
  http.listen_after_bind();
  state.stop();
  // A poll may be under way (in a child, which its watchdog ends): the
  // service ends without waiting for it.
  if (!state.wait_for_poller(std::chrono::seconds(2))) {
    std::fflush(stdout);
    std::_Exit(EXIT_OK);
  }
  poller.join();
  // The ender waits for a signal that may never come once the server ended
  // on its own: send it one. SIGTERM is blocked in every thread, so it ends
  // the ender's sigwait, not the process.
  // NOLINTNEXTLINE(bugprone-bad-signal-to-kill-thread,cert-pos44-c)
  pthread_kill(ender.native_handle(), SIGTERM);
  ender.join();
  return EXIT_OK;
}

}  // namespace

void add_exporter_commands(CLI::App& app, Context& ctx) {
  static ExporterOptions opt;
  CLI::App* sub = add_command(app, ctx,
                              {EXPORTER_GROUP.name, EXPORTER_GROUP.description, Needs::gateway,
                               EXPORTER_POLL_TIMEOUT_SECONDS, false},
                              [&ctx] { return st_exporter(ctx, opt); });
  sub->add_option("--listen", opt.listen, std::string("Address and port to serve on (default ") + DEFAULT_LISTEN + ")")
      ->option_text("ADDRESS:PORT");
  sub->add_option("--interval", opt.interval, "Seconds between polls of the server (default 15)")
      ->option_text("SECONDS");
}
