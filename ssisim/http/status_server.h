// The status server of ssisim (--http PORT): on 127.0.0.1, on a thread of
// its own, it serves the status page, the state, the recent requests and the
// metrics, and takes the changes of a test run (faults, a cartridge put
// into a CAP, a reset) from local peers that show the access token.
//
// Everything it reads of the library or changes in it runs on the event
// loop's thread (Server::post), so that it always sees a whole state.
#ifndef SSISIM_HTTP_STATUS_SERVER_H
#define SSISIM_HTTP_STATUS_SERVER_H

#include <memory>
#include <string>
#include <thread>

#include "gateway/request_monitor.h"
#include "gateway/server.h"
#include "library/control.h"
#include "protocol/faults.h"

namespace ssisim {

class HttpFront;
class StatusRouter;

class HttpService {
 public:
  HttpService(Server& server, std::shared_ptr<FaultTable> faults, std::shared_ptr<RequestMonitor> monitor);
  ~HttpService();
  HttpService(const HttpService&) = delete;
  HttpService& operator=(const HttpService&) = delete;

  // Where start writes the access token: `path` (--token-file), or "" for
  // the place http/token_file.h chooses.
  void set_token_file(std::string path) { requested_token_file_ = std::move(path); }
  // Listens on 127.0.0.1:`port` (0: a free port), writes the access token
  // file and starts serving; false with a message in `error`.
  bool start(int port, std::string& error);
  int port() const { return port_; }
  const std::string& token_path() const { return token_path_; }
  // Stops serving and removes the token file.
  void stop();

 private:
  void routes();

  Server& server_;
  std::shared_ptr<FaultTable> faults_;
  std::shared_ptr<RequestMonitor> monitor_;
  LibraryControl* control_ = nullptr;  // the profile, when it keeps a library
  std::unique_ptr<StatusRouter> http_;
  std::unique_ptr<HttpFront> front_;
  std::string token_;
  std::string token_path_;
  std::string requested_token_file_;
  int port_ = -1;
};

}  // namespace ssisim

#endif
