// Report layout, number-to-text functions and field printers.
#include "td_print.h"

#include <cctype>
#include <cstdint>
#include <cstring>

#include "acs_query.h"
#include "acs_responses.h"
#include "byte_view.h"
#include "cl_names.h"
#include "identifier.h"
#include "td_out.h"

// Turns fields of the packet in td_msg_buf into lines of the report. A field printer reads its
// bytes through td_copy, makes a text of them and hands label, address, width and text to
// td_print, which adds the hex digits from td_ascii_buf. The two buffers must hold the same
// packet, byte i of the one being characters 2i and 2i+1 of the other, with td_ascii_len set
// before anything is printed. Texts are built in shared static buffers, so a result has to be used
// before the next call that fills the same buffer.
uint8_t td_msg_buf[TD_MSG_BUF_SIZE];
char td_ascii_buf[TD_ASCII_BUF_SIZE];
// Counts hex characters, not bytes: a packet of 10 bytes gives 20. It limits the hex text of
// td_print and the length of td_hex_dump.
std::size_t td_ascii_len = 0;

const char* const packet_type[3] = {"REQUEST", "RESPONSE", "ACKNOWLEDGE"};

int32_t td_packet_type = TD_RESPONSE;
// The value 1 selects the short form, label and text only; other values give the long form with
// offset, width and hex text.
int td_output_format = 0;
int td_adi_protocol = 0;
// Bodies are located from this pointer, but the offsets printed are counted from td_msg_buf
// itself.
const uint8_t* td_msg_ptr = td_msg_buf;
uint8_t td_mopts = 0;
uint32_t td_xopts = 0;

const char TD_FIXED_HEADING[] = "  Fixed Portion:\n";
const char TD_VARIABLE_HEADING[] = "\n  Variable Portion:\n";

namespace {

// Numbers need at most 20 characters and a volume range 13, plus the ending zero. A dotted address
// of n bytes can take 4n - 1 characters, so 25 bytes would just fit. st_identifier cuts its text
// to this size.
constexpr std::size_t ID_BUF_SIZE = 100;
// Columns of a field line: the label, the hex text (16 characters and a
// blank) and up to 26 characters of formatted text on each line; the lines
// that continue a field start under the hex text.
constexpr std::size_t SHORT_LABEL_COLUMN = 25;
constexpr std::size_t LONG_LABEL_COLUMN = 20;
constexpr std::size_t HEX_PER_LINE = 16;
constexpr std::size_t HEX_COLUMN = HEX_PER_LINE + 1;
constexpr std::size_t TEXT_PER_LINE = 26;
// The width of a first line up to its hex text: 4 blanks, 20 for the label, then 13 for "[0000:00]
// 0x". A longer label, offset or width moves the first line to the right but not the lines that
// continue it.
constexpr std::size_t NEXT_LINE_INDENT = 37;
// Room for a line besides its label: indent, two numbers of up to 20
// digits, brackets and "0x", hex text, formatted text, newline.
constexpr std::size_t FIRST_LINE_ROOM = 4 + LONG_LABEL_COLUMN + 2 * 20 + 8 + HEX_COLUMN + TEXT_PER_LINE + 1;
// Comes to 81 bytes, which a full continuation line uses up exactly; a wider column has to be
// counted here as well.
constexpr std::size_t NEXT_LINE_ROOM = NEXT_LINE_INDENT + HEX_COLUMN + TEXT_PER_LINE + 1;
// A dump line: newline, offset, ":  ", 16 pairs with their blanks and the
// blanks in the middle.
constexpr std::size_t HEX_DUMP_BYTES = 16;
constexpr std::size_t HEX_DUMP_LINE_ROOM = 1 + 20 + 3 + 3 * HEX_DUMP_BYTES + 2;

// Holds one result at a time: td_utoa, td_net_addr and their siblings all write here, so two of
// their results cannot be kept side by side.
char id_buf[ID_BUF_SIZE];               // number-to-text results
char idbuf[ID_BUF_SIZE];                // volume-range text
char st_ident_buf[ID_BUF_SIZE];         // identifier texts with white space removed
// The extra byte is for the ending zero when td_text copies a field as long as the whole packet
// buffer.
char st_text_buf[TD_MSG_BUF_SIZE + 1];  // character fields

// Position of p inside td_msg_buf, or -1 when p lies outside it. Addresses
// are compared as integers: decoders compute field addresses from counts
// taken from the packet, which may lie anywhere.
long st_index(const uint8_t* p) {
  // The address one past the last byte already counts as outside, so td_room gives 0 there and
  // lists that start at the end print nothing.
  auto base = reinterpret_cast<std::uintptr_t>(td_msg_buf);
  auto at = reinterpret_cast<std::uintptr_t>(p);
  if (at < base || at - base >= TD_MSG_BUF_SIZE) return -1;
  return static_cast<long>(at - base);
}

// Offset printed for a field: its distance from the packet start.
unsigned long st_offset(const uint8_t* p) {
  // Not limited to the buffer: a field beyond its end still shows its distance, while st_index
  // gives -1 for it and td_print leaves the hex column blank.
  return static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(p) - reinterpret_cast<std::uintptr_t>(td_msg_buf));
}

// Ends the text in id_buf at `end`; returns id_buf.
const char* st_number(char* end) {
  *end = '\0';
  return id_buf;
}

// A fixed set, so that the removal of white space does not depend on the locale, as isspace would.
bool st_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The text of an identifier of `type` at p with its white space removed.
const char* st_identifier(TYPE type, const uint8_t* p, std::size_t width) {
  // The copy starts as zeros and is as large as the identifier of a status record. cl_identifier
  // therefore sees zeros behind a shorter identifier, not the packet's next field.
  uint8_t field[sizeof(RESPONSE_STATUS::identifier)] = {};
  td_copy(field, p, width < sizeof field ? width : sizeof field);
  const char* text = cl_identifier(type, field);
  std::size_t n = 0;
  // The bound n + 1 keeps one place for the ending zero, so at most 99 characters are stored and
  // the rest of a longer text is dropped.
  for (; *text != '\0' && n + 1 < sizeof st_ident_buf; ++text) {
    if (!st_space(*text)) st_ident_buf[n++] = *text;
  }
  st_ident_buf[n] = '\0';
  return st_ident_buf;
}

// The volume id text: the first six characters, blanks kept.
const char* st_volid_text(const uint8_t* p) {
  // Only EXTERNAL_LABEL_SIZE bytes come from the packet; whatever else the VOLID has stays zero,
  // so padding bytes of the packet cannot reach the text.
  uint8_t field[sizeof(VOLID)] = {};
  td_copy(field, p, EXTERNAL_LABEL_SIZE);
  return cl_identifier(TYPE_VOLUME, field);
}

// A row of the tables searched by st_enum_name. The first and last rows serve as bounds, so they
// must hold the lowest and the highest value.
struct ST_ENUM_NAME {
  int32_t value;
  const char* name;
};

// Tables of the three enumerated fields, each bounded by its FIRST and LAST
// entries, which are never printed.
const ST_ENUM_NAME st_location_names[] = {{0, "LOCATION_FIRST"},
                                          {1, "LOCATION_CELL"},
                                          {2, "LOCATION_DRIVE"},
                                          {3, "LOCATION_LAST"}};
const ST_ENUM_NAME st_cap_mode_names[] = {{0, "CAP_MODE_FIRST"},
                                          {1, "CAP_MODE_AUTOMATIC"},
                                          {2, "CAP_MODE_MANUAL"},
                                          {3, "CAP_MODE_SAME"},
                                          {4, "CAP_MODE_LAST"}};
const ST_ENUM_NAME st_clean_cart_names[] = {{0, "CLN_CART_FIRST"},
                                            {1, "CLN_CART_NEVER"},
                                            {2, "CLN_CART_INDETERMINATE"},
                                            {3, "CLN_CART_ALWAYS"},
                                            {4, "CLN_CART_LAST"}};

// With st_location_names the bounds are 0 and 3: the value 1 gives "LOCATION_CELL", while 0, 3 and
// -1 give "Invalid value". A new name goes before the last row, whose value must then rise, or the
// new value is refused.
template <std::size_t N>
const char* st_enum_name(const ST_ENUM_NAME (&table)[N], int32_t value) {
  // Only the values strictly between the bounds have a name.
  if (value <= table[0].value || value >= table[N - 1].value) return "Invalid value";
  for (const auto& entry : table) {
    if (entry.value == value) return entry.name;
  }
  // Reached only for a value missing between the bounds; the tables above have no such gap.
  return "Invalid value";
}

// Enumerations are read as signed numbers, so the bytes FF FF FF FF become -1 and fall below a
// table's first bound.
int32_t st_i32(const uint8_t* p) { return static_cast<int32_t>(td_get_u32(p)); }

// Prints the elements of a list that lie wholly inside the buffer: a count
// from the packet never walks past its end.
template <typename Printer>
void st_print_list(const uint8_t* p, uint16_t count, std::size_t width, Printer printer) {
  // The division drops an element that is cut by the end: with 10 bytes of room and a width of 4,
  // two elements are printed whatever the count says. A start outside the buffer has no room and
  // prints nothing. The width must not be 0.
  std::size_t fit = td_room(p) / width;
  std::size_t n = count < fit ? count : fit;
  for (std::size_t i = 0; i < n; ++i) printer(p + i * width);
}

}  // namespace

// ---------------------------------------------------------------------------

const uint8_t* td_msg_start() { return td_msg_ptr + TD_CSI_RPC_SIZE; }

// A message whose header is not extended has its body behind the short
// header; an extended header is 168 bytes whatever version it names.
const uint8_t* td_body(int32_t version) {
  // Version 0 with td_mopts 0x00 takes the short offset; version 0 with bit 0x80 set, or any other
  // version, takes TD_BODY_OFFSET. td_mopts must therefore be that of the current packet before a
  // body is located.
  bool short_header = version == 0 && (td_mopts & 0x80) == 0;
  return td_msg_start() + (short_header ? TD_V0_BODY_OFFSET : TD_BODY_OFFSET);
}

// Measures to the end of td_msg_buf, not to the end of the packet held in it, so a list may run on
// behind a short packet.
std::size_t td_room(const uint8_t* p) {
  long at = st_index(p);
  return at < 0 ? 0 : TD_MSG_BUF_SIZE - static_cast<std::size_t>(at);
}

// The td_get functions and td_text read through here, which lets callers pass computed addresses
// without checking them first. `out` must have room for all of `width`, since the part outside the
// buffer is filled too.
void td_copy(void* out, const uint8_t* p, std::size_t width) {
  long at = st_index(p);
  // An address outside the buffer reads as zero, like the bytes beyond it.
  const byte_view packet(td_msg_buf, sizeof td_msg_buf);
  // The size of the buffer as position leaves nothing to copy. A field across the end is read in
  // part: a 4-byte number with 2 bytes left gets those two and then two zeros.
  packet.copy_clipped(at < 0 ? sizeof td_msg_buf : static_cast<std::size_t>(at), out, width);
}

uint8_t td_get_u8(const uint8_t* p) {
  uint8_t v = 0;
  td_copy(&v, p, sizeof v);
  return v;
}

uint16_t td_get_u16(const uint8_t* p) {
  // Going through a byte array frees the field from alignment and from the byte order of the
  // machine: the bytes 01 02 give 258.
  uint8_t b[sizeof(uint16_t)];
  td_copy(b, p, sizeof b);
  return load_be16(b);
}

uint32_t td_get_u32(const uint8_t* p) {
  uint8_t b[sizeof(uint32_t)];
  td_copy(b, p, sizeof b);
  return load_be32(b);
}

// The text is valid until the next call. The ending zero makes a field that fills its width
// printable; a zero inside the field ends the text earlier.
const char* td_text(const uint8_t* p, std::size_t width) {
  if (width > TD_MSG_BUF_SIZE) width = TD_MSG_BUF_SIZE;
  td_copy(st_text_buf, p, width);
  st_text_buf[width] = '\0';
  return st_text_buf;
}

// Works in place: the write position never passes the read position, so no character is
// overwritten before it has been read.
char* td_rm_space(char* text) {
  char* out = text;
  for (const char* in = text; *in != '\0'; ++in) {
    // The cast is needed because isspace is undefined for negative values, which a plain char
    // above 127 may have.
    if (!std::isspace(static_cast<unsigned char>(*in))) *out++ = *in;
  }
  *out = '\0';
  return text;
}

// ---------------------------------------------------------------------------

void td_print(const char* label, const uint8_t* field, unsigned width, const char* text) {
  const std::size_t label_len = std::strlen(label);
  const std::size_t text_len = std::strlen(text);
  // The short form does not wrap: the text stays on one line of any length, so the room asked for
  // grows with it. The constant 8 covers the indent of 4 and the newline.
  if (td_output_format == 1) {
    char* out = td_out_reserve(label_len + text_len + SHORT_LABEL_COLUMN + 8);
    std::memcpy(out, "    ", 4);
    out = td_put_padded(out + 4, label, label_len, SHORT_LABEL_COLUMN);
    std::memcpy(out, text, text_len);
    out += text_len;
    *out++ = '\n';
    td_out_commit(out);
    return;
  }
  const unsigned long offset = st_offset(field);
  // The number of lines follows the declared width, even when the packet ends before the field
  // does.
  const std::size_t hex_total = 2 * static_cast<std::size_t>(width);
  // The hex text of the field, as far as the packet holds it.
  const char* hex = "";
  std::size_t hex_have = 0;
  long at = st_index(field);
  // For a packet of 10 bytes and a field of 4 at offset 8, td_ascii_len is 20: hex points at
  // character 16, hex_have is 4 and hex_total 8, so four digits are shown and the rest of the
  // column is blank.
  if (at >= 0 && 2 * static_cast<std::size_t>(at) < td_ascii_len) {
    hex = td_ascii_buf + 2 * at;
    hex_have = td_ascii_len - 2 * static_cast<std::size_t>(at);
    if (hex_have > hex_total) hex_have = hex_total;
  }

  // hex_used counts the digits whose place is used up, hex_shown those really present; the two
  // differ once the packet ends inside the field.
  std::size_t hex_used = hex_total < HEX_PER_LINE ? hex_total : HEX_PER_LINE;
  std::size_t text_used = text_len < TEXT_PER_LINE ? text_len : TEXT_PER_LINE;
  std::size_t hex_shown = hex_used < hex_have ? hex_used : hex_have;
  // "    LABEL[OFFSET:WIDTH]  0xHEX TEXT": label in 20 columns, the offset in
  // at least 4 digits, the width in at least 2, the hex text in 17 columns.
  char* out = td_out_reserve(label_len + FIRST_LINE_ROOM);
  std::memcpy(out, "    ", 4);
  out = td_put_padded(out + 4, label, label_len, LONG_LABEL_COLUMN);
  *out++ = '[';
  out = td_put_decimal(out, offset, 4);
  *out++ = ':';
  out = td_put_decimal(out, width, 2);
  std::memcpy(out, "]  0x", 5);
  out = td_put_padded(out + 5, hex, hex_shown, HEX_COLUMN);
  std::memcpy(out, text, text_used);
  out += text_used;
  *out++ = '\n';
  td_out_commit(out);
  // Goes on until both columns are done. A field of 20 bytes with a text of 30 characters takes
  // three lines: 16, 16 and 8 digits beside 26, 4 and 0 characters.
  while (hex_used < hex_total || text_used < text_len) {
    std::size_t hex_step = hex_total - hex_used < HEX_PER_LINE ? hex_total - hex_used : HEX_PER_LINE;
    std::size_t text_step = text_len - text_used < TEXT_PER_LINE ? text_len - text_used : TEXT_PER_LINE;
    std::size_t hex_n = 0;
    // hex_used may already be past hex_have, where the unsigned subtraction would wrap to a huge
    // count; hex_n then stays 0.
    if (hex_used < hex_have) {
      std::size_t left = hex_have - hex_used;
      hex_n = left < hex_step ? left : hex_step;
    }
    // Fetched anew for each line, because making room may flush the buffer and move the place to
    // write back to its start.
    out = td_out_reserve(NEXT_LINE_ROOM);
    std::memset(out, ' ', NEXT_LINE_INDENT);
    // Without digits left the pointer stays at hex, which may be the empty string; adding hex_used
    // would point beyond it.
    out = td_put_padded(out + NEXT_LINE_INDENT, hex + (hex_n > 0 ? hex_used : 0), hex_n, HEX_COLUMN);
    std::memcpy(out, text + text_used, text_step);
    out += text_step;
    *out++ = '\n';
    td_out_commit(out);
    hex_used += hex_step;
    text_used += text_step;
  }
}

// The headings are set by hand to the columns of td_print: the text starts after 29 characters (4
// + 25) in the short form and after 54 (37 + 17) in the long one. Changing a column constant means
// changing these strings.
void td_print_header() {
  if (td_output_format == 1) {
    td_out_literal("    Description              Formatted Data\n");
  } else {
    td_out_literal("    Description        Offset:Byte Hex Data           Formatted Data\n");
  }
  td_out_literal("--------------------------------------------------------------------------------\n");
}

void td_hex_dump() {
  td_out_literal(
      "--------------------------------------------------------------------------------\nMessage contents:\n");
  // Lines of 16 pairs, a second blank after the eighth: "\nOFFSET:  " with the
  // offset in at least 4 digits, then "PP " for each byte.
  const std::size_t bytes = td_ascii_len / 2;
  // A packet of 20 bytes gives two lines, with the decimal offsets 0000 and 0016. The newline
  // comes before each line, so the last one is left open for whatever is written next.
  for (std::size_t line = 0; line < bytes; line += HEX_DUMP_BYTES) {
    const std::size_t end = bytes - line < HEX_DUMP_BYTES ? bytes : line + HEX_DUMP_BYTES;
    char* out = td_out_reserve(HEX_DUMP_LINE_ROOM);
    *out++ = '\n';
    out = td_put_decimal(out, line, 4);
    std::memcpy(out, ":  ", 3);
    out += 3;
    for (std::size_t b = line; b < end; ++b) {
      // Tested before a byte is written, so a line of eight bytes or fewer gets no gap and no
      // trailing blanks for it.
      if (b == line + HEX_DUMP_BYTES / 2) {
        *out++ = ' ';
        *out++ = ' ';
      }
      out[0] = td_ascii_buf[2 * b];
      out[1] = td_ascii_buf[2 * b + 1];
      out[2] = ' ';
      out += 3;
    }
    td_out_commit(out);
  }
}

// ---------------------------------------------------------------------------

const char* td_utoa(uint32_t value) { return st_number(td_put_decimal(id_buf, value)); }
const char* td_ultoa(uint32_t value) { return st_number(td_put_decimal(id_buf, value)); }
const char* td_ltoa(int32_t value) { return st_number(td_put_signed(id_buf, value)); }
// Keeps the low 16 bits as a signed number: 65535 gives "-1".
const char* td_stoa(int32_t value) { return st_number(td_put_signed(id_buf, static_cast<int16_t>(value))); }
const char* td_ustoa(uint32_t value) { return st_number(td_put_decimal(id_buf, static_cast<uint16_t>(value))); }
// Keeps the low 8 bits as a signed number. The printers pass the unsigned result of td_get_u8, and
// this cast gives it its sign back: 255 becomes "-1".
const char* td_ctoa(int32_t value) { return st_number(td_put_signed(id_buf, static_cast<int8_t>(value))); }

const char* td_net_addr(const uint8_t* p) {
  uint8_t b[sizeof(CSI_XID::addr)];
  td_copy(b, p, sizeof b);
  return st_number(td_put_dotted(id_buf, b, sizeof b));
}

// ---------------------------------------------------------------------------

namespace {

// An identifier field of `width` bytes, printed as an identifier of `type`.
void st_print_id(const char* label, TYPE type, const uint8_t* p, std::size_t width) {
  td_print(label, p, width, st_identifier(type, p, width));
}

}  // namespace

void td_print_volid(const uint8_t* p) { td_print("volume_id", p, sizeof(VOLID), st_volid_text(p)); }

void td_print_volrange(const uint8_t* p) {
  // Each volume id text is at most six characters.
  const char* first = st_volid_text(p);
  // The first text is copied out before the second is asked for, so the range comes out right even
  // if cl_identifier returns the same storage both times.
  std::size_t n = std::strlen(first);
  std::memcpy(idbuf, first, n);
  idbuf[n++] = '-';
  const char* last = st_volid_text(p + sizeof(VOLID));
  std::size_t m = std::strlen(last);
  std::memcpy(idbuf + n, last, m);
  idbuf[n + m] = '\0';
  td_print("volume_range", p, sizeof(VOLRANGE), idbuf);
}

void td_print_driveid(const uint8_t* p) { st_print_id("drive_id", TYPE_DRIVE, p, sizeof(DRIVEID)); }
void td_print_msgid(const uint8_t* p) { td_print("message_id", p, sizeof(MESSAGE_ID), td_ustoa(td_get_u16(p))); }
void td_print_acs(const uint8_t* p) { st_print_id("acs_id", TYPE_ACS, p, sizeof(ACS)); }
void td_print_lsmid(const uint8_t* p) { st_print_id("lsm_id", TYPE_LSM, p, sizeof(LSMID)); }
// The early form of a CAP id is only TD_V0_CAPID_SIZE bytes and is formatted as an LSM id; the
// label stays cap_id.
void td_print_v0_capid(const uint8_t* p) { st_print_id("cap_id", TYPE_LSM, p, TD_V0_CAPID_SIZE); }
void td_print_capid(const uint8_t* p) { st_print_id("cap_id", TYPE_CAP, p, sizeof(CAPID)); }
void td_print_cellid(const uint8_t* p) { st_print_id("cell_id", TYPE_CELL, p, sizeof(CELLID)); }
void td_print_portid(const uint8_t* p) { st_print_id("port_id", TYPE_PORT, p, sizeof(PORTID)); }
void td_print_poolid(const uint8_t* p) { st_print_id("pool_id", TYPE_POOL, p, sizeof(POOLID)); }
void td_print_panelid(const uint8_t* p) { st_print_id("panel_id", TYPE_PANEL, p, sizeof(PANELID)); }
void td_print_subpanelid(const uint8_t* p) { st_print_id("subpanel_id", TYPE_SUBPANEL, p, sizeof(SUBPANELID)); }

void td_print_lockid(const uint8_t* p) {
  // Calls cl_identifier directly instead of st_print_id, so white space in its text is kept.
  uint8_t field[sizeof(LOCKID)];
  td_copy(field, p, sizeof field);
  td_print("lock_id", p, sizeof field, cl_identifier(TYPE_LOCK, field));
}

// The text stops at the end of the field: a user id that fills its field
// is followed by the password, which is never shown.
void td_print_userid(const uint8_t* p) { td_print("user_id", p, sizeof(USERID), td_text(p, sizeof(USERID))); }

void td_print_command(const uint8_t* p) {
  td_print("command", p, sizeof(COMMAND), cl_command(static_cast<COMMAND>(st_i32(p))));
}
void td_print_type(const uint8_t* p) { td_print("type", p, sizeof(TYPE), cl_type(static_cast<TYPE>(st_i32(p)))); }
void td_print_count(const uint8_t* p) { td_print("count", p, sizeof(uint16_t), td_ustoa(td_get_u16(p))); }
void td_print_state(const uint8_t* p) { td_print("state", p, sizeof(STATE), cl_state(static_cast<STATE>(st_i32(p)))); }
void td_print_status(const uint8_t* p) {
  td_print("status", p, sizeof(STATUS), cl_status(static_cast<STATUS>(st_i32(p))));
}
void td_print_freecells(const uint8_t* p) {
  td_print("freecells", p, sizeof(QU_SRV_STATUS::freecells), td_ltoa(st_i32(p)));
}
void td_print_low_water_mark(const uint8_t* p) {
  td_print("low_water_mark", p, sizeof(QU_POOL_STATUS::low_water_mark), td_ultoa(td_get_u32(p)));
}
void td_print_high_water_mark(const uint8_t* p) {
  td_print("high_water_mark", p, sizeof(QU_POOL_STATUS::high_water_mark), td_ultoa(td_get_u32(p)));
}
void td_print_pool_attr(const uint8_t* p) {
  td_print("pool_attributes", p, sizeof(DEFINE_POOL_RESPONSE_BODY::pool_attributes), td_ultoa(td_get_u32(p)));
}
void td_print_cur_use(const uint8_t* p) {
  td_print("cur_use", p, sizeof(QU_CLEAN_STATUS::cur_use), td_ustoa(td_get_u16(p)));
}
void td_print_max_use(const uint8_t* p) {
  td_print("max_use", p, sizeof(QU_CLEAN_STATUS::max_use), td_ustoa(td_get_u16(p)));
}
void td_print_cap_priority(const uint8_t* p) {
  td_print("cap_priority", p, sizeof(CAP_PRIORITY), td_ctoa(td_get_u8(p)));
}
void td_print_media_type(const uint8_t* p) { td_print("media_type", p, sizeof(MEDIA_TYPE), td_ctoa(td_get_u8(p))); }
void td_print_drive_type(const uint8_t* p) { td_print("drive_type", p, sizeof(DRIVE_TYPE), td_ctoa(td_get_u8(p))); }
void td_print_location(const uint8_t* p) {
  td_print("location", p, sizeof(LOCATION), st_enum_name(st_location_names, st_i32(p)));
}
void td_print_cap_mode(const uint8_t* p) {
  td_print("cap_mode", p, sizeof(CAP_MODE), st_enum_name(st_cap_mode_names, st_i32(p)));
}
void td_print_clean_cart_cap(const uint8_t* p) {
  // This label has 21 characters, one more than the label column of the long form, so its first
  // line sits one place further right.
  td_print("clean cart capability", p, sizeof(CLN_CART_CAPABILITY), st_enum_name(st_clean_cart_names, st_i32(p)));
}
void td_print_lock_dur(const uint8_t* p) {
  td_print("lock_duration", p, sizeof(DRV_LOCK_INFO::lock_duration), td_ultoa(td_get_u32(p)));
}
void td_print_lock_pend(const uint8_t* p) {
  td_print("lock_pending", p, sizeof(DRV_LOCK_INFO::lock_pending), td_ultoa(td_get_u32(p)));
}

// ---------------------------------------------------------------------------

void td_print_volid_list(const uint8_t* p, uint16_t count) { st_print_list(p, count, sizeof(VOLID), td_print_volid); }
void td_print_volrange_list(const uint8_t* p, uint16_t count) {
  st_print_list(p, count, sizeof(VOLRANGE), td_print_volrange);
}
void td_print_driveid_list(const uint8_t* p, uint16_t count) {
  st_print_list(p, count, sizeof(DRIVEID), td_print_driveid);
}
void td_print_msgid_list(const uint8_t* p, uint16_t count) {
  st_print_list(p, count, sizeof(MESSAGE_ID), td_print_msgid);
}
void td_print_acs_list(const uint8_t* p, uint16_t count) { st_print_list(p, count, sizeof(ACS), td_print_acs); }
void td_print_lsmid_list(const uint8_t* p, uint16_t count) { st_print_list(p, count, sizeof(LSMID), td_print_lsmid); }
void td_print_v0_capid_list(const uint8_t* p, uint16_t count) {
  st_print_list(p, count, TD_V0_CAPID_SIZE, td_print_v0_capid);
}
void td_print_capid_list(const uint8_t* p, uint16_t count) { st_print_list(p, count, sizeof(CAPID), td_print_capid); }
void td_print_portid_list(const uint8_t* p, uint16_t count) {
  st_print_list(p, count, sizeof(PORTID), td_print_portid);
}
void td_print_poolid_list(const uint8_t* p, uint16_t count) {
  st_print_list(p, count, sizeof(POOLID), td_print_poolid);
}
void td_print_panelid_list(const uint8_t* p, uint16_t count) {
  st_print_list(p, count, sizeof(PANELID), td_print_panelid);
}
void td_print_subpanelid_list(const uint8_t* p, uint16_t count) {
  st_print_list(p, count, sizeof(SUBPANELID), td_print_subpanelid);
}
void td_print_media_type_list(const uint8_t* p, uint16_t count) {
  st_print_list(p, count, sizeof(MEDIA_TYPE), td_print_media_type);
}

// Chooses the element form from a type taken as a plain number, so that a value outside the
// enumeration can be reported; such a type prints one line and none of the elements.
void td_print_id_list(const uint8_t* p, int32_t type, uint16_t count, int32_t version) {
  switch (type) {
    case TYPE_ACS: td_print_acs_list(p, count); break;
    case TYPE_CAP:
      // Versions 0 and 1 carry the short CAP id. The wrong choice would shift all entries after
      // the first, as the two forms are stepped by different sizes.
      if (version > 1) {
        td_print_capid_list(p, count);
      } else {
        td_print_v0_capid_list(p, count);
      }
      break;
    case TYPE_DRIVE: td_print_driveid_list(p, count); break;
    case TYPE_LSM: td_print_lsmid_list(p, count); break;
    // Mount, volume and cleaning requests all name their objects by volume id.
    case TYPE_MOUNT:
    case TYPE_VOLUME:
    case TYPE_CLEAN: td_print_volid_list(p, count); break;
    case TYPE_PANEL: td_print_panelid_list(p, count); break;
    case TYPE_PORT: td_print_portid_list(p, count); break;
    case TYPE_KOSAN_REQUEST: td_print_msgid_list(p, count); break;
    case TYPE_SUBPANEL: td_print_subpanelid_list(p, count); break;
    case TYPE_SCRATCH:
    case TYPE_POOL:
    case TYPE_MOUNT_SCRATCH: td_print_poolid_list(p, count); break;
    case TYPE_MEDIA_TYPE: td_print_media_type_list(p, count); break;
    default: {
      // The line needs at most 27 bytes: 15 for the words, 11 for the lowest 32-bit number with
      // its sign, and the newline.
      char* out = td_out_reserve(40);
      std::memcpy(out, "Invalid type : ", 15);
      out = td_put_signed(out + 15, type);
      *out++ = '\n';
      td_out_commit(out);
      break;
    }
  }
}

// Prints status, type and identifier in record order. The type is read a second time as a value,
// because it decides how the bytes of the identifier are to be understood.
void td_decode_resp_status(const uint8_t* p) {
  td_print_status(p);
  td_print_type(p + offsetof(RESPONSE_STATUS, type));
  auto type = static_cast<TYPE>(st_i32(p + offsetof(RESPONSE_STATUS, type)));
  constexpr std::size_t id_at = offsetof(RESPONSE_STATUS, identifier), id_size = sizeof(RESPONSE_STATUS::identifier);
  // The width is that of the whole identifier field, whatever the type, so the hex column also
  // shows bytes that a shorter identifier does not use.
  td_print("identifier", p + id_at, id_size, st_identifier(type, p + id_at, id_size));
}
