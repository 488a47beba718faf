// Builds golden rows for the response decoder: packets laid out byte by byte
// at explicit packet offsets, the trace text that carries them, and the
// report lines each field must print (label, offset, width, text), formatted
// in the long or the short report.
#ifndef TOLMA_TESTS_PKTLENS_RESP_GOLDEN_BUILDER_H
#define TOLMA_TESTS_PKTLENS_RESP_GOLDEN_BUILDER_H

#include <cstdint>
#include <string>
#include <vector>

#include "defs.h"

namespace golden {

constexpr unsigned BUF_SIZE = 4096;

// One expected report line: a field, or literal text (a heading).
struct Line {
  bool literal = false;
  std::string text;  // the literal text, or the formatted text of a field
  std::string label;
  unsigned offset = 0;
  unsigned width = 0;
};

class Packet {
 public:
  // A response packet of `version` for `command`. The message header is
  // extended whenever `options` has the EXTENDED bit; the message starts at
  // packet offset 60, or 96 with the ADI form of the CSI header.
  Packet(int32_t version, int32_t command, uint8_t options, bool adi = false);

  unsigned msg() const { return msg_; }
  // Packet offset of the body for the layout this packet's header has.
  unsigned body() const { return body_; }
  // Packet offset of a body read behind the extended header.
  unsigned ext_body() const { return msg_ + 168; }

  // Number of bytes the trace carries; by default up to the last byte written.
  void length(unsigned n) { length_ = n; }

  // Raw bytes.
  void u8(unsigned off, int v);
  void u16(unsigned off, unsigned v);
  void u32(unsigned off, int64_t v);
  void text(unsigned off, const std::string& s);

  // Expected output.
  void literal(const std::string& s);
  void line(const std::string& label, unsigned off, unsigned width, const std::string& text);
  void fixed() { literal("  Fixed Portion:\n"); }
  void variable() { literal("\n  Variable Portion:\n"); }
  void invalid_type() { literal("Invalid type, unable to decode!\n"); }

  // A field written and expected at once, by the printer that shows it.
  void status(unsigned off, STATUS v);
  void type(unsigned off, TYPE v);
  void state(unsigned off, STATE v);
  void count(unsigned off, unsigned n);
  void command(unsigned off, COMMAND v);
  void volid(unsigned off, const std::string& v);
  void driveid(unsigned off, int acs, int lsm, int panel, int drive);
  void msgid(unsigned off, unsigned v);
  void acs(unsigned off, int v);
  void lsmid(unsigned off, int acs, int lsm);
  void v0_capid(unsigned off, int acs, int lsm);
  void capid(unsigned off, int acs, int lsm, int cap);
  void cellid(unsigned off, int acs, int lsm, int panel, int row, int col);
  void portid(unsigned off, int acs, int port);
  void poolid(unsigned off, int32_t v);
  void panelid(unsigned off, int acs, int lsm, int panel);
  void subpanelid(unsigned off, int acs, int lsm, int panel, int r0, int c0, int r1, int c1);
  void lockid(unsigned off, int v);
  void userid(unsigned off, const std::string& v);
  void freecells(unsigned off, int32_t v);
  void low_water_mark(unsigned off, uint32_t v);
  void high_water_mark(unsigned off, uint32_t v);
  void pool_attr(unsigned off, uint32_t v);
  void max_use(unsigned off, unsigned v);
  void cur_use(unsigned off, unsigned v);
  void cap_priority(unsigned off, int v);
  void cap_mode(unsigned off, int32_t v, const char* shown);
  void media_type(unsigned off, int v);
  void drive_type(unsigned off, int v);
  void location(unsigned off, int32_t v, const char* shown);
  void clean_cart_cap(unsigned off, int32_t v, const char* shown);
  void lock_duration(unsigned off, uint32_t v);
  void lock_pending(unsigned off, uint32_t v);
  void cap_size(unsigned off, unsigned v);
  void volume_count(unsigned off, uint32_t v);
  void media_type_name(unsigned off, const std::string& v);
  void drive_type_name(unsigned off, const std::string& v);
  // The requests summary: ten counts, row by row (current, pending).
  void req_summary(unsigned off, const unsigned (&counts)[10]);
  // The response status record; `id` holds the identifier bytes and
  // `shown` the identifier as printed.
  void status_rec(unsigned off, STATUS s, TYPE t, const std::vector<int>& id, const std::string& shown);
  // A status record the packet leaves zero (beyond the bytes gathered).
  void zero_status_rec(unsigned off);

  // The trace text of the packet: time-stamp line, source line, dump lines.
  std::string trace() const;
  // The expected body section of the report.
  std::string expected(bool short_report) const;

 private:
  void touch(unsigned end);
  std::string hex(unsigned off, unsigned width) const;

  int32_t version_;
  int32_t command_;
  unsigned msg_;
  unsigned body_;
  unsigned length_ = 0;
  std::vector<uint8_t> bytes_ = std::vector<uint8_t>(BUF_SIZE, 0);
  std::vector<Line> lines_;
};

}  // namespace golden

#endif
