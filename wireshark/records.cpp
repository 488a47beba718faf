// The wire records as the dissector reads them, from the record catalogue:
// headers, request bodies, response bodies and query entries of packet
// versions 2, 3 and 4; the body table and the constants of the dissector.
#include "records.h"

#include <cstdint>

#include "acs_query.h"
#include "acs_requests.h"
#include "acs_requests_v2v3.h"
#include "acs_responses.h"
#include "acs_responses_v2v3.h"
#include "cl_el.h"
#include "cl_ipc.h"
#include "csi_header.h"
#include "ipc_header.h"
#include "message_header.h"
#include "record_catalogue_requests.h"
#include "record_catalogue_responses.h"

namespace dissector_gen {

namespace {

// How the dissector reads a leaf of each kind of the catalogue; "" for the
// kinds it does not read.
const char* st_lua_kind(::rc::Kind kind) {
  using K = ::rc::Kind;
  switch (kind) {
    case K::ACSID: return "acs";
    case K::LSMID: return "lsmid";
    case K::CAPID: return "capid";
    case K::PANELID: return "panelid";
    case K::SUBPANELID: return "subpanelid";
    case K::CELLID: return "cellid";
    case K::DRIVEID: return "driveid";
    case K::PORTID: return "portid";
    case K::POOLID: return "poolid";
    case K::VOLID: return "volid";
    case K::VOLRANGE: return "volrange";
    case K::LOCKID: return "lockid";
    case K::MSGID: return "msgid";
    case K::USERID: return "text";
    case K::TYPED_ID: return "typed_id";
    case K::COMMAND: return "command";
    case K::TYPE: return "type";
    case K::STATUS: return "status";
    case K::STATE: return "state";
    case K::CAP_MODE: return "cap_mode";
    case K::LOCATION: return "location";
    case K::CLEAN_CART_CAP: return "clean_cap";
    case K::CSI_SYNTAX: return "csi_syntax";
    case K::CSI_PROTOCOL: return "csi_protocol";
    case K::CSI_CONNECT: return "csi_connect";
    case K::MESSAGE_OPTIONS: return "mopts";
    case K::EXTENDED_OPTIONS: return "xopts";
    case K::COUNT:
    case K::MAX_USE:
    case K::CUR_USE:
    case K::CAP_SIZE:
    case K::U16: return "u16";
    case K::FREECELLS:
    case K::I32: return "i32";
    case K::LOW_WATER_MARK:
    case K::HIGH_WATER_MARK:
    case K::POOL_ATTR:
    case K::LOCK_DURATION:
    case K::LOCK_PENDING:
    case K::VOLUME_COUNT:
    case K::U32: return "u32";
    case K::PRIORITY:
    case K::MEDIA:
    case K::DRIVE_TYPE:
    case K::I8: return "i8";
    case K::MEDIA_TYPE_NAME:
    case K::DRIVE_TYPE_NAME:
    case K::TEXT: return "text";
    case K::REQ_COUNTS: return "u16x2";
    case K::U8: return "u8";
    case K::I16: return "i16";
    case K::PASSWORD: return "password";
    case K::NET_ADDR: return "net_addr";
    case K::IPV4: return "ipv4";
    case K::V0CAPID:      // packet versions 0 and 1, not dissected
    case K::LOCATION_ID:  // a choice, see st_fields
      return "";
  }
  return "";
}

std::vector<Field> st_fields(const ::rc::Record& record, std::span<const ::rc::Field> fields);

Field st_list_of(const ::rc::Field& f, const ::rc::Record& element, std::size_t room, const char* name = nullptr) {
  return list(name != nullptr ? name : f.name, f.offset, element.size, room, element.name, f.count, true);
}

Field st_field(const ::rc::Record& record, const ::rc::Field& f) {
  switch (f.item) {
    case ::rc::Item::LEAF:
      if (f.kind == ::rc::Kind::LOCATION_ID) {
        // A cell or a drive, as the location field of the record says.
        const char* on = "";
        for (const ::rc::Field& g : record.fields)
          if (g.item == ::rc::Item::LEAF && g.kind == ::rc::Kind::LOCATION) on = g.name;
        return select_by(on, {{LOCATION_CELL, {leaf("cell_id", f.offset, sizeof(CELLID), "cellid")}},
                              {LOCATION_DRIVE, {leaf("drive_id", f.offset, sizeof(DRIVEID), "driveid")}}});
      }
      return leaf(f.name, f.offset, f.width, st_lua_kind(f.kind));
    case ::rc::Item::RECORD: return nested(f.name, f.offset, f.width, f.record->name);
    case ::rc::Item::LIST: {
      if (f.record != nullptr) return st_list_of(f, *f.record, f.room);
      if (f.by_type.empty()) return list(f.name, f.offset, f.width, f.room, st_lua_kind(f.kind), f.count, false);
      std::vector<std::pair<long, std::vector<Field>>> variants;
      const char* otherwise_name = f.name;
      for (const ::rc::Typed& t : f.by_type) {
        if (t.record == nullptr) {
          variants.push_back(
              {t.type,
               {list(t.name, f.offset, ::rc::kind_width(t.kind), t.room, st_lua_kind(t.kind), f.count, false)}});
          continue;
        }
        variants.push_back({t.type, {st_list_of(f, *t.record, t.room, t.name)}});
        if (t.record == f.otherwise) otherwise_name = t.name;
      }
      std::vector<Field> otherwise;
      if (f.otherwise != nullptr)
        otherwise.push_back(st_list_of(f, *f.otherwise, f.width / f.otherwise->size, otherwise_name));
      return select_by(f.on, std::move(variants), std::move(otherwise));
    }
    case ::rc::Item::SELECT: {
      std::vector<std::pair<long, std::vector<Field>>> variants;
      for (const ::rc::Variant& v : f.select->variants) variants.push_back({v.value, st_fields(record, v.fields)});
      return select_by(f.select->on, std::move(variants), st_fields(record, f.select->otherwise));
    }
  }
  return Field{};
}

std::vector<Field> st_fields(const ::rc::Record& record, std::span<const ::rc::Field> fields) {
  std::vector<Field> out;
  for (const ::rc::Field& f : fields) out.push_back(st_field(record, f));
  return out;
}

Record st_record(const ::rc::Record& r) { return {r.name, r.size, st_fields(r, r.fields)}; }

// A record with every record it holds, each once, inner ones first.
void st_collect(const ::rc::Record& r, std::vector<const ::rc::Record*>& out);

void st_collect_fields(std::span<const ::rc::Field> fields, std::vector<const ::rc::Record*>& out) {
  for (const ::rc::Field& f : fields) {
    if (f.record != nullptr) st_collect(*f.record, out);
    if (f.otherwise != nullptr) st_collect(*f.otherwise, out);
    for (const ::rc::Typed& t : f.by_type)
      if (t.record != nullptr) st_collect(*t.record, out);
    if (f.select != nullptr) {
      for (const ::rc::Variant& v : f.select->variants) st_collect_fields(v.fields, out);
      st_collect_fields(f.select->otherwise, out);
    }
  }
}

void st_collect(const ::rc::Record& r, std::vector<const ::rc::Record*>& out) {
  for (const ::rc::Record* seen : out)
    if (seen == &r) return;
  st_collect_fields(r.fields, out);
  out.push_back(&r);
}

// The headers and the bodies of the body table.
std::vector<const ::rc::Record*> st_catalogued_records() {
  const ::rc::Record* const roots[] = {
      // Headers and the messages besides requests and responses.
      &rc::ipc_header, &rc::message_header, &rc::csi_header, &rc::csi_adi_header, &rc::event_log_message,
      &rc::inform_body,
      // Requests.
      &rc::audit_request, &rc::cancel_request, &rc::lock_request, &rc::define_pool_request, &rc::delete_pool_request,
      &rc::dismount_request, &rc::eject_request, &rc::ext_eject_request, &rc::enter_request, &rc::venter_request,
      &rc::mount_request, &rc::mount_scratch_request, &rc::query_request, &rc::set_cap_request, &rc::set_clean_request,
      &rc::set_scratch_request, &rc::vary_request, &rc::v3_query_request, &rc::v3_mount_scratch_request,
      // Responses.
      &rc::acknowledge_response, &rc::cancel_response_body, &rc::mount_response_body, &rc::mount_scratch_response_body,
      &rc::idle_response_body, &rc::eject_enter_response_body, &rc::audit_response_body, &rc::vary_response_body,
      &rc::set_scratch_response_body, &rc::define_pool_response_body, &rc::delete_pool_response_body,
      &rc::set_clean_response_body, &rc::set_cap_response_body, &rc::lock_response_body, &rc::query_lock_response_body,
      &rc::query_response_body, &rc::query_response_body_v3};
  std::vector<const ::rc::Record*> out;
  for (const ::rc::Record* root : roots) st_collect(*root, out);
  return out;
}

}  // namespace

std::vector<Record> records() {
  std::vector<Record> all;
  for (const ::rc::Record* r : st_catalogued_records()) all.push_back(st_record(*r));
  return all;
}

std::vector<Body> bodies() {
  constexpr uint8_t NONE = 0;
  const char* const EMPTY = "";
  std::vector<Body> b = {
      // Requests of every version, unless a later entry names a version.
      {Body::request, 0, COMMAND_AUDIT, NONE, 0, "AUDIT_REQUEST"},
      {Body::request, 0, COMMAND_CANCEL, NONE, 0, "CANCEL_REQUEST"},
      {Body::request, 0, COMMAND_CLEAR_LOCK, NONE, 0, "LOCK_REQUEST"},
      {Body::request, 0, COMMAND_LOCK, NONE, 0, "LOCK_REQUEST"},
      {Body::request, 0, COMMAND_UNLOCK, NONE, 0, "LOCK_REQUEST"},
      {Body::request, 0, COMMAND_QUERY_LOCK, NONE, 0, "LOCK_REQUEST"},
      {Body::request, 0, COMMAND_DEFINE_POOL, NONE, 0, "DEFINE_POOL_REQUEST"},
      {Body::request, 0, COMMAND_DELETE_POOL, NONE, 0, "DELETE_POOL_REQUEST"},
      {Body::request, 0, COMMAND_DISMOUNT, NONE, 0, "DISMOUNT_REQUEST"},
      {Body::request, 0, COMMAND_EJECT, NONE, 0, "EJECT_REQUEST"},
      {Body::request, 0, COMMAND_EJECT, NONE, RANGE, "EXT_EJECT_REQUEST"},
      {Body::request, 0, COMMAND_ENTER, NONE, 0, "ENTER_REQUEST"},
      {Body::request, 0, COMMAND_ENTER, NONE, VIRTUAL, "VENTER_REQUEST"},
      {Body::request, 0, COMMAND_IDLE, NONE, 0, EMPTY},
      {Body::request, 0, COMMAND_START, NONE, 0, EMPTY},
      {Body::request, 0, COMMAND_MOUNT, NONE, 0, "MOUNT_REQUEST"},
      {Body::request, 0, COMMAND_MOUNT_SCRATCH, NONE, 0, "MOUNT_SCRATCH_REQUEST"},
      {Body::request, 0, COMMAND_QUERY, NONE, 0, "QUERY_REQUEST"},
      {Body::request, 0, COMMAND_SET_CAP, NONE, 0, "SET_CAP_REQUEST"},
      {Body::request, 0, COMMAND_SET_CLEAN, NONE, 0, "SET_CLEAN_REQUEST"},
      {Body::request, 0, COMMAND_SET_SCRATCH, NONE, 0, "SET_SCRATCH_REQUEST"},
      {Body::request, 0, COMMAND_VARY, NONE, 0, "VARY_REQUEST"},
      {Body::request, 0, COMMAND_UNSOLICITED_EVENT, NONE, 0, "INFORM_BODY", true},
      {Body::request, VERSION3, COMMAND_QUERY, NONE, 0, "V3_QUERY_REQUEST"},
      {Body::request, VERSION2, COMMAND_QUERY, NONE, 0, "V3_QUERY_REQUEST"},
      {Body::request, VERSION3, COMMAND_MOUNT_SCRATCH, NONE, 0, "V3_MOUNT_SCRATCH_REQUEST"},
      {Body::request, VERSION2, COMMAND_MOUNT_SCRATCH, NONE, 0, "V3_MOUNT_SCRATCH_REQUEST"},
      // Responses.
      {Body::response, 0, COMMAND_AUDIT, NONE, 0, "AUDIT_RESPONSE_BODY"},
      {Body::response, 0, COMMAND_AUDIT, INTERMEDIATE, 0, "EJECT_ENTER_RESPONSE_BODY"},
      {Body::response, 0, COMMAND_CANCEL, NONE, 0, "CANCEL_RESPONSE_BODY"},
      {Body::response, 0, COMMAND_CLEAR_LOCK, NONE, 0, "LOCK_RESPONSE_BODY"},
      {Body::response, 0, COMMAND_LOCK, NONE, 0, "LOCK_RESPONSE_BODY"},
      {Body::response, 0, COMMAND_UNLOCK, NONE, 0, "LOCK_RESPONSE_BODY"},
      {Body::response, 0, COMMAND_QUERY_LOCK, NONE, 0, "QUERY_LOCK_RESPONSE_BODY"},
      {Body::response, 0, COMMAND_DEFINE_POOL, NONE, 0, "DEFINE_POOL_RESPONSE_BODY"},
      {Body::response, 0, COMMAND_DELETE_POOL, NONE, 0, "DELETE_POOL_RESPONSE_BODY"},
      {Body::response, 0, COMMAND_DISMOUNT, NONE, 0, "MOUNT_RESPONSE_BODY"},
      {Body::response, 0, COMMAND_EJECT, NONE, 0, "EJECT_ENTER_RESPONSE_BODY"},
      {Body::response, 0, COMMAND_ENTER, NONE, 0, "EJECT_ENTER_RESPONSE_BODY"},
      {Body::response, 0, COMMAND_IDLE, NONE, 0, "IDLE_RESPONSE_BODY"},
      {Body::response, 0, COMMAND_START, NONE, 0, "IDLE_RESPONSE_BODY"},
      {Body::response, 0, COMMAND_MOUNT, NONE, 0, "MOUNT_RESPONSE_BODY"},
      {Body::response, 0, COMMAND_MOUNT_SCRATCH, NONE, 0, "MOUNT_SCRATCH_RESPONSE_BODY"},
      {Body::response, 0, COMMAND_QUERY, NONE, 0, "QUERY_RESPONSE_BODY"},
      {Body::response, VERSION3, COMMAND_QUERY, NONE, 0, "QUERY_RESPONSE_BODY_V3"},
      {Body::response, VERSION2, COMMAND_QUERY, NONE, 0, "QUERY_RESPONSE_BODY_V3"},
      {Body::response, 0, COMMAND_SET_CAP, NONE, 0, "SET_CAP_RESPONSE_BODY"},
      {Body::response, 0, COMMAND_SET_CLEAN, NONE, 0, "SET_CLEAN_RESPONSE_BODY"},
      {Body::response, 0, COMMAND_SET_SCRATCH, NONE, 0, "SET_SCRATCH_RESPONSE_BODY"},
      {Body::response, 0, COMMAND_VARY, NONE, 0, "VARY_RESPONSE_BODY"},
  };
  return b;
}

Constants constants() {
  Constants c;
  c.ipc_header_size = IPC_HEADER_SIZE;
  c.max_message_size = MAX_MESSAGE_SIZE;
  c.csi_header_size = CSI_HEADER_SIZE;
  c.csi_adi_header_size = CSI_ADI_HEADER_SIZE;
  c.v0_header_size = V0_MESSAGE_HEADER_SIZE;
  c.message_header_size = sizeof(MESSAGE_HEADER);
  c.extended = EXTENDED;
  c.acknowledge = ACKNOWLEDGE;
  c.intermediate = INTERMEDIATE;
  c.type_ssi = TYPE_SSI;
  c.event_log_types = {CL_EL_LOG_EVENT, CL_EL_LOG_TRACE};
  c.command_last = COMMAND_LAST;
  c.version_last = VERSION4;
  c.message_options = {
      {FORCE, "FORCE"},   {INTERMEDIATE, "INTERMEDIATE"}, {ACKNOWLEDGE, "ACKNOWLEDGE"}, {READONLY, "READONLY"},
      {BYPASS, "BYPASS"}, {EXTENDED, "EXTENDED"}};
  c.extended_options = {{WAIT, "WAIT"},       {RESET, "RESET"},
                        {VIRTUAL, "VIRTUAL"}, {CONTINUOUS, "CONTINUOUS"},
                        {RANGE, "RANGE"},     {CLEAN_DRIVE, "CLEAN_DRIVE"}};
  c.enums["cap_mode"] = {{CAP_MODE_AUTOMATIC, "CAP_MODE_AUTOMATIC"},
                         {CAP_MODE_MANUAL, "CAP_MODE_MANUAL"},
                         {CAP_MODE_SAME, "CAP_MODE_SAME"}};
  c.enums["location"] = {{LOCATION_CELL, "LOCATION_CELL"}, {LOCATION_DRIVE, "LOCATION_DRIVE"}};
  c.enums["clean_cap"] = {{CLN_CART_NEVER, "CLN_CART_NEVER"},
                          {CLN_CART_INDETERMINATE, "CLN_CART_INDETERMINATE"},
                          {CLN_CART_ALWAYS, "CLN_CART_ALWAYS"}};
  c.enums["csi_syntax"] = {{CSI_SYNTAX_NONE, "CSI_SYNTAX_NONE"}, {CSI_SYNTAX_XDR, "CSI_SYNTAX_XDR"}};
  c.enums["csi_protocol"] = {{CSI_PROTOCOL_TCP, "CSI_PROTOCOL_TCP"},
                             {CSI_PROTOCOL_UDP, "CSI_PROTOCOL_UDP"},
                             {CSI_PROTOCOL_ADI, "CSI_PROTOCOL_ADI"}};
  c.enums["csi_connect"] = {{CSI_CONNECT_RPCSOCK, "CSI_CONNECT_RPCSOCK"}, {CSI_CONNECT_ADI, "CSI_CONNECT_ADI"}};
  // How the identifier of a RESPONSE_STATUS reads, by its type.
  c.typed_ids = {{TYPE_ACS, "acs"},       {TYPE_LSM, "lsmid"},           {TYPE_CAP, "capid"},
                 {TYPE_PANEL, "panelid"}, {TYPE_SUBPANEL, "subpanelid"}, {TYPE_CELL, "cellid"},
                 {TYPE_DRIVE, "driveid"}, {TYPE_PORT, "portid"},         {TYPE_POOL, "poolid"},
                 {TYPE_VOLUME, "volid"},  {TYPE_LOCK, "lockid"}};
  c.offsets = {{"byte_count_at", offsetof(IPC_HEADER, byte_count)},
               {"log_type_at", offsetof(EVENT_LOG_MESSAGE, log_type)},
               {"command_at", offsetof(MESSAGE_HEADER, command)},
               {"options_at", offsetof(MESSAGE_HEADER, message_options)},
               {"version_at", offsetof(MESSAGE_HEADER, version)},
               {"csi_syntax_at", offsetof(CSI_HEADER, syntax)},
               {"csi_proto_at", offsetof(CSI_HEADER, proto)},
               {"csi_connect_at", offsetof(CSI_HEADER, connect_type)},
               {"csi_adi_syntax_at", offsetof(CSI_ADI_HEADER, syntax)},
               {"csi_adi_proto_at", offsetof(CSI_ADI_HEADER, proto)},
               {"csi_adi_connect_at", offsetof(CSI_ADI_HEADER, connect_type)},
               {"lsm_at", offsetof(LSMID, lsm)},
               {"cap_at", offsetof(CAPID, cap)},
               {"label_size", EXTERNAL_LABEL_SIZE}};
  c.leaf_widths = {{"u8", sizeof(uint8_t)},
                   {"i8", sizeof(int8_t)},
                   {"u16", sizeof(uint16_t)},
                   {"i16", sizeof(int16_t)},
                   {"u32", sizeof(uint32_t)},
                   {"i32", sizeof(int32_t)},
                   {"command", sizeof(COMMAND)},
                   {"type", sizeof(TYPE)},
                   {"status", sizeof(STATUS)},
                   {"state", sizeof(STATE)},
                   {"cap_mode", sizeof(CAP_MODE)},
                   {"location", sizeof(LOCATION)},
                   {"clean_cap", sizeof(CLN_CART_CAPABILITY)},
                   {"csi_syntax", sizeof(CSI_SYNTAX)},
                   {"csi_protocol", sizeof(CSI_PROTOCOL)},
                   {"csi_connect", sizeof(CSI_CONNECT)},
                   {"mopts", sizeof(MESSAGE_HEADER::message_options)},
                   {"xopts", sizeof(MESSAGE_HEADER::extended_options)},
                   {"lockid", sizeof(LOCKID)},
                   {"msgid", sizeof(MESSAGE_ID)},
                   {"acs", sizeof(ACS)},
                   {"lsmid", sizeof(LSMID)},
                   {"capid", sizeof(CAPID)},
                   {"panelid", sizeof(PANELID)},
                   {"subpanelid", sizeof(SUBPANELID)},
                   {"cellid", sizeof(CELLID)},
                   {"driveid", sizeof(DRIVEID)},
                   {"portid", sizeof(PORTID)},
                   {"poolid", sizeof(POOLID)},
                   {"volid", sizeof(VOLID)},
                   {"volrange", sizeof(VOLRANGE)},
                   {"typed_id", sizeof(RESPONSE_STATUS::identifier)},
                   {"net_addr", sizeof(CSI_XID::addr)},
                   {"ipv4", sizeof(CSI_SOCKADDR_IN::sin_addr)},
                   {"u16x2", sizeof(REQ_SUMMARY::requests[0])}};
  return c;
}

}  // namespace dissector_gen
