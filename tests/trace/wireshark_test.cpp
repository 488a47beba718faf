// Traces in Wireshark: the simulator's capture of a whole API test driver
// run at packet versions 4, 3 and 2, read by tshark with the generated
// dissector; the same run's trace converted by tlx trace pcap and
// summarised by tlx trace summary; and damaged messages, which the
// dissector marks instead of failing.
//
// tshark is required: without it these tests fail (scripts/install-deps
// installs it). Every program run is bounded in time.
#include <arpa/inet.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "be.h"
#include "cl_el.h"
#include "cl_ipc.h"
#include "cl_names.h"
#include "gateway/pcap_writer.h"
#include "identifier.h"
#include "test_process.h"
#include "trace_log.h"

namespace {

using tolma_test::read_file;
using tolma_test::RunOptions;
using tolma_test::RunResult;

constexpr const char* RUN_SEPARATOR =
    "================================================================================\n";

// One simulator run: its capture and its trace.
struct SimRun {
  tolma_test::TempDir dir;
  std::string pcap;
  std::string trace;
  // Kept because the port is what tells the direction of a captured frame.
  int port = 0;
};

// ssisim --pcap --trace with apiprobe -c at packet versions 4, 3 and 2.
void st_record_run(SimRun& run) {
  // A failed ASSERT leaves just this function, but it is recorded as fatal, and SetUp's caller
  // then skips the test body.
  ASSERT_FALSE(run.dir.path().empty());
  run.pcap = run.dir.file("sim.pcap");
  run.trace = run.dir.file("trace.txt");
  tolma_test::SimOptions options;
  options.binary = SSISIM_PROGRAM;
  options.args = {"--profile", "check", "--no-event-log", "--pcap", run.pcap, "--trace", run.trace};
  options.stop_grace_ms = 5000;
  // The simulator is a local object, so its life ends before a test reads the two files.
  tolma_test::SimProcess sim(options);
  ASSERT_TRUE(sim.wait_ready()) << sim.errors();
  run.port = sim.port();
  // The three runs share one simulator, so one capture holds messages of each packet version.
  for (const char* version : {"4", "3", "2"}) {
    RunOptions probe;
    probe.env.add = {"TOLMA_SSI_SOCKET=" + sim.socket(), "TOLMA_USER_ID=x",
                     std::string("TOLMA_PACKET_VERSION=") + version};
    // A probe without its simulator could wait for answers until its own time limit; this ends the
    // wait once the simulator is gone.
    probe.give_up = [&sim] { return !sim.alive(); };
    RunResult r = tolma_test::run_program(APIPROBE_PROGRAM, {"-c"}, probe);
    ASSERT_EQ(r.status, 0) << "packet version " << version << "\n" << r.out << r.err;
  }
}

// tshark with the dissector. Heuristic dissectors go first, so that the
// clients' and the simulator's system-chosen ports are decoded too.
RunResult st_tshark(const std::string& pcap, std::vector<std::string> args) {
  std::vector<std::string> all = {
      "-n", "-X", std::string("lua_script:") + DISSECTOR_FILE, "-o", "tcp.try_heuristic_first:TRUE", "-r", pcap};
  all.insert(all.end(), args.begin(), args.end());
  RunOptions options;
  options.timeout_ms = 60000;
  return tolma_test::run_program(TSHARK_PROGRAM, all, options);
}

// Standard error without the note tshark prints when run as root.
std::string st_complaints(const std::string& err) {
  // Callers compare the result with an empty string, so whatever else tshark prints counts as a
  // complaint.
  std::string out;
  for (const std::string& line : tolma_test::lines_of(err))
    if (line.find("Running as user") == std::string::npos && !line.empty()) out += line + "\n";
  return out;
}

// The rows of tshark -T fields: one vector of columns per frame.
std::vector<std::vector<std::string>> st_fields(const std::string& pcap, const std::vector<std::string>& fields,
                                                const std::string& filter = "tolma") {
  // All occurrences of a field are printed, joined by '|', because a frame can hold the same field
  // several times; st_shown splits them again.
  std::vector<std::string> args = {"-Y", filter, "-T", "fields", "-E", "occurrence=a", "-E", "aggregator=|"};
  for (const std::string& f : fields) {
    args.push_back("-e");
    args.push_back(f);
  }
  RunResult r = st_tshark(pcap, args);
  // A function that returns a value cannot use ASSERT, so a failed run is reported here and its
  // rows are still returned.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(st_complaints(r.err), "");
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : tolma_test::lines_of(r.out)) {
    std::vector<std::string> cols;
    std::stringstream in(line);
    std::string col;
    while (std::getline(in, col, '\t')) cols.push_back(col);
    // getline yields no column for an empty last field: "IPC", "", "12" and an empty fourth column
    // read back as three. The resize restores it, so callers may index by field number.
    cols.resize(fields.size());
    rows.push_back(cols);
  }
  return rows;
}

std::vector<TracePacket> st_trace_packets(const std::string& path) {
  std::ifstream in(path);
  TraceReader reader(in, CsiForm::rpc);
  std::vector<TracePacket> packets;
  TracePacket p;
  while (reader.next(p)) packets.push_back(p);
  // A trace that stops early would make the later counts meaningless, so the error is reported
  // here, beside the packets already read.
  EXPECT_FALSE(reader.error().has_value()) << reader.error()->reason;
  return packets;
}

// googletest makes a new fixture for each test, so each one records its own simulator run and can
// add files to its directory without disturbing the others.
class Wireshark : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tolma_test::program_built(TSHARK_PROGRAM))
        << "tshark is needed for these tests: scripts/install-deps installs it";
    st_record_run(run_);
  }
  SimRun run_;
};

TEST_F(Wireshark, EveryFrameDecodesWithoutAnError) {
  // -q suppresses the packet list, which leaves the complaints about the file itself.
  RunResult plain = st_tshark(run_.pcap, {"-q"});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(st_complaints(plain.err), "") << "tshark warns about the capture file";

  // Expert severities are ordered numbers, so one comparison takes warnings and errors together
  // and leaves notes and chats out.
  RunResult bad = st_tshark(run_.pcap, {"-Y", "_ws.expert.severity >= 6291456 || _ws.malformed || tolma.malformed"});
  EXPECT_EQ(bad.out, "") << "frames with a warning, an error or a malformed mark";

  const std::size_t packets = st_trace_packets(run_.trace).size();
  // Guards the equalities below against a run that recorded next to nothing.
  ASSERT_GT(packets, 300u);
  // Both counts equal the trace's count only if each message travelled in one segment and no frame
  // with data went undecoded.
  EXPECT_EQ(st_fields(run_.pcap, {"frame.number"}).size(), packets) << "TOLMA frames";
  EXPECT_EQ(st_fields(run_.pcap, {"frame.number"}, "tcp.len > 0").size(), packets) << "frames with data";
  for (const char* version : {"2", "3", "4"}) {
    EXPECT_FALSE(st_fields(run_.pcap, {"frame.number"}, std::string("tolma.version == ") + version).empty())
        << "no messages of packet version " << version;
  }
}

// The body fields of a packet as pktlens -s prints them: label (column 4,
// 25 wide) and value, without blanks, in order.
using Printed = std::multimap<std::string, std::string>;

std::vector<std::string> st_pktlens_blocks(const std::string& trace, bool short_report = true) {
  RunOptions options;
  options.input = trace;
  options.timeout_ms = 60000;
  RunResult r = tolma_test::run_program(PKTLENS_PROGRAM,
                                        short_report ? std::vector<std::string>{"-s"} : std::vector<std::string>{},
                                        options);
  EXPECT_EQ(r.status, 0);
  std::vector<std::string> blocks;
  std::size_t at = 0;
  for (std::size_t end; (end = r.out.find(RUN_SEPARATOR, at)) != std::string::npos; at = end + 81)
    blocks.push_back(r.out.substr(at, end - at));
  return blocks;
}

// Both sides of a comparison pass through here, so differences in padding do not count.
std::string st_no_blanks(std::string s) {
  std::erase_if(s, [](char c) { return c == ' ' || c == '\t'; });
  return s;
}

// The values pktlens prints for `label` in the body section of a block.
std::vector<std::string> st_printed(const std::string& block, const std::string& label) {
  std::vector<std::string> values;
  bool body = false;
  for (const std::string& line : tolma_test::lines_of(block)) {
    // The "Version" line opens the body and a dashed line closes it, so equal labels in the header
    // sections are not picked up.
    if (line.rfind("Version ", 0) == 0) body = true;
    if (line.rfind("-----", 0) == 0) body = false;
    // Four blanks and a label of 25 columns make 29, where the value starts. A line of exactly 29
    // characters is kept and gives an empty value.
    if (!body || line.size() < 29 || line.compare(0, 4, "    ") != 0) continue;
    std::string l = line.substr(4, 25);
    while (!l.empty() && l.back() == ' ') l.pop_back();
    // A label can occur several times, as in a list of volumes; the values keep their order.
    if (l == label) values.push_back(st_no_blanks(line.substr(29)));
  }
  return values;
}

// A field of the dissector as tshark prints it, with enumerations by name
// as pktlens prints them.
std::vector<std::string> st_shown(const std::string& column, char kind, std::size_t skip) {
  std::vector<std::string> values;
  if (column.empty()) return values;
  std::stringstream in(column);
  std::string v;
  while (std::getline(in, v, '|')) {
    int32_t n = kind == '.' ? 0 : static_cast<int32_t>(std::stol(v));
    switch (kind) {
      case 'S': v = cl_status(static_cast<STATUS>(n)); break;
      case 'T': v = cl_type(static_cast<TYPE>(n)); break;
      case 'E': v = cl_state(static_cast<STATE>(n)); break;
      case 'C': v = cl_command(static_cast<COMMAND>(n)); break;
      case 'M':
        v = n == CAP_MODE_AUTOMATIC ? "CAP_MODE_AUTOMATIC" : n == CAP_MODE_MANUAL ? "CAP_MODE_MANUAL" : v;
        break;
      default: break;
    }
    if (skip > 0) {
      --skip;
      continue;
    }
    values.push_back(st_no_blanks(v));
  }
  return values;
}

struct Compared {
  const char* field;     // tolma.<field>
  const char* label;     // pktlens
  char kind;             // 'S' status, 'T' type, 'E' state, 'C' command, 'M' CAP mode, '.' as printed
  std::size_t skip = 0;  // occurrences in the headers before the body's
};

// A kind of packet to look for and the fields to compare in it. A block fits when it holds all
// texts of `has` and none of `lacks`; the first one that fits is used.
struct Chosen {
  const char* what;
  std::vector<std::string> has;  // texts of the pktlens block
  std::vector<std::string> lacks;
  std::vector<Compared> fields;
};

TEST_F(Wireshark, FieldValuesEqualTheDecodersReport) {
  const std::vector<std::string> blocks = st_pktlens_blocks(run_.trace);
  const std::vector<Compared> status = {{"status", "status", 'S'},
                                        {"type", "type", 'T'},
                                        {"identifier", "identifier", '.'}};
  auto with_status = [&status](std::vector<Compared> more) {
    more.insert(more.begin(), status.begin(), status.end());
    return more;
  };
  auto query = [&](const char* version, const char* type, std::vector<Compared> more) {
    return Chosen{type,
                  {std::string("Version ") + version + " QUERY Response",
                   std::string("\n    type                     ") + type + "\n"},
                  {"INTERMEDIATE"},
                  // The status record names the queried TYPE, which has no identifier.
                  [&more] {
                    more.insert(more.begin(), {{"status", "status", 'S'}, {"type", "type", 'T'}});
                    return more;
                  }()};
  };
  const std::vector<Chosen> chosen = {
      {"mount request",
       {"Version 4 MOUNT Request", "volume_id"},
       {},
       {{"volume_id", "volume_id", '.'}, {"count", "count", '.'}, {"drive_id", "drive_id", '.'}}},
      {"mount final response",
       {"Version 4 MOUNT Response", "Type of Packet:     RESPONSE"},
       {"pool_id"},
       with_status({{"volume_id", "volume_id", '.'}, {"drive_id", "drive_id", '.'}})},
      {"audit intermediate response",
       {"Version 4 AUDIT Response", "INTERMEDIATE", "Variable Portion"},
       {},
       with_status({{"cap_id", "cap_id", '.'}, {"count", "count", '.'}, {"volume_id", "volume_id", '.'}})},
      {"eject with a range",
       {"Version 4 EJECT Request", "RANGE"},
       {},
       {{"cap_id", "cap_id", '.'}, {"count", "count", '.'}, {"volume_range", "volume_range", '.'}}},
      query("4", "storage server", {{"state", "state", 'E'}, {"freecells", "freecells", '.'}}),
      query("4", "ACS", {{"acs_id", "acs_id", '.'}, {"state", "state", 'E'}, {"freecells", "freecells", '.'}}),
      query("4", "LSM", {{"lsm_id", "lsm_id", '.'}, {"state", "state", 'E'}, {"freecells", "freecells", '.'}}),
      query("4", "CAP",
            {{"cap_id", "cap_id", '.'},
             {"cap_priority", "cap_priority", '.'},
             {"cap_size", "cap size", '.'},
             {"cap_mode", "cap_mode", 'M'}}),
      query("4", "drive",
            {{"drive_id", "drive_id", '.'},
             {"volume_id", "volume_id", '.'},
             {"drive_type", "drive_type", '.'},
             {"state", "state", 'E'}}),
      query("4", "port", {{"port_id", "port_id", '.'}, {"state", "state", 'E'}}),
      query("4", "KOSAN request", {{"message_id", "message_id", '.'}, {"command", "command", 'C', 1}}),
      query("4", "volume", {{"volume_id", "volume_id", '.'}, {"media_type", "media_type", '.'}}),
      query("4", "scratch",
            {{"volume_id", "volume_id", '.'}, {"cell_id", "cell_id", '.'}, {"pool_id", "pool_id", '.'}}),
      query("4", "pool",
            {{"pool_id", "pool_id", '.'},
             {"low_water_mark", "low_water_mark", '.'},
             {"high_water_mark", "high_water_mark", '.'}}),
      query("4", "MOUNT", {{"volume_id", "volume_id", '.'}, {"drive_id", "drive_id", '.'}, {"state", "state", 'E'}}),
      query("4", "mount_scratch", {{"pool_id", "pool_id", '.'}, {"drive_id", "drive_id", '.'}}),
      query("4", "clean", {{"volume_id", "volume_id", '.'}, {"max_use", "max_use", '.'}, {"cur_use", "cur_use", '.'}}),
      query("4", "mixed_media_info",
            {{"media_type_name", "media_type_name", '.'}, {"drive_type_name", "drive_type_name", '.'}}),
      query("3", "drive", {{"drive_id", "drive_id", '.'}, {"volume_id", "volume_id", '.'}, {"state", "state", 'E'}}),
      query("2", "scratch",
            {{"volume_id", "volume_id", '.'}, {"cell_id", "cell_id", '.'}, {"pool_id", "pool_id", '.'}}),
  };
  std::vector<std::string> keys;
  std::map<std::string, std::size_t> column;
  for (const Chosen& c : chosen)
    for (const Compared& f : c.fields)
      if (column.emplace(f.field, keys.size()).second) keys.push_back(std::string("tolma.") + f.field);
  const auto rows = st_fields(run_.pcap, keys);
  ASSERT_EQ(rows.size(), blocks.size()) << "frames and decoded packets differ in number";

  for (const Chosen& c : chosen) {
    std::size_t i = 0;
    for (; i < blocks.size(); ++i) {
      bool fits = true;
      for (const std::string& t : c.has) fits = fits && blocks[i].find(t) != std::string::npos;
      for (const std::string& t : c.lacks) fits = fits && blocks[i].find(t) == std::string::npos;
      if (fits) break;
    }
    ASSERT_LT(i, blocks.size()) << "no packet is a " << c.what;
    for (const Compared& f : c.fields) {
      EXPECT_EQ(st_shown(rows[i][column[f.field]], f.kind, f.skip), st_printed(blocks[i], f.label))
          << c.what << ", field " << f.field << " (packet " << i << ")";
    }
  }
}

// How often each of `fields` occurs in each frame of the TOLMA protocol
// (tshark -T json counts empty texts too, which -T fields cannot tell from
// absent ones).
std::vector<std::map<std::string, std::size_t>> st_field_counts(const std::string& pcap,
                                                                const std::vector<std::string>& fields) {
  std::vector<std::string> args = {"-Y", "tolma", "-T", "json"};
  for (const std::string& f : fields) {
    args.push_back("-e");
    args.push_back(f);
  }
  RunResult r = st_tshark(pcap, args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(st_complaints(r.err), "");
  std::vector<std::map<std::string, std::size_t>> counts;
  const nlohmann::json frames = nlohmann::json::parse(r.out, nullptr, false);
  if (!frames.is_array()) return counts;
  for (const nlohmann::json& frame : frames) {
    std::map<std::string, std::size_t>& c = counts.emplace_back();
    for (const auto& [field, values] : frame.at("_source").at("layers").items()) c[field] = values.size();
  }
  return counts;
}

// The labels of the body fields that lie inside the packet, from a block of
// the long report ("    label [offset:width]  0x..."): pktlens also
// prints fields beyond a short message, read as zero.
std::vector<std::string> st_body_labels(const std::string& block) {
  std::vector<std::string> labels;
  std::size_t bytes = 0;
  bool body = false;
  for (const std::string& line : tolma_test::lines_of(block)) {
    if (line.rfind("Bytes in Packet:", 0) == 0) bytes = std::stoul(line.substr(16));
    if (line.rfind("Version ", 0) == 0) body = true;
    if (line.rfind("-----", 0) == 0) body = false;
    const std::size_t open = line.find('[');
    if (!body || line.compare(0, 4, "    ") != 0 || line[4] == ' ' || open == std::string::npos) continue;
    std::string l = line.substr(4, open - 4);
    while (!l.empty() && l.back() == ' ') l.pop_back();
    const std::size_t offset = std::stoul(line.substr(open + 1, 4)), width = std::stoul(line.substr(open + 6, 2));
    if (offset + width <= bytes) labels.push_back(l);
  }
  return labels;
}

// A body field is named in the dissector as pktlens labels it (blanks as
// '_'), so that a filter on a name from the decoder's report finds the
// packet: every label of a packet's body is a field of its frame, at least
// as often. Counts are named after their lists, and the requests summary
// rows ("AUDIT current", ...) are one list of pairs.
TEST_F(Wireshark, BodyFieldsAreNamedAsTheDecoderLabelsThem) {
  const std::vector<std::string> blocks = st_pktlens_blocks(run_.trace, false);
  std::vector<std::map<std::string, std::size_t>> printed(blocks.size());
  std::set<std::string> names;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    for (std::string label : st_body_labels(blocks[i])) {
      if (label == "count" || label.ends_with(" current") || label.ends_with(" pending")) continue;
      std::replace(label.begin(), label.end(), ' ', '_');
      ++printed[i][label];
      names.insert(label);
    }
  }
  std::vector<std::string> keys;
  for (const std::string& name : names) keys.push_back("tolma." + name);
  ASSERT_GT(keys.size(), 30u) << "too few body labels: the report's layout changed";
  const auto counts = st_field_counts(run_.pcap, keys);
  ASSERT_EQ(counts.size(), blocks.size()) << "frames and decoded packets differ in number";
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    for (const auto& [name, times] : printed[i]) {
      auto it = counts[i].find("tolma." + name);
      EXPECT_GE(it == counts[i].end() ? 0 : it->second, times) << "tolma." << name << " in frame " << i + 1 << "\n"
                                                               << blocks[i];
    }
  }
}

TEST_F(Wireshark, ConvertedTraceHoldsTheCapturedMessages) {
  const std::string converted = run_.dir.file("converted.pcap");
  RunResult r = tolma_test::run_program(TLX_PROGRAM, {"trace", "pcap", run_.trace, converted, "--ssi-port",
                                                      std::to_string(run_.port)});
  ASSERT_EQ(r.status, 0) << r.err;

  const std::vector<std::string> fields = {"tolma.packet_kind",     "tolma.packet_id", "tolma.command",
                                           "tolma.message_options", "tolma.version",   "tcp.dstport",
                                           "tolma.header_form",     "tcp.len"};
  auto messages = [&](const std::string& pcap) {
    std::vector<std::string> out;
    for (const auto& row : st_fields(pcap, fields)) {
      const int header = row[6] == "IPC" ? 56 : row[6] == "CSI" ? 60 : -1;
      const std::string direction = row[5] == std::to_string(run_.port) ? "to_ssi" : "to_client";
      out.push_back(row[0] + " " + row[1] + " " + row[2] + " " + row[3] + " " + row[4] + " " + direction + " " +
                    std::to_string(std::stoi(row[7]) - header));
    }
    return out;
  };
  const std::vector<std::string> captured = messages(run_.pcap);
  const std::vector<std::string> traced = messages(converted);
  ASSERT_GT(captured.size(), 300u);
  EXPECT_EQ(traced, captured);
  // Requests travel to the SSI, everything else back.
  for (const std::string& m : traced) EXPECT_EQ(m.find("REQUEST") == 0, m.find(" to_ssi ") != std::string::npos) << m;
}

TEST_F(Wireshark, SummaryGivesOneObjectPerPacketAndStopsAtACut) {
  // The library's own reading of the trace is the reference; line i of the summary must describe
  // packet i.
  const std::vector<TracePacket> packets = st_trace_packets(run_.trace);
  RunResult r = tolma_test::run_program(TLX_PROGRAM, {"trace", "summary", run_.trace, "--output-format", "json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = tolma_test::lines_of(r.out);
  ASSERT_EQ(lines.size(), packets.size());
  std::map<std::string, int> kinds;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    nlohmann::json j = nlohmann::json::parse(lines[i]);
    kinds[j.at("kind").get<std::string>()]++;
    EXPECT_EQ(j.at("bytes").get<std::size_t>(), packets[i].bytes.size());
    // Compares two truth values, so it fails both for a request that does not go to the SSI and
    // for anything else that does.
    EXPECT_EQ(j.at("direction") == "to_ssi", j.at("kind") == "request") << lines[i];
    // Requests have no status, and every other kind must have one.
    EXPECT_EQ(j.at("status").is_null(), j.at("kind") == "request") << lines[i];
    EXPECT_TRUE(j.at("version") == 2 || j.at("version") == 3 || j.at("version") == 4) << lines[i];
    EXPECT_FALSE(j.at("time").is_null());
    // The packet id is the first field of the message header, right behind the CSI header.
    EXPECT_EQ(j.at("sequence").get<uint16_t>(), load_be16(packets[i].bytes.data() + CSI_HEADER_SIZE));
  }
  // A kind that did not occur counts as 0 here, since the map creates the entry.
  EXPECT_GT(kinds["request"], 100);
  EXPECT_GT(kinds["acknowledge"], 100);
  EXPECT_GT(kinds["final"], 100);
  EXPECT_GT(kinds["intermediate"], 0);

  // Cut in the middle of a dump line of a packet past the middle.
  const std::string text = read_file(run_.trace);
  // The match starts at the newline before "0010:". Twelve characters from there are the newline,
  // the offset with its colon, three blanks, the first hex pair and one blank, so the cut leaves a
  // line with a single pair.
  const std::size_t cut_at = text.find("\n0010:", text.size() / 2) + 12;
  const std::string cut = run_.dir.write("cut.txt", text.substr(0, cut_at));
  const std::string cut_text = read_file(cut);
  // The cut line has no newline of its own, hence the one added.
  const std::size_t last_line = static_cast<std::size_t>(std::count(cut_text.begin(), cut_text.end(), '\n')) + 1;
  RunResult c = tolma_test::run_program(TLX_PROGRAM, {"trace", "summary", cut, "--output-format", "json"});
  // The program fails, but what it decoded before the cut is still on its standard output, as the
  // counts below require.
  EXPECT_EQ(c.status, 1);
  EXPECT_NE(c.err.find("line " + std::to_string(last_line) + ": the trace ends in the middle of a dump line"),
            std::string::npos)
      << c.err;
  const std::size_t decoded = tolma_test::lines_of(c.out).size();
  // The cut lies at half of the text and not at half of the packets, whose dumps differ in length;
  // the 10 allows for that.
  EXPECT_GT(decoded, packets.size() / 2 - 10);
  EXPECT_LT(decoded, packets.size());
}

// Damaged messages: each is marked malformed, and no damage makes the
// dissector fail with a Lua error.
TEST(WiresharkDamaged, MarkedMalformedNeverALuaError) {
  ASSERT_TRUE(tolma_test::program_built(TSHARK_PROGRAM))
      << "tshark is needed for this test: scripts/install-deps installs it";
  // Messages in the IPC form: IPC header, extended message header, body.
  auto message = [](COMMAND command, uint8_t options, std::size_t body, int32_t version = 4) {
    // 56 bytes of IPC header and 168 of extended message header put the body at offset 224, which
    // the offsets further down use.
    std::vector<uint8_t> m(56 + 168 + body, 0);
    // The first word is the length of the whole message, so it must be rewritten whenever the size
    // changes.
    store_be32(m.data(), static_cast<uint32_t>(m.size()));
    store_be32(m.data() + 4, 50);  // from the SSI
    store_be32(m.data() + 56 + 4, static_cast<uint32_t>(command));
    // 0x80 marks the header as extended, which the 168 bytes above assume.
    m[56 + 8] = static_cast<uint8_t>(options | 0x80);
    store_be32(m.data() + 56 + 12, static_cast<uint32_t>(version));
    return m;
  };
  // Changes the length and the length word together, so the message is complete as a message and
  // its body is what is too short.
  auto sized = [](std::vector<uint8_t> m, std::size_t length) {
    m.resize(length);
    store_be32(m.data(), static_cast<uint32_t>(length));
    return m;
  };
  std::vector<std::vector<uint8_t>> marked;
  // Cut inside the status of every response body that has a layout.
  for (COMMAND c : {COMMAND_AUDIT, COMMAND_EJECT, COMMAND_MOUNT, COMMAND_QUERY, COMMAND_VARY, COMMAND_LOCK,
                    COMMAND_QUERY_LOCK, COMMAND_DEFINE_POOL, COMMAND_SET_CAP, COMMAND_CANCEL})
    marked.push_back(sized(message(c, 0, 400), 56 + 168 + 20));
  // A count beyond the list's room, and a list that runs past the message.
  std::vector<uint8_t> eject = message(COMMAND_EJECT, 0, 52);
  // The count sits at offset 44 of the body. It claims 65535 entries in a body of 52 bytes.
  store_be16(eject.data() + 224 + 44, 0xFFFF);
  marked.push_back(eject);
  std::vector<uint8_t> query = message(COMMAND_QUERY, 0, 48 + 10);
  store_be32(query.data() + 224 + 40, TYPE_DRIVE);
  // Three drives are announced, but just 10 bytes lie beyond offset 48 of the body.
  store_be16(query.data() + 224 + 44, 3);
  marked.push_back(query);
  // A packet version the layouts do not know.
  std::vector<uint8_t> v9 = message(COMMAND_MOUNT, 0, 100);
  // Replaces the 4 that message() wrote; the rest of the message stays as it was.
  store_be32(v9.data() + 56 + 12, 9);
  marked.push_back(v9);

  // Noise behind a valid header, with a fixed seed.
  std::mt19937 random(17);
  std::vector<std::vector<uint8_t>> noise;
  for (int i = 0; i < 200; ++i) {
    // Commands run from 1 to 29, the options use the low three bits, bodies have 0 to 699 bytes,
    // and versions run from 2 to 4.
    std::vector<uint8_t> m = message(static_cast<COMMAND>(1 + random() % 29), static_cast<uint8_t>(random() % 8),
                                     random() % 700, 2 + static_cast<int32_t>(random() % 3));
    // About three bytes in four stay zero, so the noise mixes small and huge field values. The
    // headers before offset 224 are not touched, or most messages would be refused before their
    // bodies are read.
    for (std::size_t b = 224; b < m.size(); ++b) m[b] = static_cast<uint8_t>(random() % 4 == 0 ? random() : 0);
    if (random() % 2) store_be32(m.data() + 4, 17);  // a request
    noise.push_back(m);
  }

  tolma_test::TempDir dir;
  const std::string pcap = dir.file("damaged.pcap");
  {
    // The writer must be gone before tshark opens the file, hence the block.
    ssisim::PcapWriter w;
    std::string error;
    ASSERT_TRUE(w.open(pcap, error)) << error;
    ssisim::PcapEndpoint client, ssi;
    inet_pton(AF_INET, "127.0.0.1", &client.address);
    // Both ends share one address and differ by their ports.
    ssi.address = client.address;
    client.port = 40000;
    ssi.port = 50004;
    // The damaged messages go first, so that row i of the frames with data is marked[i] in the
    // last loop.
    for (const auto& m : marked) w.record(ssi, client, m.data(), m.size());
    for (const auto& m : noise) w.record(ssi, client, m.data(), m.size());
  }
  // -V prints the full tree of every frame, so each field is formatted and an error raised on the
  // way appears in the output.
  RunResult all = st_tshark(pcap, {"-V"});
  EXPECT_EQ(all.status, 0);
  EXPECT_EQ(st_complaints(all.err), "");
  EXPECT_EQ(all.out.find("Lua Error"), std::string::npos);
  EXPECT_EQ(all.out.find("cannot be decoded"), std::string::npos) << "a fault of the dissector itself";
  // The filter asks for data and not for the protocol, so a message that the dissector declined
  // would still have its row.
  const auto rows = st_fields(pcap, {"frame.number"}, "tcp.len > 0");
  // The longest message has 224 + 699 = 923 bytes. One row per message confirms that none was
  // split, which the pairing by index needs.
  ASSERT_EQ(rows.size(), marked.size() + noise.size());
  std::set<std::string> malformed;
  // Noise may or may not be marked, since random bytes can form a valid body; the frame numbers
  // are collected for all and looked up for the damaged ones.
  for (const auto& row : st_fields(pcap, {"frame.number"}, "tolma.malformed")) malformed.insert(row[0]);
  for (std::size_t i = 0; i < marked.size(); ++i)
    EXPECT_EQ(malformed.count(rows[i][0]), 1u) << "damaged message " << i << " is not marked";
}

// The messages besides requests and responses that a capture holds: an
// event-log message to the event logger and a client's inform message, the
// latter also in several segments.
TEST(WiresharkOther, EventLogAndInformMessagesDecode) {
  ASSERT_TRUE(tolma_test::program_built(TSHARK_PROGRAM))
      << "tshark is needed for this test: scripts/install-deps installs it";
  const std::string text = "acs_response: no answer";
  std::vector<uint8_t> event(CL_EL_TEXT_OFFSET + text.size() + 1, 0);
  store_be32(event.data(), static_cast<uint32_t>(event.size()));
  store_be32(event.data() + offsetof(EVENT_LOG_MESSAGE, log_type), CL_EL_LOG_EVENT);
  std::memcpy(event.data() + CL_EL_TEXT_OFFSET, text.data(), text.size());

  INFORM_MESSAGE inform{};
  inform.request_header.ipc_header.byte_count = sizeof inform;
  inform.request_header.ipc_header.module_type = TYPE_NONE;
  inform.request_header.message_header.packet_id = 7;
  inform.request_header.message_header.command = COMMAND_UNSOLICITED_EVENT;
  inform.status = STATUS_NI_TIMEDOUT;
  inform.type = TYPE_IPC;
  inform.error = 110;
  std::vector<uint8_t> inform_bytes(sizeof inform);
  std::memcpy(inform_bytes.data(), &inform, sizeof inform);

  tolma_test::TempDir dir;
  const std::string pcap = dir.file("other.pcap");
  {
    ssisim::PcapWriter w;
    std::string error;
    ASSERT_TRUE(w.open(pcap, error)) << error;
    ssisim::PcapEndpoint client, logger, ssi;
    inet_pton(AF_INET, "127.0.0.1", &client.address);
    logger.address = ssi.address = client.address;
    client.port = 40000;
    logger.port = 50001;
    ssi.port = 50004;
    w.record(client, logger, event.data(), event.size());
    w.record(client, ssi, inform_bytes.data(), inform_bytes.size());
    // In segments of 100 bytes, as over another interface: reassembled.
    w.set_segment_size(100);
    w.record(client, ssi, inform_bytes.data(), inform_bytes.size());
  }
  const auto rows =
      st_fields(pcap, {"tolma.header_form", "tolma.text", "tolma.status", "tolma.error", "tolma.malformed"});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"EVENT LOG", text, "", "", ""}));
  const std::vector<std::string> decoded_inform = {"IPC", "", std::to_string(STATUS_NI_TIMEDOUT), "110", ""};
  EXPECT_EQ(rows[1], decoded_inform);
  EXPECT_EQ(rows[2], decoded_inform);
}

}  // namespace
