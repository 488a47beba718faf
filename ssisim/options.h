// The command line of ssisim.
#ifndef SSISIM_OPTIONS_H
#define SSISIM_OPTIONS_H

#include <string>

#include "profile_library.h"
#include "server.h"

namespace ssisim {

struct Options {
  ServerOptions server;
  std::string profile = "library";
  LibraryConfig library;  // for --profile library
  std::string ready_file;
  bool help = false;
};

// Parses the arguments (the SSI socket defaults to TOLMA_SSI_SOCKET, else
// "50004"). False with a message in `error` for a bad command line.
bool parse_options(int argc, char** argv, Options& options, std::string& error);

// The --help text.
std::string usage_text();

}  // namespace ssisim

#endif
