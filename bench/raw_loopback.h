// The raw exchange of the round-trip and load benchmarks: one message over a
// TCP connection of its own on the loopback address (connect, write, close;
// accept, read to the end, close), with nothing else around it. Every wait
// gives up after WAIT_MS. The listeners come from tests/support/loopback.h.
#ifndef TOLMA_BENCH_RAW_LOOPBACK_H
#define TOLMA_BENCH_RAW_LOOPBACK_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "acs_query.h"
#include "acs_requests.h"
#include "acs_responses.h"

namespace bench {

using Clock = std::chrono::steady_clock;

// Sizes of a server query and its two responses on the wire.
constexpr size_t REQUEST_BYTES = sizeof(REQUEST_PACKET<QUERY_REQUEST>);
constexpr size_t ACK_BYTES = sizeof(REQUEST_HEADER) + sizeof(ACKNOWLEDGE_RESPONSE);
constexpr size_t FINAL_BYTES = sizeof(REQUEST_HEADER) + offsetof(QUERY_RESPONSE_BODY, data) + sizeof(QU_SRV_STATUS);

// Each wait of the raw exchange gives up after this long.
constexpr int WAIT_MS = 2000;

// Listen backlog of the raw exchange's own listeners: a peer sends one
// message at a time.
constexpr int LISTEN_BACKLOG = 5;

double seconds_since(Clock::time_point start);

// Whether `events` came on `fd` within WAIT_MS.
bool wait_for(int fd, short events);

// One message to `port` over a connection of its own: connect, write, close.
bool send_message(uint16_t port, const uint8_t* bytes, size_t size);

// One message of exactly `size` bytes from the next connection on
// `listener`: accept, read to the end, close.
bool receive_message(int listener, uint8_t* buffer, size_t size);

// One line "ROW <tab> section <tab> label <tab> value <tab> unit <tab> note"
// on standard output for scripts/bench.
void print_row(const char* section, const char* label, double value, const char* unit, const std::string& note);

}  // namespace bench

#endif
