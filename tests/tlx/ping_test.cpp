// tlx ping and the parts every subcommand shares: the global options, the
// exit statuses, the bound on every wait.
#include <chrono>

#include "tlx_fixture.h"

// Asks the same server three ways: as text, as JSON, and with the port given by option and
// indented JSON.
TEST_F(TlxTest, PingReportsTheServerInTextAndJson) {
  TlxRun text = tlx({"ping"});
  EXPECT_EQ(text.status, 0) << text.err;
  // Matched as a part of the output, so what stands before "answered" is left open.
  EXPECT_NE(text.out.find("answered: server STATE_RUN"), std::string::npos) << text.out;

  json doc = tlx_json({"ping"});
  EXPECT_EQ(doc["socket"], sim->socket());
  EXPECT_EQ(doc["answered"], true);
  EXPECT_EQ(doc["server_state"], "STATE_RUN");
  // Just the type is checked here; the number of free cells is a matter for the status test.
  EXPECT_TRUE(doc["free_cells"].is_number_integer());

  // --socket names the gateway in place of the environment.
  TlxRun by_option = run_tlx({"ping", "--socket", sim->socket(), "--output-format", "json-pretty"});
  EXPECT_EQ(by_option.status, 0) << by_option.err;
  EXPECT_EQ(by_option.doc()["server_state"], "STATE_RUN");
}

// Uses no fixture, so no simulator is started. Both formats must give up in time and exit alike;
// they differ in what they leave on standard output.
TEST(TlxWithoutGateway, PingEndsWithinItsTimeoutWithStatus3) {
  // Port 9 (discard): nothing listens there on a test machine.
  for (const char* format : {"text", "json"}) {
    auto started = std::chrono::steady_clock::now();
    TlxRun r = run_tlx({"ping", "--socket", "9", "--timeout", "1", "--output-format", format});
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    // Four seconds more than the timeout, as room for a slow machine to start the program.
    EXPECT_LT(seconds, 5.0);
    EXPECT_NE(r.err.find("tlx: ping:"), std::string::npos) << r.err;
    // JSON output still yields a document, which holds the error. Text output has nothing to show
    // there, and the reason goes to standard error in both formats.
    if (std::string(format) == "json") {
      EXPECT_EQ(r.doc()["error"]["exit_status"], 3) << r.out;
    } else {
      EXPECT_EQ(r.out, "");
    }
  }
}

// No server is running for these cases. Status 2 and not 3 therefore shows that the words were
// refused before any attempt to reach one.
TEST(TlxCommandLine, UsageErrorsExit2BeforeAnythingIsSent) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  // The expected text is the offending word or a phrase about it, so that the message tells the
  // user what to correct. 70000 is a number, but above 65535, the highest port.
  const Case cases[] = {
      {{}, "subcommand is required"},
      {{"frobnicate"}, "unknown subcommand: frobnicate"},
      {{"ping", "--no-such-option"}, "--no-such-option"},
      {{"ping", "--output-format", "xml"}, "xml"},
      {{"ping", "--timeout", "0"}, "--timeout"},
      {{"ping", "--timeout", "soon"}, "soon"},
      {{"ping", "--socket", "ssi"}, "not a port number"},
      {{"ping", "--socket", "70000"}, "not a port number"},
  };
  for (const Case& c : cases) {
    TlxRun r = run_tlx(c.args);
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << c.says;
  }
  // The second argument sets the environment of the run. A bad port from there is bad input as
  // well, and the message names the variable because the user typed no option.
  TlxRun bad_env = run_tlx({"ping"}, {"TOLMA_SSI_SOCKET=50x04"});
  EXPECT_EQ(bad_env.status, 2);
  EXPECT_NE(bad_env.err.find("TOLMA_SSI_SOCKET"), std::string::npos) << bad_env.err;
}

TEST(TlxCommandLine, VersionAndHelp) {
  TlxRun version = run_tlx({"--version"});
  EXPECT_EQ(version.status, 0);
  // rfind with position 0 can match at the start alone, so this tests for a prefix.
  EXPECT_EQ(version.out.rfind("tlx ", 0), 0u) << version.out;
  EXPECT_EQ(version.out.back(), '\n');

  TlxRun help = run_tlx({"ping", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--output-format"), std::string::npos) << help.out;
}

// Each subcommand's help names the whole command, lists only the options
// that act for it, and states their defaults.
TEST(TlxCommandLine, HelpShowsWhatActsWithItsDefaults) {
  // The strings in never must be missing from the help, for example --socket for "sim status",
  // which does take --timeout.
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> says;
    std::vector<std::string> never;
  };
  const Case cases[] = {
      {{"drives", "--help"}, {"Usage: tlx drives [OPTIONS]", "--socket", "--timeout", "(default 30 s)"}, {}},
      {{"mount", "--help"}, {"Usage: tlx mount [OPTIONS] VOL DRIVE", "(default 1800 s (30 minutes))"}, {}},
      {{"vary", "drive", "--help"}, {"Usage: tlx vary drive", "--lock-id ID"}, {"INT:INT"}},
      {{"ping", "--help"}, {"(default 2 s)"}, {}},
      {{"trace", "pcap", "--help"}, {"Usage: tlx trace pcap"}, {"--socket", "--timeout"}},
      {{"sim", "status", "--help"}, {"Usage: tlx sim status", "--timeout", "(default 5 s)"}, {"--socket"}},
      {{"changer", "bacula", "--help"}, {"--socket", "the configuration's timeout, else 1800 s"}, {}},
  };
  for (const Case& c : cases) {
    TlxRun r = run_tlx(c.args);
    // Help was asked for, so it is a success and is read from standard output, unlike a usage
    // error.
    EXPECT_EQ(r.status, 0) << c.args[0];
    for (const std::string& s : c.says) EXPECT_NE(r.out.find(s), std::string::npos) << s << " in\n" << r.out;
    for (const std::string& s : c.never) EXPECT_EQ(r.out.find(s), std::string::npos) << s << " in\n" << r.out;
  }
}
