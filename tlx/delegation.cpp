#include "delegation.h"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "context.h"
#include "exit_status.h"

#ifndef TLX_FULL_RELATIVE
#define TLX_FULL_RELATIVE "tlx-full"
#endif

void add_delegated_group(CLI::App& app, Context& ctx, const GroupHead& head) {
  CLI::App* sub = app.add_subcommand(head.name, head.description);
  // Everything after the name, --help included, is tlx-full's to read.
  sub->set_help_flag();
  sub->fallthrough(false);
  sub->prefix_command();
  ctx.delegated.push_back(sub);
}

bool delegated_chosen(const Context& ctx) {
  return std::any_of(ctx.delegated.begin(), ctx.delegated.end(), [](const CLI::App* sub) { return sub->parsed(); });
}

namespace {

// tlx-full, found from this program's own file (not from argv[0] or the
// PATH): in the build tree and in an installed tree alike it lies at
// TLX_FULL_RELATIVE from the folder of tlx.
std::string st_tlx_full() {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "";
  std::string path(self, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/') + 1) + TLX_FULL_RELATIVE;
}

}  // namespace

int run_delegated(char** argv) {
  std::fflush(nullptr);
  std::string full = st_tlx_full();
  if (full.empty()) {
    std::fprintf(stderr, "tlx: cannot find this program's own file: %s\n", std::strerror(errno));
    return EXIT_USAGE;
  }
  execv(full.c_str(), argv);
  std::fprintf(stderr, "tlx: cannot run %s: %s\n", full.c_str(), std::strerror(errno));
  return EXIT_USAGE;
}
