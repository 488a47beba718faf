// The simulator's status server as tlx sim reaches it: where it listens and
// its access token, from ssisim's ready file or given one by one, and the
// requests of the sim subcommands.
#ifndef TOLMA_TLX_SIM_CLIENT_H
#define TOLMA_TLX_SIM_CLIENT_H

#include <string>

struct SimEndpoint {
  std::string ready_file;  // --ready-file, else TOLMA_SIM_READY_FILE, else the service's
  int port = 0;            // --http PORT (wins over the ready file's)
  std::string token_file;  // --token-file (wins over the ready file's)
};

struct SimReply {
  int status = -1;  // HTTP status; -1: no answer
  std::string body;
  std::string failure;    // why there was no answer
  bool not_sent = false;  // nothing was sent: the command line or a file is wrong
};

class SimClient {
 public:
  // Finds the port and the token file; "" or why they cannot be had. The
  // token is read only when a change needs it.
  std::string resolve(const SimEndpoint& endpoint);
  int port() const { return port_; }

  SimReply get(const std::string& path, double timeout_seconds) const;
  // A change, with the access token; `failure` says so when it cannot be read.
  SimReply send(const std::string& method, const std::string& path, const std::string& body,
                double timeout_seconds) const;

 private:
  int port_ = 0;
  std::string token_file_;
};

#endif
