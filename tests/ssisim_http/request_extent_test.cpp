// Where a request read so far ends: the status server hands on only a
// request that has come whole, and refuses at once one it will not take.
#include <gtest/gtest.h>

#include "http/request_extent.h"

namespace {

using ssisim::request_extent;
using ssisim::RequestExtent;

// Gives request_extent the bytes received so far and checks its verdict: incomplete, whole with a
// length, or refused with an HTTP status. The table goes from an empty buffer through partial
// heads and bodies to requests that break a limit or a header rule. Each call stands alone, so a
// growing request is shown as separate rows.
TEST(RequestExtent, AWholeRequestEndsAfterItsHeadAndTheBodyItsLengthGives) {
  const std::string get = "GET / HTTP/1.1\r\nHost: localhost:80\r\n\r\n";
  const std::string post = "POST /api/faults HTTP/1.1\r\nContent-Length: 4\r\nExpect: 100-continue\r\n\r\n";
  struct Case {
    std::string sent;
    RequestExtent::Kind kind;
    // For incomplete rows this is 0 and is not compared.
    std::size_t length;  // whole: the request's; refused: the status
    // It is already true while the body is missing, since a client that sent Expect may hold the
    // body back until it is told to continue.
    bool expects_continue;
  } cases[] = {
      {"", RequestExtent::incomplete, 0, false},
      {"GET / HTTP/1.1\r\nHost: local", RequestExtent::incomplete, 0, false},
      {get, RequestExtent::whole, get.size(), false},
      {get + "GET /metrics", RequestExtent::whole, get.size(), false},  // the next one waits its turn
      {"GET / HTTP/1.0\n\n", RequestExtent::whole, 16, false},
      {post, RequestExtent::incomplete, 0, true},
      {post + "{}", RequestExtent::incomplete, 0, true},
      {post + "{}{}", RequestExtent::whole, post.size() + 4, true},
      {"POST / HTTP/1.1\r\ncontent-length:  2 \r\n\r\nab", RequestExtent::whole, 42, false},
      {"POST / HTTP/1.1\r\nContent-Length: 65537\r\n\r\n", RequestExtent::refused, 413, false},
      {"POST / HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n", RequestExtent::refused, 400, false},
      {"POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", RequestExtent::refused, 400, false},
      {"POST / HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n", RequestExtent::refused, 400, false},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", RequestExtent::refused, 411, false},
      {"GET / HTTP/1.1\r\nX: " + std::string(20000, 'a'), RequestExtent::refused, 431, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent.substr(0, 80));
    // The limits are 16384 bytes of head and 65536 of body: a length of 65537 is one too many and
    // gives 413, and 20000 bytes of unfinished head give 431 instead of incomplete.
    const RequestExtent e = request_extent(c.sent, 16 * 1024, 64 * 1024);
    EXPECT_EQ(e.kind, c.kind);
    if (c.kind == RequestExtent::whole) {
      EXPECT_EQ(e.length, c.length);
    }
    if (c.kind == RequestExtent::refused) {
      EXPECT_EQ(e.status, static_cast<int>(c.length));
    } else {
      EXPECT_EQ(e.expects_continue, c.expects_continue);
    }
  }
}

}  // namespace
