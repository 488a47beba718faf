// The subcommand groups that need libraries no other subcommand loads:
// libpcap for tlx trace, the HTTP library (and the TLS, compression and
// systemd libraries it brings) for tlx sim and tlx exporter. Loading them
// costs more than a whole query of the gateway, so the code of these groups
// lives in a second program, tlx-full (tlx with every group), installed
// beside the libraries rather than on the PATH. The tlx on the PATH lists
// these groups by the names and descriptions below and, when one is chosen,
// runs tlx-full with the very same command line (delegation.h); every other
// call starts without them.
#ifndef TOLMA_TLX_DELEGATED_GROUPS_H
#define TOLMA_TLX_DELEGATED_GROUPS_H

// A group's subcommand as the top-level help lists it.
struct GroupHead {
  const char* name;
  const char* description;
};

inline constexpr GroupHead TRACE_GROUP{"trace", "Packet trace logs: summaries and capture files"};
inline constexpr GroupHead SIM_GROUP{"sim", "The simulator while it runs, through its status server (ssisim --http)"};
inline constexpr GroupHead EXPORTER_GROUP{
    "exporter", "Serve the library's state to Prometheus at /metrics, polling the server at each interval"};

#endif
