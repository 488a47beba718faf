// The command line of ssisim.
#ifndef SSISIM_OPTIONS_H
#define SSISIM_OPTIONS_H

#include <string>
#include <vector>

#include "gateway/server.h"
#include "library/config.h"

namespace ssisim {

struct Options {
  ServerOptions server;
  std::string profile = "library";
  LibraryConfig library;  // for --profile library
  std::string ready_file;
  int http_port = -1;      // --http: the status server's port, 0 for a free one; -1: none
  std::string token_file;  // --token-file: where the status server's access token goes
  bool help = false;
  bool version = false;
  // Options given that the chosen profile does not use, and the like: the
  // program says them on standard error and starts all the same.
  std::vector<std::string> warnings;
};

// Parses the arguments (the SSI socket defaults to TOLMA_SSI_SOCKET, else
// "50004"). Every option taking a value accepts it as "--name=value" or as
// the next argument. False with a message in `error` for a bad command line.
bool parse_options(int argc, char** argv, Options& options, std::string& error);

// The number of threads ssisim serves with when --threads is not given: the
// number of cores this process may run on, at least 4 (on 2 cores, 2 threads
// served fewer requests than 4, as the clients shared those cores) and at
// most 8 (on 15 cores, more served no more).
int default_thread_count();

// The --help text.
std::string usage_text();

// The --version line: "ssisim VERSION".
std::string version_text();

}  // namespace ssisim

#endif
