#include "changer_setup.h"

#include "commands.h"
#include "exit_status.h"

std::optional<int> changer_number(const std::string& text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

std::optional<ChangerSetup> set_up_changer(Context& ctx, const std::string& config_path, std::string& error,
                                           int& exit_status) {
  exit_status = EXIT_USAGE;
  ChangerSetup setup;
  std::optional<ChangerConfig> config = read_changer_config(config_path, error);
  if (!config) return std::nullopt;
  setup.config = std::move(*config);
  if (ctx.socket.empty()) ctx.socket = setup.config.socket;
  error = ctx.set_up_requests(setup.config.timeout.value_or(OPERATION_TIMEOUT_SECONDS));
  if (!error.empty()) return std::nullopt;
  // The wait for another call's lock counts against this call's timeout.
  setup.memory = std::make_unique<ChangerMemory>(setup.config.state_file, ctx.remaining());
  if (!setup.memory->error().empty()) {
    error = setup.memory->error();
    if (setup.memory->timed_out()) exit_status = EXIT_NO_ANSWER;
    return std::nullopt;
  }
  return setup;
}
