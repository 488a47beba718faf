// Who may change the simulator through the status server: a peer on this
// host that shows the token ssisim wrote, at its start, to a file only its
// own user can read. Reads need no token.
#ifndef SSISIM_HTTP_ACCESS_H
#define SSISIM_HTTP_ACCESS_H

#include <string>
#include <string_view>

namespace ssisim {

// 32 random bytes from the system's generator as 64 hex digits; "" when the
// generator cannot be read.
std::string make_access_token();

// Where the token is written: http/token_file.h.

// Whether an Authorization header value is "Bearer " followed by `token`
// (compared in a time that does not depend on where they differ).
bool bearer_matches(std::string_view header, std::string_view token);

// Whether a peer address, as text, is a loopback address of IPv4 or IPv6.
bool is_loopback_address(std::string_view address);

// Whether a request's Host header names this server: 127.0.0.1, [::1] or
// localhost (in any case), followed by ":" and `port` (the port may be left
// out only where it is 80). A page from another site that has its name
// point at the loopback address (DNS rebinding) sends that name here.
bool host_names_loopback(std::string_view host, int port);

}  // namespace ssisim

#endif
