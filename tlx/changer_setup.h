// What both changer contracts do first: read the configuration, point the
// context at its socket and timeout, and open the changer's memory.
#ifndef TOLMA_TLX_CHANGER_SETUP_H
#define TOLMA_TLX_CHANGER_SETUP_H

#include <memory>
#include <optional>
#include <string>

#include "changer_config.h"
#include "changer_memory.h"
#include "context.h"

struct ChangerSetup {
  ChangerConfig config;
  std::unique_ptr<ChangerMemory> memory;
};

// Reads the configuration, starts the clock of the call, then takes the
// changer's memory within that clock. When the call `talks_to_gateway`, a
// gateway that refuses connections fails it at once. On failure returns
// std::nullopt with `error` set and `exit_status` EXIT_USAGE (a file or
// option is wrong) or EXIT_NO_ANSWER (the gateway refuses connections, or
// the memory stayed locked by another call until the timeout); nothing has
// been sent.
std::optional<ChangerSetup> set_up_changer(Context& ctx, const std::string& config_path, std::string& error,
                                           int& exit_status, bool talks_to_gateway = true);

// True, with the message in `error`, when nothing listens on the gateway's
// socket at the address the client library sends to.
bool changer_gateway_refuses(const Context& ctx, std::string& error);

// A whole decimal number 0 to 999999999, else std::nullopt.
std::optional<int> changer_number(const std::string& text);

#endif
