// The text tlx exporter serves at /metrics, in Prometheus' exposition
// format: the library's gauges from the last good poll, and the exporter's
// own account of its polls. Samples carry no timestamps; names carry their
// units; counters end in _total.
#ifndef TOLMA_TLX_EXPORTER_TEXT_H
#define TOLMA_TLX_EXPORTER_TEXT_H

#include <cstdint>
#include <string>

#include "exporter_snapshot.h"

// The library's metric families of one snapshot.
std::string library_metrics_text(const LibrarySnapshot& snapshot);

// How the polls went, as of the moment of the scrape.
struct PollAccount {
  bool last_ok = false;            // whether the latest poll succeeded
  bool ever_ok = false;            // whether any poll succeeded yet
  double success_age_seconds = 0;  // since the last good poll ended (or the start, before one)
  double success_duration_seconds = 0;
  uint64_t polls = 0;
  uint64_t failures = 0;
  double interval_seconds = 0;
};
std::string poll_metrics_text(const PollAccount& account);

// tlx_build_info.
std::string build_info_text(const std::string& version);

// A label value as the format writes it between its quotes: backslash,
// quote and line feed escaped, a byte outside printable ASCII (the
// protocol's labels are ASCII) as U+FFFD, so that the text stays UTF-8.
std::string label_value(const std::string& raw);

#endif
