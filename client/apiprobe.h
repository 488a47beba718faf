// The API test driver: the shared state of the driver, its tests and the
// helpers that show or check the responses.
//
// Every request of the client API is exercised in a fixed order. In display
// mode the fields of every response are printed; in check mode (-c) they are
// compared with the answers of the prepared test server and a line is
// printed for every difference.
#ifndef APIPROBE_APIPROBE_H
#define APIPROBE_APIPROBE_H

#include <cstdint>

#include "acs_query.h"
#include "acs_responses.h"
#include "acsapi.h"

namespace apiprobe {

// --- Shared state --------------------------------------------------------

constexpr int SELF_SIZE = 50;
constexpr int VOLUME_COUNT = 42;

extern char self[SELF_SIZE];                                 // name of the running test, label of its lines
extern unsigned short s;                                     // sequence number of the running test's request
extern STATUS status;                                        // result of the latest API call
extern unsigned char rbuf[ACS_RESPONSE_BUFFER_SIZE];         // latest response delivered by acs_response
extern unsigned short req_id;                                // request id of the latest response
extern unsigned short seq_nmbr;                              // sequence number of the latest response
extern ACS_RESPONSE_TYPE type;                               // type of the latest response
extern int p_version;                                        // packet version in use
extern int check_mode;                                       // 1 in check mode, 0 in display mode
extern char volumes[VOLUME_COUNT][EXTERNAL_LABEL_SIZE + 1];  // "PB1000" to "PB1041"
extern const char* const fin_resp_str;                       // "FINAL RESPONSE"

// The driver: banner, options, the 56 steps. Returns the exit status of a
// complete run (0); a test that cannot go on ends the process itself.
int apiprobe_main(int argc, char** argv);

// Ends the process with `code` after flushing the output.
[[noreturn]] void exit_flushed(int code);

// Sets `self` to `name` (cut to fit).
void set_self(const char* name);

// --- The tests -------------------------------------------------------------
// Each takes one argument (meaningful for the access, idle and vary tests)
// and returns it.

int c_set_access(int set);
int c_query_server(int);
int c_query_acs(int);
int c_query_cap(int);
int c_query_clean(int);
int c_query_drive(int);
int c_query_lsm(int);
int c_query_mm_info(int);
int c_query_mount(int);
int c_query_mount_scratch(int);
int c_query_pool(int);
int c_query_port(int);
int c_query_request(int);
int c_query_scratch(int);
int c_query_volume(int);
int c_query_lock_drive(int);
int c_query_lock_volume(int);
int c_audit_server(int);
int c_audit_acs(int);
int c_audit_lsm(int);
int c_audit_panel(int);
int c_audit_subpanel(int);
int c_clear_lock_drive(int);
int c_clear_lock_volume(int);
int c_cancel(int);
int c_define_pool(int);
int c_delete_pool(int);
int c_dismount(int);
int c_eject(int);
int c_enter(int);
int c_idle(int force);
int c_start(int);
int c_lock_drive(int);
int c_lock_volume(int);
int c_mount(int);
int c_mount_scratch(int);
int c_set_cap(int);
int c_set_clean(int);
int c_set_scratch(int);
int c_unlock_drive(int);
int c_unlock_volume(int);
int c_vary_drive(int state);
int c_vary_port(int state);
int c_vary_cap(int state);
int c_vary_lsm(int state);
int c_vary_acs(int state);
int c_venter(int);
int c_xeject(int);

// --- Response headers ----------------------------------------------------

int show_ack_res(int seq, int expected_mopts, int expected_eopts, int expected_lock_id);
int show_int_resp_hdr(int unused);
int show_final_resp_hdr(int unused);
int show_audit_int_res(int unused);
// 1 when the latest final response carries no record, else 0.
int no_variable_part();

// --- Name helpers (texts last until the same helper runs again) ------------

const char* reqtostr(int request_kind);
const char* rttostr(int response_type);
const char* decode_mopts(unsigned char options);
const char* decode_vers(int version);
const char* decode_eopts(uint32_t options);
const char* cap_mode_text(CAP_MODE mode);
const char* cap_priority_text(CAP_PRIORITY priority);
// Drive and media type names, written into the caller's buffer.
const char* drive_type_text(int drive_type, char* buffer, int size);
const char* media_type_text(int media_type, char* buffer, int size);
const char* pool_attributes_text(uint32_t attributes);

// --- Display and check helpers ---------------------------------------------
// A null status (or state) pointer skips that line or comparison.

int show_state(int index, STATE state);
int chk_state(int index, STATE got, STATE expected);
int show_freecells(int index, int freecells);
int chk_freecells(int index, int got, int expected);
int show_requests(int index, const REQ_SUMMARY& requests);
int chk_requests(const REQ_SUMMARY& got, const REQ_SUMMARY& expected);
int show_acs_status(int index, const QU_ACS_STATUS& entry);
// Compares the whole ACS query record; `expected_ids` holds `expected_count`
// ACS numbers.
int chk_acs_status(int expected_count, const QUERY_ACS_RESPONSE& got, const ACS* expected_ids);
int show_lsm_id(int index, const STATUS* st, LSMID lsm_id);
int chk_lsm_id(int index, const STATUS* st, STATUS expected_status, LSMID got, LSMID expected);
int show_panel_info(int index, const STATUS* st, PANELID panel_id);
int chk_panel_info(int index, const STATUS* st, STATUS expected_status, PANELID got, PANELID expected);
int show_cellid(int index, const STATUS* st, CELLID cell_id);
int chk_cellid(int index, CELLID got, CELLID expected);
int show_vol_info(int index, const STATUS* st, const VOLID& vol_id);
int chk_vol_info(int index, const STATUS* st, STATUS expected_status, const VOLID& got, const VOLID& expected);
int show_drv_info(int index, const STATUS* st, DRIVEID drive_id);
int chk_drv_info(int index, const STATUS* st, STATUS expected_status, DRIVEID got, DRIVEID expected);
int show_drv_status(int index, const QU_DRIVE_STATUS& entry);
int chk_drv_status(int index, const QU_DRIVE_STATUS& got, const QU_DRIVE_STATUS& expected);
int show_drive_type(int index, DRIVE_TYPE drive_type);
int chk_drive_type(int index, DRIVE_TYPE got, DRIVE_TYPE expected);
int show_media_type(int index, MEDIA_TYPE media_type);
int chk_media_type(int index, MEDIA_TYPE got, MEDIA_TYPE expected);
int show_media_info(int index, const MEDIA_INFO& info);
int chk_media_info(int index, const MEDIA_INFO& got, const MEDIA_INFO& expected);
int show_drive_type_info(int index, const DRIVE_TYPE_INFO& info);
int chk_drive_type_info(int index, const DRIVE_TYPE_INFO& got, const DRIVE_TYPE_INFO& expected);
int show_usage(const QU_CLEAN_STATUS& entry);
int chk_usage(int index, const QU_CLEAN_STATUS& got, const QU_CLEAN_STATUS& expected);
int show_cap_requested(CAPID cap_id);
int show_cap_info(int index, const STATUS* st, CAPID cap_id);
int chk_cap_info(int first, int second, const STATUS* st, STATUS expected_status, CAPID got, CAPID expected);
int show_cap_misc(int index, const STATE* state, CAP_MODE mode, CAP_PRIORITY priority);
int chk_cap_misc(int index, const STATE* state, STATE expected_state, CAP_MODE got_mode, CAP_MODE expected_mode,
                 CAP_PRIORITY got_priority, CAP_PRIORITY expected_priority);
int show_pool_misc(uint32_t low_water_mark, uint32_t high_water_mark, uint32_t attributes);
int chk_pool_misc(uint32_t got_low, uint32_t expected_low, uint32_t got_high, uint32_t expected_high,
                  uint32_t got_attributes, uint32_t expected_attributes);
int show_pool_info(int index, const STATUS* st, POOLID pool_id);
int chk_pool_info(int index, POOLID got, const STATUS* st, POOLID expected, STATUS expected_status);
int show_port_info(int index, PORTID port_id, STATE state, STATUS port_status);
int chk_port_info(int index, PORTID got, PORTID expected, STATE got_state, STATE expected_state, STATUS got_status,
                  STATUS expected_status);
int show_req_status(int index, const QU_REQ_STATUS& entry);
int chk_req_status(int index, const QU_REQ_STATUS& got, const QU_REQ_STATUS& expected);
int show_lock_info(int index, LOCKID lock_id, uint32_t duration, uint32_t pending, const USERID& user_id);
int chk_lock_info(int index, LOCKID got_lock_id, LOCKID expected_lock_id, uint32_t got_duration,
                  uint32_t expected_duration, uint32_t got_pending, uint32_t expected_pending, const USERID& got_user,
                  const char* expected_user);
// Walk `count` lock results. In check mode entry i is compared with the
// expected label (drive) i; entries beyond `expected_count` are compared
// with an empty one.
int show_lo_vol_status(int count, const LO_VOL_STATUS* first, const VOLID* expected, int expected_count);
int show_lo_drv_status(int count, const LO_DRV_STATUS* first, const DRIVEID* expected, int expected_count);

}  // namespace apiprobe

#endif
