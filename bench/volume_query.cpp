// The floor of a whole-library report: one query of every volume through
// the client library, each response taken and its entries counted, nothing
// decoded or printed. tlx volumes does this and writes the report besides;
// the tlx rows of scripts/bench time both in turn.
//
//   TOLMA_SSI_SOCKET=PORT bench_volume_query
// prints the number of entries; 1 when the SSI does not answer or the
// query fails.
#include <cstdio>

#include "acs_query.h"
#include "acsapi.h"
#include "acsapi_response.h"
#include "ml_log.h"

namespace {

alignas(8) uint8_t st_buffer[ACS_RESPONSE_BUFFER_SIZE];

}  // namespace

int main() {
  ml_output_register([](const char*) {});
  const SEQ_NO seq = 1;
  if (acs_query_volume(seq, nullptr, 0) != STATUS_SUCCESS) {
    std::fprintf(stderr, "bench_volume_query: the query was not taken\n");
    return 1;
  }
  long entries = 0;
  for (;;) {
    SEQ_NO got = 0;
    REQ_ID req = 0;
    ACS_RESPONSE_TYPE type = RT_NONE;
    const STATUS status = acs_response(30, &got, &req, &type, st_buffer);
    if (status != STATUS_SUCCESS || got != seq) {
      std::fprintf(stderr, "bench_volume_query: no answer (%s)\n", acs_status(status));
      return 1;
    }
    if (type == RT_ACKNOWLEDGE) continue;
    const auto& record = *reinterpret_cast<const QUERY_VOL_RESPONSE*>(st_buffer);
    unsigned count = record.count;
    entries += count > MAX_QU_VOL ? MAX_QU_VOL : count;
    if (type == RT_FINAL) break;
  }
  std::printf("%ld\n", entries);
  return 0;
}
