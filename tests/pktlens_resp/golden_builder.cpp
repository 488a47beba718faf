/*
 * Builds a response packet and, side by side, the report expected for it. Each field method stores
 * its value big-endian at a given offset and records a report line with label, offset, width and
 * text. trace() then writes the bytes as a text trace for the decoder to read, and expected() lays
 * out the recorded lines in the long or short format. Report lines appear in the order of the
 * calls, whatever their offsets. Both outputs depend on length_, the end of the packet so far, so
 * all fields must be set before either is taken.
 */
#include "golden_builder.h"

#include <algorithm>
#include <cstdio>

#include "cl_names.h"

namespace golden {

namespace {

// long long holds every int32_t and uint32_t, so 4294967295 is not printed as -1.
std::string fmt_int(long long v) { return std::to_string(v); }

// {0, 0, 10, 3} gives "0,0,10,3", and an empty list gives an empty string.
std::string join(const std::vector<int>& parts) {
  std::string s;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i != 0) s += ",";
    s += std::to_string(parts[i]);
  }
  return s;
}

}  // namespace

// The message starts at byte 60, or 96 with `adi`, and the body follows 12 bytes later, or 168 if
// option bit 0x80 is set: 72 for a plain packet, 264 for an extended one with `adi`.
Packet::Packet(int32_t version, int32_t command, uint8_t options, bool adi)
    : version_(version), command_(command), msg_(adi ? 96 : 60) {
  bool extended = (options & 0x80) != 0;
  body_ = msg_ + (extended ? 168 : 12);
  u16(msg_ + 0, 1);        // packet_id
  u32(msg_ + 4, command);  // command
  u8(msg_ + 8, options);   // message options
  // Only the extended header carries the version; otherwise it is known to version_ alone, for the
  // heading of the report. The touch calls make the packet cover the full header even if no body
  // field follows.
  if (extended) {
    u32(msg_ + 12, version);
    touch(msg_ + 168);
  } else {
    touch(msg_ + 12);
  }
}

// The length only grows and stops at BUF_SIZE: after touch(100), touch(80) leaves it at 100.
void Packet::touch(unsigned end) { length_ = std::max(length_, std::min(end, BUF_SIZE)); }

// Keeps the low eight bits, so -1 is stored as ff. An offset outside the buffer throws from at()
// before the length changes.
void Packet::u8(unsigned off, int v) {
  bytes_.at(off) = static_cast<uint8_t>(v);
  touch(off + 1);
}

void Packet::u16(unsigned off, unsigned v) {
  u8(off, static_cast<int>((v >> 8) & 0xff));
  u8(off + 1, static_cast<int>(v & 0xff));
}

// The wide parameter takes signed and unsigned 32-bit values alike; -1 is stored as ff ff ff ff.
// The shifts run 24, 16, 8, 0, high byte first.
void Packet::u32(unsigned off, int64_t v) {
  auto w = static_cast<uint32_t>(v);
  for (unsigned i = 0; i < 4; ++i) u8(off + i, static_cast<int>((w >> (24 - 8 * i)) & 0xff));
}

// Writes just the characters, with no terminator or padding; callers extend the packet to the
// field's end where that matters.
void Packet::text(unsigned off, const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i) u8(off + static_cast<unsigned>(i), static_cast<unsigned char>(s[i]));
}

// The text goes into the report unchanged in both formats, so it must bring its own newline. No
// packet bytes are written.
void Packet::literal(const std::string& s) {
  Line l;
  l.literal = true;
  l.text = s;
  lines_.push_back(l);
}

// Records where the bytes are, not the bytes: the hex is read when expected() runs, so a later
// write to the same offset shows in this line too.
void Packet::line(const std::string& label, unsigned off, unsigned width, const std::string& text) {
  Line l;
  l.label = label;
  l.offset = off;
  l.width = width;
  l.text = text;
  lines_.push_back(l);
}

void Packet::status(unsigned off, STATUS v) {
  u32(off, v);
  line("status", off, 4, cl_status(v));
}
void Packet::type(unsigned off, TYPE v) {
  u32(off, v);
  line("type", off, 4, cl_type(v));
}
void Packet::state(unsigned off, STATE v) {
  u32(off, v);
  line("state", off, 4, cl_state(v));
}
void Packet::count(unsigned off, unsigned n) {
  u16(off, n);
  // Masked like the stored value, so 65537 is stored and shown as 1.
  line("count", off, 2, fmt_int(n & 0xffff));
}
void Packet::command(unsigned off, COMMAND v) {
  u32(off, v);
  line("command", off, 4, cl_command(v));
}
void Packet::volid(unsigned off, const std::string& v) {
  text(off, v);
  // An id of fewer than 7 characters at the end of the packet still counts with its full width;
  // without this its hex would be cut short.
  touch(off + 7);
  line("volume_id", off, 7, v);
}
void Packet::driveid(unsigned off, int a, int l, int p, int d) {
  u8(off, a);
  u8(off + 1, l);
  u8(off + 2, p);
  u8(off + 3, d);
  // The text uses the numbers as given, while u8 keeps eight bits: -10 is shown as -10 and stored
  // as f6.
  line("drive_id", off, 4, join({a, l, p, d}));
}
void Packet::msgid(unsigned off, unsigned v) {
  u16(off, v);
  line("message_id", off, 2, fmt_int(v));
}
void Packet::acs(unsigned off, int v) {
  u8(off, v);
  line("acs_id", off, 1, fmt_int(v));
}
void Packet::lsmid(unsigned off, int a, int l) {
  u8(off, a);
  u8(off + 1, l);
  line("lsm_id", off, 2, join({a, l}));
}
// The two-byte form of the cap id, under the same label as the three-byte form.
void Packet::v0_capid(unsigned off, int a, int l) {
  u8(off, a);
  u8(off + 1, l);
  line("cap_id", off, 2, join({a, l}));
}
void Packet::capid(unsigned off, int a, int l, int c) {
  u8(off, a);
  u8(off + 1, l);
  u8(off + 2, c);
  line("cap_id", off, 3, join({a, l, c}));
}
void Packet::cellid(unsigned off, int a, int l, int p, int r, int c) {
  u8(off, a);
  u8(off + 1, l);
  u8(off + 2, p);
  u8(off + 3, r);
  u8(off + 4, c);
  line("cell_id", off, 5, join({a, l, p, r, c}));
}
void Packet::portid(unsigned off, int a, int p) {
  u8(off, a);
  u8(off + 1, p);
  line("port_id", off, 2, join({a, p}));
}
void Packet::poolid(unsigned off, int32_t v) {
  u32(off, v);
  line("pool_id", off, 4, fmt_int(v));
}
void Packet::panelid(unsigned off, int a, int l, int p) {
  u8(off, a);
  u8(off + 1, l);
  u8(off + 2, p);
  line("panel_id", off, 3, join({a, l, p}));
}
void Packet::subpanelid(unsigned off, int a, int l, int p, int r0, int c0, int r1, int c1) {
  std::vector<int> v{a, l, p, r0, c0, r1, c1};
  for (unsigned i = 0; i < 7; ++i) u8(off + i, v[i]);
  line("subpanel_id", off, 7, join(v));
}
void Packet::lockid(unsigned off, int v) {
  // A negative lock id is stored in two's complement, -32768 as 80 00, and shown with its sign.
  u16(off, static_cast<unsigned>(v) & 0xffff);
  line("lock_id", off, 2, fmt_int(v));
}
void Packet::userid(unsigned off, const std::string& v) {
  text(off, v);
  touch(off + 64);
  line("user_id", off, 64, v);
}
void Packet::freecells(unsigned off, int32_t v) {
  u32(off, v);
  line("freecells", off, 4, fmt_int(v));
}
void Packet::low_water_mark(unsigned off, uint32_t v) {
  u32(off, v);
  line("low_water_mark", off, 4, fmt_int(v));
}
void Packet::high_water_mark(unsigned off, uint32_t v) {
  u32(off, v);
  line("high_water_mark", off, 4, fmt_int(v));
}
void Packet::pool_attr(unsigned off, uint32_t v) {
  u32(off, v);
  line("pool_attributes", off, 4, fmt_int(v));
}
void Packet::max_use(unsigned off, unsigned v) {
  u16(off, v);
  line("max_use", off, 2, fmt_int(v));
}
void Packet::cur_use(unsigned off, unsigned v) {
  u16(off, v);
  line("cur_use", off, 2, fmt_int(v));
}
void Packet::cap_priority(unsigned off, int v) {
  u8(off, v);
  // Shown as the signed value of the stored byte, so 255 appears as -1.
  line("cap_priority", off, 1, fmt_int(static_cast<int8_t>(v)));
}
// The caller supplies the text, so a value outside the enumeration can be paired with whatever the
// report should say about it.
void Packet::cap_mode(unsigned off, int32_t v, const char* shown) {
  u32(off, v);
  line("cap_mode", off, 4, shown);
}
void Packet::media_type(unsigned off, int v) {
  u8(off, v);
  line("media_type", off, 1, fmt_int(static_cast<int8_t>(v)));
}
void Packet::drive_type(unsigned off, int v) {
  u8(off, v);
  line("drive_type", off, 1, fmt_int(static_cast<int8_t>(v)));
}
void Packet::location(unsigned off, int32_t v, const char* shown) {
  u32(off, v);
  line("location", off, 4, shown);
}
void Packet::clean_cart_cap(unsigned off, int32_t v, const char* shown) {
  u32(off, v);
  line("clean cart capability", off, 4, shown);
}
void Packet::lock_duration(unsigned off, uint32_t v) {
  u32(off, v);
  line("lock_duration", off, 4, fmt_int(v));
}
void Packet::lock_pending(unsigned off, uint32_t v) {
  u32(off, v);
  line("lock_pending", off, 4, fmt_int(v));
}
void Packet::cap_size(unsigned off, unsigned v) {
  u16(off, v);
  line("cap size", off, 2, fmt_int(v));
}
void Packet::volume_count(unsigned off, uint32_t v) {
  u32(off, v);
  line("volume count", off, 4, fmt_int(v));
}
// Does not extend the packet to the field's 11 bytes: if nothing is written further on, the hex
// ends with the last character of the name.
void Packet::media_type_name(unsigned off, const std::string& v) {
  text(off, v);
  line("media_type_name", off, 11, v);
}
void Packet::drive_type_name(unsigned off, const std::string& v) {
  text(off, v);
  line("drive_type_name", off, 11, v);
}

// Ten 16-bit counts, current and pending for each row in turn: i = 5 gives rows[2] and cols[1],
// "MOUNT pending", at off + 10.
void Packet::req_summary(unsigned off, const unsigned (&counts)[10]) {
  static const char* const rows[] = {"AUDIT", "DISMOUNT", "MOUNT", "ENTER", "EJECT"};
  static const char* const cols[] = {"current", "pending"};
  for (unsigned i = 0; i < 10; ++i) {
    u16(off + 2 * i, counts[i]);
    line(std::string(rows[i / 2]) + " " + cols[i % 2], off + 2 * i, 2, fmt_int(counts[i]));
  }
}

// A record of 40 bytes: status, type and a 32-byte identifier. Only the given id bytes are
// written, and `shown` is the caller's because the form of an id depends on its type.
void Packet::status_rec(unsigned off, STATUS s, TYPE t, const std::vector<int>& id, const std::string& shown) {
  status(off, s);
  type(off + 4, t);
  for (size_t i = 0; i < id.size(); ++i) u8(off + 8 + static_cast<unsigned>(i), id[i]);
  touch(off + 40);
  line("identifier", off + 8, 32, shown);
}

// Writes no bytes and leaves the length alone. It describes a record that reads as zero, so the
// bytes at `off` must be zero or lie past the end of the packet, where no hex is shown.
void Packet::zero_status_rec(unsigned off) {
  line("status", off, 4, "STATUS_SUCCESS");
  line("type", off + 4, 4, "code 0");
  line("identifier", off + 8, 32, "noformatforTYPE_code0");
}

std::string Packet::hex(unsigned off, unsigned width) const {
  std::string s;
  char pair[3];
  // Stops at the end of the packet, so a 4-byte field at 298 in a packet of 300 bytes yields 4
  // digits, and a field wholly past the end yields none.
  for (unsigned i = off; i < off + width && i < length_; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", bytes_[i]);
    s += pair;
  }
  return s;
}

std::string Packet::trace() const {
  std::string s = "12-20-26 06:00:00 SSI: packet traced\n";
  s += "Packet source: To Client\n";
  char buf[16];
  for (unsigned b = 0; b < length_; ++b) {
    // Each row starts with the decimal offset of its first byte and holds up to 16 bytes.
    if (b % 16 == 0) {
      std::snprintf(buf, sizeof buf, "%04u:   ", b);
      s += buf;
    }
    std::snprintf(buf, sizeof buf, "%02x", bytes_[b]);
    s += buf;
    // A row ends after its 16th byte or the last of the packet. Joining both tests avoids an empty
    // line when the length is a multiple of 16.
    s += (b % 16 == 15 || b + 1 == length_) ? "\n" : " ";
  }
  return s;
}

std::string Packet::expected(bool short_report) const {
  char buf[256];
  std::string s;
  // From version 5 on the report is this one message, and the recorded lines are ignored.
  if (version_ >= 5) {
    std::snprintf(buf, sizeof buf, "Invalid version: %d, unable to decode!\n", version_);
    return buf;
  }
  std::snprintf(buf, sizeof buf, "\nVersion %d %s Response\n", version_, cl_command(static_cast<COMMAND>(command_)));
  s += buf;
  for (const Line& l : lines_) {
    if (l.literal) {
      s += l.text;
      continue;
    }
    if (short_report) {
      std::snprintf(buf, sizeof buf, "    %-25s%s\n", l.label.c_str(), l.text.c_str());
      s += buf;
      continue;
    }
    const std::string h = hex(l.offset, l.width);
    // Counted from the field width, not from the digits present, so a field past the packet's end
    // still takes all its rows, with the hex left blank.
    const size_t hex_total = 2 * static_cast<size_t>(l.width);
    // substr throws when the start lies beyond the end, which happens as soon as hex or text runs
    // out before the other.
    auto piece = [](const std::string& t, size_t at, size_t n) { return at < t.size() ? t.substr(at, n) : ""; };
    std::snprintf(buf, sizeof buf, "    %-20s[%04u:%02u]  0x%-17s%s\n", l.label.c_str(), l.offset, l.width,
                  piece(h, 0, 16).c_str(), piece(l.text, 0, 26).c_str());
    s += buf;
    // Goes on until both columns are done: 32 bytes are 64 digits and need rows at 16, 32 and 48,
    // while 60 characters need rows at 26 and 52.
    for (size_t hp = 16, tp = 26; hp < hex_total || tp < l.text.size(); hp += 16, tp += 26) {
      std::snprintf(buf, sizeof buf, "%37s%-17s%s\n", "", piece(h, hp, 16).c_str(), piece(l.text, tp, 26).c_str());
      s += buf;
    }
  }
  return s;
}

}  // namespace golden
