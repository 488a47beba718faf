// The status server's routes and the HTTP they speak (cpp-httplib), given
// a request that the front (front.h) has read whole: the library parses
// it, runs its route and writes the answer into a string, and the front
// takes it from there.
#ifndef SSISIM_HTTP_ROUTER_H
#define SSISIM_HTTP_ROUTER_H

#include <httplib.h>
// The resolver header it includes names a macro STATUS, the status type here.
#undef STATUS

#include <string>

#include "http/front.h"

namespace ssisim {

class StatusRouter : public httplib::Server {
 public:
  // An HttpHandler: answers `request` (head and body) into `answer`.
  bool answer(const std::string& request, const HttpPeer& peer, std::string& answer, bool& close);
};

}  // namespace ssisim

#endif
