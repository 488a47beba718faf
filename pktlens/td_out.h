// The report buffer of the trace decoder and its small formatter.
//
// Every line of the report is composed in one buffer: the reports of whole
// packets go to standard output together, in one write once the buffer holds
// TD_OUT_BATCH bytes after a packet (td_out_packet_done), and the rest at the
// end (td_out_flush). A report longer than the buffer is written in pieces,
// never cut. Numbers are formatted by hand, without printf.
#ifndef TOLMA_PKTLENS_TD_OUT_H
#define TOLMA_PKTLENS_TD_OUT_H

#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr std::size_t TD_OUT_SIZE = 256 * 1024;
constexpr std::size_t TD_OUT_BATCH = 64 * 1024;

extern char td_out_buf[TD_OUT_SIZE];
extern std::size_t td_out_len;

// Writes what the buffer holds to standard output and empties it.
void td_out_flush();
// The end of a packet's report: written when the buffer holds a batch.
void td_out_packet_done();

// Room for `n` more bytes (at most TD_OUT_SIZE): the place to compose them.
// Call td_out_commit with the end of what was composed.
inline char* td_out_reserve(std::size_t n) {
  if (TD_OUT_SIZE - td_out_len < n) td_out_flush();
  return td_out_buf + td_out_len;
}
inline void td_out_commit(const char* end) { td_out_len = static_cast<std::size_t>(end - td_out_buf); }

// Appends `n` bytes of `text`, of any length.
void td_out(const char* text, std::size_t n);
inline void td_out(const char* text) { td_out(text, std::strlen(text)); }
template <std::size_t N>
inline void td_out_literal(const char (&text)[N]) {
  td_out(text, N - 1);
}

// Places the decimal digits of `value` at `out`, at least `digits` of them
// (zero-filled on the left); returns the end. At most 20 characters.
char* td_put_decimal(char* out, unsigned long value, unsigned digits = 1);
// The bytes of an address as dotted decimals ("127.0.0.1"); returns the end.
inline char* td_put_dotted(char* out, const uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) *out++ = '.';
    out = td_put_decimal(out, bytes[i]);
  }
  return out;
}
// Places the decimal text of `value` at `out`, with a '-' when negative;
// returns the end. At most 20 characters.
char* td_put_signed(char* out, long value);
// Places `text` (n bytes) left-aligned in a column of `width`, padded with
// blanks; text longer than the column is kept whole. Returns the end.
inline char* td_put_padded(char* out, const char* text, std::size_t n, std::size_t width) {
  std::memcpy(out, text, n);
  out += n;
  if (n < width) {
    std::memset(out, ' ', width - n);
    out += width - n;
  }
  return out;
}

#endif
