// Response body and list element layouts of every packet version.
#include "td_resp_tables.h"

#include "defs.h"

std::size_t td_resp_width(TD_RF kind) {
  switch (kind) {
    case TD_RF::STATUS_REC: return 40;
    case TD_RF::STATUS:
    case TD_RF::TYPE:
    case TD_RF::STATE:
    case TD_RF::COMMAND:
    case TD_RF::DRIVEID:
    case TD_RF::POOLID:
    case TD_RF::FREECELLS:
    case TD_RF::LOW_WATER_MARK:
    case TD_RF::HIGH_WATER_MARK:
    case TD_RF::POOL_ATTR:
    case TD_RF::CAP_MODE:
    case TD_RF::LOCATION:
    case TD_RF::CLEAN_CART_CAP:
    case TD_RF::LOCK_DURATION:
    case TD_RF::LOCK_PENDING:
    case TD_RF::VOLUME_COUNT: return 4;
    case TD_RF::COUNT:
    case TD_RF::MSGID:
    case TD_RF::LSMID:
    case TD_RF::V0CAPID:
    case TD_RF::PORTID:
    case TD_RF::LOCK_ID:
    case TD_RF::MAX_USE:
    case TD_RF::CUR_USE:
    case TD_RF::CAP_SIZE: return 2;
    case TD_RF::ACSID:
    case TD_RF::PRIORITY:
    case TD_RF::MEDIA:
    case TD_RF::DRIVE_TYPE: return 1;
    case TD_RF::CAPID:
    case TD_RF::PANELID: return 3;
    case TD_RF::CELLID: return 5;
    case TD_RF::VOLID:
    case TD_RF::SUBPANELID: return 7;
    case TD_RF::USERID: return 64;
    case TD_RF::MEDIA_TYPE_NAME:
    case TD_RF::DRIVE_TYPE_NAME: return 11;
    case TD_RF::REQ_SUMMARY: return 20;
    case TD_RF::LOCATION_ID: return 5;  // the wider of cell id and drive id
  }
  return 0;
}

namespace {

using F = TD_RESP_FIELD;
using R = TD_RF;
constexpr TD_HEADING st_inner = TD_HEADING::NONE;
constexpr TD_HEADING st_if_count = TD_HEADING::IF_COUNT;
constexpr TD_UNKNOWN_TYPE st_invalid = TD_UNKNOWN_TYPE::INVALID_LINE;

// ---------------------------------------------------------------------------
// Elements of the lists of the non-query responses.

// Volume status: volume id and the status record of the volume.
constexpr F st_vol_status_f[] = {{0, R::VOLID}, {8, R::STATUS_REC}};
constexpr TD_RESP_RECORD st_vol_status{48, st_vol_status_f};

// Identifier status elements: a 4-byte identifier slot, then the status record.
constexpr F st_acs_status_f[] = {{0, R::ACSID}, {4, R::STATUS_REC}};
constexpr TD_RESP_RECORD st_acs_status{44, st_acs_status_f};
constexpr F st_lsm_status_f[] = {{0, R::LSMID}, {4, R::STATUS_REC}};
constexpr TD_RESP_RECORD st_lsm_status{44, st_lsm_status_f};
constexpr F st_panel_status_f[] = {{0, R::PANELID}, {4, R::STATUS_REC}};
constexpr TD_RESP_RECORD st_panel_status{44, st_panel_status_f};
constexpr F st_drive_status_f[] = {{0, R::DRIVEID}, {4, R::STATUS_REC}};
constexpr TD_RESP_RECORD st_drive_status{44, st_drive_status_f};
constexpr F st_port_status_f[] = {{0, R::PORTID}, {4, R::STATUS_REC}};
constexpr TD_RESP_RECORD st_port_status{44, st_port_status_f};
constexpr F st_cap_status_f[] = {{0, R::CAPID}, {4, R::STATUS_REC}};
constexpr TD_RESP_RECORD st_cap_status{44, st_cap_status_f};
constexpr F st_v0_cap_status_f[] = {{0, R::V0CAPID}, {4, R::STATUS_REC}};
constexpr TD_RESP_RECORD st_v0_cap_status{44, st_v0_cap_status_f};
constexpr F st_pool_status_f[] = {{0, R::POOLID}, {4, R::STATUS_REC}};
constexpr TD_RESP_RECORD st_pool_status{44, st_pool_status_f};
// The subpanel id takes 7 bytes, so its status record stands at 8.
constexpr F st_subpanel_status_f[] = {{0, R::SUBPANELID}, {8, R::STATUS_REC}};
constexpr TD_RESP_RECORD st_subpanel_status{48, st_subpanel_status_f};

// Lock entries of the query-lock response; their status is a single STATUS.
constexpr F st_vol_lock_f[] = {{0, R::VOLID},         {8, R::LOCK_ID},  {12, R::LOCK_DURATION},
                               {16, R::LOCK_PENDING}, {20, R::USERID}, {84, R::STATUS}};
constexpr TD_RESP_RECORD st_vol_lock{88, st_vol_lock_f};
constexpr F st_drv_lock_f[] = {{0, R::DRIVEID},       {4, R::LOCK_ID},  {8, R::LOCK_DURATION},
                               {12, R::LOCK_PENDING}, {16, R::USERID}, {80, R::STATUS}};
constexpr TD_RESP_RECORD st_drv_lock{84, st_drv_lock_f};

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
constexpr TD_RESP_TYPED st_vary_types[] = {
    {TYPE_ACS, &st_acs_status},   {TYPE_LSM, &st_lsm_status}, {TYPE_DRIVE, &st_drive_status},
    {TYPE_PORT, &st_port_status}, {TYPE_CAP, &st_cap_status},
};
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
constexpr F st_qu_srv_status_f[] = {{0, R::STATE}, {4, R::FREECELLS}, {8, R::REQ_SUMMARY}};
constexpr TD_RESP_RECORD st_qu_srv_status{28, st_qu_srv_status_f};
constexpr F st_qu_acs_status_f[] = {
    {0, R::ACSID}, {4, R::STATE}, {8, R::FREECELLS}, {12, R::REQ_SUMMARY}, {32, R::STATUS}};
constexpr TD_RESP_RECORD st_qu_acs_status{36, st_qu_acs_status_f};
constexpr F st_qu_lsm_status_f[] = {
    {0, R::LSMID}, {4, R::STATE}, {8, R::FREECELLS}, {12, R::REQ_SUMMARY}, {32, R::STATUS}};
constexpr TD_RESP_RECORD st_qu_lsm_status{36, st_qu_lsm_status_f};

// CAP statuses: version 0 form, version 1 form, and from version 2 on.
constexpr F st_v0_qu_cap_status_f[] = {{0, R::V0CAPID}, {4, R::STATUS}};
constexpr TD_RESP_RECORD st_v0_qu_cap_status{8, st_v0_qu_cap_status_f};
constexpr F st_v1_qu_cap_status_f[] = {
    {0, R::V0CAPID}, {4, R::STATUS}, {8, R::PRIORITY}, {10, R::CAP_SIZE}};
constexpr TD_RESP_RECORD st_v1_qu_cap_status{12, st_v1_qu_cap_status_f};
constexpr F st_qu_cap_status_f[] = {{0, R::CAPID},         {4, R::STATUS}, {8, R::PRIORITY},
                                    {10, R::CAP_SIZE}, {12, R::STATE}, {16, R::CAP_MODE}};
constexpr TD_RESP_RECORD st_qu_cap_status{20, st_qu_cap_status_f};

// Drive statuses: the older form carries the state before the volume, the
// version 4 form the volume and the drive type before the state.
constexpr F st_v2_qu_drive_status_f[] = {{0, R::DRIVEID}, {4, R::STATE}, {8, R::VOLID}, {16, R::STATUS}};
constexpr TD_RESP_RECORD st_v2_qu_drive_status{20, st_v2_qu_drive_status_f};
constexpr F st_qu_drive_status_f[] = {
    {0, R::DRIVEID}, {4, R::VOLID}, {11, R::DRIVE_TYPE}, {12, R::STATE}, {16, R::STATUS}};
constexpr TD_RESP_RECORD st_qu_drive_status{20, st_qu_drive_status_f};

// Mount statuses: a volume and the drives that can mount it (room for 175
// drives in the older form, 165 in version 4; the element keeps its full size).
constexpr TD_RESP_LIST st_v2_mount_drives{16, st_inner, &st_v2_qu_drive_status};
constexpr F st_v2_qu_mount_status_f[] = {{0, R::VOLID}, {8, R::STATUS}, {12, R::COUNT, &st_v2_mount_drives}};
constexpr TD_RESP_RECORD st_v2_qu_mount_status{3516, st_v2_qu_mount_status_f};
constexpr TD_RESP_LIST st_mount_drives{16, st_inner, &st_qu_drive_status};
constexpr F st_qu_mount_status_f[] = {{0, R::VOLID}, {8, R::STATUS}, {12, R::COUNT, &st_mount_drives}};
constexpr TD_RESP_RECORD st_qu_mount_status{3316, st_qu_mount_status_f};

// Volume statuses; byte 7 is padding in the older form, the media type in
// version 4.
constexpr F st_v2_qu_vol_status_f[] = {{0, R::VOLID}, {8, R::LOCATION}, {12, R::LOCATION_ID}, {20, R::STATUS}};
constexpr TD_RESP_RECORD st_v2_qu_vol_status{24, st_v2_qu_vol_status_f};
constexpr F st_qu_vol_status_f[] = {
    {0, R::VOLID}, {7, R::MEDIA}, {8, R::LOCATION}, {12, R::LOCATION_ID}, {20, R::STATUS}};
constexpr TD_RESP_RECORD st_qu_vol_status{24, st_qu_vol_status_f};

constexpr F st_qu_port_status_f[] = {{0, R::PORTID}, {4, R::STATE}, {8, R::STATUS}};
constexpr TD_RESP_RECORD st_qu_port_status{12, st_qu_port_status_f};
constexpr F st_qu_req_status_f[] = {{0, R::MSGID}, {4, R::COMMAND}, {8, R::STATUS}};
constexpr TD_RESP_RECORD st_qu_req_status{12, st_qu_req_status_f};

constexpr F st_v2_qu_scratch_status_f[] = {{0, R::VOLID}, {7, R::CELLID}, {12, R::POOLID}, {16, R::STATUS}};
constexpr TD_RESP_RECORD st_v2_qu_scratch_status{20, st_v2_qu_scratch_status_f};
constexpr F st_qu_scratch_status_f[] = {
    {0, R::VOLID}, {7, R::MEDIA}, {8, R::CELLID}, {16, R::POOLID}, {20, R::STATUS}};
constexpr TD_RESP_RECORD st_qu_scratch_status{24, st_qu_scratch_status_f};

constexpr F st_qu_pool_status_f[] = {{0, R::POOLID},          {4, R::VOLUME_COUNT}, {8, R::LOW_WATER_MARK},
                                     {12, R::HIGH_WATER_MARK}, {16, R::POOL_ATTR},   {20, R::STATUS}};
constexpr TD_RESP_RECORD st_qu_pool_status{24, st_qu_pool_status_f};

// Scratch-mount statuses: a pool and the drives that can mount from it.
constexpr TD_RESP_LIST st_v2_msc_drives{12, st_inner, &st_v2_qu_drive_status};
constexpr F st_v2_qu_msc_status_f[] = {{0, R::POOLID}, {4, R::STATUS}, {8, R::COUNT, &st_v2_msc_drives}};
constexpr TD_RESP_RECORD st_v2_qu_msc_status{3512, st_v2_qu_msc_status_f};
constexpr TD_RESP_LIST st_msc_drives{12, st_inner, &st_qu_drive_status};
constexpr F st_qu_msc_status_f[] = {{0, R::POOLID}, {4, R::STATUS}, {8, R::COUNT, &st_msc_drives}};
constexpr TD_RESP_RECORD st_qu_msc_status{3312, st_qu_msc_status_f};

constexpr F st_v2_qu_clean_status_f[] = {
    {0, R::VOLID}, {7, R::CELLID}, {12, R::MAX_USE}, {14, R::CUR_USE}, {16, R::STATUS}};
constexpr TD_RESP_RECORD st_v2_qu_clean_status{20, st_v2_qu_clean_status_f};
constexpr F st_qu_clean_status_f[] = {{0, R::VOLID},    {7, R::MEDIA}, {8, R::CELLID},
                                      {14, R::MAX_USE}, {16, R::CUR_USE},   {20, R::STATUS}};
constexpr TD_RESP_RECORD st_qu_clean_status{24, st_qu_clean_status_f};

// Media information block: the media types with the drive types each one
// fits, then the drive types with the media types each one takes.
constexpr F st_drive_type_f[] = {{0, R::DRIVE_TYPE}};
constexpr TD_RESP_RECORD st_drive_type{1, st_drive_type_f};
constexpr F st_media_type_f[] = {{0, R::MEDIA}};
constexpr TD_RESP_RECORD st_media_type{1, st_media_type_f};
constexpr TD_RESP_LIST st_media_drive_types{22, st_inner, &st_drive_type};
// The maximum cleaning usage at 16 is not shown.
constexpr F st_media_info_f[] = {
    {0, R::MEDIA}, {1, R::MEDIA_TYPE_NAME}, {12, R::CLEAN_CART_CAP}, {20, R::COUNT, &st_media_drive_types}};
constexpr TD_RESP_RECORD st_media_info{40, st_media_info_f};
constexpr TD_RESP_LIST st_drive_media_types{14, st_inner, &st_media_type};
constexpr F st_drive_type_info_f[] = {
    {0, R::DRIVE_TYPE}, {1, R::DRIVE_TYPE_NAME}, {12, R::COUNT, &st_drive_media_types}};
constexpr TD_RESP_RECORD st_drive_type_info{30, st_drive_type_info_f};
constexpr TD_RESP_LIST st_media_infos{4, st_inner, &st_media_info};
constexpr TD_RESP_LIST st_drive_type_infos{1686, st_inner, &st_drive_type_info};
constexpr F st_qu_media_response_f[] = {{0, R::COUNT, &st_media_infos}, {1684, R::COUNT, &st_drive_type_infos}};
constexpr TD_RESP_RECORD st_qu_media_response{2948, st_qu_media_response_f};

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
constexpr TD_RESP_LIST st_eject_enter_list{48, st_if_count, &st_vol_status};
constexpr TD_RESP_LIST st_audit_list{52, st_if_count, nullptr, st_audit_types, 44};
constexpr TD_RESP_LIST st_vary_v0_list{52, st_if_count, nullptr, st_vary_v0_types, 44, st_invalid};
constexpr TD_RESP_LIST st_vary_list{52, st_if_count, nullptr, st_vary_types, 44, st_invalid};
constexpr TD_RESP_LIST st_set_scratch_list{48, st_if_count, &st_vol_status};
constexpr TD_RESP_LIST st_define_pool_list{56, st_if_count, &st_pool_status};
constexpr TD_RESP_LIST st_delete_pool_list{44, st_if_count, &st_pool_status};
constexpr TD_RESP_LIST st_set_clean_list{44, st_if_count, &st_vol_status};
constexpr TD_RESP_LIST st_lock_list{48, st_if_count, nullptr, st_lock_types, 40, st_invalid};
constexpr TD_RESP_LIST st_query_lock_list{48, st_if_count, nullptr, st_query_lock_types, 40, st_invalid};
constexpr TD_RESP_LIST st_set_cap_v1_list{44, st_if_count, &st_v0_cap_status};
constexpr TD_RESP_LIST st_set_cap_list{52, st_if_count, &st_cap_status};
constexpr TD_RESP_LIST st_query_v0_list{48, st_if_count, nullptr, st_status_v0_types, 40};
constexpr TD_RESP_LIST st_query_v1_list{48, st_if_count, nullptr, st_status_v1_types, 40};
constexpr TD_RESP_LIST st_query_v2_list{48, st_if_count, nullptr, st_status_v2_types, 40};

// ---------------------------------------------------------------------------
// Body fields.

constexpr F st_cancel_f[] = {{0, R::STATUS_REC}, {40, R::MSGID}};
constexpr F st_mount_f[] = {{0, R::STATUS_REC}, {40, R::VOLID}, {47, R::DRIVEID}};
constexpr F st_eject_enter_v0_f[] = {{0, R::STATUS_REC}, {40, R::V0CAPID}, {42, R::COUNT, &st_eject_enter_v0_list}};
constexpr F st_eject_enter_f[] = {{0, R::STATUS_REC}, {40, R::CAPID}, {44, R::COUNT, &st_eject_enter_list}};
constexpr F st_audit_v0_f[] = {{0, R::STATUS_REC}, {40, R::V0CAPID}, {44, R::TYPE}, {48, R::COUNT, &st_audit_list}};
constexpr F st_audit_f[] = {{0, R::STATUS_REC}, {40, R::CAPID}, {44, R::TYPE}, {48, R::COUNT, &st_audit_list}};
constexpr F st_vary_v0_f[] = {{0, R::STATUS_REC}, {40, R::STATE}, {44, R::TYPE}, {48, R::COUNT, &st_vary_v0_list}};
constexpr F st_vary_f[] = {{0, R::STATUS_REC}, {40, R::STATE}, {44, R::TYPE}, {48, R::COUNT, &st_vary_list}};
constexpr F st_set_scratch_f[] = {{0, R::STATUS_REC}, {40, R::POOLID}, {44, R::COUNT, &st_set_scratch_list}};
constexpr F st_define_pool_f[] = {{0, R::STATUS_REC},
                                  {40, R::LOW_WATER_MARK},
                                  {44, R::HIGH_WATER_MARK},
                                  {48, R::POOL_ATTR},
                                  {52, R::COUNT, &st_define_pool_list}};
constexpr F st_delete_pool_f[] = {{0, R::STATUS_REC}, {40, R::COUNT, &st_delete_pool_list}};
constexpr F st_set_clean_f[] = {{0, R::STATUS_REC}, {40, R::MAX_USE}, {42, R::COUNT, &st_set_clean_list}};
constexpr F st_mount_scratch_f[] = {{0, R::STATUS_REC}, {40, R::POOLID}, {44, R::DRIVEID}, {48, R::VOLID}};
constexpr F st_lock_f[] = {{0, R::STATUS_REC}, {40, R::TYPE}, {44, R::COUNT, &st_lock_list}};
constexpr F st_query_lock_f[] = {{0, R::STATUS_REC}, {40, R::TYPE}, {44, R::COUNT, &st_query_lock_list}};
constexpr F st_set_cap_v1_f[] = {{0, R::STATUS_REC}, {40, R::PRIORITY}, {42, R::COUNT, &st_set_cap_v1_list}};
constexpr F st_set_cap_f[] = {
    {0, R::STATUS_REC}, {40, R::PRIORITY}, {44, R::CAP_MODE}, {48, R::COUNT, &st_set_cap_list}};
constexpr F st_query_v0_f[] = {{0, R::STATUS_REC}, {40, R::TYPE}, {44, R::COUNT, &st_query_v0_list}};
constexpr F st_query_v1_f[] = {{0, R::STATUS_REC}, {40, R::TYPE}, {44, R::COUNT, &st_query_v1_list}};
constexpr F st_query_v2_f[] = {{0, R::STATUS_REC}, {40, R::TYPE}, {44, R::COUNT, &st_query_v2_list}};
constexpr F st_query_v4_f[] = {{0, R::STATUS_REC}, {40, R::TYPE}};

}  // namespace

// The size of a body record is not used: a body is never stepped over.
const TD_RESP_BODY td_cancel_body{false, {0, st_cancel_f}};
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
const TD_RESP_BODY td_set_cap_v1_body{true, {0, st_set_cap_v1_f}};
const TD_RESP_BODY td_set_cap_body{true, {0, st_set_cap_f}};
const TD_RESP_BODY td_query_v0_body{true, {0, st_query_v0_f}};
const TD_RESP_BODY td_query_v1_body{true, {0, st_query_v1_f}};
const TD_RESP_BODY td_query_v2_body{true, {0, st_query_v2_f}};
const TD_RESP_BODY td_query_v4_body{true, {0, st_query_v4_f}};
const std::span<const TD_RESP_V4_QUERY> td_query_v4_lists{st_query_v4_lists};
