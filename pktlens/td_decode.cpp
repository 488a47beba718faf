// The report of one packet: summary, CSI header, message header and the
// acknowledge body.
#include <cstddef>
#include <cstring>

#include "acs_responses.h"
#include "cl_names.h"
#include "csi_header.h"
#include "message_header.h"
#include "td_decode.h"
#include "td_decode_resp.h"
#include "td_out.h"
#include "td_print.h"

namespace {

// Option texts: the longest, all six message option words joined by '|',
// is 55 characters.
char str_buffer[64];

// The raw header value is the index, so the order of the strings is the mapping: protocol 2 prints
// CSI_PROTOCOL_UDP. The protocol and connect tables hold the invalid text in slot 0, so their real
// names start at 1.
const char* const csi_syntax[] = {"CSI_SYNTAX_NONE", "CSI_SYNTAX_XDR"};
const char* const csi_protocol[] = {"INVALID ENTRY", "CSI_PROTOCOL_TCP", "CSI_PROTOCOL_UDP", "CSI_PROTOCOL_ADI"};
const char* const csi_connect[] = {"INVALID ENTRY", "CSI_CONNECT_RPCSOCK", "CSI_CONNECT_ADI"};

// N is deduced from the table, so a name added at the end widens the accepted range by itself.
// Negative values are refused before the index is used. For example, value 2 is out of range for
// csi_syntax, which has two entries, but names UDP in csi_protocol.
template <std::size_t N>
const char* st_csi_name(const char* const (&table)[N], int32_t value) {
  if (value < 0 || value >= static_cast<int32_t>(N)) return "INVALID ENTRY";
  return table[value];
}

// Gives the 32 bits a signed meaning, so 0xFFFFFFFF reads as -1. Versions and commands are read
// this way, and later range tests must therefore allow for negative values.
int32_t st_i32(const uint8_t* p) { return static_cast<int32_t>(td_get_u32(p)); }

struct ST_OPTION_WORD {
  uint32_t bit;
  const char* word;
};

// Words appear in table order, whatever the bit values are. With all six bits set, st_option_text
// writes 50 letters and 6 bars, 56 of the 64 bytes of str_buffer. It does not check the space, so
// a longer table needs a larger buffer.
const ST_OPTION_WORD st_message_words[] = {
    {FORCE, "FORCE"},   {INTERMEDIATE, "INTERMEDIATE"}, {ACKNOWLEDGE, "ACKNOWLEDGE"}, {READONLY, "READONLY"},
    {BYPASS, "BYPASS"}, {EXTENDED, "EXTENDED"}};
const ST_OPTION_WORD st_extended_words[] = {{WAIT, "WAIT"},       {RESET, "RESET"},
                                            {VIRTUAL, "VIRTUAL"}, {CONTINUOUS, "CONTINUOUS"},
                                            {RANGE, "RANGE"},     {CLEAN_DRIVE, "CLEAN_DRIVE"}};

// Appends each matching word with a bar behind it, then turns the last bar into the terminator:
// FORCE and READONLY build "FORCE|READONLY|" and return "FORCE|READONLY". The result lies in
// str_buffer, which the next option or version text overwrites, so it must be printed before
// another is made. Unknown bits next to known ones leave no trace in the text.
template <std::size_t N>
const char* st_option_text(const ST_OPTION_WORD (&words)[N], uint32_t value) {
  if (value == 0) return "NONE";
  std::size_t used = 0;
  for (const auto& entry : words) {
    if ((value & entry.bit) == 0) continue;
    std::size_t n = std::strlen(entry.word);
    std::memcpy(str_buffer + used, entry.word, n);
    used += n;
    str_buffer[used++] = '|';
  }
  // Bits are set but none is in the table. This return also keeps used - 1 below from wrapping
  // around at zero.
  if (used == 0) return "INVALID OPTION";
  str_buffer[used - 1] = '\0';  // the last '|'
  return str_buffer;
}

const char* st_msg_opts(uint8_t options) { return st_option_text(st_message_words, options); }
const char* st_ext_opts(uint32_t options) { return st_option_text(st_extended_words, options); }

// Builds the text without a blank, so version 4 gives "VERSION4". It shares str_buffer with the
// option texts, and the longest 32-bit number needs 7 + 11 + 1 = 19 bytes.
const char* st_version(int32_t version) {
  std::memcpy(str_buffer, "VERSION", 7);
  *td_put_signed(str_buffer + 7, version) = '\0';
  return str_buffer;
}

// The static buffer fits the longest dotted address of four bytes, 15 characters and the
// terminator. Each call overwrites the text of the call before.
const char* st_in_addr(const uint8_t* p) {
  static char text[16];
  uint8_t b[sizeof(CSI_SOCKADDR_IN::sin_addr)];
  td_copy(b, p, sizeof b);
  *td_put_dotted(text, b, sizeof b) = '\0';
  return text;
}

// "LABEL TEXT\n" of the summary lines: the label pre-padded to 20 columns.
void st_summary_line(const char (&label)[21], const char* text) {
  std::size_t n = std::strlen(text);
  // Reserves exactly what is written below: 20 label columns, the text and the newline. No
  // terminator is stored, and the commit receives the position just behind the newline.
  char* out = td_out_reserve(20 + n + 1);
  // The parameter is a reference to an array of 21 characters, so a literal of any other length
  // does not compile and these 20 bytes are there to copy.
  std::memcpy(out, label, 20);
  std::memcpy(out + 20, text, n);
  out[20 + n] = '\n';
  td_out_commit(out + 20 + n + 1);
}

// Hides the password of the message at msg in the hex text: its 64 bytes
// show as asterisks on its own line and in the dump.
void st_mask_password(const uint8_t* msg) {
  const uint8_t* password = msg + offsetof(MESSAGE_HEADER, access_id) + offsetof(ACCESSID, password);
  std::size_t room = td_room(password);
  if (room == 0) return;
  // Turns the place in the packet buffer into a place in the hex text, which has two digits per
  // byte. A password at byte 100 starts at digit 200, and its 64 bytes cover digits 200 to 327.
  // The loop also stops at td_ascii_len, so a packet cut short has only its existing digits
  // replaced.
  std::size_t first = 2 * (TD_MSG_BUF_SIZE - room);
  for (std::size_t i = first; i < first + 2 * PASSWORD_SIZE && i < td_ascii_len; ++i) td_ascii_buf[i] = '*';
}

}  // namespace

void td_critical_info(const uint8_t* msg, unsigned byte_count) {
  st_summary_line("Type of command:    ",
                  cl_command(static_cast<COMMAND>(st_i32(msg + offsetof(MESSAGE_HEADER, command)))));
  // The acknowledge bit in the packet overrides the kind that td_packet_type held on entry.
  if ((td_get_u8(msg + offsetof(MESSAGE_HEADER, message_options)) & ACKNOWLEDGE) != 0) td_packet_type = TD_ACKNOWLEDGE;
  // Any kind outside the known range is treated as a response. This also bounds the index into
  // packet_type on the next line and leaves td_decode_packet a settled value to switch on.
  if (td_packet_type < TD_REQUEST || td_packet_type > TD_ACKNOWLEDGE) td_packet_type = TD_RESPONSE;
  st_summary_line("Type of Packet:     ", packet_type[td_packet_type]);
  st_summary_line("Bytes in Packet:    ", td_utoa(byte_count));
  td_out_literal("\n");
}

// Values are taken from the local copy h, while td_print also receives the address and size of
// each field in the packet itself. Both must name the same field, so a changed line needs all its
// parts changed together.
void td_csi_header_rpc(const uint8_t* p) {
  CSI_HEADER h;
  td_copy(&h, p, sizeof h);
  td_out_literal("\nCSI HEADtER:\n");
  td_print("xid.addr", p + offsetof(CSI_HEADER, xid), sizeof h.xid.addr, td_net_addr(p));
  td_print("xid.pid", p + offsetof(CSI_HEADER, xid) + offsetof(CSI_XID, pid), sizeof h.xid.pid, td_utoa(h.xid.pid));
  td_print("xid.seq_num", p + offsetof(CSI_HEADER, xid) + offsetof(CSI_XID, seq_num), sizeof h.xid.seq_num,
           td_utoa(h.xid.seq_num));
  td_print("ssi_identifier", p + offsetof(CSI_HEADER, ssi_identifier), sizeof h.ssi_identifier,
           td_utoa(h.ssi_identifier));
  td_print("syntax", p + offsetof(CSI_HEADER, syntax), sizeof h.syntax, st_csi_name(csi_syntax, h.syntax));
  td_print("protocol", p + offsetof(CSI_HEADER, proto), sizeof h.proto, st_csi_name(csi_protocol, h.proto));
  td_print("connect_type", p + offsetof(CSI_HEADER, connect_type), sizeof h.connect_type,
           st_csi_name(csi_connect, h.connect_type));
  td_out_literal("\n");
  const uint8_t* handle = p + offsetof(CSI_HEADER, handle);
  td_print("handle.program", handle + offsetof(CSI_HANDLE, program), sizeof h.handle.program,
           td_utoa(h.handle.program));
  td_print("handle.version", handle + offsetof(CSI_HANDLE, version), sizeof h.handle.version,
           td_utoa(h.handle.version));
  td_print("handle.proc", handle + offsetof(CSI_HANDLE, proc), sizeof h.handle.proc, td_utoa(h.handle.proc));
  td_out_literal("\n");
  const uint8_t* raddr = p + offsetof(CSI_HEADER, raddr);
  td_print("raddr.sin.family", raddr + offsetof(CSI_SOCKADDR_IN, sin_family), sizeof h.raddr.sin_family,
           td_stoa(h.raddr.sin_family));
  td_print("raddr.sin.port", raddr + offsetof(CSI_SOCKADDR_IN, sin_port), sizeof h.raddr.sin_port,
           td_ustoa(h.raddr.sin_port));
  td_print("raddr.sin_addr", raddr + offsetof(CSI_SOCKADDR_IN, sin_addr), sizeof h.raddr.sin_addr,
           st_in_addr(raddr + offsetof(CSI_SOCKADDR_IN, sin_addr)));
}

// The ADI header is flat, with client names and procedures where the RPC form has an address, a
// program and a version, and it has no socket address section. Syntax, protocol and connect type
// use the same name tables as the RPC form.
void td_csi_header_adi(const uint8_t* p) {
  CSI_ADI_HEADER h;
  td_copy(&h, p, sizeof h);
  td_out_literal("\nCSI HEADER:\n");
  td_print("xid.client_name", p + offsetof(CSI_ADI_HEADER, xid_client_name), CSI_ADI_NAME_SIZE,
           td_text(p + offsetof(CSI_ADI_HEADER, xid_client_name), CSI_ADI_NAME_SIZE));
  td_print("xid.procedure", p + offsetof(CSI_ADI_HEADER, xid_procedure), sizeof h.xid_procedure,
           td_utoa(h.xid_procedure));
  td_print("xid.pid", p + offsetof(CSI_ADI_HEADER, xid_pid), sizeof h.xid_pid, td_utoa(h.xid_pid));
  td_print("xid.seq_num", p + offsetof(CSI_ADI_HEADER, xid_seq_num), sizeof h.xid_seq_num, td_utoa(h.xid_seq_num));
  td_print("ssi_identifier", p + offsetof(CSI_ADI_HEADER, ssi_identifier), sizeof h.ssi_identifier,
           td_utoa(h.ssi_identifier));
  td_print("syntax", p + offsetof(CSI_ADI_HEADER, syntax), sizeof h.syntax, st_csi_name(csi_syntax, h.syntax));
  td_print("protocol", p + offsetof(CSI_ADI_HEADER, proto), sizeof h.proto, st_csi_name(csi_protocol, h.proto));
  td_print("connect_type", p + offsetof(CSI_ADI_HEADER, connect_type), sizeof h.connect_type,
           st_csi_name(csi_connect, h.connect_type));
  td_print("handle.client_name", p + offsetof(CSI_ADI_HEADER, handle_client_name), CSI_ADI_NAME_SIZE,
           td_text(p + offsetof(CSI_ADI_HEADER, handle_client_name), CSI_ADI_NAME_SIZE));
  td_print("handle.procedure", p + offsetof(CSI_ADI_HEADER, handle_procedure), sizeof h.handle_procedure,
           td_utoa(h.handle_procedure));
}

// Besides printing, this stores td_mopts and td_xopts, which the request decoders test later, so
// it must run before any body is decoded.
int32_t td_msg_header(const uint8_t* msg) {
  td_out_literal("\nMESSAGE HEADER:\n");
  td_print("packet_id", msg + offsetof(MESSAGE_HEADER, packet_id), sizeof(MESSAGE_HEADER::packet_id),
           td_ustoa(td_get_u16(msg)));
  td_print_command(msg + offsetof(MESSAGE_HEADER, command));
  td_mopts = td_get_u8(msg + offsetof(MESSAGE_HEADER, message_options));
  td_print("message_options", msg + offsetof(MESSAGE_HEADER, message_options), sizeof(MESSAGE_HEADER::message_options),
           st_msg_opts(td_mopts));
  // A short header ends here and counts as version 0. td_xopts is not updated on this path, so
  // body code has to check EXTENDED or the version before relying on it, as td_enter_req and
  // td_eject_req do.
  if ((td_mopts & EXTENDED) == 0) return 0;

  int32_t version = st_i32(msg + offsetof(MESSAGE_HEADER, version));
  td_print("version", msg + offsetof(MESSAGE_HEADER, version), sizeof(MESSAGE_HEADER::version), st_version(version));
  td_xopts = td_get_u32(msg + offsetof(MESSAGE_HEADER, extended_options));
  td_print("extended_options", msg + offsetof(MESSAGE_HEADER, extended_options),
           sizeof(MESSAGE_HEADER::extended_options), st_ext_opts(td_xopts));
  td_print_lockid(msg + offsetof(MESSAGE_HEADER, lock_id));
  const uint8_t* access = msg + offsetof(MESSAGE_HEADER, access_id);
  td_print_userid(access + offsetof(ACCESSID, user_id));
  // Must come before the password line and before td_hex_dump, since both show the hex text that
  // is changed here.
  st_mask_password(msg);
  td_print("password", access + offsetof(ACCESSID, password), PASSWORD_SIZE, "");
  return version;
}

void td_version_line(int32_t version, COMMAND command, const char* kind) {
  const char* name = cl_command(command);
  const std::size_t name_len = std::strlen(name);
  const std::size_t kind_len = std::strlen(kind);
  // The 40 extra bytes cover the fixed parts: 9 for the opening, at most 11 for the number, two
  // blanks and the newline, 23 in all.
  char* out = td_out_reserve(name_len + kind_len + 40);
  std::memcpy(out, "\nVersion ", 9);
  out = td_put_signed(out + 9, version);
  *out++ = ' ';
  std::memcpy(out, name, name_len);
  out += name_len;
  *out++ = ' ';
  std::memcpy(out, kind, kind_len);
  out += kind_len;
  *out++ = '\n';
  td_out_commit(out);
}

void td_invalid_version(int32_t version) {
  // The longest line takes 17 + 11 + 20 = 48 bytes, which fits the 60 reserved.
  char* out = td_out_reserve(60);
  std::memcpy(out, "Invalid version: ", 17);
  out = td_put_signed(out + 17, version);
  std::memcpy(out, ", unable to decode!\n", 20);
  td_out_commit(out + 20);
}

// The status and the message id are both located from the same body start, which depends on the
// packet version.
void td_decode_ack(int32_t version) {
  td_out_literal("\nACKNOWLEDGE RESPONSE:\n");
  const uint8_t* body = td_body(version);
  td_decode_resp_status(body);
  td_print_msgid(body + offsetof(ACKNOWLEDGE_RESPONSE, message_id));
}

void td_decode_packet(unsigned byte_count) {
  // Shifts the base by the difference of the two CSI header sizes, so that the message header lies
  // TD_CSI_RPC_SIZE bytes behind td_msg_ptr in both protocols. This has to be set before the
  // message start is asked for.
  td_msg_ptr = td_adi_protocol ? td_msg_buf + (TD_CSI_ADI_SIZE - TD_CSI_RPC_SIZE) : td_msg_buf;
  const uint8_t* msg = td_msg_start();

  // Runs first because it settles td_packet_type, which selects the body decoder below.
  td_critical_info(msg, byte_count);
  td_print_header();
  if (td_adi_protocol) {
    // The CSI decoders get the true packet start, not the shifted td_msg_ptr.
    td_csi_header_adi(td_msg_buf);
  } else {
    td_csi_header_rpc(td_msg_buf);
  }
  // Has to precede the switch: it yields the version and sets the option globals that the body
  // decoders read.
  int32_t version = td_msg_header(msg);
  auto command = static_cast<COMMAND>(st_i32(msg + offsetof(MESSAGE_HEADER, command)));
  switch (td_packet_type) {
    case TD_REQUEST: td_decode_req(version, command); break;
    case TD_ACKNOWLEDGE: td_decode_ack(version); break;
    default: td_decode_resp(version, command); break;
  }
  // Comes after td_msg_header, so that the password digits are already masked in the dump.
  td_hex_dump();
  td_out_literal("\n================================================================================\n\n");
  td_out_packet_done();
}
