// Protocol layer: the cost of building every request, of converting it down
// to packet versions 3 and 2, and of taking in every response (conversion up
// from versions 2 and 3, classification and unpacking into the caller's
// record), all in memory.
//
// Responses come from packet traces that ssisim recorded while it answered
// the test driver: pass them as --seed=FILE (one per packet version, any
// order). Without seeds only the request side is measured.
//
// Besides Google Benchmark's own report, every result is printed as a line
//   ROW <tab> section <tab> label <tab> value <tab> unit <tab> note
// for scripts/bench: per group of operations the median and the slowest case,
// and with --detail=FILE one CSV line per case.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "acs_query.h"
#include "acs_request_util.h"
#include "acs_response_util.h"
#include "acsapi_response.h"
#include "cl_names.h"
#include "fake_transport.h"
#include "ipc_header.h"
#include "message_header.h"
#include "ml_log.h"
#include "request_cases.h"
#include "trace_seed.h"

namespace {

// Lines the library logs during a measurement: any line means an error path
// was timed, and the case is reported as failed.
int st_logged = 0;
void st_quiet(const char*) { ++st_logged; }

using Bytes = std::vector<uint8_t>;

void st_packet_version(const char* version) {
  if (version == nullptr) {
    ::unsetenv("TOLMA_PACKET_VERSION");
  } else {
    ::setenv("TOLMA_PACKET_VERSION", version, 1);
  }
}

std::string st_lower(const char* text) {
  std::string s(text);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// ---- requests -------------------------------------------------------------

void st_build(benchmark::State& state, const bench_request::RequestCase* c, const char* version) {
  st_packet_version(version);
  int logged = st_logged;
  uint16_t seq = 1;
  if (c->build(seq) != STATUS_SUCCESS) state.SkipWithError("request refused");
  for (auto _ : state) {
    STATUS s = c->build(++seq);
    benchmark::DoNotOptimize(s);
    benchmark::DoNotOptimize(bench_transport::last_packet()[0]);
  }
  if (st_logged != logged) state.SkipWithError("the library logged during the measurement");
  st_packet_version(nullptr);
}

// A request packet in one version, the input of a down-conversion.
struct Packet {
  Bytes bytes = Bytes(ACS_REQUEST_BUFFER_SIZE, 0);
  int32_t count = 0;
};

void st_convert_request(benchmark::State& state, const Packet* from, ACS_CVT_REQUEST_FUNC convert) {
  alignas(8) uint8_t work[ACS_REQUEST_BUFFER_SIZE] = {};
  int logged = st_logged;
  for (auto _ : state) {
    std::memcpy(work, from->bytes.data(), static_cast<size_t>(from->count));
    int32_t count = from->count;
    STATUS s = convert(work, &count);
    benchmark::DoNotOptimize(s);
    benchmark::DoNotOptimize(work[0]);
  }
  if (st_logged != logged) state.SkipWithError("the library logged during the measurement");
}

// ---- responses ------------------------------------------------------------

struct Fixture {
  std::string name;  // "<command>[_<type>]/<kind>"
  int version = 0;
  Bytes wire;  // IPC header and message
};

// The name of a traced response: command, query type, kind.
std::string st_response_name(const uint8_t* message, std::size_t length) {
  constexpr std::size_t command_at = offsetof(MESSAGE_HEADER, command);
  constexpr std::size_t query_type_at = sizeof(MESSAGE_HEADER) + offsetof(QUERY_RESPONSE_BODY, type);
  std::string name = st_lower(cl_command(static_cast<COMMAND>(load_be32(message + command_at))));
  uint8_t options = message[offsetof(MESSAGE_HEADER, message_options)];
  if (load_be32(message + command_at) == static_cast<uint32_t>(COMMAND_QUERY) &&
      length >= query_type_at + sizeof(QUERY_RESPONSE_BODY::type)) {
    std::string type = st_lower(cl_type(static_cast<TYPE>(load_be32(message + query_type_at))));
    if (type.rfind("type_", 0) == 0) type.erase(0, 5);
    name += "_" + type;
  }
  if (options & ACKNOWLEDGE) return name + "/ack";
  if (options & INTERMEDIATE) return name + "/intermediate";
  return name + "/final";
}

// The responses of the seed traces, the longest of each name and version.
std::vector<Fixture> st_fixtures(const std::vector<std::string>& seeds) {
  std::map<std::pair<int, std::string>, Fixture> by_name;
  for (const std::string& path : seeds) {
    for (const bench_seed::SeedPacket& p : bench_seed::read_trace(path.c_str())) {
      if (p.request || p.bytes.size() < bench_seed::CSI_HEADER_BYTES + sizeof(MESSAGE_HEADER)) continue;
      const uint8_t* message = p.bytes.data() + bench_seed::CSI_HEADER_BYTES;
      std::size_t length = p.bytes.size() - bench_seed::CSI_HEADER_BYTES;
      if (length + IPC_HEADER_SIZE > MAX_MESSAGE_SIZE) continue;
      Fixture f;
      f.version = static_cast<int>(load_be32(message + offsetof(MESSAGE_HEADER, version)));
      f.name = st_response_name(message, length);
      f.wire.assign(IPC_HEADER_SIZE, 0);
      f.wire.insert(f.wire.end(), message, message + length);
      store_be32(f.wire.data(), static_cast<uint32_t>(f.wire.size()));
      auto key = std::make_pair(f.version, f.name);
      auto it = by_name.find(key);
      if (it == by_name.end() || it->second.wire.size() < f.wire.size()) by_name[key] = std::move(f);
    }
  }
  std::vector<Fixture> out;
  for (auto& [key, f] : by_name) out.push_back(std::move(f));
  return out;
}

void st_convert_response(benchmark::State& state, const Fixture* f, ACS_CVT_RESP_FUNC convert) {
  alignas(8) uint8_t work[MAX_MESSAGE_SIZE] = {};
  int logged = st_logged;
  for (auto _ : state) {
    std::memcpy(work, f->wire.data(), f->wire.size());
    int count = static_cast<int>(f->wire.size());
    STATUS s = convert(work, &count);
    benchmark::DoNotOptimize(s);
    benchmark::DoNotOptimize(work[0]);
  }
  if (st_logged != logged) state.SkipWithError("the library logged during the measurement");
}

void st_respond(benchmark::State& state, const Fixture* f) {
  alignas(8) uint8_t record[ACS_RESPONSE_BUFFER_SIZE];
  bench_transport::set_message(f->wire.data(), static_cast<int>(f->wire.size()));
  int logged = st_logged;
  {
    SEQ_NO seq = 0;
    REQ_ID req = 0;
    ACS_RESPONSE_TYPE type = RT_NONE;
    STATUS s = acs_response(-1, &seq, &req, &type, record);
    if (type == RT_NONE || s == STATUS_PROCESS_FAILURE || s == STATUS_IPC_FAILURE)
      state.SkipWithError("the response was not taken in");
  }
  for (auto _ : state) {
    SEQ_NO seq = 0;
    REQ_ID req = 0;
    ACS_RESPONSE_TYPE type = RT_NONE;
    STATUS s = acs_response(-1, &seq, &req, &type, record);
    benchmark::DoNotOptimize(s);
    benchmark::DoNotOptimize(record[0]);
  }
  if (st_logged != logged) state.SkipWithError("the library logged during the measurement");
}

// The reference cost of moving bytes: the copy of a whole 4096-byte message.
void st_copy(benchmark::State& state) {
  alignas(8) static uint8_t from[MAX_MESSAGE_SIZE];
  alignas(8) static uint8_t to[MAX_MESSAGE_SIZE];
  for (auto _ : state) {
    std::memcpy(to, from, sizeof to);
    benchmark::DoNotOptimize(to[0]);
    benchmark::ClobberMemory();
  }
}

// ---- report ---------------------------------------------------------------

// Collects ns per operation of every case, for the summary rows. With
// repetitions the fastest repetition counts: other work on the machine only
// ever makes a case slower.
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration) continue;
      std::string name = r.benchmark_name();
      std::size_t slash = name.find("/repeats:");
      if (slash != std::string::npos) name.erase(slash);
      double ns = r.GetAdjustedRealTime();  // the time unit is ns
      auto it = index.find(name);
      if (it == index.end()) {
        index[name] = results.size();
        results.push_back(Result{name, ns, r.error_occurred});
      } else {
        Result& x = results[it->second];
        x.failed = x.failed || r.error_occurred;
        if (ns < x.ns) x.ns = ns;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  struct Result {
    std::string name;
    double ns = 0;
    bool failed = false;
  };
  std::vector<Result> results;
  std::map<std::string, std::size_t> index;
};

struct Group {
  const char* prefix;
  const char* label;
  bool under_a_microsecond;  // the target: every case below 1000 ns
};

constexpr Group st_groups[] = {
    {"build/", "build request, v4 (header + body)", true},
    {"build_v2/", "build request, converted to v2", true},
    {"cvt_v4_v3/", "acs_cvt_v4_v3 (request)", true},
    {"cvt_v3_v2/", "acs_cvt_v3_v2 (request)", true},
    {"cvt_v2_v3/", "acs_cvt_v2_v3 (response)", true},
    {"cvt_v3_v4/", "acs_cvt_v3_v4 (response)", true},
    {"respond_v4/", "acs_response minus socket, v4 response", false},
    {"respond_v3/", "acs_response minus socket, v3 response", false},
    {"respond_v2/", "acs_response minus socket, v2 response", false},
    {"copy/", "memcpy of 4096 bytes (reference)", false},
};

void st_summary(const Collector& c, const char* detail_path) {
  std::FILE* detail = detail_path != nullptr ? std::fopen(detail_path, "w") : nullptr;
  if (detail != nullptr) std::fprintf(detail, "case,ns_per_op,failed\n");
  for (const Collector::Result& r : c.results) {
    if (detail != nullptr) std::fprintf(detail, "%s,%.1f,%d\n", r.name.c_str(), r.ns, r.failed ? 1 : 0);
  }
  if (detail != nullptr) std::fclose(detail);
  double target_worst = 0;
  std::string target_worst_name;
  int target_cases = 0;
  int target_failed = 0;
  for (const Group& g : st_groups) {
    std::vector<const Collector::Result*> in;
    int failed = 0;
    for (const Collector::Result& r : c.results) {
      if (r.name.rfind(g.prefix, 0) != 0) continue;
      if (r.failed) {
        ++failed;
      } else {
        in.push_back(&r);
      }
    }
    if (in.empty() && failed == 0) continue;
    if (g.under_a_microsecond) {
      target_failed += failed;
      for (const Collector::Result* r : in) {
        ++target_cases;
        if (r->ns > target_worst) {
          target_worst = r->ns;
          target_worst_name = r->name;
        }
      }
    }
    std::sort(in.begin(), in.end(), [](auto* a, auto* b) { return a->ns < b->ns; });
    char note[256];
    if (in.empty()) {
      std::printf("ROW\tprotocol\t%s\t-\tns/op\tall %d cases failed\n", g.label, failed);
      continue;
    }
    const Collector::Result* worst = in.back();
    std::snprintf(note, sizeof note, "%zu kinds; median %.0f ns; slowest %s%s", in.size(), in[in.size() / 2]->ns,
                  worst->name.c_str() + std::strlen(g.prefix), failed > 0 ? "; SOME CASES FAILED" : "");
    std::printf("ROW\tprotocol\t%s\t%.0f\tns/op max\t%s\n", g.label, worst->ns, note);
  }
  int over = 0;
  for (const Collector::Result& r : c.results) {
    for (const Group& g : st_groups) {
      if (g.under_a_microsecond && !r.failed && r.name.rfind(g.prefix, 0) == 0 && r.ns >= 1000) ++over;
    }
  }
  if (target_cases == 0 && target_failed == 0) return;
  std::printf(
      "ROW\tprotocol\tevery build and conversion (target < 1000 ns)\t%.0f\tns/op max\t%s: %d cases, "
      "%d at or over 1000 ns, slowest %s%s\n",
      target_worst, over == 0 && target_failed == 0 ? "met" : "MISSED", target_cases, over, target_worst_name.c_str(),
      target_failed > 0 ? "; SOME CASES FAILED" : "");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> seeds;
  const char* detail = nullptr;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--seed=", 7) == 0) {
      seeds.emplace_back(argv[i] + 7);
    } else if (std::strncmp(argv[i], "--detail=", 9) == 0) {
      detail = argv[i] + 9;
    } else {
      rest.push_back(argv[i]);
    }
  }
  int rest_count = static_cast<int>(rest.size());
  ml_output_register(st_quiet);
  bench_transport::install();
  st_packet_version(nullptr);

  // Requests, and their version 4 and 3 forms for the converters.
  int count = 0;
  std::string not_in_v2;
  const bench_request::RequestCase* cases = bench_request::request_cases(&count);
  static std::vector<Packet> v4(static_cast<size_t>(count));
  static std::vector<Packet> v3(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const bench_request::RequestCase* c = &cases[i];
    std::string name = c->name;
    benchmark::RegisterBenchmark(("build/" + name).c_str(), st_build, c, nullptr);
    // Requests that packet version 2 does not know are refused before
    // anything is sent; they have no version 2 cost.
    st_packet_version("2");
    if (c->build(1) == STATUS_SUCCESS) {
      benchmark::RegisterBenchmark(("build_v2/" + name).c_str(), st_build, c, "2");
    } else {
      not_in_v2 += (not_in_v2.empty() ? "" : ", ") + name;
    }
    st_packet_version(nullptr);
    if (c->build(1) != STATUS_SUCCESS) continue;
    Packet& p4 = v4[static_cast<size_t>(i)];
    p4.count = bench_transport::last_byte_count();
    std::memcpy(p4.bytes.data(), bench_transport::last_packet(), static_cast<size_t>(p4.count));
    Packet& p3 = v3[static_cast<size_t>(i)];
    p3 = p4;
    if (acs_cvt_v4_v3(p3.bytes.data(), &p3.count) != STATUS_SUCCESS) continue;
    benchmark::RegisterBenchmark(("cvt_v4_v3/" + name).c_str(), st_convert_request, &p4, acs_cvt_v4_v3);
    benchmark::RegisterBenchmark(("cvt_v3_v2/" + name).c_str(), st_convert_request, &p3, acs_cvt_v3_v2);
  }

  static std::vector<Fixture> fixtures = st_fixtures(seeds);
  for (const Fixture& f : fixtures) {
    // An error status is passed on unconverted: no conversion to time.
    bool converted = acs_in_retrieval_set(static_cast<STATUS>(load_be32(f.wire.data() + PKT_STATUS)));
    if (converted && f.version == 2)
      benchmark::RegisterBenchmark(("cvt_v2_v3/" + f.name).c_str(), st_convert_response, &f, acs_cvt_v2_v3);
    if (converted && f.version == 3)
      benchmark::RegisterBenchmark(("cvt_v3_v4/" + f.name).c_str(), st_convert_response, &f, acs_cvt_v3_v4);
    if (f.version >= 2 && f.version <= 4) {
      std::string name = "respond_v" + std::to_string(f.version) + "/" + f.name;
      benchmark::RegisterBenchmark(name.c_str(), st_respond, &f);
    }
  }
  benchmark::RegisterBenchmark("copy/4096", st_copy);

  benchmark::Initialize(&rest_count, rest.data());
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();
  if (seeds.empty()) std::printf("ROW\tprotocol\tresponses\t-\t-\tno seed trace given: response side not measured\n");
  if (!not_in_v2.empty())
    std::printf("ROW\tprotocol\trequests without a version 2 form\t-\t-\trefused before sending: %s\n",
                not_in_v2.c_str());
  st_summary(collector, detail);
  return 0;
}
