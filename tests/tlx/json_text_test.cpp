// Outside text in tlx's JSON: whatever bytes a trace line, a file name or
// a message holds, the report is valid UTF-8 JSON and tlx does not abort.
#include <arpa/inet.h>
#include <httplib.h>

#include <cstdint>
#include <cstring>
#include <thread>

#include "gateway/trace.h"
#include "json_text.h"
#include "json_writer.h"
#include "message_header.h"
#include "tlx_fixture.h"

namespace {

const std::string FFFD = "\xEF\xBF\xBD";

// A traced MOUNT request as the simulator writes it, the time-stamp line
// first.
std::string st_traced_request() {
  std::vector<uint8_t> m(sizeof(MESSAGE_HEADER) + 180, 0);
  MESSAGE_HEADER h{};
  h.packet_id = 7;
  h.command = COMMAND_MOUNT;
  h.message_options = EXTENDED;
  h.version = VERSION4;
  std::memcpy(m.data(), &h, sizeof h);
  ssisim::TracePeer peer;
  inet_pton(AF_INET, "127.0.0.1", &peer.address);
  peer.port = 40123;
  peer.pid = 77;
  return ssisim::format_trace_packet(ssisim::Direction::from_client, peer, m.data(), m.size());
}

}  // namespace

TEST(JsonText, ReplacesEachByteOutsideAWellFormedSequence) {
  const std::pair<std::string, std::string> cases[] = {
      {"VOL001", "VOL001"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xBC", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xBC"},  // 2, 3, 4 bytes
      {"A\xFF"
       "B",
       "A" + FFFD + "B"},
      {"\x80\xBF", FFFD + FFFD},  // continuation bytes alone
      {"\xC3", FFFD},             // cut short at the end
      {"\xE2\x82"
       "A",
       FFFD + FFFD + "A"},                              // cut short before a letter
      {"\xC0\x80", FFFD + FFFD},                        // overlong NUL
      {"\xE0\x80\xAF", FFFD + FFFD + FFFD},             // overlong '/'
      {"\xED\xA0\x80", FFFD + FFFD + FFFD},             // a surrogate
      {"\xF4\x90\x80\x80", FFFD + FFFD + FFFD + FFFD},  // beyond U+10FFFF
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(json_text(in), out) << in;
}

// The streamed reports write their strings through append_json_string:
// each must read byte for byte as the JSON library writes the same text
// once json_text has made it UTF-8.
TEST(JsonText, StringsAreWrittenAsTheJsonLibraryWritesThem) {
  std::vector<std::string> cases = {
      "",
      "VOL001",
      "a\"b",
      "back\\slash",
      "\"\\\"",
      "tab\tline\ncr\rff\fbs\b",
      std::string("nul\0x", 5),
      "\x01\x1f\x7f",
      "caf\xC3\xA9",
      "\xF0\x9F\x93\xBC",
      std::string("A\xFF") + "B",
      "\xC3",
      std::string("\xE2\x82") + "\"",
      "\xED\xA0\x80",
  };
  for (int b = 0; b < 256; ++b) cases.push_back(std::string(1, static_cast<char>(b)) + "x");
  for (const std::string& text : cases) {
    std::string written = "[";
    append_json_string(written, text);
    EXPECT_EQ(written, "[" + nlohmann::ordered_json(json_text(text)).dump()) << text;
  }
}

// A document written value by value reads like the JSON library's dump of
// the same document, on one line and indented, at the top and two levels
// in (as in a streamed report).
TEST(JsonText, AWrittenDocumentIsTheDumpOfTheSameDocument) {
  using ordered = nlohmann::ordered_json;
  const ordered doc = {{"volume", "V\"1"},
                       {"media_type", -128},
                       {"big", INT64_MIN},
                       {"none", nullptr},
                       {"yes", true},
                       {"no", false},
                       {"empty_object", ordered::object()},
                       {"empty_array", ordered::array()},
                       {"location", {{"type", "cell"}, {"row", 0}, {"inner", {{"deep", ordered::array({1, 2})}}}}},
                       {"list", ordered::array({ordered::object(), ordered::array(), "x", 3})}};
  auto write = [](JsonWriter& w) {
    w.begin_object();
    w.key("volume").string("V\"1");
    w.key("media_type").number(-128);
    w.key("big").number(INT64_MIN);
    w.key("none").null();
    w.key("yes").boolean(true);
    w.key("no").boolean(false);
    w.key("empty_object").begin_object();
    w.end_object();
    w.key("empty_array").begin_array();
    w.end_array();
    w.key("location").begin_object();
    w.key("type").string("cell");
    w.key("row").number(0);
    w.key("inner").begin_object();
    w.key("deep").begin_array();
    w.number(1);
    w.number(2);
    w.end_array();
    w.end_object();
    w.end_object();
    w.key("list").begin_array();
    w.begin_object();
    w.end_object();
    w.begin_array();
    w.end_array();
    w.string("x");
    w.number(3);
    w.end_array();
    w.end_object();
  };
  for (bool indented : {false, true}) {
    std::string one;
    JsonWriter top(one, indented);
    write(top);
    EXPECT_EQ(one, doc.dump(indented ? 2 : -1)) << indented;

    // Two levels in: the document {"a": [ENTRY]}, its entry written alone.
    const ordered outer = {{"a", ordered::array({doc})}};
    std::string in = indented ? "{\n  \"a\": [\n    " : "{\"a\":[";
    JsonWriter nested(in, indented, 2);
    write(nested);
    in += indented ? "\n  ]\n}" : "]}";
    EXPECT_EQ(in, outer.dump(indented ? 2 : -1)) << indented;
  }
}

TEST(TlxJsonText, OddBytesInATraceAndInFileNamesGiveValidJson) {
  tolma_test::TempDir dir;
  std::string trace = st_traced_request();
  ASSERT_GT(trace.size(), 20u);
  trace[4] = '\xFF';  // the day of the time-stamp line; the line still reads as one
  const std::string trace_file = dir.write("odd.trace", trace);

  TlxRun summary = run_tlx({"trace", "summary", trace_file, "--output-format", "json"});
  EXPECT_EQ(summary.status, 0) << summary.err;
  json line = summary.doc();
  ASSERT_TRUE(line.is_object()) << summary.out;
  EXPECT_NE(line["time"].get<std::string>().find(FFFD), std::string::npos) << summary.out;
  EXPECT_EQ(line["command"], "MOUNT");

  const std::string odd_out = dir.file("capture\xFF.pcap");
  TlxRun pcap = run_tlx({"trace", "pcap", trace_file, odd_out, "--output-format", "json"});
  EXPECT_EQ(pcap.status, 0) << pcap.err;
  EXPECT_EQ(pcap.doc()["pcap"], dir.file("capture" + FFFD + ".pcap")) << pcap.out;
  EXPECT_FALSE(tolma_test::read_file(odd_out).empty());
}

// A status server whose replies carry a byte that is not UTF-8 (a drive
// locked under such a user id, a label in the map): tlx sim reads them with
// the byte replaced.
TEST(TlxJsonText, SimulatorRepliesWithOddBytesAreRead) {
  httplib::Server server;
  server.Get("/api/state", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(
        "{\"server\":{\"state\":\"STATE_RUN\",\"pending_requests\":0},\"volumes\":[{\"label\":\"VOL001\"}],"
        "\"drives\":[{\"id\":\"0,0,10,0\",\"volume\":\"VOL001\",\"state\":\"STATE_ONLINE\","
        "\"lock\":{\"id\":1,\"user\":\"op\xFF\"}}],\"caps\":[],\"pools\":[]}",
        "application/json");
  });
  server.Get("/api/faults", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("{\"rules\":[]}", "application/json");
  });
  server.Get("/api/map", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(
        "panel 0,0,1: VOL\xFE"
        "01\n",
        "text/plain");
  });
  int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving([&] { server.listen_after_bind(); });  // the socket listens already

  TlxRun status = run_tlx({"sim", "status", "--http", std::to_string(port), "--output-format", "json"});
  TlxRun text = run_tlx({"sim", "status", "--http", std::to_string(port)});
  TlxRun map = run_tlx({"sim", "map", "--http", std::to_string(port), "--output-format", "json"});
  server.stop();
  serving.join();

  EXPECT_EQ(status.status, 0) << status.err;
  EXPECT_EQ(status.doc()["state"]["drives"][0]["lock"]["user"], "op" + FFFD) << status.out;
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("locked #1"), std::string::npos) << text.out;
  EXPECT_EQ(map.status, 0) << map.err;
  EXPECT_EQ(map.doc()["map"], "panel 0,0,1: VOL" + FFFD + "01\n") << map.out;
}
