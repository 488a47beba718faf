// The client API: what an application includes to talk to the library
// server through the SSI.
//
// Requests. Every request function builds one packet in the newest layout,
// converts it down to the packet version in force and hands it to the SSI,
// then returns at once; the server's acknowledgement, intermediate and final
// responses are read with acs_response, matched by the packet_id the caller
// chose. The first API call of a process sets up its communication (its own
// input socket, log forwarding to the event logger).
//
// What a request function returns:
//   STATUS_SUCCESS        the request was handed to the IPC layer;
//   the set-up's failure  on the first API call of the process only;
//   STATUS_INVALID_VALUE  a list count above MAX_ID_COUNT (42; logged with
//                         the function's name, nothing sent), or a null
//                         pointer where a record or a non-empty list is due;
//   a conversion failure  STATUS_INVALID_COMMAND, STATUS_INVALID_TYPE,
//                         STATUS_INVALID_MEDIA_TYPE, STATUS_COUNT_TOO_SMALL,
//                         STATUS_COUNT_TOO_LARGE: the request cannot be
//                         expressed in the packet version in force; nothing
//                         sent;
//   STATUS_IPC_FAILURE    the write to the SSI failed or no valid SSI socket
//                         name is configured (acs_enter returns it for every
//                         failure of the submission).
// Lists are the caller's arrays of `count` records; flags are non-zero for
// true. Lock ids go into the request header; requests without one send 0.
//
// Environment:
//   TOLMA_SSI_SOCKET      the SSI's socket (a decimal port), default "50004".
//                         Read until a valid value was found, then fixed for
//                         the process. A value with anything but the digits
//                         0-9, or longer than 16 characters, is refused (the
//                         log line "...Socket name supplied, <value>, has
//                         alphabetic characters.") and the request fails with
//                         STATUS_IPC_FAILURE. An empty value is taken and
//                         every later send fails.
//   TOLMA_PACKET_VERSION  2, 3 or 4 (default 4), read for every request;
//                         any other value means 4 and is warned about once.
//
// Error lines are logged with the function's name and composed in a
// 512-byte buffer; a longer line (a very long socket name quoted) is cut.
//
// Single-threaded: the library keeps process-wide state.
#ifndef TOLMA_ACSAPI_H
#define TOLMA_ACSAPI_H

#include "c_compat.h"

#include "cl_names.h"
#include "defs.h"
#include "identifier.h"
#include "message_header.h"

#include "acsapi_response.h"

TOLMA_EXTERN_C_BEGIN

// Sets the user id that every later request carries. `user_id` is a
// NUL-terminated text of at most 64 characters, or a null pointer for an empty
// user id. STATUS_INVALID_VALUE (and the user id unchanged) for a longer text.
TOLMA_API STATUS acs_set_access(const char* user_id);

// The packet version requests are sent in: 2, 3 or 4.
TOLMA_API int acs_get_packet_version(void);

// Printable names; unknown values give a static text that the next unknown
// lookup overwrites.
TOLMA_API const char* acs_status(STATUS status);
TOLMA_API const char* acs_command(COMMAND command);
TOLMA_API const char* acs_type(TYPE type);
TOLMA_API const char* acs_state(STATE state);

// Audits: the listed ACSs, LSMs, panels or subpanels, or the whole server.
// Cartridges found out of place are ejected through `cap_id`.
TOLMA_API STATUS acs_audit_acs(SEQ_NO packet_id, const ACS acs[], const CAPID* cap_id, uint16_t count);
TOLMA_API STATUS acs_audit_lsm(SEQ_NO packet_id, const LSMID lsm_id[], const CAPID* cap_id, uint16_t count);
TOLMA_API STATUS acs_audit_panel(SEQ_NO packet_id, const PANELID panel_id[], const CAPID* cap_id, uint16_t count);
TOLMA_API STATUS acs_audit_subpanel(SEQ_NO packet_id, const SUBPANELID subpanel_id[], const CAPID* cap_id,
                                    uint16_t count);
TOLMA_API STATUS acs_audit_server(SEQ_NO packet_id, const CAPID* cap_id);

// Cancels the request the server acknowledged under `message_id`.
TOLMA_API STATUS acs_cancel(SEQ_NO packet_id, REQ_ID message_id);

// Clears every lock on the listed drives or volumes.
TOLMA_API STATUS acs_clear_lock_drive(SEQ_NO packet_id, const DRIVEID drive_id[], uint16_t count);
TOLMA_API STATUS acs_clear_lock_volume(SEQ_NO packet_id, const VOLID volume_id[], uint16_t count);

// Scratch pools.
TOLMA_API STATUS acs_define_pool(SEQ_NO packet_id, uint32_t low_water_mark, uint32_t high_water_mark,
                                 uint32_t pool_attributes, const POOLID pool_id[], uint16_t count);
TOLMA_API STATUS acs_delete_pool(SEQ_NO packet_id, const POOLID pool_id[], uint16_t count);

// Mounts and dismounts. A mount names one drive; readonly and bypass set
// the READONLY and BYPASS options (BYPASS exists from packet version 4 on
// and is dropped for older versions).
TOLMA_API STATUS acs_mount(SEQ_NO packet_id, LOCKID lock_id, VOLID volume_id, DRIVEID drive_id, int readonly,
                           int bypass);
TOLMA_API STATUS acs_mount_scratch(SEQ_NO packet_id, LOCKID lock_id, POOL pool, DRIVEID drive_id,
                                   MEDIA_TYPE media_type);
TOLMA_API STATUS acs_dismount(SEQ_NO packet_id, LOCKID lock_id, VOLID volume_id, DRIVEID drive_id, int force);

// Ejects and enters through a CAP.
TOLMA_API STATUS acs_eject(SEQ_NO packet_id, LOCKID lock_id, const CAPID* cap_id, uint16_t count,
                           const VOLID volume_id[]);
TOLMA_API STATUS acs_xeject(SEQ_NO packet_id, LOCKID lock_id, const CAPID* cap_id, const VOLRANGE volume_range[],
                            uint16_t count);
TOLMA_API STATUS acs_enter(SEQ_NO packet_id, const CAPID* cap_id, int continuous);
TOLMA_API STATUS acs_venter(SEQ_NO packet_id, const CAPID* cap_id, uint16_t count, const VOLID volume_id[]);

// Idles and restarts the server.
TOLMA_API STATUS acs_idle(SEQ_NO packet_id, int force);
TOLMA_API STATUS acs_start(SEQ_NO packet_id);

// Locks. The lock requests carry `user_id` (64 bytes, all of which are
// sent) in place of the process's user id; wait asks the server to wait
// for a resource in use.
TOLMA_API STATUS acs_lock_drive(SEQ_NO packet_id, LOCKID lock_id, const USERID* user_id, const DRIVEID drive_id[],
                                int wait, uint16_t count);
TOLMA_API STATUS acs_lock_volume(SEQ_NO packet_id, LOCKID lock_id, const USERID* user_id, const VOLID volume_id[],
                                 int wait, uint16_t count);
TOLMA_API STATUS acs_unlock_drive(SEQ_NO packet_id, LOCKID lock_id, const DRIVEID drive_id[], uint16_t count);
TOLMA_API STATUS acs_unlock_volume(SEQ_NO packet_id, LOCKID lock_id, const VOLID volume_id[], uint16_t count);

// Queries. An empty list asks about every entity of the kind. The lock
// queries send `lock_id` only with an empty list.
TOLMA_API STATUS acs_query_acs(SEQ_NO packet_id, const ACS acs[], uint16_t count);
TOLMA_API STATUS acs_query_cap(SEQ_NO packet_id, const CAPID cap_id[], uint16_t count);
TOLMA_API STATUS acs_query_clean(SEQ_NO packet_id, const VOLID volume_id[], uint16_t count);
TOLMA_API STATUS acs_query_drive(SEQ_NO packet_id, const DRIVEID drive_id[], uint16_t count);
TOLMA_API STATUS acs_query_lock_drive(SEQ_NO packet_id, const DRIVEID drive_id[], LOCKID lock_id, uint16_t count);
TOLMA_API STATUS acs_query_lock_volume(SEQ_NO packet_id, const VOLID volume_id[], LOCKID lock_id, uint16_t count);
TOLMA_API STATUS acs_query_lsm(SEQ_NO packet_id, const LSMID lsm_id[], uint16_t count);
TOLMA_API STATUS acs_query_mm_info(SEQ_NO packet_id);
TOLMA_API STATUS acs_query_mount(SEQ_NO packet_id, const VOLID volume_id[], uint16_t count);
TOLMA_API STATUS acs_query_mount_scratch(SEQ_NO packet_id, const POOLID pool_id[], uint16_t count,
                                         MEDIA_TYPE media_type);
TOLMA_API STATUS acs_query_pool(SEQ_NO packet_id, const POOLID pool_id[], uint16_t count);
TOLMA_API STATUS acs_query_port(SEQ_NO packet_id, const PORTID port_id[], uint16_t count);
TOLMA_API STATUS acs_query_request(SEQ_NO packet_id, const REQ_ID message_id[], uint16_t count);
TOLMA_API STATUS acs_query_scratch(SEQ_NO packet_id, const POOLID pool_id[], uint16_t count);
TOLMA_API STATUS acs_query_server(SEQ_NO packet_id);
TOLMA_API STATUS acs_query_volume(SEQ_NO packet_id, const VOLID volume_id[], uint16_t count);

// Attributes of CAPs and volumes. set_clean and set_scratch switch the
// attribute off when `on` is 0.
TOLMA_API STATUS acs_set_cap(SEQ_NO packet_id, CAP_PRIORITY cap_priority, CAP_MODE cap_mode, const CAPID cap_id[],
                             uint16_t count);
TOLMA_API STATUS acs_set_clean(SEQ_NO packet_id, LOCKID lock_id, uint16_t max_use, const VOLRANGE volume_range[],
                               int on, uint16_t count);
TOLMA_API STATUS acs_set_scratch(SEQ_NO packet_id, LOCKID lock_id, POOL pool, const VOLRANGE volume_range[], int on,
                                 uint16_t count);

// Varies library components to `state`.
TOLMA_API STATUS acs_vary_acs(SEQ_NO packet_id, const ACS acs[], STATE state, int force, uint16_t count);
TOLMA_API STATUS acs_vary_cap(SEQ_NO packet_id, const CAPID cap_id[], STATE state, uint16_t count);
TOLMA_API STATUS acs_vary_drive(SEQ_NO packet_id, LOCKID lock_id, const DRIVEID drive_id[], STATE state,
                                uint16_t count);
TOLMA_API STATUS acs_vary_lsm(SEQ_NO packet_id, const LSMID lsm_id[], STATE state, int force, uint16_t count);
TOLMA_API STATUS acs_vary_port(SEQ_NO packet_id, const PORTID port_id[], STATE state, uint16_t count);

TOLMA_EXTERN_C_END

#endif
