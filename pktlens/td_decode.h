// Packet decoding of the trace decoder: the report of one packet, its CSI
// and message headers, the acknowledge body and the request bodies.
#ifndef TOLMA_PKTLENS_TD_DECODE_H
#define TOLMA_PKTLENS_TD_DECODE_H

#include <cstdint>

#include "defs.h"

// Prints the report of the packet held in td_msg_buf and td_ascii_buf.
void td_decode_packet(unsigned byte_count);
// The summary lines; settles the acknowledge kind.
void td_critical_info(const uint8_t* msg, unsigned byte_count);
// The CSI header section in its RPC and ADI forms (p: packet start).
void td_csi_header_rpc(const uint8_t* p);
void td_csi_header_adi(const uint8_t* p);
// The message header section; returns the packet version (0 when the header
// is not extended).
int32_t td_msg_header(const uint8_t* msg);
void td_decode_ack(int32_t version);

// Request bodies. The return value is informational only.
int td_decode_req(int32_t version, COMMAND command);

// The line that opens a body, "\nVersion V COMMAND KIND\n" (KIND "Request"
// or "Response"), and the line of a version without a decoder.
void td_version_line(int32_t version, COMMAND command, const char* kind);
void td_invalid_version(int32_t version);  // "Invalid version: V, unable to decode!\n"

// Body-less commands and commands without a body decoder; shared by the
// request and the response side.
void td_invalid_command(int32_t version);  // "\nInvalid Command, unable to decode!\n"
void td_idle_command(int32_t version);     // "Idle command has no command specific portion\n"
void td_start_command(int32_t version);    // "Start command has no command specific portion\n"

void td_audit_req(int32_t version);
void td_cancel_req(int32_t version);
void td_dismount_req(int32_t version);
void td_eject_req(int32_t version);
void td_enter_req(int32_t version);
void td_venter_req(int32_t version);
void td_mount_req(int32_t version);
void td_query_req(int32_t version);
void td_vary_req(int32_t version);
void td_set_scratch_req(int32_t version);
void td_define_pool_req(int32_t version);
void td_delete_pool_req(int32_t version);
void td_set_clean_req(int32_t version);
void td_mount_scratch_req(int32_t version);
void td_lock_req(int32_t version);
void td_set_cap_req(int32_t version);

// Trace input: reads standard input to its end and decodes every packet.
void td_get_packet();

#endif
