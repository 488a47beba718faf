// tlx trace: packet trace logs as one-line summaries and as capture files.
//
//   tlx trace summary TRACE [--adi]
//   tlx trace pcap TRACE OUT [--adi] [--ssi-address A] [--ssi-port N]
//                            [--client-address A] [--client-port N]
//
// A trace that stops fitting its format ends the command with exit status 1
// and the line number and reason on standard error, after the packets
// before it were summarised or written.
// A capture file that cannot be written, or whose writing fails on the
// way, ends it with exit status 2 (the file holds the packets written whole).
#include <arpa/inet.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "commands.h"
#include "delegated_groups.h"
#include "exit_status.h"
#include "json_text.h"
#include "trace_log.h"
#include "trace_pcap.h"
#include "trace_summary.h"

namespace {

// Exit status of a trace that does not fit its format.
constexpr int EXIT_BAD_TRACE = 1;

struct TraceArgs {
  std::string trace;
  std::string out;
  bool adi = false;
  std::string ssi_address = "127.0.0.1";
  uint16_t ssi_port = 50004;
  std::string client_address = "127.0.0.1";
  uint16_t client_port = 40000;
};

int st_bad_trace(const std::string& path, const TraceError& e) {
  std::fflush(stdout);
  std::fputs(Output::error_line(path + " line " + std::to_string(e.line) + ": " + e.reason).c_str(), stderr);
  return EXIT_BAD_TRACE;
}

int st_summary(Context& ctx, const TraceArgs& args) {
  std::ifstream in(args.trace);
  if (!in) return ctx.output().usage("cannot read trace " + args.trace);
  const CsiForm form = args.adi ? CsiForm::adi : CsiForm::rpc;
  TraceReader reader(in, form);
  TracePacket packet;
  const bool json = ctx.output().json();
  while (reader.next(packet)) {
    PacketSummary s = summarize_packet(packet, form);
    std::string line = json ? dump_json(summary_json(s), ctx.output_format == "json-pretty" ? 2 : -1) + "\n"
                            : summary_text(s);
    std::fputs(line.c_str(), stdout);
  }
  if (reader.error()) return st_bad_trace(args.trace, *reader.error());
  return EXIT_OK;
}

int st_pcap(Context& ctx, const TraceArgs& args) {
  TracePcapOptions options;
  options.form = args.adi ? CsiForm::adi : CsiForm::rpc;
  options.ssi_port = args.ssi_port;
  options.client_port = args.client_port;
  if (inet_pton(AF_INET, args.ssi_address.c_str(), &options.ssi_address) != 1)
    return ctx.output().usage("--ssi-address: not an IPv4 address: " + args.ssi_address);
  if (inet_pton(AF_INET, args.client_address.c_str(), &options.client_address) != 1)
    return ctx.output().usage("--client-address: not an IPv4 address: " + args.client_address);
  std::ifstream in(args.trace);
  if (!in) return ctx.output().usage("cannot read trace " + args.trace);
  TracePcapResult r = convert_trace_to_pcap(in, args.out, options);
  if (!r.write_error.empty()) return ctx.output().usage(r.write_error);
  if (r.trace_error) return st_bad_trace(args.trace, *r.trace_error);
  Json doc = {{"trace", json_text(args.trace)}, {"pcap", json_text(args.out)}, {"packets", r.packets}};
  return ctx.output().success(doc, std::to_string(r.packets) + " packets written to " + args.out + "\n");
}

}  // namespace

void add_trace_commands(CLI::App& app, Context& ctx) {
  // The arguments live as long as the application that parses them.
  static TraceArgs args;
  CLI::App* trace = app.add_subcommand(TRACE_GROUP.name, TRACE_GROUP.description);
  trace->require_subcommand(1);

  CLI::App* summary =
      add_command(*trace, ctx,
                  {"summary", "One line per traced packet (one JSON object per line with --output-format json)",
                   Needs::nothing, 0},
                  [&ctx] { return st_summary(ctx, args); });
  summary->add_option("TRACE", args.trace, "The trace log")->required();
  summary->add_flag("--adi", args.adi, "The packets begin with the ADI form of the CSI header");

  CLI::App* pcap = add_command(*trace, ctx,
                               {"pcap", "Convert a trace log into a capture file (pcap)", Needs::nothing, 0},
                               [&ctx] { return st_pcap(ctx, args); });
  pcap->add_option("TRACE", args.trace, "The trace log")->required();
  pcap->add_option("OUT", args.out, "The capture file to write")->required();
  pcap->add_flag("--adi", args.adi, "The packets begin with the ADI form of the CSI header");
  pcap->add_option("--ssi-address", args.ssi_address, "The SSI's address (default 127.0.0.1)");
  pcap->add_option("--ssi-port", args.ssi_port, "The SSI's port (default 50004)");
  pcap->add_option("--client-address", args.client_address,
                   "The client's address where the CSI header names none (default 127.0.0.1)");
  pcap->add_option("--client-port", args.client_port,
                   "The client's port where the CSI header names none (default 40000)");
}
