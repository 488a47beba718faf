// Response decoders of the trace decoder, one per response kind. Each prints
// the body of the current packet (td_msg_buf) for the given packet version;
// td_decode_resp (td_decode_resp.h) chooses among them by command.
#ifndef TOLMA_PKTLENS_TD_RESP_H
#define TOLMA_PKTLENS_TD_RESP_H

#include <cstdint>

void td_audit_resp(int32_t version);
void td_cancel_resp(int32_t version);
void td_dismount_resp(int32_t version);
// Eject and enter responses, and intermediate audit responses.
void td_eject_enter(int32_t version);
void td_mount_resp(int32_t version);
void td_query_resp(int32_t version);
void td_vary_resp(int32_t version);
void td_set_cap_resp(int32_t version);
// These responses have no version 0 form; their bodies are always read
// behind the extended message header, whatever the header says.
void td_set_scratch_resp(int32_t version);
void td_define_pool_resp(int32_t version);
void td_delete_pool_resp(int32_t version);
void td_set_clean_resp(int32_t version);
void td_mount_scratch_resp(int32_t version);
void td_lock_resp(int32_t version);
void td_query_lock_resp(int32_t version);

#endif
