// The report buffer and the number formatter.
#include "td_out.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

char td_out_buf[TD_OUT_SIZE];
std::size_t td_out_len = 0;

namespace {

// Writes all `n` bytes to standard output. A write error drops the rest, as
// a full buffer of the standard stream would.
void st_write(const char* data, std::size_t n) {
  const int fd = fileno(stdout);
  if (fd < 0) {
    std::fwrite(data, 1, n, stdout);
    return;
  }
  std::fflush(stdout);  // anything written through the stream goes first
  while (n > 0) {
    ssize_t done = ::write(fd, data, n);
    if (done < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += done;
    n -= static_cast<std::size_t>(done);
  }
}

}  // namespace

void td_out_flush() {
  if (td_out_len > 0) st_write(td_out_buf, td_out_len);
  td_out_len = 0;
}

void td_out_packet_done() {
  if (td_out_len >= TD_OUT_BATCH) td_out_flush();
}

void td_out(const char* text, std::size_t n) {
  if (n > TD_OUT_SIZE - td_out_len) {
    td_out_flush();
    if (n > TD_OUT_SIZE) {
      st_write(text, n);
      return;
    }
  }
  std::memcpy(td_out_buf + td_out_len, text, n);
  td_out_len += n;
}

char* td_put_decimal(char* out, unsigned long value, unsigned digits) {
  char reversed[20];
  unsigned n = 0;
  do {
    reversed[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  if (digits > sizeof reversed) digits = sizeof reversed;
  while (n < digits) reversed[n++] = '0';
  while (n > 0) *out++ = reversed[--n];
  return out;
}

char* td_put_signed(char* out, long value) {
  if (value >= 0) return td_put_decimal(out, static_cast<unsigned long>(value));
  *out++ = '-';
  // The magnitude in unsigned arithmetic, so that the smallest value has one.
  return td_put_decimal(out, 0UL - static_cast<unsigned long>(value));
}
