// Where the first HTTP request in what a connection has sent so far ends:
// after its head (request line and headers, up to the empty line) and the
// body its Content-Length gives. The status server reads a request whole
// before it hands it on, so that a peer that sends slowly holds nothing but
// its own connection.
#ifndef SSISIM_HTTP_REQUEST_EXTENT_H
#define SSISIM_HTTP_REQUEST_EXTENT_H

#include <cstddef>
#include <string_view>

namespace ssisim {

struct RequestExtent {
  enum Kind {
    incomplete,  // more is to come
    whole,       // the request is the first `length` bytes
    refused,     // answered `status` at once, and the connection closed
  };
  Kind kind = incomplete;
  std::size_t length = 0;
  int status = 0;
  // The head asks for "100 Continue" before the client sends its body.
  bool expects_continue = false;
};

// `max_head` bounds the head (431 beyond it), `max_body` the body (413); a
// body sent in chunks (Transfer-Encoding) is not taken (411), nor a
// Content-Length that is not a number (400).
RequestExtent request_extent(std::string_view sent, std::size_t max_head, std::size_t max_body);

}  // namespace ssisim

#endif
