// Helpers of the response-side tests: messages built byte by byte, the
// lines the library logs, and delivery of a message to the process's own
// socket on loopback.
#ifndef TOLMA_TESTS_RESPONSE_FIXTURE_H
#define TOLMA_TESTS_RESPONSE_FIXTURE_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "defs.h"
#include "message_header.h"

namespace resp_test {

using Bytes = std::vector<uint8_t>;

// A response message under construction, in a 4096-byte buffer like the
// receive buffer. Body offsets count from packet offset 224; the byte count
// (also in the IPC header) is 224 plus the body size.
struct Msg {
  Bytes b;
  int n;

  Msg(COMMAND command, uint8_t options, int32_t version, int body_size) : b(4096, 0), n(224 + body_size) {
    set_count();
    put16p(56, 0x0102);  // packet_id
    put32p(60, command);
    b[64] = options;
    put32p(68, version);
  }
  void set_count() { put32p(0, static_cast<uint32_t>(n)); }
  void resize_body(int body_size) {
    n = 224 + body_size;
    set_count();
  }
  // The message as it goes on the wire.
  Bytes wire() const { return Bytes(b.begin(), b.begin() + n); }
  void put16p(size_t at, uint32_t v) {
    b.at(at) = uint8_t(v >> 8);
    b.at(at + 1) = uint8_t(v);
  }
  void put32p(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(at + i) = uint8_t(v >> (24 - 8 * i));
  }
  Msg& u8(int at, int v) {
    b.at(224 + at) = uint8_t(v);
    return *this;
  }
  Msg& u16(int at, uint32_t v) {
    put16p(224 + at, v);
    return *this;
  }
  Msg& u32(int at, uint32_t v) {
    put32p(224 + at, v);
    return *this;
  }
  Msg& bytes(int at, std::initializer_list<int> v) {
    int i = 0;
    for (int x : v) b.at(224 + at + i++) = uint8_t(x);
    return *this;
  }
  Msg& text(int at, const char* s) {
    std::memcpy(&b.at(224 + at), s, std::strlen(s));
    return *this;
  }
  // A RESPONSE_STATUS at body offset `at` with an identifier.
  Msg& rs(int at, STATUS status, TYPE type, std::initializer_list<int> id = {}) {
    u32(at, static_cast<uint32_t>(status));
    u32(at + 4, static_cast<uint32_t>(type));
    return bytes(at + 8, id);
  }
  int byte_count() const { return n; }
  uint8_t* data() { return b.data(); }
  uint8_t body(int at) const { return b.at(224 + at); }
};

// An expected result record: the caller's 4096-byte buffer as it should be
// after a response was unpacked into it, starting from `fill` everywhere.
struct Rec {
  Bytes b;
  explicit Rec(uint8_t fill = 0xEE) : b(4096, fill) {}
  Rec& zero(size_t size) {
    std::fill(b.begin(), b.begin() + static_cast<long>(size), 0);
    return *this;
  }
  Rec& u16(size_t at, uint32_t v) {
    b.at(at) = uint8_t(v >> 8);
    b.at(at + 1) = uint8_t(v);
    return *this;
  }
  Rec& u32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(at + i) = uint8_t(v >> (24 - 8 * i));
    return *this;
  }
  Rec& bytes(size_t at, std::initializer_list<int> v) {
    size_t i = 0;
    for (int x : v) b.at(at + i++) = uint8_t(x);
    return *this;
  }
  // A VOLID: six characters and the NUL.
  Rec& vol(size_t at, const char* label) {
    std::memcpy(&b.at(at), label, 6);
    b.at(at + 6) = 0;
    return *this;
  }
};

// Big-endian readers over a record.
inline uint16_t rd16(const uint8_t* p, size_t at) { return uint16_t((p[at] << 8) | p[at + 1]); }
inline int32_t rd32(const uint8_t* p, size_t at) {
  return int32_t((uint32_t(p[at]) << 24) | (uint32_t(p[at + 1]) << 16) | (uint32_t(p[at + 2]) << 8) | p[at + 3]);
}

// Collects the message log (where the response side writes every line) from
// the call on; the destructor restores standard-error output. Lines of the
// separate event log are not collected.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  static const std::vector<std::string>& lines();
  static std::string all();
  static bool contains(const std::string& text);
  static void clear();
};

// The message as the gateway sends it: the SSI socket this process sends
// to (acs_get_sockname) as its return socket.
Bytes from_ssi(Bytes message);

// Runs the library's one-time set-up (the process's own socket), records
// the request that `message` answers (its packet id and command) as
// outstanding, and sends `message` to that socket as the gateway would
// (from_ssi). Returns false when the set-up or the sending failed.
bool deliver(const Bytes& message);

}  // namespace resp_test

#endif
