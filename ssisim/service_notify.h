// Tells the service manager (systemd, for a unit of Type=notify) how ssisim
// stands: "READY=1" once it listens, "STOPPING=1" when it ends. This is the
// datagram protocol of sd_notify(3), written out here rather than linking
// libsystemd for it: one datagram of NAME=VALUE lines to the AF_UNIX socket
// that NOTIFY_SOCKET names (a path, or "@NAME" in the abstract namespace).
// Without NOTIFY_SOCKET nothing is sent.
#ifndef SSISIM_SERVICE_NOTIFY_H
#define SSISIM_SERVICE_NOTIFY_H

#include <string>

namespace ssisim {

// Sends `state` (lines of NAME=VALUE) when NOTIFY_SOCKET is set; true when
// it was sent or there is no one to tell, false with a message in `error`.
bool notify_service_manager(const std::string& state, std::string& error);

}  // namespace ssisim

#endif
