// Trace input: recognises the trace lines, gathers the bytes and hex text of
// each packet and hands every packet with its header lines to the decoder.
//
// Standard input is read in large blocks into one buffer and cut into the
// pieces the decoder has always worked on: a line of up to 99 characters
// with its newline, and a longer line in pieces of 99 characters and its
// rest. A piece ends at its first NUL character. Only one packet is held at
// a time, so a trace of any size is decoded in constant memory; gathering a
// packet costs time linear in its size.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "td_decode.h"
#include "td_out.h"
#include "td_print.h"

namespace {

constexpr std::size_t PIECE_SIZE = 99;  // characters of a line taken at once
constexpr std::size_t LINE_SIZE = PIECE_SIZE + 1;
constexpr std::size_t INPUT_SIZE = 256 * 1024;

// The value of each character as a hex digit: 'a' to 'f' and 'A' to 'F' are
// 10 to 15; every other character counts from '0' (so nothing is rejected).
// A pair's byte is (16 * first + second) modulo 256, so the table keeps the
// low eight bits of each value and of sixteen times it.
struct ST_HEX_TABLE {
  uint8_t high[256];
  uint8_t low[256];
  constexpr ST_HEX_TABLE() : high(), low() {
    for (int i = 0; i < 256; ++i) {
      // Every value a char of the trace text can have, signed as char is here.
      // NOLINTNEXTLINE(bugprone-signed-char-misuse,cert-str34-c)
      const int c = static_cast<int>(static_cast<char>(i));
      int value = c - '0';
      if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
      if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
      high[i] = static_cast<uint8_t>(static_cast<unsigned>(value * 16) & 0xFFu);
      low[i] = static_cast<uint8_t>(static_cast<unsigned>(value) & 0xFFu);
    }
  }
};
constexpr ST_HEX_TABLE st_hex{};

uint8_t st_hex2bin(const char* pair) {
  return static_cast<uint8_t>(st_hex.high[static_cast<unsigned char>(pair[0])] +
                              st_hex.low[static_cast<unsigned char>(pair[1])]);
}

bool st_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// One piece of the input: `text` holds `len` characters, none of them NUL.
struct ST_PIECE {
  const char* text;
  std::size_t len;
};

bool st_contains(ST_PIECE line, const char* word, std::size_t n) {
  return line.len >= n && memmem(line.text, line.len, word, n) != nullptr;
}

// The first dump line of a packet: "0000:" anywhere in the piece.
bool st_first_dump_line(ST_PIECE line) {
  const char* end = line.text + line.len;
  for (const char* colon = line.text;
       (colon = static_cast<const char*>(std::memchr(colon, ':', end - colon))) != nullptr; ++colon) {
    if (colon - line.text >= 4 && std::memcmp(colon - 4, "0000", 4) == 0) return true;
  }
  return false;
}

// A time-stamp line: "mm-dd-yy hh:mm:ss" followed by one separator and the
// recording module.
bool st_date_time(ST_PIECE line) {
  if (line.len < 18) return false;
  const char* t = line.text;
  if (t[2] != '-' || t[5] != '-' || t[8] != ' ' || t[11] != ':' || t[14] != ':') return false;
  const char* module = t + 18;
  const std::size_t rest = line.len - 18;
  return (rest >= 3 && (std::memcmp(module, "CSI", 3) == 0 || std::memcmp(module, "SSI", 3) == 0)) ||
         (rest >= 5 && std::memcmp(module, "MOKAR", 5) == 0);
}

// A header line kept for the packet that follows: at most one piece.
struct ST_LINE {
  char text[LINE_SIZE] = {};
  std::size_t len = 0;

  void set(ST_PIECE line) {
    std::memcpy(text, line.text, line.len);
    text[line.len] = '\0';
    len = line.len;
  }
  void set(const ST_LINE& other) { *this = other; }
  void clear() {
    text[0] = '\0';
    len = 0;
  }
};

// The packet being gathered.
struct ST_PACKET {
  unsigned count = 0;  // bytes gathered, at most TD_MSG_BUF_SIZE
  ST_LINE date;
  ST_LINE source;
};

// Takes the pairs of one dump line at positions 8, 11, 14, ... and appends
// them to the packet's bytes and hex text. A pair is taken while both of its
// characters stand on the line and neither is white space, so that trailing
// blanks or a carriage return add nothing. Bytes beyond the buffer's 4096
// are dropped. Returns the number of bytes stored.
unsigned st_save_buf(unsigned count, ST_PIECE line) {
  unsigned stored = 0;
  char* hex = td_ascii_buf + td_ascii_len;
  for (std::size_t pos = 8; pos + 1 < line.len; pos += 3) {
    const char first = line.text[pos];
    const char second = line.text[pos + 1];
    if (st_blank(first) || st_blank(second)) break;
    if (count + stored >= TD_MSG_BUF_SIZE) break;
    td_msg_buf[count + stored] = st_hex2bin(line.text + pos);
    hex[0] = first;
    hex[1] = second;
    hex += 2;
    ++stored;
  }
  td_ascii_len += 2 * stored;
  td_ascii_buf[td_ascii_len] = '\0';
  return stored;
}

// Echoes a header line: a line longer than a piece was kept without its
// newline, which the echo adds.
void st_echo(const ST_LINE& line) {
  td_out(line.text, line.len);
  if (line.len == 0 || line.text[line.len - 1] != '\n') td_out_literal("\n");
}

// Echoes the header lines of a packet and sets its kind from the source line.
void st_process_header(const ST_LINE& date, const ST_LINE& source) {
  if (date.len != 0) st_echo(date);
  td_packet_type = TD_RESPONSE;
  if (source.len != 0) {
    st_echo(source);
    if (std::strstr(source.text, "To RUVEN") != nullptr || std::strstr(source.text, "From Client") != nullptr) {
      td_packet_type = TD_REQUEST;
    }
  } else {
    td_out_literal("Packet source:\tMISSING-default to response\n");
  }
}

// Clears what the last packet gathered; the rest of the buffer is still zero.
void st_reset_packet(ST_PACKET& packet) {
  std::memset(td_msg_buf, 0, packet.count);
  packet.count = 0;
  td_ascii_len = 0;
  td_ascii_buf[0] = '\0';
}

void st_flush(ST_PACKET& packet) {
  if (packet.count == 0) return;
  st_process_header(packet.date, packet.source);
  td_decode_packet(packet.count);
  st_reset_packet(packet);
}

// Standard input in blocks: read(2) on its descriptor, so that a pipe's
// lines are decoded as they arrive; the stream's own reads for a stream
// without one.
class StInput {
 public:
  void reset() {
    begin_ = 0;
    end_ = 0;
    eof_ = false;
  }

  // The next piece, or false at the end of the input.
  bool next(ST_PIECE& piece) {
    for (;;) {
      const std::size_t have = end_ - begin_;
      const std::size_t look = have < PIECE_SIZE ? have : PIECE_SIZE;
      const char* at = buf_ + begin_;
      const auto* newline = static_cast<const char*>(std::memchr(at, '\n', look));
      std::size_t n = 0;
      if (newline != nullptr) {
        n = static_cast<std::size_t>(newline - at) + 1;
      } else if (have >= PIECE_SIZE || (eof_ && have > 0)) {
        n = look;
      } else if (eof_) {
        return false;
      } else {
        fill();
        continue;
      }
      begin_ += n;
      const auto* nul = static_cast<const char*>(std::memchr(at, '\0', n));
      piece = {at, nul != nullptr ? static_cast<std::size_t>(nul - at) : n};
      return true;
    }
  }

 private:
  void fill() {
    std::memmove(buf_, buf_ + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
    const int fd = fileno(stdin);
    for (;;) {
      if (fd < 0) {
        std::size_t got = std::fread(buf_ + end_, 1, INPUT_SIZE - end_, stdin);
        end_ += got;
        if (got == 0) eof_ = true;
        return;
      }
      ssize_t got = ::read(fd, buf_ + end_, INPUT_SIZE - end_);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        eof_ = true;  // a read error ends the input as its end does
      } else {
        end_ += static_cast<std::size_t>(got);
      }
      return;
    }
  }

  char buf_[INPUT_SIZE];
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
};

}  // namespace

void td_get_packet() {
  static StInput input;  // 256 KiB: kept off the stack
  input.reset();
  ST_PACKET packet;
  std::memset(td_msg_buf, 0, sizeof td_msg_buf);
  packet.count = 0;
  td_ascii_len = 0;
  td_ascii_buf[0] = '\0';
  ST_LINE current_date;
  ST_LINE current_source;

  ST_PIECE line{};
  while (input.next(line)) {
    if (st_first_dump_line(line)) {
      st_flush(packet);
      packet.date.set(current_date);
      packet.source.set(current_source);
      current_date.clear();
      current_source.clear();
    }
    if (line.len > 4 && line.text[4] == ':') {
      packet.count += st_save_buf(packet.count, line);
    } else if (st_date_time(line)) {
      current_date.set(line);
    } else if (st_contains(line, "Packet source", 13)) {
      current_source.set(line);
    }
  }
  st_flush(packet);
  td_out_flush();
}
