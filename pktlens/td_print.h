// Report layout and field printers of the packet trace decoder, and the
// decoder's process-wide state.
//
// Every field of a packet is printed through td_print with the address of
// the field inside td_msg_buf. Field addresses may run past the end of the
// buffer (a count or an offset taken from a packet): every read goes through
// the bounded accessors below, which give zero for bytes outside the buffer,
// and td_print shows only the hex text that the packet holds. The buffer is
// cleared before each packet, so bytes beyond those gathered read as zero.
//
// All output goes to the report buffer (td_out.h), which writes it to
// standard output. The number-to-text functions return a static buffer that
// the next call of any of them overwrites.
#ifndef TOLMA_PKTLENS_TD_PRINT_H
#define TOLMA_PKTLENS_TD_PRINT_H

#include <cstddef>
#include <cstdint>

#include "csi_header.h"
#include "defs.h"
#include "message_header.h"

// ---------------------------------------------------------------------------
// Process-wide state of the current packet.

// A traced packet is held whole up to the size of the largest message.
constexpr std::size_t TD_MSG_BUF_SIZE = MAX_MESSAGE_SIZE;
constexpr std::size_t TD_ASCII_BUF_SIZE = 2 * TD_MSG_BUF_SIZE + 1;

// Size of the CSI header in front of the message: the RPC form; with the ADI
// form td_msg_ptr stands 36 bytes into the packet so that the message always
// starts at td_msg_ptr + TD_CSI_RPC_SIZE.
constexpr int TD_CSI_RPC_SIZE = sizeof(CSI_HEADER);
constexpr int TD_CSI_ADI_SIZE = sizeof(CSI_ADI_HEADER);

// Body offsets inside the message: a version 0 message (no EXTENDED bit) has
// its body behind a 12-byte header, every other one behind the 168-byte one.
constexpr int TD_V0_BODY_OFFSET = V0_MESSAGE_HEADER_SIZE;
constexpr int TD_BODY_OFFSET = sizeof(MESSAGE_HEADER);
// A CAP id of packet versions 0 and 1: an ACS and an LSM, no CAP number.
constexpr std::size_t TD_V0_CAPID_SIZE = sizeof(LSMID);

// The bytes of the current packet; byte 0 is the first byte of the CSI header.
extern uint8_t td_msg_buf[TD_MSG_BUF_SIZE];
// The hex text of the current packet: two characters per byte, as they stood
// in the trace, NUL-terminated after the last pair.
extern char td_ascii_buf[TD_ASCII_BUF_SIZE];
// Number of hex characters in td_ascii_buf (twice the bytes gathered).
extern std::size_t td_ascii_len;

// Packet kinds and their names ("REQUEST", "RESPONSE", "ACKNOWLEDGE").
constexpr int32_t TD_REQUEST = 0;
constexpr int32_t TD_RESPONSE = 1;
constexpr int32_t TD_ACKNOWLEDGE = 2;
extern const char* const packet_type[3];

extern int32_t td_packet_type;     // kind of the current packet
extern int td_output_format;       // 0 long report, 1 short report (-s)
extern int td_adi_protocol;        // 0 RPC form of the CSI header, 1 ADI form (-a)
extern const uint8_t* td_msg_ptr;  // message start minus TD_CSI_RPC_SIZE
extern uint8_t td_mopts;           // message options of the current packet
extern uint32_t td_xopts;          // extended options of the last extended header

// Start of the message of the current packet.
const uint8_t* td_msg_start();
// Start of the body: message offset 12 for a version 0 message whose header
// is not extended, 168 for every other one.
const uint8_t* td_body(int32_t version);

// Headings of the body sections.
extern const char TD_FIXED_HEADING[];     // "  Fixed Portion:\n"
extern const char TD_VARIABLE_HEADING[];  // "\n  Variable Portion:\n"

// ---------------------------------------------------------------------------
// Bounded reads of td_msg_buf. A byte outside the buffer reads as zero.

// Bytes of the buffer from p to its end; 0 when p is outside the buffer.
std::size_t td_room(const uint8_t* p);
// Copies `width` bytes from p to out, zero for every byte outside the buffer.
void td_copy(void* out, const uint8_t* p, std::size_t width);
uint8_t td_get_u8(const uint8_t* p);
uint16_t td_get_u16(const uint8_t* p);  // big-endian
uint32_t td_get_u32(const uint8_t* p);  // big-endian
// The text stored in a character field of `width` bytes: up to its
// terminator and never beyond the field. Static buffer, overwritten by the
// next call.
const char* td_text(const uint8_t* p, std::size_t width);

// Removes every white-space character of `text` in place; returns `text`.
char* td_rm_space(char* text);

// ---------------------------------------------------------------------------
// Report layout.

// One field line (or several, wrapped): label, offset and width of the field
// in the packet, its hex text and `text`.
void td_print(const char* label, const uint8_t* field, unsigned width, const char* text);
// The column headings of the report.
void td_print_header();
// The message-contents dump of the current packet (its last line unended).
void td_hex_dump();

// Number to text, all into one static buffer.
const char* td_utoa(uint32_t value);        // "%u"
const char* td_ultoa(uint32_t value);       // "%lu"
const char* td_ltoa(int32_t value);         // "%ld"
const char* td_stoa(int32_t value);         // taken as signed 16-bit, "%d"
const char* td_ustoa(uint32_t value);       // taken as unsigned 16-bit, "%u"
const char* td_ctoa(int32_t value);         // taken as signed 8-bit, "%d"
const char* td_net_addr(const uint8_t* p);  // six bytes, "%u.%u.%u.%u.%u.%u"

// ---------------------------------------------------------------------------
// Field printers: each prints the field at p with its label and width.

void td_print_volid(const uint8_t* p);            // "volume_id", a VOLID
void td_print_volrange(const uint8_t* p);         // "volume_range", a VOLRANGE
void td_print_driveid(const uint8_t* p);          // "drive_id", a DRIVEID
void td_print_msgid(const uint8_t* p);            // "message_id", a MESSAGE_ID
void td_print_acs(const uint8_t* p);              // "acs_id", an ACS
void td_print_lsmid(const uint8_t* p);            // "lsm_id", an LSMID
void td_print_v0_capid(const uint8_t* p);         // "cap_id", TD_V0_CAPID_SIZE (versions 0 and 1)
void td_print_capid(const uint8_t* p);            // "cap_id", a CAPID
void td_print_cellid(const uint8_t* p);           // "cell_id", a CELLID
void td_print_portid(const uint8_t* p);           // "port_id", a PORTID
void td_print_poolid(const uint8_t* p);           // "pool_id", a POOLID
void td_print_panelid(const uint8_t* p);          // "panel_id", a PANELID
void td_print_subpanelid(const uint8_t* p);       // "subpanel_id", a SUBPANELID
void td_print_lockid(const uint8_t* p);           // "lock_id", a LOCKID
void td_print_userid(const uint8_t* p);           // "user_id", a USERID
void td_print_command(const uint8_t* p);          // "command", a COMMAND
void td_print_type(const uint8_t* p);             // "type", a TYPE
void td_print_count(const uint8_t* p);            // "count", 16 bits
void td_print_state(const uint8_t* p);            // "state", a STATE
void td_print_status(const uint8_t* p);           // "status", a STATUS
void td_print_freecells(const uint8_t* p);        // "freecells", 32 bits
void td_print_low_water_mark(const uint8_t* p);   // "low_water_mark", 32 bits
void td_print_high_water_mark(const uint8_t* p);  // "high_water_mark", 32 bits
void td_print_pool_attr(const uint8_t* p);        // "pool_attributes", 32 bits
void td_print_cur_use(const uint8_t* p);          // "cur_use", 16 bits
void td_print_max_use(const uint8_t* p);          // "max_use", 16 bits
void td_print_cap_priority(const uint8_t* p);     // "cap_priority", a CAP_PRIORITY
void td_print_media_type(const uint8_t* p);       // "media_type", a MEDIA_TYPE
void td_print_drive_type(const uint8_t* p);       // "drive_type", a DRIVE_TYPE
void td_print_location(const uint8_t* p);         // "location", a LOCATION
void td_print_cap_mode(const uint8_t* p);         // "cap_mode", a CAP_MODE
void td_print_clean_cart_cap(const uint8_t* p);   // "clean cart capability", a CLN_CART_CAPABILITY
void td_print_lock_dur(const uint8_t* p);         // "lock_duration", 32 bits
void td_print_lock_pend(const uint8_t* p);        // "lock_pending", 32 bits

// List printers: elements 0 to count - 1, element i at p + i * width. A list
// stops at the end of the buffer: an element that does not fit is not printed.
void td_print_volid_list(const uint8_t* p, uint16_t count);
void td_print_volrange_list(const uint8_t* p, uint16_t count);
void td_print_driveid_list(const uint8_t* p, uint16_t count);
void td_print_msgid_list(const uint8_t* p, uint16_t count);
void td_print_acs_list(const uint8_t* p, uint16_t count);
void td_print_lsmid_list(const uint8_t* p, uint16_t count);
void td_print_v0_capid_list(const uint8_t* p, uint16_t count);
void td_print_capid_list(const uint8_t* p, uint16_t count);
void td_print_portid_list(const uint8_t* p, uint16_t count);
void td_print_poolid_list(const uint8_t* p, uint16_t count);
void td_print_panelid_list(const uint8_t* p, uint16_t count);
void td_print_subpanelid_list(const uint8_t* p, uint16_t count);
void td_print_media_type_list(const uint8_t* p, uint16_t count);

// A list of identifiers of the kind `type` names; CAP ids are 2 bytes wide
// in versions 0 and 1. An unknown TYPE prints "Invalid type : %d\n".
void td_print_id_list(const uint8_t* p, int32_t type, uint16_t count, int32_t version);

// The 40-byte response status record: status, type, identifier.
void td_decode_resp_status(const uint8_t* p);

#endif
