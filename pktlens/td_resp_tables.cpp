// Response body and list element layouts of every packet version.
#include "td_resp_tables.h"

#include <cstddef>

#include "acs_query.h"
#include "acs_responses.h"
#include "acs_responses_v2v3.h"
#include "defs.h"
#include "td_print.h"

// Describes in constant tables where the fields of each response body stand in each packet
// version, and gives the byte width of each field kind; nothing is read or printed here. A body
// leads to a field array, a count field there may point to a list, and the list names one element
// record or a table that picks the record by TYPE. Element records can hold counted lists of their
// own, so the scheme nests. Tables are linked by address and so are defined from the innermost
// element outward, ending with the bodies that other code uses. The version 4 query body instead
// has its lists in a separate table.
std::size_t td_resp_width(TD_RF kind) {
  switch (kind) {
    case TD_RF::STATUS_REC: return sizeof(RESPONSE_STATUS);
    case TD_RF::STATUS: return sizeof(STATUS);
    case TD_RF::TYPE: return sizeof(TYPE);
    case TD_RF::STATE: return sizeof(STATE);
    case TD_RF::COMMAND: return sizeof(COMMAND);
    // Plain integer fields have no type of their own, so their width is measured on a member of
    // one record. The kind also serves other records: FREECELLS is used for the ACS and LSM
    // statuses too. A member widened in one record alone would therefore be given the wrong width
    // elsewhere.
    case TD_RF::FREECELLS: return sizeof(QU_SRV_STATUS::freecells);
    case TD_RF::LOW_WATER_MARK: return sizeof(QU_POOL_STATUS::low_water_mark);
    case TD_RF::HIGH_WATER_MARK: return sizeof(QU_POOL_STATUS::high_water_mark);
    // Measured on the define-pool body but also used for the pool status of a query, so
    // pool_attributes must be equally wide in both records.
    case TD_RF::POOL_ATTR: return sizeof(DEFINE_POOL_RESPONSE_BODY::pool_attributes);
    case TD_RF::CAP_MODE: return sizeof(CAP_MODE);
    case TD_RF::LOCATION: return sizeof(LOCATION);
    case TD_RF::CLEAN_CART_CAP: return sizeof(CLN_CART_CAPABILITY);
    // Both lock times are measured on the drive entry and serve the volume entry as well;
    // VOL_LOCK_INFO must keep the same widths.
    case TD_RF::LOCK_DURATION: return sizeof(DRV_LOCK_INFO::lock_duration);
    case TD_RF::LOCK_PENDING: return sizeof(DRV_LOCK_INFO::lock_pending);
    case TD_RF::VOLUME_COUNT: return sizeof(QU_POOL_STATUS::volume_count);
    case TD_RF::DRIVEID: return sizeof(DRIVEID);
    case TD_RF::POOLID: return sizeof(POOLID);
    // Shared by all fields that lead a list, in bodies and in list elements alike. A count that is
    // not 16 bits wide needs a kind of its own.
    case TD_RF::COUNT: return sizeof(uint16_t);
    case TD_RF::MSGID: return sizeof(MESSAGE_ID);
    case TD_RF::LOCK_ID: return sizeof(LOCKID);
    case TD_RF::MAX_USE: return sizeof(QU_CLEAN_STATUS::max_use);
    case TD_RF::CUR_USE: return sizeof(QU_CLEAN_STATUS::cur_use);
    case TD_RF::CAP_SIZE: return sizeof(QU_CAP_STATUS::cap_size);
    case TD_RF::LSMID: return sizeof(LSMID);
    // The older CAP id is an ACS and an LSM without a CAP number, 2 bytes in all. It needs a kind
    // apart from CAPID, because taking it for the wider id would draw the byte behind it into the
    // field.
    case TD_RF::V0CAPID: return TD_V0_CAPID_SIZE;
    case TD_RF::PORTID: return sizeof(PORTID);
    case TD_RF::ACSID: return sizeof(ACS);
    case TD_RF::PRIORITY: return sizeof(CAP_PRIORITY);
    case TD_RF::MEDIA: return sizeof(MEDIA_TYPE);
    case TD_RF::DRIVE_TYPE: return sizeof(DRIVE_TYPE);
    case TD_RF::CAPID: return sizeof(CAPID);
    case TD_RF::PANELID: return sizeof(PANELID);
    case TD_RF::CELLID: return sizeof(CELLID);
    case TD_RF::VOLID: return sizeof(VOLID);
    case TD_RF::SUBPANELID: return sizeof(SUBPANELID);
    case TD_RF::USERID: return sizeof(USERID);
    // The two name kinds are character arrays inside their records, so the width is the full room
    // of the array and not the length of the name stored in it.
    case TD_RF::MEDIA_TYPE_NAME: return MEDIA_TYPE_NAME_LEN;
    case TD_RF::DRIVE_TYPE_NAME: return DRIVE_TYPE_NAME_LEN;
    case TD_RF::REQ_SUMMARY: return sizeof(REQ_SUMMARY);
    case TD_RF::LOCATION_ID: return sizeof(CELLID);  // the wider of cell id and drive id
  }
  // Reached only by a value that has no case above. The switch has no default label, so a compiler
  // that checks enum switches can report a kind added to TD_RF without a width here.
  return 0;
}

// The constant is declared apart from the record, so this ties the two together: if a member is
// added before data, the build stops instead of the version 4 lists being taken from the wrong
// place.
static_assert(TD_V4_QUERY_LIST_OFFSET == offsetof(QUERY_RESPONSE_BODY, data));
// LOCATION_ID takes the width of a cell id for either kind of location. Were a drive id ever
// wider, its last bytes would fall outside the field.
static_assert(sizeof(CELLID) >= sizeof(DRIVEID));

namespace {

// Offsets and sizes come from the records of h/ wherever a packet version
// has one; only the layouts of versions 0 and 1, which exist in traces
// alone, are written as numbers.
#define AT(record, field) offsetof(record, field)

using F = TD_RESP_FIELD;
using R = TD_RF;
// Heading choice of the lists that sit inside a list element; the lists that hang directly on a
// body take the IF_COUNT choice below.
constexpr TD_HEADING st_inner = TD_HEADING::NONE;
constexpr TD_HEADING st_if_count = TD_HEADING::IF_COUNT;
// Passed by the vary, lock and query-lock lists for a TYPE that is not in their table. The audit
// and query lists leave this member at its default.
constexpr TD_UNKNOWN_TYPE st_invalid = TD_UNKNOWN_TYPE::INVALID_LINE;

// ---------------------------------------------------------------------------
// Elements of the lists of the non-query responses.

// Volume status: volume id and the status record of the volume.
using VSE = VOLUME_STATUS_ELEMENT;
// Offsets in an element's field array count from the start of the element, not from the body, so
// one record can serve several lists. This one is shared by the eject/enter, set-scratch,
// set-clean and lock responses.
constexpr F st_vol_status_f[] = {{AT(VSE, vol_id), R::VOLID}, {AT(VSE, vol_status), R::STATUS_REC}};
// The first member is the distance from one element to the next. It is taken with sizeof so that
// padding behind the last field is counted too.
constexpr TD_RESP_RECORD st_vol_status{sizeof(VSE), st_vol_status_f};

// Identifier status elements: a 4-byte identifier slot, then the status record.
using ISE = IDENTIFIER_STATUS_ELEMENT;
// The slot is 4 bytes whatever the width of the identifier, so the 40-byte status record starts at
// 4 and an element takes 44 bytes. Element 2 of such a list starts 88 bytes into it and has its
// status record at 92.
constexpr F st_acs_status_f[] = {{AT(ISE, id), R::ACSID}, {AT(ISE, id_status), R::STATUS_REC}};
constexpr TD_RESP_RECORD st_acs_status{sizeof(ISE), st_acs_status_f};
constexpr F st_lsm_status_f[] = {{AT(ISE, id), R::LSMID}, {AT(ISE, id_status), R::STATUS_REC}};
constexpr TD_RESP_RECORD st_lsm_status{sizeof(ISE), st_lsm_status_f};
constexpr F st_panel_status_f[] = {{AT(ISE, id), R::PANELID}, {AT(ISE, id_status), R::STATUS_REC}};
constexpr TD_RESP_RECORD st_panel_status{sizeof(ISE), st_panel_status_f};
constexpr F st_drive_status_f[] = {{AT(ISE, id), R::DRIVEID}, {AT(ISE, id_status), R::STATUS_REC}};
constexpr TD_RESP_RECORD st_drive_status{sizeof(ISE), st_drive_status_f};
constexpr F st_port_status_f[] = {{AT(ISE, id), R::PORTID}, {AT(ISE, id_status), R::STATUS_REC}};
constexpr TD_RESP_RECORD st_port_status{sizeof(ISE), st_port_status_f};
constexpr F st_cap_status_f[] = {{AT(ISE, id), R::CAPID}, {AT(ISE, id_status), R::STATUS_REC}};
constexpr TD_RESP_RECORD st_cap_status{sizeof(ISE), st_cap_status_f};
// The same 44-byte element with the 2-byte CAP id in its slot; bytes 2 and 3 belong to no field.
// Only the version 1 set-cap list uses it.
constexpr F st_v0_cap_status_f[] = {{AT(ISE, id), R::V0CAPID}, {AT(ISE, id_status), R::STATUS_REC}};
constexpr TD_RESP_RECORD st_v0_cap_status{sizeof(ISE), st_v0_cap_status_f};
constexpr F st_pool_status_f[] = {{AT(ISE, id), R::POOLID}, {AT(ISE, id_status), R::STATUS_REC}};
constexpr TD_RESP_RECORD st_pool_status{sizeof(ISE), st_pool_status_f};
// The subpanel id takes 7 bytes, so its status record stands at 8.
using SSE = SUBPANEL_STATUS_ELEMENT;
constexpr F st_subpanel_status_f[] = {{AT(SSE, subpanel_id), R::SUBPANELID}, {AT(SSE, subpanel_status), R::STATUS_REC}};
// With the status record at 8 the element takes 48 bytes, against 44 for the ACS, LSM and panel
// elements. The audit list therefore has to know its TYPE before it can step from one element to
// the next.
constexpr TD_RESP_RECORD st_subpanel_status{sizeof(SSE), st_subpanel_status_f};

// Lock entries of the query-lock response; their status is a single STATUS.
constexpr F st_vol_lock_f[] = {{AT(VOL_LOCK_INFO, vol_id), R::VOLID},
                               {AT(VOL_LOCK_INFO, lock_id), R::LOCK_ID},
                               {AT(VOL_LOCK_INFO, lock_duration), R::LOCK_DURATION},
                               {AT(VOL_LOCK_INFO, lock_pending), R::LOCK_PENDING},
                               {AT(VOL_LOCK_INFO, user_id), R::USERID},
                               {AT(VOL_LOCK_INFO, status), R::STATUS}};
// The order of the fields follows VOL_LOCK_INFO. Apart from the leading identifier it carries the
// same kinds as the drive entry below, so a field added to one entry usually concerns the other.
constexpr TD_RESP_RECORD st_vol_lock{sizeof(VOL_LOCK_INFO), st_vol_lock_f};
constexpr F st_drv_lock_f[] = {{AT(DRV_LOCK_INFO, drive_id), R::DRIVEID},
                               {AT(DRV_LOCK_INFO, lock_id), R::LOCK_ID},
                               {AT(DRV_LOCK_INFO, lock_duration), R::LOCK_DURATION},
                               {AT(DRV_LOCK_INFO, lock_pending), R::LOCK_PENDING},
                               {AT(DRV_LOCK_INFO, user_id), R::USERID},
                               {AT(DRV_LOCK_INFO, status), R::STATUS}};
constexpr TD_RESP_RECORD st_drv_lock{sizeof(DRV_LOCK_INFO), st_drv_lock_f};

// Audit status list: ACS, LSM, panel or subpanel, any other TYPE nothing.
constexpr TD_RESP_TYPED st_audit_types[] = {
    {TYPE_ACS, &st_acs_status},
    {TYPE_LSM, &st_lsm_status},
    {TYPE_PANEL, &st_panel_status},
    {TYPE_SUBPANEL, &st_subpanel_status},
};
// Vary status list; a CAP id has a vary list only from version 2 on.
constexpr TD_RESP_TYPED st_vary_v0_types[] = {
    {TYPE_ACS, &st_acs_status},
    {TYPE_LSM, &st_lsm_status},
    {TYPE_DRIVE, &st_drive_status},
    {TYPE_PORT, &st_port_status},
};
// Differs from the version 0 table by the CAP row alone. A change to one of the shared rows has to
// be made in both tables.
constexpr TD_RESP_TYPED st_vary_types[] = {
    {TYPE_ACS, &st_acs_status},   {TYPE_LSM, &st_lsm_status}, {TYPE_DRIVE, &st_drive_status},
    {TYPE_PORT, &st_port_status}, {TYPE_CAP, &st_cap_status},
};
// A lock response reports the outcome for each volume or drive in a full status record. The
// query-lock table below takes the same two TYPE values to the larger lock entries, so the two
// tables can't stand in for each other.
constexpr TD_RESP_TYPED st_lock_types[] = {
    {TYPE_VOLUME, &st_vol_status},
    {TYPE_DRIVE, &st_drive_status},
};
constexpr TD_RESP_TYPED st_query_lock_types[] = {
    {TYPE_VOLUME, &st_vol_lock},
    {TYPE_DRIVE, &st_drv_lock},
};

// ---------------------------------------------------------------------------
// Query status entries.

// Requests summary inside the server, ACS and LSM statuses.
constexpr F st_qu_srv_status_f[] = {{AT(QU_SRV_STATUS, state), R::STATE},
                                    {AT(QU_SRV_STATUS, freecells), R::FREECELLS},
                                    {AT(QU_SRV_STATUS, requests), R::REQ_SUMMARY}};
// The server status has neither an identifier nor a STATUS of its own, unlike the ACS and LSM
// statuses that follow. All three are used unchanged by the query tables of every version, so an
// edit here reaches all of them.
constexpr TD_RESP_RECORD st_qu_srv_status{sizeof(QU_SRV_STATUS), st_qu_srv_status_f};
constexpr F st_qu_acs_status_f[] = {{AT(QU_ACS_STATUS, acs_id), R::ACSID},
                                    {AT(QU_ACS_STATUS, state), R::STATE},
                                    {AT(QU_ACS_STATUS, freecells), R::FREECELLS},
                                    {AT(QU_ACS_STATUS, requests), R::REQ_SUMMARY},
                                    {AT(QU_ACS_STATUS, status), R::STATUS}};
// The requests member is a single field of kind REQ_SUMMARY that covers the whole summary block;
// its inner counters are not listed here.
constexpr TD_RESP_RECORD st_qu_acs_status{sizeof(QU_ACS_STATUS), st_qu_acs_status_f};
constexpr F st_qu_lsm_status_f[] = {{AT(QU_LSM_STATUS, lsm_id), R::LSMID},
                                    {AT(QU_LSM_STATUS, state), R::STATE},
                                    {AT(QU_LSM_STATUS, freecells), R::FREECELLS},
                                    {AT(QU_LSM_STATUS, requests), R::REQ_SUMMARY},
                                    {AT(QU_LSM_STATUS, status), R::STATUS}};
constexpr TD_RESP_RECORD st_qu_lsm_status{sizeof(QU_LSM_STATUS), st_qu_lsm_status_f};

// CAP statuses: version 0 form, version 1 form, and from version 2 on.
constexpr F st_v0_qu_cap_status_f[] = {{0, R::V0CAPID}, {4, R::STATUS}};
// The 2-byte CAP id leaves bytes 2 and 3 unused, because the STATUS starts at 4. Entries are 8
// bytes apart, so entry 3 starts at 24 and has its status at 28.
constexpr TD_RESP_RECORD st_v0_qu_cap_status{8, st_v0_qu_cap_status_f};
constexpr F st_v1_qu_cap_status_f[] = {
    {0, R::V0CAPID}, {4, R::STATUS}, {8, R::PRIORITY}, {10, R::CAP_SIZE}};
// Version 1 appends the priority and the CAP size to the version 0 entry, which moves the entries
// to 12 bytes apart. Entry 3 starts at 36, with its status at 40, its priority at 44 and its size
// at 46.
constexpr TD_RESP_RECORD st_v1_qu_cap_status{12, st_v1_qu_cap_status_f};
constexpr F st_qu_cap_status_f[] = {{AT(QU_CAP_STATUS, cap_id), R::CAPID},
                                    {AT(QU_CAP_STATUS, status), R::STATUS},
                                    {AT(QU_CAP_STATUS, cap_priority), R::PRIORITY},
                                    {AT(QU_CAP_STATUS, cap_size), R::CAP_SIZE},
                                    {AT(QU_CAP_STATUS, cap_state), R::STATE},
                                    {AT(QU_CAP_STATUS, cap_mode), R::CAP_MODE}};
// From version 2 on the entry opens with the full CAP id and also carries a state and a mode. The
// record serves the version 2 and the version 4 query tables.
constexpr TD_RESP_RECORD st_qu_cap_status{sizeof(QU_CAP_STATUS), st_qu_cap_status_f};

// Drive statuses: the older form carries the state before the volume, the
// version 4 form the volume and the drive type before the state.
constexpr F st_v2_qu_drive_status_f[] = {{AT(QU_DRV_STATUS_V3, drive_id), R::DRIVEID},
                                         {AT(QU_DRV_STATUS_V3, state), R::STATE},
                                         {AT(QU_DRV_STATUS_V3, vol_id), R::VOLID},
                                         {AT(QU_DRV_STATUS_V3, status), R::STATUS}};
// Used in two roles: as an entry of a drive query, and as the inner element of the older mount and
// scratch-mount statuses.
constexpr TD_RESP_RECORD st_v2_qu_drive_status{sizeof(QU_DRV_STATUS_V3), st_v2_qu_drive_status_f};
constexpr F st_qu_drive_status_f[] = {{AT(QU_DRIVE_STATUS, drive_id), R::DRIVEID},
                                      {AT(QU_DRIVE_STATUS, vol_id), R::VOLID},
                                      {AT(QU_DRIVE_STATUS, drive_type), R::DRIVE_TYPE},
                                      {AT(QU_DRIVE_STATUS, state), R::STATE},
                                      {AT(QU_DRIVE_STATUS, status), R::STATUS}};
constexpr TD_RESP_RECORD st_qu_drive_status{sizeof(QU_DRIVE_STATUS), st_qu_drive_status_f};

// Mount statuses: a volume and the drives that can mount it (room for 175
// drives in the older form, 165 in version 4; the element keeps its full size).
constexpr TD_RESP_LIST st_v2_mount_drives{AT(QU_MNT_STATUS_V3, drive_list), st_inner, &st_v2_qu_drive_status};
// The third member of the count field points to the list that the count governs. The offset of
// that list is taken from the start of this mount status, not from the count field or from the
// body.
constexpr F st_v2_qu_mount_status_f[] = {{AT(QU_MNT_STATUS_V3, vol_id), R::VOLID},
                                         {AT(QU_MNT_STATUS_V3, status), R::STATUS},
                                         {AT(QU_MNT_STATUS_V3, drive_count), R::COUNT, &st_v2_mount_drives}};
// The size includes the whole drive array. With a drive_count of 2 the next mount status still
// starts behind the room for 175 drives, not behind the second drive.
constexpr TD_RESP_RECORD st_v2_qu_mount_status{sizeof(QU_MNT_STATUS_V3), st_v2_qu_mount_status_f};
// The inner element must be of the same packet version as the record around it. With the older
// drive status here, the state would be read from the place where the volume id stands.
constexpr TD_RESP_LIST st_mount_drives{AT(QU_MOUNT_STATUS, drive_list), st_inner, &st_qu_drive_status};
constexpr F st_qu_mount_status_f[] = {{AT(QU_MOUNT_STATUS, vol_id), R::VOLID},
                                      {AT(QU_MOUNT_STATUS, status), R::STATUS},
                                      {AT(QU_MOUNT_STATUS, drive_count), R::COUNT, &st_mount_drives}};
constexpr TD_RESP_RECORD st_qu_mount_status{sizeof(QU_MOUNT_STATUS), st_qu_mount_status_f};

// Volume statuses; byte 7 is padding in the older form, the media type in
// version 4.
constexpr F st_v2_qu_vol_status_f[] = {{AT(QU_VOL_STATUS_V3, vol_id), R::VOLID},
                                       {AT(QU_VOL_STATUS_V3, location_type), R::LOCATION},
                                       {AT(QU_VOL_STATUS_V3, location), R::LOCATION_ID},
                                       {AT(QU_VOL_STATUS_V3, status), R::STATUS}};
// The location bytes hold either a cell id or a drive id, and location_type in front of them tells
// which. The LOCATION_ID kind only marks a span wide enough for both.
constexpr TD_RESP_RECORD st_v2_qu_vol_status{sizeof(QU_VOL_STATUS_V3), st_v2_qu_vol_status_f};
constexpr F st_qu_vol_status_f[] = {{AT(QU_VOL_STATUS, vol_id), R::VOLID},
                                    {AT(QU_VOL_STATUS, media_type), R::MEDIA},
                                    {AT(QU_VOL_STATUS, location_type), R::LOCATION},
                                    {AT(QU_VOL_STATUS, location), R::LOCATION_ID},
                                    {AT(QU_VOL_STATUS, status), R::STATUS}};
constexpr TD_RESP_RECORD st_qu_vol_status{sizeof(QU_VOL_STATUS), st_qu_vol_status_f};

constexpr F st_qu_port_status_f[] = {{AT(QU_PORT_STATUS, port_id), R::PORTID},
                                     {AT(QU_PORT_STATUS, state), R::STATE},
                                     {AT(QU_PORT_STATUS, status), R::STATUS}};
// The port and request entries have one form for all packet versions, and the older tables and the
// version 4 table point to the same records.
constexpr TD_RESP_RECORD st_qu_port_status{sizeof(QU_PORT_STATUS), st_qu_port_status_f};
constexpr F st_qu_req_status_f[] = {{AT(QU_REQ_STATUS, request), R::MSGID},
                                    {AT(QU_REQ_STATUS, command), R::COMMAND},
                                    {AT(QU_REQ_STATUS, status), R::STATUS}};
// The entry describes another request: its message id and command are those of the request asked
// about, not those of the packet being decoded.
constexpr TD_RESP_RECORD st_qu_req_status{sizeof(QU_REQ_STATUS), st_qu_req_status_f};

constexpr F st_v2_qu_scratch_status_f[] = {{AT(QU_SCR_STATUS_V3, vol_id), R::VOLID},
                                           {AT(QU_SCR_STATUS_V3, home_location), R::CELLID},
                                           {AT(QU_SCR_STATUS_V3, pool_id), R::POOLID},
                                           {AT(QU_SCR_STATUS_V3, status), R::STATUS}};
// The home location is always a cell, so it is a plain CELLID with no location type before it,
// unlike the location in a volume status.
constexpr TD_RESP_RECORD st_v2_qu_scratch_status{sizeof(QU_SCR_STATUS_V3), st_v2_qu_scratch_status_f};
constexpr F st_qu_scratch_status_f[] = {{AT(QU_SCRATCH_STATUS, vol_id), R::VOLID},
                                        {AT(QU_SCRATCH_STATUS, media_type), R::MEDIA},
                                        {AT(QU_SCRATCH_STATUS, home_location), R::CELLID},
                                        {AT(QU_SCRATCH_STATUS, pool_id), R::POOLID},
                                        {AT(QU_SCRATCH_STATUS, status), R::STATUS}};
// Version 4 adds the media type. The other fields keep their order, but their offsets are taken
// from the version 4 record and not carried over from the older one.
constexpr TD_RESP_RECORD st_qu_scratch_status{sizeof(QU_SCRATCH_STATUS), st_qu_scratch_status_f};

constexpr F st_qu_pool_status_f[] = {{AT(QU_POOL_STATUS, pool_id), R::POOLID},
                                     {AT(QU_POOL_STATUS, volume_count), R::VOLUME_COUNT},
                                     {AT(QU_POOL_STATUS, low_water_mark), R::LOW_WATER_MARK},
                                     {AT(QU_POOL_STATUS, high_water_mark), R::HIGH_WATER_MARK},
                                     {AT(QU_POOL_STATUS, pool_attributes), R::POOL_ATTR},
                                     {AT(QU_POOL_STATUS, status), R::STATUS}};
// The volume count has its own kind instead of COUNT because no list follows it: it is a figure
// about the pool, and the next field comes straight after.
constexpr TD_RESP_RECORD st_qu_pool_status{sizeof(QU_POOL_STATUS), st_qu_pool_status_f};

// Scratch-mount statuses: a pool and the drives that can mount from it.
constexpr TD_RESP_LIST st_v2_msc_drives{AT(QU_MSC_STATUS_V3, drive_list), st_inner, &st_v2_qu_drive_status};
constexpr F st_v2_qu_msc_status_f[] = {{AT(QU_MSC_STATUS_V3, pool_id), R::POOLID},
                                       {AT(QU_MSC_STATUS_V3, status), R::STATUS},
                                       {AT(QU_MSC_STATUS_V3, drive_count), R::COUNT, &st_v2_msc_drives}};
// Built like the mount status, with a pool id in place of the volume id. Here too the step to the
// next entry covers the full drive array, however few drives are counted.
constexpr TD_RESP_RECORD st_v2_qu_msc_status{sizeof(QU_MSC_STATUS_V3), st_v2_qu_msc_status_f};
constexpr TD_RESP_LIST st_msc_drives{AT(QU_MSC_STATUS, drive_list), st_inner, &st_qu_drive_status};
constexpr F st_qu_msc_status_f[] = {{AT(QU_MSC_STATUS, pool_id), R::POOLID},
                                    {AT(QU_MSC_STATUS, status), R::STATUS},
                                    {AT(QU_MSC_STATUS, drive_count), R::COUNT, &st_msc_drives}};
constexpr TD_RESP_RECORD st_qu_msc_status{sizeof(QU_MSC_STATUS), st_qu_msc_status_f};

constexpr F st_v2_qu_clean_status_f[] = {{AT(QU_CLN_STATUS_V3, vol_id), R::VOLID},
                                         {AT(QU_CLN_STATUS_V3, home_location), R::CELLID},
                                         {AT(QU_CLN_STATUS_V3, max_use), R::MAX_USE},
                                         {AT(QU_CLN_STATUS_V3, cur_use), R::CUR_USE},
                                         {AT(QU_CLN_STATUS_V3, status), R::STATUS}};
// The usage limits are measured by td_resp_width on the version 4 record, so max_use and cur_use
// must have the same width in this older one.
constexpr TD_RESP_RECORD st_v2_qu_clean_status{sizeof(QU_CLN_STATUS_V3), st_v2_qu_clean_status_f};
constexpr F st_qu_clean_status_f[] = {{AT(QU_CLEAN_STATUS, vol_id), R::VOLID},
                                      {AT(QU_CLEAN_STATUS, media_type), R::MEDIA},
                                      {AT(QU_CLEAN_STATUS, home_location), R::CELLID},
                                      {AT(QU_CLEAN_STATUS, max_use), R::MAX_USE},
                                      {AT(QU_CLEAN_STATUS, cur_use), R::CUR_USE},
                                      {AT(QU_CLEAN_STATUS, status), R::STATUS}};
constexpr TD_RESP_RECORD st_qu_clean_status{sizeof(QU_CLEAN_STATUS), st_qu_clean_status_f};

// Media information block: the media types with the drive types each one
// fits, then the drive types with the media types each one takes.
constexpr F st_drive_type_f[] = {{0, R::DRIVE_TYPE}};
// A list element has to be a record, so a bare drive type is wrapped as a record with one field at
// offset 0. Elements then lie directly behind one another, sizeof(DRIVE_TYPE) apart.
constexpr TD_RESP_RECORD st_drive_type{sizeof(DRIVE_TYPE), st_drive_type_f};
constexpr F st_media_type_f[] = {{0, R::MEDIA}};
constexpr TD_RESP_RECORD st_media_type{sizeof(MEDIA_TYPE), st_media_type_f};
constexpr TD_RESP_LIST st_media_drive_types{AT(MEDIA_INFO, compat_drive_types), st_inner, &st_drive_type};
// The maximum cleaning usage is not shown.
constexpr F st_media_info_f[] = {{AT(MEDIA_INFO, media_type), R::MEDIA},
                                 {AT(MEDIA_INFO, media_type_name), R::MEDIA_TYPE_NAME},
                                 {AT(MEDIA_INFO, clean_cart_cap), R::CLEAN_CART_CAP},
                                 {AT(MEDIA_INFO, compat_count), R::COUNT, &st_media_drive_types}};
// This is the middle level of three: the media response counts these records, and each of them
// counts the drive types it is compatible with. The step is the full MEDIA_INFO, unused drive type
// room included.
constexpr TD_RESP_RECORD st_media_info{sizeof(MEDIA_INFO), st_media_info_f};
constexpr TD_RESP_LIST st_drive_media_types{AT(DRIVE_TYPE_INFO, compat_media_types), st_inner, &st_media_type};
constexpr F st_drive_type_info_f[] = {{AT(DRIVE_TYPE_INFO, drive_type), R::DRIVE_TYPE},
                                      {AT(DRIVE_TYPE_INFO, drive_type_name), R::DRIVE_TYPE_NAME},
                                      {AT(DRIVE_TYPE_INFO, compat_count), R::COUNT, &st_drive_media_types}};
// The mirror image of the media record, with the counted list holding media types instead. The two
// inner lists must not be swapped, since each wraps a different type and prints under a different
// kind.
constexpr TD_RESP_RECORD st_drive_type_info{sizeof(DRIVE_TYPE_INFO), st_drive_type_info_f};
constexpr TD_RESP_LIST st_media_infos{AT(QU_MEDIA_RESPONSE, media_info), st_inner, &st_media_info};
constexpr TD_RESP_LIST st_drive_type_infos{AT(QU_MEDIA_RESPONSE, drive_type_info), st_inner, &st_drive_type_info};
constexpr F st_qu_media_response_f[] = {{AT(QU_MEDIA_RESPONSE, media_count), R::COUNT, &st_media_infos},
                                        {AT(QU_MEDIA_RESPONSE, drive_type_count), R::COUNT, &st_drive_type_infos}};
// The record holds two independent counts, each with its own list. Both lists start at fixed
// offsets, so the drive type records are found at the same place whether media_count is 0 or fills
// its array.
constexpr TD_RESP_RECORD st_qu_media_response{sizeof(QU_MEDIA_RESPONSE), st_qu_media_response_f};

// Query lists of versions 0 to 3 by TYPE; they differ only in the CAP status.
constexpr TD_RESP_TYPED st_status_v0_types[] = {
    {TYPE_ACS, &st_qu_acs_status},
    {TYPE_CAP, &st_v0_qu_cap_status},
    {TYPE_DRIVE, &st_v2_qu_drive_status},
    {TYPE_LSM, &st_qu_lsm_status},
    {TYPE_MOUNT, &st_v2_qu_mount_status},
    {TYPE_PORT, &st_qu_port_status},
    {TYPE_KOSAN_REQUEST, &st_qu_req_status},
    {TYPE_STORAGE_SERVER, &st_qu_srv_status},
    {TYPE_VOLUME, &st_v2_qu_vol_status},
    {TYPE_SCRATCH, &st_v2_qu_scratch_status},
    {TYPE_POOL, &st_qu_pool_status},
    {TYPE_MOUNT_SCRATCH, &st_v2_qu_msc_status},
    {TYPE_CLEAN, &st_v2_qu_clean_status},
};
// The rows must be kept in step with the tables before and after it: a correction to a shared row
// belongs in all three.
constexpr TD_RESP_TYPED st_status_v1_types[] = {
    {TYPE_ACS, &st_qu_acs_status},
    {TYPE_CAP, &st_v1_qu_cap_status},
    {TYPE_DRIVE, &st_v2_qu_drive_status},
    {TYPE_LSM, &st_qu_lsm_status},
    {TYPE_MOUNT, &st_v2_qu_mount_status},
    {TYPE_PORT, &st_qu_port_status},
    {TYPE_KOSAN_REQUEST, &st_qu_req_status},
    {TYPE_STORAGE_SERVER, &st_qu_srv_status},
    {TYPE_VOLUME, &st_v2_qu_vol_status},
    {TYPE_SCRATCH, &st_v2_qu_scratch_status},
    {TYPE_POOL, &st_qu_pool_status},
    {TYPE_MOUNT_SCRATCH, &st_v2_qu_msc_status},
    {TYPE_CLEAN, &st_v2_qu_clean_status},
};
// Serves the layout of QUERY_RESPONSE_BODY_V3. It has no row for mixed media information, which
// appears only in the version 4 table below.
constexpr TD_RESP_TYPED st_status_v2_types[] = {
    {TYPE_ACS, &st_qu_acs_status},
    {TYPE_CAP, &st_qu_cap_status},
    {TYPE_DRIVE, &st_v2_qu_drive_status},
    {TYPE_LSM, &st_qu_lsm_status},
    {TYPE_MOUNT, &st_v2_qu_mount_status},
    {TYPE_PORT, &st_qu_port_status},
    {TYPE_KOSAN_REQUEST, &st_qu_req_status},
    {TYPE_STORAGE_SERVER, &st_qu_srv_status},
    {TYPE_VOLUME, &st_v2_qu_vol_status},
    {TYPE_SCRATCH, &st_v2_qu_scratch_status},
    {TYPE_POOL, &st_qu_pool_status},
    {TYPE_MOUNT_SCRATCH, &st_v2_qu_msc_status},
    {TYPE_CLEAN, &st_v2_qu_clean_status},
};

// The version 4 query body has no count field to hang a list on, so this table leads from the TYPE
// straight to the entry record. The flag is false for the server status and the media information;
// the latter carries its own two counts inside its record. A new query type needs a row here and
// not in the older tables.
constexpr TD_RESP_V4_QUERY st_query_v4_lists[] = {
    {TYPE_STORAGE_SERVER, &st_qu_srv_status, false},
    {TYPE_ACS, &st_qu_acs_status, true},
    {TYPE_LSM, &st_qu_lsm_status, true},
    {TYPE_CAP, &st_qu_cap_status, true},
    {TYPE_DRIVE, &st_qu_drive_status, true},
    {TYPE_MOUNT, &st_qu_mount_status, true},
    {TYPE_VOLUME, &st_qu_vol_status, true},
    {TYPE_PORT, &st_qu_port_status, true},
    {TYPE_KOSAN_REQUEST, &st_qu_req_status, true},
    {TYPE_SCRATCH, &st_qu_scratch_status, true},
    {TYPE_POOL, &st_qu_pool_status, true},
    {TYPE_MOUNT_SCRATCH, &st_qu_msc_status, true},
    {TYPE_CLEAN, &st_qu_clean_status, true},
    {TYPE_MIXED_MEDIA_INFO, &st_qu_media_response, false},
};

// ---------------------------------------------------------------------------
// Body lists.

constexpr TD_RESP_LIST st_eject_enter_v0_list{44, st_if_count, &st_vol_status};
// The older list stands at 44: a 40-byte status record, 2 bytes of CAP id and 2 of count. The
// wider CAP id of later versions changes that sum, so the offset is taken from the record.
constexpr TD_RESP_LIST st_eject_enter_list{AT(EJECT_ENTER_RESPONSE_BODY, volume_status), st_if_count, &st_vol_status};
// Versions 0 and 1 keep the audit and vary lists where version 2 does.
constexpr TD_RESP_LIST st_audit_list{AT(AUDIT_RESPONSE_BODY, list), st_if_count, nullptr, st_audit_types,
                                     AT(AUDIT_RESPONSE_BODY, type)};
// The list offset and the TYPE offset are the same as in the later form; the separate list exists
// for its type table, which has no CAP row.
constexpr TD_RESP_LIST st_vary_v0_list{AT(VARY_RESPONSE_BODY, id_status), st_if_count, nullptr, st_vary_v0_types,
                                       AT(VARY_RESPONSE_BODY, type), st_invalid};
constexpr TD_RESP_LIST st_vary_list{AT(VARY_RESPONSE_BODY, id_status), st_if_count, nullptr, st_vary_types,
                                    AT(VARY_RESPONSE_BODY, type), st_invalid};
// A list whose elements have one form names the record directly. Where the form depends on a TYPE,
// as in the audit and vary lists, the record is nullptr and a type table follows with the body
// offset of that TYPE.
constexpr TD_RESP_LIST st_set_scratch_list{AT(SET_SCRATCH_RESPONSE_BODY, volume_status), st_if_count, &st_vol_status};
constexpr TD_RESP_LIST st_define_pool_list{AT(DEFINE_POOL_RESPONSE_BODY, pool_status), st_if_count, &st_pool_status};
constexpr TD_RESP_LIST st_delete_pool_list{AT(DELETE_POOL_RESPONSE_BODY, pool_status), st_if_count, &st_pool_status};
constexpr TD_RESP_LIST st_set_clean_list{AT(SET_CLEAN_RESPONSE_BODY, volume_status), st_if_count, &st_vol_status};
// The TYPE offset counts from the start of the body, not of the list, and has to name the same
// place as the TYPE field of st_lock_f.
constexpr TD_RESP_LIST st_lock_list{AT(LOCK_RESPONSE_BODY, list), st_if_count, nullptr, st_lock_types,
                                    AT(LOCK_RESPONSE_BODY, type), st_invalid};
constexpr TD_RESP_LIST st_query_lock_list{AT(QUERY_LOCK_RESPONSE_BODY, list), st_if_count, nullptr,
                                          st_query_lock_types, AT(QUERY_LOCK_RESPONSE_BODY, type), st_invalid};
// The body takes 40 bytes of status record, 2 of priority and 2 of count, which puts the list at
// 44. Elements are 44 bytes, so the second one starts at body offset 88 and has its status record
// at 92.
constexpr TD_RESP_LIST st_set_cap_v1_list{44, st_if_count, &st_v0_cap_status};
constexpr TD_RESP_LIST st_set_cap_list{AT(SET_CAP_RESPONSE_BODY, cap_status), st_if_count, &st_cap_status};
constexpr TD_RESP_LIST st_query_v0_list{48, st_if_count, nullptr, st_status_v0_types, 40};
// Same offsets as version 0, but another CAP entry. For three CAPs the version 0 entries start at
// body offsets 48, 56 and 64, the version 1 entries at 48, 60 and 72; with the wrong table every
// entry after the first would be misread.
constexpr TD_RESP_LIST st_query_v1_list{48, st_if_count, nullptr, st_status_v1_types, 40};
constexpr TD_RESP_LIST st_query_v2_list{AT(QUERY_RESPONSE_BODY_V3, entries), st_if_count, nullptr,
                                        st_status_v2_types, AT(QUERY_RESPONSE_BODY_V3, type)};

// ---------------------------------------------------------------------------
// Body fields.

constexpr std::size_t st_status_rec = 0;  // every body opens with its RESPONSE_STATUS
// Pins the assumption on one record only. A body record that did not open with its status record
// would not be caught here.
static_assert(offsetof(IDLE_RESPONSE_BODY, message_status) == st_status_rec);

// No count and no list: the body ends with the message id of the request concerned.
constexpr F st_cancel_f[] = {{st_status_rec, R::STATUS_REC}, {AT(CANCEL_RESPONSE_BODY, request), R::MSGID}};
constexpr F st_mount_f[] = {{st_status_rec, R::STATUS_REC},
                            {AT(MOUNT_RESPONSE_BODY, vol_id), R::VOLID},
                            {AT(MOUNT_RESPONSE_BODY, drive_id), R::DRIVEID}};
// Traced by number: status record in bytes 0 to 39, CAP id in 40 and 41, count in 42 and 43, first
// volume entry at 44.
constexpr F st_eject_enter_v0_f[] = {{0, R::STATUS_REC}, {40, R::V0CAPID}, {42, R::COUNT, &st_eject_enter_v0_list}};
constexpr F st_eject_enter_f[] = {{st_status_rec, R::STATUS_REC},
                                  {AT(EJECT_ENTER_RESPONSE_BODY, cap_id), R::CAPID},
                                  {AT(EJECT_ENTER_RESPONSE_BODY, count), R::COUNT, &st_eject_enter_list}};
// The older CAP id fills only bytes 40 and 41; the TYPE still starts at 44 and the count at 48.
// That lets this body share st_audit_list, TYPE offset included, with the later form.
constexpr F st_audit_v0_f[] = {{0, R::STATUS_REC}, {40, R::V0CAPID}, {44, R::TYPE}, {48, R::COUNT, &st_audit_list}};
constexpr F st_audit_f[] = {{st_status_rec, R::STATUS_REC},
                            {AT(AUDIT_RESPONSE_BODY, cap_id), R::CAPID},
                            {AT(AUDIT_RESPONSE_BODY, type), R::TYPE},
                            {AT(AUDIT_RESPONSE_BODY, count), R::COUNT, &st_audit_list}};
// Written with numbers, but its list takes its offsets from VARY_RESPONSE_BODY. If that record
// were changed, these fields would stay where they are while the list moved.
constexpr F st_vary_v0_f[] = {{0, R::STATUS_REC}, {40, R::STATE}, {44, R::TYPE}, {48, R::COUNT, &st_vary_v0_list}};
constexpr F st_vary_f[] = {{st_status_rec, R::STATUS_REC},
                           {AT(VARY_RESPONSE_BODY, state), R::STATE},
                           {AT(VARY_RESPONSE_BODY, type), R::TYPE},
                           {AT(VARY_RESPONSE_BODY, count), R::COUNT, &st_vary_list}};
constexpr F st_set_scratch_f[] = {{st_status_rec, R::STATUS_REC},
                                  {AT(SET_SCRATCH_RESPONSE_BODY, pool_id), R::POOLID},
                                  {AT(SET_SCRATCH_RESPONSE_BODY, count), R::COUNT, &st_set_scratch_list}};
// The marks and attributes belong to the request as a whole and stand once before the count; the
// list then gives one status per pool.
constexpr F st_define_pool_f[] = {{st_status_rec, R::STATUS_REC},
                                  {AT(DEFINE_POOL_RESPONSE_BODY, low_water_mark), R::LOW_WATER_MARK},
                                  {AT(DEFINE_POOL_RESPONSE_BODY, high_water_mark), R::HIGH_WATER_MARK},
                                  {AT(DEFINE_POOL_RESPONSE_BODY, pool_attributes), R::POOL_ATTR},
                                  {AT(DEFINE_POOL_RESPONSE_BODY, count), R::COUNT, &st_define_pool_list}};
constexpr F st_delete_pool_f[] = {{st_status_rec, R::STATUS_REC},
                                  {AT(DELETE_POOL_RESPONSE_BODY, count), R::COUNT, &st_delete_pool_list}};
constexpr F st_set_clean_f[] = {{st_status_rec, R::STATUS_REC},
                                {AT(SET_CLEAN_RESPONSE_BODY, max_use), R::MAX_USE},
                                {AT(SET_CLEAN_RESPONSE_BODY, count), R::COUNT, &st_set_clean_list}};
// The drive id comes before the volume id here, the reverse of the mount response, so the two
// field arrays are not interchangeable.
constexpr F st_mount_scratch_f[] = {{st_status_rec, R::STATUS_REC},
                                    {AT(MOUNT_SCRATCH_RESPONSE_BODY, pool_id), R::POOLID},
                                    {AT(MOUNT_SCRATCH_RESPONSE_BODY, drive_id), R::DRIVEID},
                                    {AT(MOUNT_SCRATCH_RESPONSE_BODY, vol_id), R::VOLID}};
constexpr F st_lock_f[] = {{st_status_rec, R::STATUS_REC},
                           {AT(LOCK_RESPONSE_BODY, type), R::TYPE},
                           {AT(LOCK_RESPONSE_BODY, count), R::COUNT, &st_lock_list}};
// Shows the same kinds as the lock response. The difference lies in the list behind the count,
// whose entries describe existing locks instead of the outcome of a lock request.
constexpr F st_query_lock_f[] = {{st_status_rec, R::STATUS_REC},
                                 {AT(QUERY_LOCK_RESPONSE_BODY, type), R::TYPE},
                                 {AT(QUERY_LOCK_RESPONSE_BODY, count), R::COUNT, &st_query_lock_list}};
// Version 1 has no CAP mode, so the count follows the priority directly at 42. The later form puts
// the mode between them.
constexpr F st_set_cap_v1_f[] = {{0, R::STATUS_REC}, {40, R::PRIORITY}, {42, R::COUNT, &st_set_cap_v1_list}};
constexpr F st_set_cap_f[] = {{st_status_rec, R::STATUS_REC},
                              {AT(SET_CAP_RESPONSE_BODY, cap_priority), R::PRIORITY},
                              {AT(SET_CAP_RESPONSE_BODY, cap_mode), R::CAP_MODE},
                              {AT(SET_CAP_RESPONSE_BODY, count), R::COUNT, &st_set_cap_list}};
// The count takes bytes 44 and 45 and the list starts at 48, so bytes 46 and 47 belong to no
// field.
constexpr F st_query_v0_f[] = {{0, R::STATUS_REC}, {40, R::TYPE}, {44, R::COUNT, &st_query_v0_list}};
// Field for field the same as version 0. It is a separate array because the list, and with it the
// CAP entry form, is reached through the pointer in the count field.
constexpr F st_query_v1_f[] = {{0, R::STATUS_REC}, {40, R::TYPE}, {44, R::COUNT, &st_query_v1_list}};
constexpr F st_query_v2_f[] = {{st_status_rec, R::STATUS_REC},
                               {AT(QUERY_RESPONSE_BODY_V3, type), R::TYPE},
                               {AT(QUERY_RESPONSE_BODY_V3, count), R::COUNT, &st_query_v2_list}};
// Stops at the TYPE on purpose: what follows depends on it and is described by td_query_v4_lists.
// A count added here would apply to all types, including those that have no such field.
constexpr F st_query_v4_f[] = {{st_status_rec, R::STATUS_REC}, {AT(QUERY_RESPONSE_BODY, type), R::TYPE}};

#undef AT

}  // namespace

// The size of a body record is not used: a body is never stepped over.
const TD_RESP_BODY td_cancel_body{false, {0, st_cancel_f}};
// The leading flag is false for the cancel, mount and mount-scratch bodies, which have fixed
// fields only, and true for those followed by a list. A const object at namespace scope is local
// to its source unless declared extern beforehand, so a new body also needs its declaration in
// td_resp_tables.h.
const TD_RESP_BODY td_mount_body{false, {0, st_mount_f}};
const TD_RESP_BODY td_eject_enter_v0_body{true, {0, st_eject_enter_v0_f}};
const TD_RESP_BODY td_eject_enter_body{true, {0, st_eject_enter_f}};
const TD_RESP_BODY td_audit_v0_body{true, {0, st_audit_v0_f}};
const TD_RESP_BODY td_audit_body{true, {0, st_audit_f}};
const TD_RESP_BODY td_vary_v0_body{true, {0, st_vary_v0_f}};
const TD_RESP_BODY td_vary_body{true, {0, st_vary_f}};
const TD_RESP_BODY td_set_scratch_body{true, {0, st_set_scratch_f}};
const TD_RESP_BODY td_define_pool_body{true, {0, st_define_pool_f}};
const TD_RESP_BODY td_delete_pool_body{true, {0, st_delete_pool_f}};
const TD_RESP_BODY td_set_clean_body{true, {0, st_set_clean_f}};
const TD_RESP_BODY td_mount_scratch_body{false, {0, st_mount_scratch_f}};
const TD_RESP_BODY td_lock_body{true, {0, st_lock_f}};
const TD_RESP_BODY td_query_lock_body{true, {0, st_query_lock_f}};
// Pairs the CAP list of 2-byte ids with the body that lacks a mode; choosing it for a later
// version would take the mode for the count.
const TD_RESP_BODY td_set_cap_v1_body{true, {0, st_set_cap_v1_f}};
const TD_RESP_BODY td_set_cap_body{true, {0, st_set_cap_f}};
const TD_RESP_BODY td_query_v0_body{true, {0, st_query_v0_f}};
const TD_RESP_BODY td_query_v1_body{true, {0, st_query_v1_f}};
const TD_RESP_BODY td_query_v2_body{true, {0, st_query_v2_f}};
// Flagged like the bodies with a list although its field array names none, because its entries
// come from the table below.
const TD_RESP_BODY td_query_v4_body{true, {0, st_query_v4_f}};
// The span only views the array above, which has static storage and so stays valid for the whole
// run. Its length follows the array, so a new row needs no change here.
const std::span<const TD_RESP_V4_QUERY> td_query_v4_lists{st_query_v4_lists};
