// The catalogue of the headers and the request records (see
// record_catalogue.h): the IPC, message and CSI headers, the event-log and
// inform messages, the request bodies of version 4 and those of versions 3
// and 2 that differ. Body fields are named as the trace report labels them,
// header fields after their members.
#ifndef TOLMA_H_RECORD_CATALOGUE_REQUESTS_H
#define TOLMA_H_RECORD_CATALOGUE_REQUESTS_H

#include "acs_requests.h"
#include "acs_requests_v2v3.h"
#include "cl_el.h"
#include "cl_ipc.h"
#include "csi_header.h"
#include "ipc_header.h"
#include "message_header.h"
#include "record_catalogue.h"

namespace rc {

// ---------------------------------------------------------------------------
// Headers.

RC_RECORD(ipc_header, IPC_HEADER, RC_LEAF(IPC_HEADER, byte_count, U32), RC_LEAF(IPC_HEADER, module_type, TYPE),
          RC_LEAF(IPC_HEADER, options, U8), RC_LEAF(IPC_HEADER, seq_num, U32), RC_LEAF(IPC_HEADER, return_socket, TEXT),
          RC_LEAF(IPC_HEADER, return_pid, U32), RC_LEAF(IPC_HEADER, ipc_identifier, U32));
// The access identifier is flattened: user_id and password are two leaves of the header itself,
// not a nested record. The password has a kind of its own, PASSWORD, where other character fields
// of the headers use TEXT, so whoever walks the fields can tell it from ordinary text.
RC_RECORD(message_header, MESSAGE_HEADER, RC_LEAF(MESSAGE_HEADER, packet_id, U16),
          RC_LEAF(MESSAGE_HEADER, command, COMMAND), RC_LEAF(MESSAGE_HEADER, message_options, MESSAGE_OPTIONS),
          RC_LEAF(MESSAGE_HEADER, version, I32), RC_LEAF(MESSAGE_HEADER, extended_options, EXTENDED_OPTIONS),
          RC_LEAF(MESSAGE_HEADER, lock_id, LOCKID), RC_LEAF(MESSAGE_HEADER, access_id.user_id, USERID),
          RC_LEAF(MESSAGE_HEADER, access_id.password, PASSWORD));
// The nested members xid, handle and raddr are flattened into leaves, and each label is spelled
// out with the name of its parent as prefix, such as xid_pid or handle_proc. The prefix keeps
// apart values that would otherwise carry bare names like pid, version or proc. proto is labelled
// "protocol", as in the ADI header below.
RC_RECORD(csi_header, CSI_HEADER, RC_LEAF_AS(CSI_HEADER, xid.addr, NET_ADDR, "xid_addr"),
          RC_LEAF_AS(CSI_HEADER, xid.pid, U32, "xid_pid"), RC_LEAF_AS(CSI_HEADER, xid.seq_num, U32, "xid_seq_num"),
          RC_LEAF(CSI_HEADER, ssi_identifier, U32), RC_LEAF(CSI_HEADER, syntax, CSI_SYNTAX),
          RC_LEAF_AS(CSI_HEADER, proto, CSI_PROTOCOL, "protocol"), RC_LEAF(CSI_HEADER, connect_type, CSI_CONNECT),
          RC_LEAF_AS(CSI_HEADER, handle.program, U32, "handle_program"),
          RC_LEAF_AS(CSI_HEADER, handle.version, U32, "handle_version"),
          RC_LEAF_AS(CSI_HEADER, handle.proc, U32, "handle_proc"),
          RC_LEAF_AS(CSI_HEADER, raddr.sin_family, I16, "raddr_family"),
          RC_LEAF_AS(CSI_HEADER, raddr.sin_port, U16, "raddr_port"),
          RC_LEAF_AS(CSI_HEADER, raddr.sin_addr, IPV4, "raddr_addr"));
// Here the transaction id and the handle start with a client name in text, followed by a procedure
// number, where the other CSI header has a network address and a program, version and procedure.
// The members already carry their xid_ and handle_ prefixes, so proto alone needs a label. There
// is no return address.
RC_RECORD(csi_adi_header, CSI_ADI_HEADER, RC_LEAF(CSI_ADI_HEADER, xid_client_name, TEXT),
          RC_LEAF(CSI_ADI_HEADER, xid_procedure, U32), RC_LEAF(CSI_ADI_HEADER, xid_pid, U32),
          RC_LEAF(CSI_ADI_HEADER, xid_seq_num, U32), RC_LEAF(CSI_ADI_HEADER, ssi_identifier, U32),
          RC_LEAF(CSI_ADI_HEADER, syntax, CSI_SYNTAX), RC_LEAF_AS(CSI_ADI_HEADER, proto, CSI_PROTOCOL, "protocol"),
          RC_LEAF(CSI_ADI_HEADER, connect_type, CSI_CONNECT), RC_LEAF(CSI_ADI_HEADER, handle_client_name, TEXT),
          RC_LEAF(CSI_ADI_HEADER, handle_procedure, U32));

// The event-log message: the IPC header, then the log type and text.
RC_RECORD(event_log_message, EVENT_LOG_MESSAGE, RC_REC(EVENT_LOG_MESSAGE, ipc_header, ipc_header),
          RC_LEAF(EVENT_LOG_MESSAGE, log_type, I32), RC_LEAF(EVENT_LOG_MESSAGE, text, TEXT));
// The client's inform message about an IPC failure: its body behind both
// headers.
inline constexpr Field inform_body_fields[] = {from(RC_LEAF(INFORM_MESSAGE, status, STATUS), REQUEST_HEADER_SIZE),
                                               from(RC_LEAF(INFORM_MESSAGE, type, TYPE), REQUEST_HEADER_SIZE),
                                               from(RC_LEAF(INFORM_MESSAGE, identifier, TYPED_ID), REQUEST_HEADER_SIZE),
                                               from(RC_LEAF(INFORM_MESSAGE, error, U16), REQUEST_HEADER_SIZE)};
// The size leaves out the headers, so each field above goes through from() with the same
// REQUEST_HEADER_SIZE to count its offset from the start of the body. A member 4 bytes behind the
// headers thus belongs at offset 4 here. A field added without from() would lie too far back by
// the whole header size. The record is spelled out without RC_RECORD, hence its own compile-time
// check.
inline constexpr Record inform_body{"INFORM_BODY", sizeof(INFORM_MESSAGE) - REQUEST_HEADER_SIZE, inform_body_fields};
static_assert(fits(inform_body));

// ---------------------------------------------------------------------------
// Request bodies, version 4.

inline constexpr Typed audit_request_ids[] = {
    RC_TYPED_LEAVES(AUDIT_REQUEST, identifier.acs_id, TYPE_ACS, ACSID),
    RC_TYPED_LEAVES(AUDIT_REQUEST, identifier.lsm_id, TYPE_LSM, LSMID),
    RC_TYPED_LEAVES(AUDIT_REQUEST, identifier.panel_id, TYPE_PANEL, PANELID),
    RC_TYPED_LEAVES(AUDIT_REQUEST, identifier.subpanel_id, TYPE_SUBPANEL, SUBPANELID),
};
// The list finds its length and its element kind through the labels "count" and "type", which must
// match the two leaves before it. With type TYPE_LSM and count 2, the table picks
// identifier.lsm_id and two LSMIDs are read.
RC_RECORD(audit_request, AUDIT_REQUEST, RC_LEAF(AUDIT_REQUEST, cap_id, CAPID), RC_LEAF(AUDIT_REQUEST, type, TYPE),
          RC_LEAF(AUDIT_REQUEST, count, COUNT),
          RC_LIST_BY(AUDIT_REQUEST, identifier, "count", "type", audit_request_ids));
// The body is one message id, with neither a count nor a type to select by.
RC_RECORD(cancel_request, CANCEL_REQUEST, RC_LEAF(CANCEL_REQUEST, message_id, MSGID));
// Both rows are views of the one member identifier, so the TYPE in the message decides which view
// is valid. A new lockable type needs a row here and one in each of the lock tables of the
// response catalogue.
inline constexpr Typed lock_request_ids[] = {
    RC_TYPED_LEAVES(LOCK_REQUEST, identifier.drive_id, TYPE_DRIVE, DRIVEID),
    RC_TYPED_LEAVES(LOCK_REQUEST, identifier.volume_id, TYPE_VOLUME, VOLID),
};
// No fallback is passed to the list here, whereas the lock response bodies name a volume element
// for types outside their tables.
RC_RECORD(lock_request, LOCK_REQUEST, RC_LEAF(LOCK_REQUEST, type, TYPE), RC_LEAF(LOCK_REQUEST, count, COUNT),
          RC_LIST_BY(LOCK_REQUEST, identifier, "count", "type", lock_request_ids));
// The two water marks and the attributes stand once, ahead of the list, and go with all the pools
// in it. The identifiers have a single kind, so a plain counted list is enough and no TYPE is
// involved.
RC_RECORD(define_pool_request, DEFINE_POOL_REQUEST, RC_LEAF(DEFINE_POOL_REQUEST, low_water_mark, LOW_WATER_MARK),
          RC_LEAF(DEFINE_POOL_REQUEST, high_water_mark, HIGH_WATER_MARK),
          RC_LEAF(DEFINE_POOL_REQUEST, pool_attributes, POOL_ATTR), RC_LEAF(DEFINE_POOL_REQUEST, count, COUNT),
          RC_LIST(DEFINE_POOL_REQUEST, pool_id, POOLID, "count"));
RC_RECORD(delete_pool_request, DELETE_POOL_REQUEST, RC_LEAF(DELETE_POOL_REQUEST, count, COUNT),
          RC_LIST(DELETE_POOL_REQUEST, pool_id, POOLID, "count"));
RC_RECORD(dismount_request, DISMOUNT_REQUEST, RC_LEAF(DISMOUNT_REQUEST, volume_id, VOLID),
          RC_LEAF(DISMOUNT_REQUEST, drive_id, DRIVEID));
// One CAP serves the whole list of single volumes; the extended form below takes ranges in their
// place.
RC_RECORD(eject_request, EJECT_REQUEST, RC_LEAF(EJECT_REQUEST, cap_id, CAPID), RC_LEAF(EJECT_REQUEST, count, COUNT),
          RC_LIST(EJECT_REQUEST, volume_id, VOLID, "count"));
// The count is the number of ranges, not of volumes: with count 2, two VOLRANGE elements are read,
// however many volumes each range spans.
RC_RECORD(ext_eject_request, EXT_EJECT_REQUEST, RC_LEAF(EXT_EJECT_REQUEST, cap_id, CAPID),
          RC_LEAF(EXT_EJECT_REQUEST, count, COUNT), RC_LIST(EXT_EJECT_REQUEST, volume_range, VOLRANGE, "count"));
RC_RECORD(enter_request, ENTER_REQUEST, RC_LEAF(ENTER_REQUEST, cap_id, CAPID));
// Unlike the plain enter request, which holds just the CAP, this one also lists its volumes by
// identifier.
RC_RECORD(venter_request, VENTER_REQUEST, RC_LEAF(VENTER_REQUEST, cap_id, CAPID), RC_LEAF(VENTER_REQUEST, count, COUNT),
          RC_LIST(VENTER_REQUEST, volume_id, VOLID, "count"));
// One volume is followed by a counted list of drives, so the count belongs to the drives.
RC_RECORD(mount_request, MOUNT_REQUEST, RC_LEAF(MOUNT_REQUEST, volume_id, VOLID), RC_LEAF(MOUNT_REQUEST, count, COUNT),
          RC_LIST(MOUNT_REQUEST, drive_id, DRIVEID, "count"));
// The media type stands between the pool and the count. The version 3 record further down has no
// such member, so the two layouts cannot share a record.
RC_RECORD(mount_scratch_request, MOUNT_SCRATCH_REQUEST, RC_LEAF(MOUNT_SCRATCH_REQUEST, pool_id, POOLID),
          RC_LEAF(MOUNT_SCRATCH_REQUEST, media_type, MEDIA), RC_LEAF(MOUNT_SCRATCH_REQUEST, count, COUNT),
          RC_LIST(MOUNT_SCRATCH_REQUEST, drive_id, DRIVEID, "count"));

// The query request: identifiers, pools, or the pools of a scratch mount
// with their media type, by TYPE; the server and the media information
// have no selection.
using QRQ = QUERY_REQUEST;
// Builds the two fields of one identifier selection: the count, then the list of the member m of
// the identifier, read as kind K. The list refers to its length as "count" although the full
// member path is select_criteria.ids.count. For acs_id and ACSID this gives the count and that
// many ACSIDs. The macro is undefined after its last use, so it does not leak to files that
// include this one.
#define RC_QUERY_IDS(var, m, K)                                                   \
  inline constexpr Field var[] = {RC_LEAF(QRQ, select_criteria.ids.count, COUNT), \
                                  RC_LIST(QRQ, select_criteria.ids.identifier.m, K, "count")}
RC_QUERY_IDS(query_request_acs_f, acs_id, ACSID);
RC_QUERY_IDS(query_request_cap_f, cap_id, CAPID);
RC_QUERY_IDS(query_request_drive_f, drive_id, DRIVEID);
RC_QUERY_IDS(query_request_lsm_f, lsm_id, LSMID);
RC_QUERY_IDS(query_request_port_f, port_id, PORTID);
RC_QUERY_IDS(query_request_request_f, message_id, MSGID);
// Three TYPE values share this selection: TYPE_MOUNT, TYPE_VOLUME and TYPE_CLEAN all select by
// volume.
RC_QUERY_IDS(query_request_volume_f, volume_id, VOLID);
#undef RC_QUERY_IDS
// The count is that of the pools member, not the one under ids, so the macro above cannot build
// this list. TYPE_POOL and TYPE_SCRATCH both use it.
inline constexpr Field query_request_pools_f[] = {RC_LEAF(QRQ, select_criteria.pools.count, COUNT),
                                                  RC_LIST(QRQ, select_criteria.pools.pool_id, POOLID, "count")};
// The media type comes ahead of the count in this member, so it needs fields of its own even
// though it also ends in a list of pools.
inline constexpr Field query_request_mount_scratch_f[] = {RC_LEAF(QRQ, select_criteria.mount_scratch.media_type, MEDIA),
                                                          RC_LEAF(QRQ, select_criteria.mount_scratch.count, COUNT),
                                                          RC_LIST(QRQ, select_criteria.mount_scratch.pool_id, POOLID,
                                                                  "count")};
// Twelve TYPE values lead to nine field lists. A new query type that carries a selection has to be
// added here, or its request will show no selection fields.
inline constexpr Variant query_request_selections[] = {
    {TYPE_ACS, query_request_acs_f},       {TYPE_CAP, query_request_cap_f},
    {TYPE_DRIVE, query_request_drive_f},   {TYPE_LSM, query_request_lsm_f},
    {TYPE_PORT, query_request_port_f},     {TYPE_KOSAN_REQUEST, query_request_request_f},
    {TYPE_MOUNT, query_request_volume_f},  {TYPE_VOLUME, query_request_volume_f},
    {TYPE_CLEAN, query_request_volume_f},  {TYPE_POOL, query_request_pools_f},
    {TYPE_SCRATCH, query_request_pools_f}, {TYPE_MOUNT_SCRATCH, query_request_mount_scratch_f},
};
// "type" is the label of the leaf whose value picks the variant. No fallback fields are given, in
// contrast to query_data in the response catalogue.
inline constexpr Select query_request_selection{"type", query_request_selections};
// The struct is passed by its alias QRQ, so the record name is given in full. The type leaf stands
// ahead of the choice that depends on it: TYPE_DRIVE with count 3 yields the type, the count and
// three drive identifiers.
RC_RECORD_NAMED(query_request, QRQ, "QUERY_REQUEST", RC_LEAF(QRQ, type, TYPE), choice(query_request_selection));

RC_RECORD(set_cap_request, SET_CAP_REQUEST, RC_LEAF(SET_CAP_REQUEST, cap_priority, PRIORITY),
          RC_LEAF(SET_CAP_REQUEST, cap_mode, CAP_MODE), RC_LEAF(SET_CAP_REQUEST, count, COUNT),
          RC_LIST(SET_CAP_REQUEST, cap_id, CAPID, "count"));
// The member vol_range is labelled "volume_range" to agree with the extended eject request, whose
// member already has that name.
RC_RECORD(set_clean_request, SET_CLEAN_REQUEST, RC_LEAF(SET_CLEAN_REQUEST, max_use, MAX_USE),
          RC_LEAF(SET_CLEAN_REQUEST, count, COUNT),
          RC_LIST_AS(SET_CLEAN_REQUEST, vol_range, VOLRANGE, "volume_range", "count"));
RC_RECORD(set_scratch_request, SET_SCRATCH_REQUEST, RC_LEAF(SET_SCRATCH_REQUEST, pool_id, POOLID),
          RC_LEAF(SET_SCRATCH_REQUEST, count, COUNT),
          RC_LIST_AS(SET_SCRATCH_REQUEST, vol_range, VOLRANGE, "volume_range", "count"));
// The same five types appear in vary_types of the response catalogue; a type added to one table
// belongs in the other too.
inline constexpr Typed vary_request_ids[] = {
    RC_TYPED_LEAVES(VARY_REQUEST, identifier.acs_id, TYPE_ACS, ACSID),
    RC_TYPED_LEAVES(VARY_REQUEST, identifier.cap_id, TYPE_CAP, CAPID),
    RC_TYPED_LEAVES(VARY_REQUEST, identifier.drive_id, TYPE_DRIVE, DRIVEID),
    RC_TYPED_LEAVES(VARY_REQUEST, identifier.lsm_id, TYPE_LSM, LSMID),
    RC_TYPED_LEAVES(VARY_REQUEST, identifier.port_id, TYPE_PORT, PORTID),
};
// One state applies to the whole list, whose identifiers are all of the one TYPE.
RC_RECORD(vary_request, VARY_REQUEST, RC_LEAF(VARY_REQUEST, state, STATE), RC_LEAF(VARY_REQUEST, type, TYPE),
          RC_LEAF(VARY_REQUEST, count, COUNT), RC_LIST_BY(VARY_REQUEST, identifier, "count", "type", vary_request_ids));

// ---------------------------------------------------------------------------
// Request bodies of versions 3 and 2 that differ from version 4.

inline constexpr Typed v3_query_request_ids[] = {
    RC_TYPED_LEAVES(V3_QUERY_REQUEST, identifier.acs_id, TYPE_ACS, ACSID),
    RC_TYPED_LEAVES(V3_QUERY_REQUEST, identifier.cap_id, TYPE_CAP, CAPID),
    RC_TYPED_LEAVES(V3_QUERY_REQUEST, identifier.drive_id, TYPE_DRIVE, DRIVEID),
    RC_TYPED_LEAVES(V3_QUERY_REQUEST, identifier.lsm_id, TYPE_LSM, LSMID),
    RC_TYPED_LEAVES(V3_QUERY_REQUEST, identifier.port_id, TYPE_PORT, PORTID),
    RC_TYPED_LEAVES(V3_QUERY_REQUEST, identifier.message_id, TYPE_KOSAN_REQUEST, MSGID),
    RC_TYPED_LEAVES(V3_QUERY_REQUEST, identifier.volume_id, TYPE_MOUNT, VOLID),
    RC_TYPED_LEAVES(V3_QUERY_REQUEST, identifier.volume_id, TYPE_VOLUME, VOLID),
    RC_TYPED_LEAVES(V3_QUERY_REQUEST, identifier.volume_id, TYPE_CLEAN, VOLID),
    RC_TYPED_LEAVES(V3_QUERY_REQUEST, identifier.pool_id, TYPE_POOL, POOLID),
    RC_TYPED_LEAVES(V3_QUERY_REQUEST, identifier.pool_id, TYPE_SCRATCH, POOLID),
    RC_TYPED_LEAVES(V3_QUERY_REQUEST, identifier.pool_id, TYPE_MOUNT_SCRATCH, POOLID),
};
// These versions keep the count and the identifiers at one place for all types, so a list chosen
// by TYPE does the work that needs a choice of whole field lists in version 4. A scratch mount
// query has only pools here, with no media type.
RC_RECORD(v3_query_request, V3_QUERY_REQUEST, RC_LEAF(V3_QUERY_REQUEST, type, TYPE),
          RC_LEAF(V3_QUERY_REQUEST, count, COUNT),
          RC_LIST_BY(V3_QUERY_REQUEST, identifier, "count", "type", v3_query_request_ids));
// There is no media type between pool and count, and the drive is a single leaf instead of a
// counted list.
RC_RECORD(v3_mount_scratch_request, V3_MOUNT_SCRATCH_REQUEST, RC_LEAF(V3_MOUNT_SCRATCH_REQUEST, pool_id, POOLID),
          RC_LEAF(V3_MOUNT_SCRATCH_REQUEST, count, COUNT), RC_LEAF(V3_MOUNT_SCRATCH_REQUEST, drive_id, DRIVEID));

}  // namespace rc

#endif
