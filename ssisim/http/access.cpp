/*
 * Provides the separate checks behind access control: making a token, comparing it with a header,
 * and recognising loopback in a peer address or a Host value. They share no state and do not call
 * each other, so a caller has to combine them. Input that cannot be parsed gives false.
 */
#include "http/access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ssisim {

std::string make_access_token() {
  unsigned char bytes[32];
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::size_t got = 0;
  // A read may return fewer bytes than asked or be interrupted, so it repeats until the buffer is
  // full; a partly filled one never becomes a token.
  while (got < sizeof bytes) {
    ssize_t r = read(fd, bytes + got, sizeof bytes - got);
    if (r <= 0) {
      if (r < 0 && errno == EINTR) continue;
      close(fd);
      return "";
    }
    got += static_cast<std::size_t>(r);
  }
  close(fd);
  static const char digits[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token += digits[b >> 4];
    token += digits[b & 15];
  }
  return token;
}

bool bearer_matches(std::string_view header, std::string_view token) {
  constexpr std::string_view prefix = "Bearer ";
  // An empty token matches nothing, so the "" from a failed make_access_token admits nobody. Equal
  // lengths also keep the loop's index inside header.
  if (token.empty() || header.size() != prefix.size() + token.size() || header.substr(0, prefix.size()) != prefix)
    return false;
  unsigned char differ = 0;
  for (std::size_t i = 0; i < token.size(); ++i)
    differ |= static_cast<unsigned char>(header[prefix.size() + i] ^ token[i]);
  return differ == 0;
}

bool is_loopback_address(std::string_view address) {
  std::string text(address);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    if (IN6_IS_ADDR_V4MAPPED(&v6)) return v6.s6_addr[12] == 127;
  }
  return false;
}

bool host_names_loopback(std::string_view host, int port) {
  std::string_view name = host;
  std::string_view port_text;
  const std::size_t colon = host.rfind(':');
  // A colon with a ']' after it is part of an IPv6 address: "[::1]" has no port, while
  // "[::1]:8080" splits at its last colon.
  if (colon != std::string_view::npos && host.find(']', colon) == std::string_view::npos) {
    name = host.substr(0, colon);
    port_text = host.substr(colon + 1);
    // Five digits at most keep std::stoi within range.
    if (port_text.empty() || port_text.size() > 5 ||
        !std::all_of(port_text.begin(), port_text.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        std::stoi(std::string(port_text)) != port)
      return false;
  } else if (port != 80) {
    return false;
  }
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower == "127.0.0.1" || lower == "localhost" || lower == "[::1]";
}

}  // namespace ssisim
