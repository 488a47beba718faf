/*
 * Builds the CLI11 command tree around one Context, parses the arguments and turns the outcome
 * into a process exit status. Command groups register their subcommands through add_command, whose
 * callback runs during the parse and leaves its result in the Context for tlx_main to return.
 * begin_requests belongs at the start of a subcommand's work with the server: it settles the
 * time-out and the socket before the clock starts.
 */
#include "app.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "commands.h"
#include "exit_status.h"

#ifndef TOLMA_VERSION
#define TOLMA_VERSION "unknown"
#endif

namespace {

// The options every subcommand takes; the application takes them too, so
// that they may stand before or after the subcommand's name.
void st_global_options(CLI::App& app, Context& ctx) {
  app.add_option("--output-format", ctx.output_format, "Report format: text, json or json-pretty")
      ->check(CLI::IsMember({"text", "json", "json-pretty"}))
      ->option_text("FORMAT");
  app.add_option("--timeout", ctx.timeout, "Seconds to wait for the server at most (default per subcommand)")
      ->option_text("SECONDS");
  app.add_option("--socket", ctx.socket, "The gateway's socket (default: TOLMA_SSI_SOCKET, else 50004)")
      ->option_text("PORT");
}

}  // namespace

CLI::App* add_command(CLI::App& parent, Context& ctx, const std::string& name, const std::string& description,
                      std::function<int()> run) {
  CLI::App* sub = parent.add_subcommand(name, description);
  st_global_options(*sub, ctx);
  std::string path = name;
  // The walk stops at the application, which has no parent, so its own name stays out: "amanda"
  // added under "changer" gives "changer amanda".
  for (const CLI::App* up = &parent; up->get_parent() != nullptr; up = up->get_parent()) path = up->get_name() + " " + path;
  // The callback runs long after this call has returned, so it owns path and run; ctx is held by
  // reference and must live until parsing is over.
  sub->callback([&ctx, path, run = std::move(run)] {
    ctx.command = path;
    ctx.exit_status = run();
  });
  return sub;
}

int begin_requests(Context& ctx, double default_timeout_seconds) {
  // Written as a negated range so that NaN, for which comparisons are false, is refused as well.
  // An absent option skips the check.
  if (ctx.timeout && !(*ctx.timeout > 0 && *ctx.timeout <= 86400))
    return ctx.output().usage("--timeout must be more than 0 and at most 86400 seconds");
  std::string problem = ctx.prepare_socket();
  if (!problem.empty()) return ctx.output().usage(problem);
  ctx.start_clock(default_timeout_seconds);
  return EXIT_OK;
}

namespace {

// The deepest subcommand the command line chose, for its usage text.
const CLI::App* st_chosen(const CLI::App& app) {
  for (const CLI::App* sub : app.get_subcommands())
    if (sub->parsed()) return st_chosen(*sub);
  return &app;
}

// The changer contract of Amanda passes options with a single dash
// ("-slot next"); everything behind "changer amanda" is taken as it stands.
std::vector<std::string> st_arguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    args.emplace_back(argv[i]);
    // The "--" makes CLI11 take "-slot" as a plain word, not as a cluster of short options. A help
    // flag right behind "amanda" gets no "--", because it would then count as data and print no
    // help.
    bool help_next = i + 1 < argc && (std::strcmp(argv[i + 1], "--help") == 0 || std::strcmp(argv[i + 1], "-h") == 0);
    if (i >= 2 && std::strcmp(argv[i], "amanda") == 0 && std::strcmp(argv[i - 1], "changer") == 0 && !help_next)
      args.emplace_back("--");
  }
  return args;
}

}  // namespace

int tlx_main(int argc, char** argv) {
  Context ctx;
  CLI::App app{"tlx: the operator's command for a tape library server", "tlx"};
  app.fallthrough();
  app.require_subcommand(1);
  st_global_options(app, ctx);
  app.set_version_flag("--version", std::string("tlx ") + TOLMA_VERSION, "Print the version and exit");
  for (CommandGroup group : command_groups()) group(app, ctx);

  std::vector<std::string> args = st_arguments(argc, argv);
  std::reverse(args.begin(), args.end());  // CLI11 takes the vector last argument first
  try {
    app.parse(args);
  } catch (const CLI::CallForHelp&) {
    std::fputs(st_chosen(app)->help().c_str(), stdout);
    return EXIT_OK;
  } catch (const CLI::CallForAllHelp&) {
    std::fputs(app.help("", CLI::AppFormatMode::All).c_str(), stdout);
    return EXIT_OK;
  } catch (const CLI::CallForVersion&) {
    std::printf("tlx %s\n", TOLMA_VERSION);
    return EXIT_OK;
  } catch (const CLI::ParseError& e) {
    const CLI::App* chosen = st_chosen(app);
    std::string message = e.what();
    // When no subcommand matched, the first leftover word tells the operator more than CLI11's own
    // text.
    if (chosen == &app && !app.remaining().empty()) message = "unknown subcommand: " + app.remaining().front();
    std::fprintf(stderr, "tlx: %s\n\n%s", message.c_str(), chosen->help().c_str());
    return EXIT_USAGE;
  }
  return ctx.exit_status;
}
