// The catalogue of the response records of packet versions 2, 3 and 4 (see
// record_catalogue.h): the status record, the list elements, the bodies and
// the query entries. Fields are named as the trace report labels them
// (volume_id, cell_id, message_id, ...), blanks written as '_', the
// elements of a list of identifiers too; a count is named after its member.
#ifndef TOLMA_H_RECORD_CATALOGUE_RESPONSES_H
#define TOLMA_H_RECORD_CATALOGUE_RESPONSES_H

#include "acs_query.h"
#include "acs_responses.h"
#include "acs_responses_v2v3.h"
#include "record_catalogue.h"

namespace rc {

// ---------------------------------------------------------------------------
// Elements shared by many bodies.

RC_RECORD(response_status, RESPONSE_STATUS, RC_LEAF(RESPONSE_STATUS, status, STATUS),
          RC_LEAF(RESPONSE_STATUS, type, TYPE), RC_LEAF(RESPONSE_STATUS, identifier, TYPED_ID));
// The pattern of the list elements: an identifier, then a nested response_status with the outcome
// for that one item. response_status has to be defined first, since the records below refer to it.
RC_RECORD(volume_status_element, VOLUME_STATUS_ELEMENT, RC_LEAF_AS(VOLUME_STATUS_ELEMENT, vol_id, VOLID, "volume_id"),
          RC_REC(VOLUME_STATUS_ELEMENT, vol_status, response_status));
// The identifier status element, one record for each identifier it holds.
using ISE = IDENTIFIER_STATUS_ELEMENT;
// This and the six named records that follow describe the same struct. They differ in which member
// of id they read and share id_status. Since the struct cannot tell which identifier it holds, the
// choice comes from outside: from the TYPE of the body, or from the body itself where just one
// kind can occur. Each gets its own name because the struct name would be the same for all seven.
RC_RECORD_NAMED(acs_status_element, ISE, "ACS_STATUS_ELEMENT", RC_LEAF(ISE, id.acs_id, ACSID),
                RC_REC(ISE, id_status, response_status));
RC_RECORD_NAMED(lsm_status_element, ISE, "LSM_STATUS_ELEMENT", RC_LEAF(ISE, id.lsm_id, LSMID),
                RC_REC(ISE, id_status, response_status));
// Used for the vary response, chosen by TYPE, and for the set-cap response, where it is the sole
// element kind.
RC_RECORD_NAMED(cap_status_element, ISE, "CAP_STATUS_ELEMENT", RC_LEAF(ISE, id.cap_id, CAPID),
                RC_REC(ISE, id_status, response_status));
RC_RECORD_NAMED(panel_status_element, ISE, "PANEL_STATUS_ELEMENT", RC_LEAF(ISE, id.panel_id, PANELID),
                RC_REC(ISE, id_status, response_status));
// Serves both the vary and the lock response when their TYPE is TYPE_DRIVE.
RC_RECORD_NAMED(drive_status_element, ISE, "DRIVE_STATUS_ELEMENT", RC_LEAF(ISE, id.drive_id, DRIVEID),
                RC_REC(ISE, id_status, response_status));
RC_RECORD_NAMED(port_status_element, ISE, "PORT_STATUS_ELEMENT", RC_LEAF(ISE, id.port_id, PORTID),
                RC_REC(ISE, id_status, response_status));
// The pool responses use this record directly; no table of types leads to it.
RC_RECORD_NAMED(pool_status_element, ISE, "POOL_STATUS_ELEMENT", RC_LEAF(ISE, id.pool_id, POOLID),
                RC_REC(ISE, id_status, response_status));
// Subpanels have a struct of their own, with the status in subpanel_status, so they cannot be one
// more view of the identifier status element. The audit table therefore points to a different list
// member for them.
RC_RECORD(subpanel_status_element, SUBPANEL_STATUS_ELEMENT, RC_LEAF(SUBPANEL_STATUS_ELEMENT, subpanel_id, SUBPANELID),
          RC_REC(SUBPANEL_STATUS_ELEMENT, subpanel_status, response_status));

// Lock entries of the query-lock response; their status is a single STATUS.
RC_RECORD(drv_lock_info, DRV_LOCK_INFO, RC_LEAF(DRV_LOCK_INFO, drive_id, DRIVEID),
          RC_LEAF(DRV_LOCK_INFO, lock_id, LOCKID), RC_LEAF(DRV_LOCK_INFO, lock_duration, LOCK_DURATION),
          RC_LEAF(DRV_LOCK_INFO, lock_pending, LOCK_PENDING), RC_LEAF(DRV_LOCK_INFO, user_id, USERID),
          RC_LEAF(DRV_LOCK_INFO, status, STATUS));
// Behind the identifier it has the same five members as the drive entry. It also serves as the
// fallback entry of the query-lock body, so changes here affect types outside that table as well.
RC_RECORD(vol_lock_info, VOL_LOCK_INFO, RC_LEAF_AS(VOL_LOCK_INFO, vol_id, VOLID, "volume_id"),
          RC_LEAF(VOL_LOCK_INFO, lock_id, LOCKID), RC_LEAF(VOL_LOCK_INFO, lock_duration, LOCK_DURATION),
          RC_LEAF(VOL_LOCK_INFO, lock_pending, LOCK_PENDING), RC_LEAF(VOL_LOCK_INFO, user_id, USERID),
          RC_LEAF(VOL_LOCK_INFO, status, STATUS));

// ---------------------------------------------------------------------------
// Response bodies, every version from 2 on (the query body: version 4).

RC_RECORD(acknowledge_response, ACKNOWLEDGE_RESPONSE, RC_REC(ACKNOWLEDGE_RESPONSE, message_status, response_status),
          RC_LEAF(ACKNOWLEDGE_RESPONSE, message_id, MSGID));
// The member is named request but holds a message id, hence the label "message_id", the same as in
// the acknowledge response and in the request query entry.
RC_RECORD(cancel_response_body, CANCEL_RESPONSE_BODY, RC_REC(CANCEL_RESPONSE_BODY, message_status, response_status),
          RC_LEAF_AS(CANCEL_RESPONSE_BODY, request, MSGID, "message_id"));
// One volume and one drive follow the status, so there is no count.
RC_RECORD(mount_response_body, MOUNT_RESPONSE_BODY, RC_REC(MOUNT_RESPONSE_BODY, message_status, response_status),
          RC_LEAF_AS(MOUNT_RESPONSE_BODY, vol_id, VOLID, "volume_id"), RC_LEAF(MOUNT_RESPONSE_BODY, drive_id, DRIVEID));
// The volume comes last here, behind pool and drive, while the plain mount response has it ahead
// of the drive.
RC_RECORD(mount_scratch_response_body, MOUNT_SCRATCH_RESPONSE_BODY,
          RC_REC(MOUNT_SCRATCH_RESPONSE_BODY, message_status, response_status),
          RC_LEAF(MOUNT_SCRATCH_RESPONSE_BODY, pool_id, POOLID),
          RC_LEAF(MOUNT_SCRATCH_RESPONSE_BODY, drive_id, DRIVEID),
          RC_LEAF_AS(MOUNT_SCRATCH_RESPONSE_BODY, vol_id, VOLID, "volume_id"));
RC_RECORD(idle_response_body, IDLE_RESPONSE_BODY, RC_REC(IDLE_RESPONSE_BODY, message_status, response_status));
// The message status covers the request as a whole, and each volume has its own status as well.
// With count 2 the fields are the message status, the CAP, the count and two pairs of volume
// identifier and status.
RC_RECORD(eject_enter_response_body, EJECT_ENTER_RESPONSE_BODY,
          RC_REC(EJECT_ENTER_RESPONSE_BODY, message_status, response_status),
          RC_LEAF(EJECT_ENTER_RESPONSE_BODY, cap_id, CAPID), RC_LEAF(EJECT_ENTER_RESPONSE_BODY, count, COUNT),
          RC_LIST_OF(EJECT_ENTER_RESPONSE_BODY, volume_status, volume_status_element, "count"));

using AUB = AUDIT_RESPONSE_BODY;
// Three rows read the same member, list.id_status, and differ just in the record laid over it. The
// subpanel row switches to the other member of the list. Member and record must be changed
// together, since the record describes the struct found at that member.
inline constexpr Typed audit_types[] = {
    RC_TYPED(AUB, list.id_status, TYPE_ACS, acs_status_element),
    RC_TYPED(AUB, list.id_status, TYPE_LSM, lsm_status_element),
    RC_TYPED(AUB, list.id_status, TYPE_PANEL, panel_status_element),
    RC_TYPED(AUB, list.subpanel_status, TYPE_SUBPANEL, subpanel_status_element),
};
// The labels "count" and "type" tie the list to the two leaves before it. For TYPE_PANEL and count
// 3, three panel identifiers are read, each with its status.
RC_RECORD_NAMED(audit_response_body, AUB, "AUDIT_RESPONSE_BODY", RC_REC(AUB, message_status, response_status),
                RC_LEAF(AUB, cap_id, CAPID), RC_LEAF(AUB, type, TYPE), RC_LEAF(AUB, count, COUNT),
                RC_LIST_BY(AUB, list, "count", "type", audit_types));

using VRB = VARY_RESPONSE_BODY;
// All rows name the same member, so the TYPE merely decides which identifier is read from each
// element. These are the five types that the vary request accepts.
inline constexpr Typed vary_types[] = {
    RC_TYPED(VRB, id_status, TYPE_ACS, acs_status_element),
    RC_TYPED(VRB, id_status, TYPE_LSM, lsm_status_element),
    RC_TYPED(VRB, id_status, TYPE_DRIVE, drive_status_element),
    RC_TYPED(VRB, id_status, TYPE_PORT, port_status_element),
    RC_TYPED(VRB, id_status, TYPE_CAP, cap_status_element),
};
// The state stands once for the whole list, as in the request, while each element reports its own
// status.
RC_RECORD_NAMED(vary_response_body, VRB, "VARY_RESPONSE_BODY", RC_REC(VRB, message_status, response_status),
                RC_LEAF(VRB, state, STATE), RC_LEAF(VRB, type, TYPE), RC_LEAF(VRB, count, COUNT),
                RC_LIST_BY(VRB, id_status, "count", "type", vary_types));

// One pool applies to all the listed volumes, so the elements themselves carry no pool.
RC_RECORD(set_scratch_response_body, SET_SCRATCH_RESPONSE_BODY,
          RC_REC(SET_SCRATCH_RESPONSE_BODY, message_status, response_status),
          RC_LEAF(SET_SCRATCH_RESPONSE_BODY, pool_id, POOLID), RC_LEAF(SET_SCRATCH_RESPONSE_BODY, count, COUNT),
          RC_LIST_OF(SET_SCRATCH_RESPONSE_BODY, volume_status, volume_status_element, "count"));
// The settings of the request come back ahead of the list, in the same order as there. Each pool
// identifier of the request's list has become an element with a status.
RC_RECORD(define_pool_response_body, DEFINE_POOL_RESPONSE_BODY,
          RC_REC(DEFINE_POOL_RESPONSE_BODY, message_status, response_status),
          RC_LEAF(DEFINE_POOL_RESPONSE_BODY, low_water_mark, LOW_WATER_MARK),
          RC_LEAF(DEFINE_POOL_RESPONSE_BODY, high_water_mark, HIGH_WATER_MARK),
          RC_LEAF(DEFINE_POOL_RESPONSE_BODY, pool_attributes, POOL_ATTR),
          RC_LEAF(DEFINE_POOL_RESPONSE_BODY, count, COUNT),
          RC_LIST_OF(DEFINE_POOL_RESPONSE_BODY, pool_status, pool_status_element, "count"));
RC_RECORD(delete_pool_response_body, DELETE_POOL_RESPONSE_BODY,
          RC_REC(DELETE_POOL_RESPONSE_BODY, message_status, response_status),
          RC_LEAF(DELETE_POOL_RESPONSE_BODY, count, COUNT),
          RC_LIST_OF(DELETE_POOL_RESPONSE_BODY, pool_status, pool_status_element, "count"));
// max_use stands once for all volumes. The request works with volume ranges, but the elements here
// are single volumes, so the two counts need not agree.
RC_RECORD(set_clean_response_body, SET_CLEAN_RESPONSE_BODY,
          RC_REC(SET_CLEAN_RESPONSE_BODY, message_status, response_status),
          RC_LEAF(SET_CLEAN_RESPONSE_BODY, max_use, MAX_USE), RC_LEAF(SET_CLEAN_RESPONSE_BODY, count, COUNT),
          RC_LIST_OF(SET_CLEAN_RESPONSE_BODY, volume_status, volume_status_element, "count"));
// The elements are always CAPs, so the CAP view of the identifier status element is named directly
// and no TYPE is read.
RC_RECORD(set_cap_response_body, SET_CAP_RESPONSE_BODY, RC_REC(SET_CAP_RESPONSE_BODY, message_status, response_status),
          RC_LEAF(SET_CAP_RESPONSE_BODY, cap_priority, PRIORITY), RC_LEAF(SET_CAP_RESPONSE_BODY, cap_mode, CAP_MODE),
          RC_LEAF(SET_CAP_RESPONSE_BODY, count, COUNT),
          RC_LIST_OF(SET_CAP_RESPONSE_BODY, cap_status, cap_status_element, "count"));

// Lock bodies: drive entries for TYPE_DRIVE, volume entries for any other
// type.
using LRB = LOCK_RESPONSE_BODY;
// The two rows point to different members of list, since volumes and drives have different element
// structs. Compare the query-lock table below, which is built alike but leads to lock entries.
inline constexpr Typed lock_types[] = {
    RC_TYPED(LRB, list.volume_status, TYPE_VOLUME, volume_status_element),
    RC_TYPED(LRB, list.drive_status, TYPE_DRIVE, drive_status_element),
};
// The last argument of the list is the element for a TYPE without a row. With TYPE_DRIVE the table
// gives drive elements; with TYPE_VOLUME, or a type such as TYPE_ACS that is not in the table,
// volume elements are read. Without this argument such types would have no element record.
RC_RECORD_NAMED(lock_response_body, LRB, "LOCK_RESPONSE_BODY", RC_REC(LRB, message_status, response_status),
                RC_LEAF(LRB, type, TYPE), RC_LEAF(LRB, count, COUNT),
                RC_LIST_BY(LRB, list, "count", "type", lock_types, &volume_status_element));
using QLB = QUERY_LOCK_RESPONSE_BODY;
inline constexpr Typed query_lock_types[] = {
    RC_TYPED(QLB, list.vol_info, TYPE_VOLUME, vol_lock_info),
    RC_TYPED(QLB, list.drv_info, TYPE_DRIVE, drv_lock_info),
};
// The fallback works as in the lock body, but with the lock entry of a volume. Those entries end
// in a bare STATUS, so the nested response_status occurs just once here, at the head of the body.
RC_RECORD_NAMED(query_lock_response_body, QLB, "QUERY_LOCK_RESPONSE_BODY", RC_REC(QLB, message_status, response_status),
                RC_LEAF(QLB, type, TYPE), RC_LEAF(QLB, count, COUNT),
                RC_LIST_BY(QLB, list, "count", "type", query_lock_types, &vol_lock_info));

// ---------------------------------------------------------------------------
// Query entries, version 4.

RC_RECORD(req_summary, REQ_SUMMARY, RC_LIST(REQ_SUMMARY, requests, REQ_COUNTS, ""));
// The server entry has neither an identifier nor a status. Version 4 uses it once, outside any
// list, while versions 3 and 2 use it as a list element.
RC_RECORD(qu_srv_status, QU_SRV_STATUS, RC_LEAF(QU_SRV_STATUS, state, STATE),
          RC_LEAF(QU_SRV_STATUS, freecells, FREECELLS), RC_REC(QU_SRV_STATUS, requests, req_summary));
// The request counts are a nested record between freecells and the status. The version 3 table
// reuses this record unchanged, so a change made for version 4 would alter the reading of the
// older responses too.
RC_RECORD(qu_acs_status, QU_ACS_STATUS, RC_LEAF(QU_ACS_STATUS, acs_id, ACSID), RC_LEAF(QU_ACS_STATUS, state, STATE),
          RC_LEAF(QU_ACS_STATUS, freecells, FREECELLS), RC_REC(QU_ACS_STATUS, requests, req_summary),
          RC_LEAF(QU_ACS_STATUS, status, STATUS));
RC_RECORD(qu_lsm_status, QU_LSM_STATUS, RC_LEAF(QU_LSM_STATUS, lsm_id, LSMID), RC_LEAF(QU_LSM_STATUS, state, STATE),
          RC_LEAF(QU_LSM_STATUS, freecells, FREECELLS), RC_REC(QU_LSM_STATUS, requests, req_summary),
          RC_LEAF(QU_LSM_STATUS, status, STATUS));
// cap_state is labelled "state" to match the other query entries. The status comes right behind
// the identifier here, not at the end as in most of them.
RC_RECORD(qu_cap_status, QU_CAP_STATUS, RC_LEAF(QU_CAP_STATUS, cap_id, CAPID), RC_LEAF(QU_CAP_STATUS, status, STATUS),
          RC_LEAF(QU_CAP_STATUS, cap_priority, PRIORITY), RC_LEAF(QU_CAP_STATUS, cap_size, CAP_SIZE),
          RC_LEAF_AS(QU_CAP_STATUS, cap_state, STATE, "state"), RC_LEAF(QU_CAP_STATUS, cap_mode, CAP_MODE));
// Used in two ways: as an entry of the drive query and as the inner element of the mount and
// scratch mount entries, so a change shows up in all three.
RC_RECORD(qu_drive_status, QU_DRIVE_STATUS, RC_LEAF(QU_DRIVE_STATUS, drive_id, DRIVEID),
          RC_LEAF_AS(QU_DRIVE_STATUS, vol_id, VOLID, "volume_id"), RC_LEAF(QU_DRIVE_STATUS, drive_type, DRIVE_TYPE),
          RC_LEAF(QU_DRIVE_STATUS, state, STATE), RC_LEAF(QU_DRIVE_STATUS, status, STATUS));
// A list within a list: drive_count belongs to this entry, while the number of entries comes from
// the count of the body. With a body count of 2, the first entry may have one drive and the second
// three, each read by its own drive_count.
RC_RECORD(qu_mount_status, QU_MOUNT_STATUS, RC_LEAF_AS(QU_MOUNT_STATUS, vol_id, VOLID, "volume_id"),
          RC_LEAF(QU_MOUNT_STATUS, status, STATUS), RC_LEAF(QU_MOUNT_STATUS, drive_count, COUNT),
          RC_LIST_OF(QU_MOUNT_STATUS, drive_list, qu_drive_status, "drive_count"));
// The labels are shifted against the members: location_type appears as "location", and the member
// location appears as "location_id". Anything that looks up "location" by label gets the type of
// the place, not the place itself.
RC_RECORD(qu_vol_status, QU_VOL_STATUS, RC_LEAF_AS(QU_VOL_STATUS, vol_id, VOLID, "volume_id"),
          RC_LEAF(QU_VOL_STATUS, media_type, MEDIA), RC_LEAF_AS(QU_VOL_STATUS, location_type, LOCATION, "location"),
          RC_LEAF_AS(QU_VOL_STATUS, location, LOCATION_ID, "location_id"), RC_LEAF(QU_VOL_STATUS, status, STATUS));
RC_RECORD(qu_port_status, QU_PORT_STATUS, RC_LEAF(QU_PORT_STATUS, port_id, PORTID),
          RC_LEAF(QU_PORT_STATUS, state, STATE), RC_LEAF(QU_PORT_STATUS, status, STATUS));
// The member request is a message id and is labelled so; the command beside it tells what kind of
// request it is.
RC_RECORD(qu_req_status, QU_REQ_STATUS, RC_LEAF_AS(QU_REQ_STATUS, request, MSGID, "message_id"),
          RC_LEAF(QU_REQ_STATUS, command, COMMAND), RC_LEAF(QU_REQ_STATUS, status, STATUS));
// The member home_location is a cell identifier and is labelled "cell_id", as in the cleaning
// volume entry.
RC_RECORD(qu_scratch_status, QU_SCRATCH_STATUS, RC_LEAF_AS(QU_SCRATCH_STATUS, vol_id, VOLID, "volume_id"),
          RC_LEAF(QU_SCRATCH_STATUS, media_type, MEDIA),
          RC_LEAF_AS(QU_SCRATCH_STATUS, home_location, CELLID, "cell_id"), RC_LEAF(QU_SCRATCH_STATUS, pool_id, POOLID),
          RC_LEAF(QU_SCRATCH_STATUS, status, STATUS));
RC_RECORD(qu_pool_status, QU_POOL_STATUS, RC_LEAF(QU_POOL_STATUS, pool_id, POOLID),
          RC_LEAF(QU_POOL_STATUS, volume_count, VOLUME_COUNT), RC_LEAF(QU_POOL_STATUS, low_water_mark, LOW_WATER_MARK),
          RC_LEAF(QU_POOL_STATUS, high_water_mark, HIGH_WATER_MARK),
          RC_LEAF(QU_POOL_STATUS, pool_attributes, POOL_ATTR), RC_LEAF(QU_POOL_STATUS, status, STATUS));
// Like the mount entry, but headed by a pool instead of a volume; the inner drives use the same
// record and the entry's own drive_count.
RC_RECORD(qu_msc_status, QU_MSC_STATUS, RC_LEAF(QU_MSC_STATUS, pool_id, POOLID), RC_LEAF(QU_MSC_STATUS, status, STATUS),
          RC_LEAF(QU_MSC_STATUS, drive_count, COUNT),
          RC_LIST_OF(QU_MSC_STATUS, drive_list, qu_drive_status, "drive_count"));
// max_use and cur_use stand side by side, the limit and the use so far, and both belong to this
// one volume.
RC_RECORD(qu_clean_status, QU_CLEAN_STATUS, RC_LEAF_AS(QU_CLEAN_STATUS, vol_id, VOLID, "volume_id"),
          RC_LEAF(QU_CLEAN_STATUS, media_type, MEDIA), RC_LEAF_AS(QU_CLEAN_STATUS, home_location, CELLID, "cell_id"),
          RC_LEAF(QU_CLEAN_STATUS, max_use, MAX_USE), RC_LEAF(QU_CLEAN_STATUS, cur_use, CUR_USE),
          RC_LEAF(QU_CLEAN_STATUS, status, STATUS));

// The media information block: the media types with the drive types each
// one fits, then the drive types with the media types each one takes.
RC_RECORD(media_info, MEDIA_INFO, RC_LEAF(MEDIA_INFO, media_type, MEDIA),
          RC_LEAF(MEDIA_INFO, media_type_name, MEDIA_TYPE_NAME),
          RC_LEAF_AS(MEDIA_INFO, clean_cart_cap, CLEAN_CART_CAP, "clean_cart_capability"),
          RC_LEAF(MEDIA_INFO, max_cleaning_usage, I32), RC_LEAF(MEDIA_INFO, compat_count, COUNT),
          RC_LIST_AS(MEDIA_INFO, compat_drive_types, DRIVE_TYPE, "drive_type", "compat_count"));
// The mirror image of media_info. Both have a compat_count, and each list refers to the one in its
// own record. The label "drive_type" or "media_type" names a single element, not the list.
RC_RECORD(drive_type_info, DRIVE_TYPE_INFO, RC_LEAF(DRIVE_TYPE_INFO, drive_type, DRIVE_TYPE),
          RC_LEAF(DRIVE_TYPE_INFO, drive_type_name, DRIVE_TYPE_NAME), RC_LEAF(DRIVE_TYPE_INFO, compat_count, COUNT),
          RC_LIST_AS(DRIVE_TYPE_INFO, compat_media_types, MEDIA, "media_type", "compat_count"));
// Two lists in one record, so each needs a count with a name of its own; a shared "count" could
// not tell them apart. In each list the second argument is the member and the third the element
// record, which here happen to have the same names.
RC_RECORD(qu_media_response, QU_MEDIA_RESPONSE, RC_LEAF(QU_MEDIA_RESPONSE, media_count, COUNT),
          RC_LIST_OF(QU_MEDIA_RESPONSE, media_info, media_info, "media_count"),
          RC_LEAF(QU_MEDIA_RESPONSE, drive_type_count, COUNT),
          RC_LIST_OF(QU_MEDIA_RESPONSE, drive_type_info, drive_type_info, "drive_type_count"));

// The version 4 query body: the server status and the media information
// block stand alone behind the TYPE, every other TYPE has a count and its
// entries.
using QRB = QUERY_RESPONSE_BODY;
// The rows cover the types that have counted entries. All the members named lie under
// data.list.entries, so a row pairing a TYPE with the wrong member or record would read the bytes
// of one entry as another. The server and the media information are absent because query_alone
// handles them.
inline constexpr Typed query_types[] = {
    RC_TYPED(QRB, data.list.entries.acs_status, TYPE_ACS, qu_acs_status),
    RC_TYPED(QRB, data.list.entries.lsm_status, TYPE_LSM, qu_lsm_status),
    RC_TYPED(QRB, data.list.entries.cap_status, TYPE_CAP, qu_cap_status),
    RC_TYPED(QRB, data.list.entries.drive_status, TYPE_DRIVE, qu_drive_status),
    RC_TYPED(QRB, data.list.entries.mount_status, TYPE_MOUNT, qu_mount_status),
    RC_TYPED(QRB, data.list.entries.volume_status, TYPE_VOLUME, qu_vol_status),
    RC_TYPED(QRB, data.list.entries.port_status, TYPE_PORT, qu_port_status),
    RC_TYPED(QRB, data.list.entries.request_status, TYPE_KOSAN_REQUEST, qu_req_status),
    RC_TYPED(QRB, data.list.entries.scratch_status, TYPE_SCRATCH, qu_scratch_status),
    RC_TYPED(QRB, data.list.entries.pool_status, TYPE_POOL, qu_pool_status),
    RC_TYPED(QRB, data.list.entries.mount_scratch_status, TYPE_MOUNT_SCRATCH, qu_msc_status),
    RC_TYPED(QRB, data.list.entries.clean_status, TYPE_CLEAN, qu_clean_status),
};
// A list of one field, because a variant takes a field list. No count is read, as this member
// holds one server status directly under data.
inline constexpr Field query_server_f[] = {RC_REC(QRB, data.server_status, qu_srv_status)};
inline constexpr Field query_media_f[] = {RC_REC(QRB, data.mixed_media_info_status, qu_media_response)};
// The two types whose data has no count in front. They have to be listed here: left out, they
// would fall to the counted fields and their first bytes would be taken for a count.
inline constexpr Variant query_alone[] = {{TYPE_STORAGE_SERVER, query_server_f},
                                          {TYPE_MIXED_MEDIA_INFO, query_media_f}};
// The count is part of data.list and so is meaningful just for the counted types. That is why it
// is a field of this list and not a leaf of the body next to the TYPE.
inline constexpr Field query_counted_f[] = {RC_LEAF(QRB, data.list.count, COUNT),
                                            RC_LIST_BY(QRB, data.list.entries, "count", "type", query_types)};
// The third argument holds the fields for each TYPE not in query_alone. The choice is made in two
// steps: for TYPE_PORT this select yields the counted fields, then query_types yields
// qu_port_status for the elements. For TYPE_STORAGE_SERVER the first step is enough.
inline constexpr Select query_data{"type", query_alone, query_counted_f};
// The TYPE is read once and used twice, by the choice and by the list inside it, so its label must
// stay "type" for both.
RC_RECORD_NAMED(query_response_body, QRB, "QUERY_RESPONSE_BODY", RC_REC(QRB, message_status, response_status),
                RC_LEAF(QRB, type, TYPE), choice(query_data));

// ---------------------------------------------------------------------------
// Query entries and body of versions 3 and 2.

RC_RECORD(qu_drv_status_v3, QU_DRV_STATUS_V3, RC_LEAF(QU_DRV_STATUS_V3, drive_id, DRIVEID),
          RC_LEAF(QU_DRV_STATUS_V3, state, STATE), RC_LEAF_AS(QU_DRV_STATUS_V3, vol_id, VOLID, "volume_id"),
          RC_LEAF(QU_DRV_STATUS_V3, status, STATUS));
// The inner drives have to use the version 3 drive record. The version 4 one has a drive type in
// addition and a different order of members, so it would misread these entries.
RC_RECORD(qu_mnt_status_v3, QU_MNT_STATUS_V3, RC_LEAF_AS(QU_MNT_STATUS_V3, vol_id, VOLID, "volume_id"),
          RC_LEAF(QU_MNT_STATUS_V3, status, STATUS), RC_LEAF(QU_MNT_STATUS_V3, drive_count, COUNT),
          RC_LIST_OF(QU_MNT_STATUS_V3, drive_list, qu_drv_status_v3, "drive_count"));
// Without the media type of version 4, but with the same shifted labels: "location" is the type of
// the place and "location_id" the place.
RC_RECORD(qu_vol_status_v3, QU_VOL_STATUS_V3, RC_LEAF_AS(QU_VOL_STATUS_V3, vol_id, VOLID, "volume_id"),
          RC_LEAF_AS(QU_VOL_STATUS_V3, location_type, LOCATION, "location"),
          RC_LEAF_AS(QU_VOL_STATUS_V3, location, LOCATION_ID, "location_id"),
          RC_LEAF(QU_VOL_STATUS_V3, status, STATUS));
// The version 4 entry without its media type; the labels are the same, so both versions read alike
// in the report.
RC_RECORD(qu_scr_status_v3, QU_SCR_STATUS_V3, RC_LEAF_AS(QU_SCR_STATUS_V3, vol_id, VOLID, "volume_id"),
          RC_LEAF_AS(QU_SCR_STATUS_V3, home_location, CELLID, "cell_id"), RC_LEAF(QU_SCR_STATUS_V3, pool_id, POOLID),
          RC_LEAF(QU_SCR_STATUS_V3, status, STATUS));
// Differs from the version 4 entry just in the drive record of its inner list.
RC_RECORD(qu_msc_status_v3, QU_MSC_STATUS_V3, RC_LEAF(QU_MSC_STATUS_V3, pool_id, POOLID),
          RC_LEAF(QU_MSC_STATUS_V3, status, STATUS), RC_LEAF(QU_MSC_STATUS_V3, drive_count, COUNT),
          RC_LIST_OF(QU_MSC_STATUS_V3, drive_list, qu_drv_status_v3, "drive_count"));
// Again the version 4 entry less the media type.
RC_RECORD(qu_cln_status_v3, QU_CLN_STATUS_V3, RC_LEAF_AS(QU_CLN_STATUS_V3, vol_id, VOLID, "volume_id"),
          RC_LEAF_AS(QU_CLN_STATUS_V3, home_location, CELLID, "cell_id"), RC_LEAF(QU_CLN_STATUS_V3, max_use, MAX_USE),
          RC_LEAF(QU_CLN_STATUS_V3, cur_use, CUR_USE), RC_LEAF(QU_CLN_STATUS_V3, status, STATUS));

using QRB3 = QUERY_RESPONSE_BODY_V3;
// Seven rows reuse the version 4 records, and six, those for drives, mounts, volumes, scratch
// volumes, scratch mounts and cleaning volumes, use the _v3 ones. Unlike in version 4, the server
// status is an ordinary element of the list, and there is no row for the media information.
inline constexpr Typed query_v3_types[] = {
    RC_TYPED(QRB3, entries.acs_status, TYPE_ACS, qu_acs_status),
    RC_TYPED(QRB3, entries.cap_status, TYPE_CAP, qu_cap_status),
    RC_TYPED(QRB3, entries.drive_status, TYPE_DRIVE, qu_drv_status_v3),
    RC_TYPED(QRB3, entries.lsm_status, TYPE_LSM, qu_lsm_status),
    RC_TYPED(QRB3, entries.mount_status, TYPE_MOUNT, qu_mnt_status_v3),
    RC_TYPED(QRB3, entries.port_status, TYPE_PORT, qu_port_status),
    RC_TYPED(QRB3, entries.request_status, TYPE_KOSAN_REQUEST, qu_req_status),
    RC_TYPED(QRB3, entries.server_status, TYPE_STORAGE_SERVER, qu_srv_status),
    RC_TYPED(QRB3, entries.volume_status, TYPE_VOLUME, qu_vol_status_v3),
    RC_TYPED(QRB3, entries.scratch_status, TYPE_SCRATCH, qu_scr_status_v3),
    RC_TYPED(QRB3, entries.pool_status, TYPE_POOL, qu_pool_status),
    RC_TYPED(QRB3, entries.mount_scratch_status, TYPE_MOUNT_SCRATCH, qu_msc_status_v3),
    RC_TYPED(QRB3, entries.clean_status, TYPE_CLEAN, qu_cln_status_v3),
};
// The count follows the TYPE for every type, so no choice of field lists is needed. A server query
// with count 1 gives the type, the count and one server entry, where version 4 gives the entry
// without a count.
RC_RECORD_NAMED(query_response_body_v3, QRB3, "QUERY_RESPONSE_BODY_V3", RC_REC(QRB3, message_status, response_status),
                RC_LEAF(QRB3, type, TYPE), RC_LEAF(QRB3, count, COUNT),
                RC_LIST_BY(QRB3, entries, "count", "type", query_v3_types));

}  // namespace rc

#endif
