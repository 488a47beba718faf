// Audit requests.
#include "acs_request_util.h"
#include "acs_requests.h"
#include "acsapi.h"
#include "acsipc.h"

namespace {

// Shared path of the audit requests. The array to is the member of body that matches type, so
// copying the list into it fills the request in place; a caller must keep type and member in step.
// Checks run in a fixed order: SSI first, then the count, then the CAP id and list. A failure at
// any of them returns before anything is submitted.
template <typename T>
STATUS st_audit(SEQ_NO packet_id, TYPE type, const T* list, T (&to)[MAX_ID_COUNT], AUDIT_REQUEST& body,
                const CAPID* cap_id, uint16_t count, int32_t caller) {
  STATUS status = acs_verify_ssi_running();
  if (status != STATUS_SUCCESS) return status;
  if (!acs_check_count(count, caller)) return STATUS_INVALID_VALUE;
  if (cap_id == nullptr || !acs_copy_list(to, list, count)) return STATUS_INVALID_VALUE;
  body.cap_id = *cap_id;
  body.type = type;
  body.count = count;
  // The full structure is submitted whatever the count; the caller's zeroed body keeps unused
  // elements at zero.
  return acs_submit_request(packet_id, COMMAND_AUDIT, EXTENDED, 0, 0, &body, sizeof body);
}

}  // namespace

STATUS acs_audit_acs(SEQ_NO packet_id, const ACS acs[], const CAPID* cap_id, uint16_t count) {
  AUDIT_REQUEST body{};
  return st_audit(packet_id, TYPE_ACS, acs, body.identifier.acs_id, body, cap_id, count, ACS_CALLER_AUDIT_ACS);
}

STATUS acs_audit_lsm(SEQ_NO packet_id, const LSMID lsm_id[], const CAPID* cap_id, uint16_t count) {
  AUDIT_REQUEST body{};
  return st_audit(packet_id, TYPE_LSM, lsm_id, body.identifier.lsm_id, body, cap_id, count, ACS_CALLER_AUDIT_LSM);
}

STATUS acs_audit_panel(SEQ_NO packet_id, const PANELID panel_id[], const CAPID* cap_id, uint16_t count) {
  AUDIT_REQUEST body{};
  return st_audit(packet_id, TYPE_PANEL, panel_id, body.identifier.panel_id, body, cap_id, count,
                  ACS_CALLER_AUDIT_PANEL);
}

STATUS acs_audit_subpanel(SEQ_NO packet_id, const SUBPANELID subpanel_id[], const CAPID* cap_id, uint16_t count) {
  AUDIT_REQUEST body{};
  return st_audit(packet_id, TYPE_SUBPANEL, subpanel_id, body.identifier.subpanel_id, body, cap_id, count,
                  ACS_CALLER_AUDIT_SUBPANEL);
}

STATUS acs_audit_server(SEQ_NO packet_id, const CAPID* cap_id) {
  AUDIT_REQUEST body{};
  // T is named explicitly because it cannot be deduced from nullptr. The body carries a count of
  // 0, with the type alone saying what to audit.
  return st_audit<ACS>(packet_id, TYPE_STORAGE_SERVER, nullptr, body.identifier.acs_id, body, cap_id, 0,
                       ACS_CALLER_AUDIT_SERVER);
}
