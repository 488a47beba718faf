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
// changer's memory within that clock. On failure returns std::nullopt with
// `error` set and `exit_status` EXIT_USAGE (a file or option is wrong) or
// EXIT_NO_ANSWER (the memory stayed locked by another call until the
// timeout); nothing has been sent.
std::optional<ChangerSetup> set_up_changer(Context& ctx, const std::string& config_path, std::string& error,
                                           int& exit_status);

// A whole decimal number 0 to 999999999, else std::nullopt.
std::optional<int> changer_number(const std::string& text);

#endif
