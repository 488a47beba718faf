// Trace input: recognises the trace lines, gathers the bytes and hex text of
// each packet and hands every packet with its header lines to the decoder.
//
// The input is read in pieces of at most 99 characters and only one packet
// is held at a time, so a trace of any size is decoded in constant memory.
// Each dump line appends its pairs to the packet's bytes and hex text, so
// gathering a packet costs time linear in its size.
#include <cstdio>
#include <cstring>

#include "td_decode.h"
#include "td_print.h"

namespace {

constexpr int LINE_SIZE = 100;  // a line is read in pieces of 99 characters

// Value of one hex digit: 'a' to 'f' and 'A' to 'F' are 10 to 15; every
// other character counts from '0'. Nothing is rejected.
int st_h2d(char c) {
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return c - '0';
}

// The byte of a hex pair, modulo 256; nothing is rejected.
uint8_t st_hex2bin(const char* pair) {
  return static_cast<uint8_t>(static_cast<unsigned>(st_h2d(pair[0]) * 16 + st_h2d(pair[1])) & 0xFFu);
}

bool st_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A time-stamp line: "mm-dd-yy hh:mm:ss" followed by one separator and the
// recording module.
int st_date_time(const char* line) {
  std::size_t len = std::strlen(line);
  if (len < 18) return 0;
  if (line[2] != '-' || line[5] != '-' || line[8] != ' ' || line[11] != ':' || line[14] != ':') return 0;
  const char* module = line + 18;
  if (std::strncmp(module, "CSI", 3) == 0 || std::strncmp(module, "SSI", 3) == 0 ||
      std::strncmp(module, "MOKAR", 5) == 0) {
    return 1;
  }
  return 0;
}

// The packet being gathered.
struct ST_PACKET {
  unsigned count = 0;  // bytes gathered, at most TD_MSG_BUF_SIZE
  char date[LINE_SIZE] = {};
  char source[LINE_SIZE] = {};
};

// Takes the pairs of one dump line at positions 8, 11, 14, ... and appends
// them to the packet's bytes and hex text. A pair is taken while both of its
// characters stand on the line and neither is white space, so that trailing
// blanks or a carriage return add nothing. Bytes beyond the buffer's 4096
// are dropped. Returns the number of bytes stored.
unsigned st_save_buf(unsigned count, const char* line) {
  std::size_t len = std::strlen(line);
  unsigned stored = 0;
  for (std::size_t pos = 8; pos + 1 < len; pos += 3) {
    if (st_blank(line[pos]) || st_blank(line[pos + 1])) break;
    if (count + stored >= TD_MSG_BUF_SIZE) break;
    td_msg_buf[count + stored] = st_hex2bin(line + pos);
    td_ascii_buf[td_ascii_len++] = line[pos];
    td_ascii_buf[td_ascii_len++] = line[pos + 1];
    ++stored;
  }
  td_ascii_buf[td_ascii_len] = '\0';
  return stored;
}

// Echoes the header lines of a packet and sets its kind from the source line.
void st_process_header(const char* date, const char* source) {
  auto echo = [](const char* line) {
    std::fputs(line, stdout);
    // A line longer than a piece was kept without its newline.
    std::size_t len = std::strlen(line);
    if (len == 0 || line[len - 1] != '\n') std::fputc('\n', stdout);
  };
  if (date[0] != '\0') echo(date);
  td_packet_type = TD_RESPONSE;
  if (source[0] != '\0') {
    echo(source);
    if (std::strstr(source, "To RUVEN") != nullptr || std::strstr(source, "From Client") != nullptr) {
      td_packet_type = TD_REQUEST;
    }
  } else {
    std::fputs("Packet source:\tMISSING-default to response\n", stdout);
  }
}

void st_reset_packet(ST_PACKET& packet) {
  packet.count = 0;
  std::memset(td_msg_buf, 0, sizeof td_msg_buf);
  td_ascii_len = 0;
  td_ascii_buf[0] = '\0';
}

void st_flush(ST_PACKET& packet) {
  if (packet.count == 0) return;
  st_process_header(packet.date, packet.source);
  td_decode_packet(packet.count);
  st_reset_packet(packet);
}

void st_copy_line(char* to, const char* from) { std::snprintf(to, LINE_SIZE, "%s", from); }

}  // namespace

void td_get_packet() {
  ST_PACKET packet;
  st_reset_packet(packet);
  char current_date[LINE_SIZE] = {};
  char current_source[LINE_SIZE] = {};
  char line[LINE_SIZE];

  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    if (std::strstr(line, "0000:") != nullptr) {
      st_flush(packet);
      st_copy_line(packet.date, current_date);
      st_copy_line(packet.source, current_source);
      current_date[0] = '\0';
      current_source[0] = '\0';
    }
    if (std::strlen(line) > 4 && line[4] == ':') {
      packet.count += st_save_buf(packet.count, line);
    } else if (st_date_time(line)) {
      st_copy_line(current_date, line);
    } else if (std::strstr(line, "Packet source") != nullptr) {
      st_copy_line(current_source, line);
    }
  }
  st_flush(packet);
}
