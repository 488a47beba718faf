/*
 * Sends the state text as one datagram through a socket made for this call alone, so no descriptor
 * outlives it. An unset or empty NOTIFY_SOCKET counts as success; a bad name, a socket that cannot
 * be made or a failed or cut send returns false with the reason in `error`.
 */
#include "service_notify.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace ssisim {

bool notify_service_manager(const std::string& state, std::string& error) {
  const char* name = std::getenv("NOTIFY_SOCKET");
  if (name == nullptr || *name == '\0') return true;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::size_t length = std::strlen(name);
  // A name as long as sun_path is refused too, since a path needs room for its NUL.
  if ((name[0] != '/' && name[0] != '@') || length >= sizeof address.sun_path) {
    error = std::string("NOTIFY_SOCKET \"") + name + "\" is no socket path or abstract socket name";
    return false;
  }
  std::memcpy(address.sun_path, name, length);
  if (name[0] == '@') address.sun_path[0] = '\0';  // the abstract namespace: no terminating NUL counts
  // "/ab" counts 4 bytes with its NUL, "@ab" only 3.
  const socklen_t address_length =
      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length + (name[0] == '/' ? 1 : 0));

  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::string("cannot make a socket to tell the service manager: ") + std::strerror(errno);
    return false;
  }
  ssize_t sent = -1;
  do {
    sent = sendto(fd, state.data(), state.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address),
                  address_length);
  } while (sent < 0 && errno == EINTR);
  // close() may change errno, so it is kept for the message below.
  const int saved = errno;
  close(fd);
  if (sent != static_cast<ssize_t>(state.size())) {
    error = std::string("cannot tell the service manager at ") + name + ": " +
            (sent < 0 ? std::strerror(saved) : "the message was cut");
    return false;
  }
  return true;
}

}  // namespace ssisim
