// Who may change the simulator: the bearer token compared whole, loopback
// peers only.
#include <gtest/gtest.h>

#include "http/access.h"

namespace {

using namespace ssisim;

// Two tokens made in a row differ, so a token is not a constant. The refused headers cover a
// missing scheme, another case, a trailing space and a token one character short.
TEST(Access, TheBearerTokenMustMatchWhole) {
  const std::string token = make_access_token();
  ASSERT_EQ(token.size(), 64u);
  EXPECT_NE(token, make_access_token());
  EXPECT_TRUE(bearer_matches("Bearer " + token, token));
  for (const std::string& header : {std::string(), token, "bearer " + token, "Bearer " + token + " ",
                                    "Bearer " + token.substr(1), "Basic " + token, std::string("Bearer ")})
    EXPECT_FALSE(bearer_matches(header, token)) << header;
  // A plain comparison with "Bearer " plus an empty token would succeed here, so an empty token
  // has to be refused separately.
  EXPECT_FALSE(bearer_matches("Bearer ", ""));
}

TEST(Access, OnlyLoopbackPeersAreLocal) {
  for (const char* a : {"127.0.0.1", "127.1.2.3", "::1", "::ffff:127.0.0.1"}) EXPECT_TRUE(is_loopback_address(a)) << a;
  for (const char* a :
       {"", "10.0.0.1", "192.168.1.1", "128.0.0.1", "::", "fe80::1", "::ffff:10.0.0.1", "localhost", "127.0.0.1 "})
    EXPECT_FALSE(is_loopback_address(a)) << a;
}

TEST(Access, OnlyALoopbackNameWithTheServersPortIsAnswered) {
  struct Case {
    const char* host;
    int port;
    bool answered;
  } cases[] = {
      {"127.0.0.1:8080", 8080, true},
      {"localhost:8080", 8080, true},
      {"LocalHost:8080", 8080, true},
      {"[::1]:8080", 8080, true},
      {"localhost", 80, true},
      {"127.0.0.1", 80, true},
      {"rebind.attacker.example:8080", 8080, false},
      {"rebind.attacker.example", 80, false},
      {"localhost.attacker.example:8080", 8080, false},
      {"127.0.0.1.attacker.example:8080", 8080, false},
      {"localhost:8081", 8080, false},
      {"localhost:08080", 8080, true},
      {"localhost:+8080", 8080, false},
      {"localhost:", 8080, false},
      {"localhost:99999999999", 8080, false},
      {"localhost", 8080, false},
      {"127.0.0.2:8080", 8080, false},
      {"[::1]", 8080, false},
      {"::1:8080", 8080, false},
      {"localhost:8080 ", 8080, false},
      {"", 8080, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(host_names_loopback(c.host, c.port), c.answered) << '"' << c.host << "\" on port " << c.port;
}

}  // namespace
