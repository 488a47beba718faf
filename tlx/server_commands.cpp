// tlx cancel, idle and start: the requests that act on the server itself.
#include <cstring>

#include "cancel.h"
#include "commands.h"
#include "exit_status.h"

namespace {

// Cancels one request. The text is checked by hand, so signs, spaces and trailing letters are
// refused before anything is sent.
int st_cancel(Context& ctx, const std::string& text) {
  REQ_ID request_id = 0;
  // Five digits are enough for 32767 and keep value at 99999 or less, so it cannot overflow.
  bool number = !text.empty() && text.size() <= 5;
  long value = 0;
  for (char c : text) {
    // Once false, number stays false, and the remaining characters are skipped. "00012" passes as
    // 12, while "0" and "32768" fail the range test below.
    number = number && c >= '0' && c <= '9';
    if (number) value = value * 10 + (c - '0');
  }
  if (!number || value < 1 || value > 32767)
    return ctx.output().usage("request id \"" + text + "\" is not a request id (1 to 32767; see tlx requests)");
  request_id = static_cast<REQ_ID>(value);
  STATUS cancel_status = STATUS_SUCCESS;
  Outcome o = cancel_request(ctx, request_id, cancel_status);
  // The outcome is checked first, because cancel_status starts as STATUS_SUCCESS and says nothing
  // by itself if the exchange failed.
  if (!o.ok()) return report_failure(ctx, "cancel", o);
  if (cancel_status != STATUS_SUCCESS) return ctx.output().refused("cancel", cancel_status);
  Json doc = {{"request_id", request_id}, {"cancelled", true}};
  return ctx.output().success(doc, "request " + std::to_string(request_id) + " cancelled\n");
}

// Idle and start answer with a status alone.
int st_idle_or_start(Context& ctx, bool idle, bool force) {
  const char* what = idle ? "idle" : "start";
  Outcome o = exchange(
      ctx, what, [idle, force](SEQ_NO id) { return idle ? acs_idle(id, force ? 1 : 0) : acs_start(id); },
      [](ACS_RESPONSE_TYPE type, const Record&) -> std::string {
        // Only the final response gives an empty string, meaning no objection; another type gives
        // a text that describes it.
        return type == RT_FINAL ? "" : "an intermediate response to an idle or start";
      });
  if (!o.ok()) return report_failure(ctx, what, o);
  Json doc = {{"request", what}};
  if (idle) doc["forced"] = force;
  std::string text = idle ? "the server is idle: it takes no new requests until tlx start\n"
                          : "the server is started: it takes requests\n";
  return ctx.output().success(doc, text);
}

}  // namespace

void add_server_commands(CLI::App& app, Context& ctx) {
  // The option writes into this string during parsing, after this function has returned. The
  // callback's shared pointer keeps it alive until then; ctx is held by reference and must outlive
  // the app.
  auto request = std::make_shared<std::string>();
  add_command(app, ctx, {"cancel", "Cancel a request the server is working on", Needs::gateway, QUERY_TIMEOUT_SECONDS},
              [&ctx, request] { return st_cancel(ctx, *request); })
      ->add_option("REQUEST", *request, "The request id (as tlx requests lists it)")
      ->required();

  auto force = std::make_shared<bool>(false);
  add_command(app, ctx, {"idle", "Stop the server taking new requests", Needs::gateway, OPERATION_TIMEOUT_SECONDS},
              [&ctx, force] { return st_idle_or_start(ctx, true, *force); })
      ->add_flag("--force", *force, "Idle at once, without waiting for the running requests");
  // Start has no force flag, and st_idle_or_start ignores that argument when idle is false.
  add_command(app, ctx, {"start", "Let an idle server take requests again", Needs::gateway, OPERATION_TIMEOUT_SECONDS},
              [&ctx] { return st_idle_or_start(ctx, false, false); });
}
