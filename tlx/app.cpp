#include "app.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "delegation.h"
#include "exit_status.h"

#ifndef TOLMA_VERSION
#define TOLMA_VERSION "unknown"
#endif

namespace {

std::string st_seconds(double seconds) {
  char text[64];
  if (seconds >= 120 && static_cast<long>(seconds) % 60 == 0)
    std::snprintf(text, sizeof text, "%g s (%g minutes)", seconds, seconds / 60);
  else
    std::snprintf(text, sizeof text, "%g s", seconds);
  return text;
}

void st_output_option(CLI::App& app, Context& ctx) {
  app.add_option("--output-format", ctx.output_format, "Report format: text, json or json-pretty (default text)")
      ->check(CLI::IsMember({"text", "json", "json-pretty"}))
      ->option_text("FORMAT");
}

void st_timeout_option(CLI::App& app, Context& ctx, const std::string& default_text) {
  app.add_option("--timeout", ctx.timeout, "Seconds to wait for the server at most (default " + default_text + ")")
      ->option_text("SECONDS");
}

void st_socket_option(CLI::App& app, Context& ctx) {
  app.add_option("--socket", ctx.socket, "The gateway's socket (default: TOLMA_SSI_SOCKET, else 50004)")
      ->option_text("PORT");
}

// The options of the application, which may stand before the subcommand's
// name; each subcommand takes again those that act for it.
void st_global_options(CLI::App& app, Context& ctx) {
  st_output_option(app, ctx);
  st_timeout_option(app, ctx,
                    st_seconds(PING_TIMEOUT_SECONDS) + " for ping, " + st_seconds(QUERY_TIMEOUT_SECONDS) +
                        " for queries, " + st_seconds(OPERATION_TIMEOUT_SECONDS) + " for operations");
  st_socket_option(app, ctx);
}

// The options a subcommand takes for what its row needs.
void st_row_options(CLI::App& sub, Context& ctx, const CommandRow& row) {
  if (row.reports) st_output_option(sub, ctx);
  switch (row.needs) {
    case Needs::nothing: break;
    case Needs::timeout: st_timeout_option(sub, ctx, st_seconds(row.default_timeout)); break;
    case Needs::gateway:
      st_timeout_option(sub, ctx, st_seconds(row.default_timeout));
      st_socket_option(sub, ctx);
      break;
    case Needs::own_config:
      st_timeout_option(sub, ctx, "the configuration's timeout, else " + st_seconds(row.default_timeout));
      st_socket_option(sub, ctx);
      break;
  }
}

}  // namespace

CLI::App* add_command(CLI::App& parent, Context& ctx, const CommandRow& row, std::function<int()> run) {
  CLI::App* sub = parent.add_subcommand(row.name, row.description);
  st_row_options(*sub, ctx, row);
  std::string path = row.name;
  for (const CLI::App* up = &parent; up->get_parent() != nullptr; up = up->get_parent())
    path = up->get_name() + " " + path;
  sub->callback([&ctx, path, needs = row.needs, seconds = row.default_timeout, run = std::move(run)] {
    ctx.command = path;
    if (needs == Needs::gateway) {
      std::string problem = ctx.set_up_requests(seconds);
      if (!problem.empty()) {
        ctx.exit_status = ctx.output().usage(problem);
        return;
      }
    }
    ctx.exit_status = run();
  });
  return sub;
}

namespace {

// The deepest subcommand the command line chose.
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

// What a parse that ended early prints, and the exit status.
int st_parse_outcome(const CLI::App& app, const CLI::ParseError& e) {
  if (dynamic_cast<const CLI::CallForHelp*>(&e) != nullptr) {
    std::fputs(app.help().c_str(), stdout);
    return EXIT_OK;
  }
  if (dynamic_cast<const CLI::CallForAllHelp*>(&e) != nullptr) {
    std::fputs(app.help("", CLI::AppFormatMode::All).c_str(), stdout);
    return EXIT_OK;
  }
  if (dynamic_cast<const CLI::CallForVersion*>(&e) != nullptr) {
    std::printf("tlx %s\n", TOLMA_VERSION);
    return EXIT_OK;
  }
  const CLI::App* chosen = st_chosen(app);
  std::string message = e.what();
  if (chosen == &app && !app.remaining().empty()) message = "unknown subcommand: " + app.remaining().front();
  std::fprintf(stderr, "tlx: %s\n\n%s", message.c_str(), app.help().c_str());
  return EXIT_USAGE;
}

}  // namespace

namespace {

// The application with the global options and the subcommands of `groups`.
void st_set_up(CLI::App& app, Context& ctx, const std::vector<const GroupEntry*>& groups) {
  app.fallthrough();
  app.require_subcommand(1);
  st_global_options(app, ctx);
  app.set_version_flag("--version", std::string("tlx ") + TOLMA_VERSION, "Print the version and exit");
  for (const GroupEntry* group : groups) group->add(app, ctx);
}

// The subcommand the command line names, when nothing stands before it but
// global options with their values; else empty.
std::string_view st_named_subcommand(int argc, char** argv) {
  static constexpr std::string_view valued[] = {"--output-format", "--timeout", "--socket"};
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (!arg.starts_with('-')) return arg;
    auto named = [&arg](std::string_view option) {
      return arg == option || (arg.starts_with(option) && arg.size() > option.size() && arg[option.size()] == '=');
    };
    auto it = std::find_if(std::begin(valued), std::end(valued), named);
    if (it == std::end(valued)) return {};
    if (arg == *it) ++i;
  }
  return {};
}

const char* const APP_DESCRIPTION = "tlx: the operator's command for a tape library server";

}  // namespace

int tlx_main(int argc, char** argv) {
  std::vector<std::string> args = st_arguments(argc, argv);
  std::reverse(args.begin(), args.end());  // CLI11 takes the vector last argument first

  // A call that names its subcommand sets up that subcommand's group alone:
  // setting up every group costs about as much as a query of the server.
  // Only the help and the errors need the whole application; a parse that
  // ends in either is done again with every group, and so answers as one.
  if (const GroupEntry* group = group_of(st_named_subcommand(argc, argv))) {
    Context ctx;
    CLI::App app{APP_DESCRIPTION, "tlx"};
    st_set_up(app, ctx, {group});
    std::vector<std::string> once = args;
    bool parsed = true;
    try {
      app.parse(once);
    } catch (const CLI::ParseError&) {
      parsed = false;
    }
    if (parsed) return delegated_chosen(ctx) ? run_delegated(argv) : ctx.exit_status;
  }

  Context ctx;
  CLI::App app{APP_DESCRIPTION, "tlx"};
  std::vector<const GroupEntry*> groups;
  for (const GroupEntry& entry : command_groups()) groups.push_back(&entry);
  st_set_up(app, ctx, groups);
  try {
    app.parse(args);
  } catch (const CLI::ParseError& e) {
    // tlx-full parses the same command line again, and answers as it would.
    if (delegated_chosen(ctx)) return run_delegated(argv);
    return st_parse_outcome(app, e);
  }
  if (delegated_chosen(ctx)) return run_delegated(argv);
  return ctx.exit_status;
}
