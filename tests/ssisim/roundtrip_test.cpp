// The simulator's converters are the mirror images of the client's: a
// request the client lowers to version 3 or 2 is raised back to the request
// it built, and a response the simulator lowers is raised back by the client
// to what the profile answered (less the fields the older version lacks).
#include <gtest/gtest.h>

#include "acs_request_util.h"
#include "acs_response_util.h"
#include "packets.h"
#include "protocol/convert.h"

using namespace ssisim;
using namespace ssisim_test;

namespace {

// Sends version 4 messages through a converter of the client and one of the simulator, in opposite
// directions, and expects the same bytes back. Requests go through `client_lower` and then
// request_to_v4; responses go through response_from_v4 and then `client_raise`. The two helpers
// hide a difference in form: the client's converters work in place on a packet with room for an
// IPC header, the simulator's on the bare message. Whole messages are compared, header and length
// included, so a case may hold only values that survive version 2.
constexpr std::size_t H = sizeof(MESSAGE_HEADER);

// The client's down-conversion of a version 4 message to `version`, IPC
// header in front as the client has it.
Bytes client_lower(const Bytes& v4, int32_t version) {
  // The converters rewrite the packet in place and update `count`, so the buffer has the full
  // message size and not just that of the input. `count` includes the IPC header, whose bytes stay
  // zero here.
  std::vector<uint8_t> packet(MAX_MESSAGE_SIZE, 0);
  std::memcpy(packet.data() + IPC_HEADER_SIZE, v4.data(), v4.size());
  int32_t count = static_cast<int32_t>(IPC_HEADER_SIZE + v4.size());
  // Lowering goes one version at a time: version 2 takes this step and the next, version 3 only
  // this one.
  if (version <= VERSION3) {
    EXPECT_EQ(acs_cvt_v4_v3(packet.data(), &count), STATUS_SUCCESS);
  }
  if (version <= VERSION2) {
    EXPECT_EQ(acs_cvt_v3_v2(packet.data(), &count), STATUS_SUCCESS);
  }
  // `count` is now the length after conversion; the IPC header is cut off again.
  return Bytes(packet.begin() + IPC_HEADER_SIZE, packet.begin() + count);
}

// The client's up-conversion of a response of `version` to version 4.
Bytes client_raise(const Bytes& response, int32_t version) {
  std::vector<uint8_t> packet(MAX_MESSAGE_SIZE, 0);
  int count = static_cast<int>(IPC_HEADER_SIZE + response.size());
  // The total length, IPC header included, also goes big-endian into the first four bytes of the
  // packet, which `client_lower` leaves zero.
  store_be32(packet.data(), static_cast<uint32_t>(count));
  std::memcpy(packet.data() + IPC_HEADER_SIZE, response.data(), response.size());
  // The steps of `client_lower` in reverse: a version 2 response must become version 3 before the
  // step to version 4 can take it.
  if (version <= VERSION2) {
    EXPECT_EQ(acs_cvt_v2_v3(packet.data(), &count), STATUS_SUCCESS);
  }
  if (version <= VERSION3) {
    EXPECT_EQ(acs_cvt_v3_v4(packet.data(), &count), STATUS_SUCCESS);
  }
  return Bytes(packet.begin() + IPC_HEADER_SIZE, packet.begin() + count);
}

// `v4` is both the input and the expected result; `what` names the case when a check fails.
struct RequestCase {
  const char* what;
  Bytes v4;
};

// Every body starts zeroed and is sent at its full size, so identifier slots beyond `count` must
// come back as zeros too. A new case has to use values that version 2 can express, or the
// comparison fails.
std::vector<RequestCase> request_cases() {
  std::vector<RequestCase> out;
  AUDIT_REQUEST audit{};
  audit.cap_id = CAPID{{-1, -1}, -2};
  audit.type = TYPE_SUBPANEL;
  // Two entries, so that a wrong entry size shows in the place of the second.
  audit.count = 2;
  audit.identifier.subpanel_id[0] = SUBPANELID{{{-1, -1}, 3}, 1, 2, 3, 4};
  audit.identifier.subpanel_id[1] = SUBPANELID{{{0, 1}, 2}, 5, 6, 7, 8};
  out.push_back({"audit of subpanels", message(COMMAND_AUDIT, VERSION4, audit)});

  QUERY_REQUEST drives{};
  drives.type = TYPE_DRIVE;
  drives.select_criteria.ids.count = 2;
  drives.select_criteria.ids.identifier.drive_id[0] = DRIVEID{{{-1, -1}, 1}, 2};
  drives.select_criteria.ids.identifier.drive_id[1] = DRIVEID{{{0, 0}, 1}, 3};
  out.push_back({"query of drives", message(COMMAND_QUERY, VERSION4, drives)});

  QUERY_REQUEST volumes{};
  volumes.type = TYPE_VOLUME;
  volumes.select_criteria.ids.count = 42;
  // Labels V00000 to V00041: six characters, and the seventh byte is for snprintf's terminator.
  for (int i = 0; i < 42; ++i)
    std::snprintf(volumes.select_criteria.ids.identifier.volume_id[i].external_label, 7, "V%05d", i);
  out.push_back({"query of 42 volumes", message(COMMAND_QUERY, VERSION4, volumes)});

  QUERY_REQUEST pools{};
  pools.type = TYPE_SCRATCH;
  pools.select_criteria.pools.count = 2;
  pools.select_criteria.pools.pool_id[0].pool = -1;
  pools.select_criteria.pools.pool_id[1].pool = 4;
  out.push_back({"query of scratch pools", message(COMMAND_QUERY, VERSION4, pools)});

  QUERY_REQUEST msc{};
  msc.type = TYPE_MOUNT_SCRATCH;
  msc.select_criteria.mount_scratch.media_type = ANY_MEDIA_TYPE;
  msc.select_criteria.mount_scratch.count = 1;
  msc.select_criteria.mount_scratch.pool_id[0].pool = 3;
  out.push_back({"query of scratch mounts", message(COMMAND_QUERY, VERSION4, msc)});

  // Other queries fill the part of select_criteria that goes with their type: ids, pools or
  // mount_scratch. This one fills none, and the criteria must come back zero.
  QUERY_REQUEST server{};
  server.type = TYPE_STORAGE_SERVER;
  out.push_back({"query of the server", message(COMMAND_QUERY, VERSION4, server)});

  MOUNT_SCRATCH_REQUEST ms{};
  ms.pool_id = -1;
  ms.media_type = ANY_MEDIA_TYPE;
  ms.count = 1;
  ms.drive_id[0] = DRIVEID{{{-1, 2}, 3}, 4};
  out.push_back({"scratch mount", message(COMMAND_MOUNT_SCRATCH, VERSION4, ms)});

  SET_CAP_REQUEST cap{};
  cap.cap_priority = SAME_PRIORITY;
  cap.cap_mode = CAP_MODE_AUTOMATIC;
  cap.count = 2;
  cap.cap_id[0] = CAPID{{-1, -1}, -1};
  cap.cap_id[1] = CAPID{{1, 2}, 1};  // CAP 3 and 4 are codes in version 2
  out.push_back({"set CAP", message(COMMAND_SET_CAP, VERSION4, cap)});

  DEFINE_POOL_REQUEST def{};
  def.low_water_mark = 5;
  def.count = 2;
  def.pool_id[0].pool = -1;
  // As a signed 16-bit number 65534 would read as -2, and -1 cut to 16 bits is 65535. Both pools
  // must come back as they were, so a mistake in sign or width shows.
  def.pool_id[1].pool = 65534;
  out.push_back({"define pool", message(COMMAND_DEFINE_POOL, VERSION4, def)});

  VARY_REQUEST vary{};
  vary.state = STATE_ONLINE;
  vary.type = TYPE_CAP;
  vary.count = 1;
  vary.identifier.cap_id[0] = CAPID{{-1, 0}, -2};
  out.push_back({"vary CAPs", message(COMMAND_VARY, VERSION4, vary)});

  LOCK_REQUEST lock{};
  lock.type = TYPE_DRIVE;
  lock.count = 1;
  lock.identifier.drive_id[0] = DRIVEID{{{-1, -1}, 0}, 1};
  // WAIT goes into the header's extended_options, whereas FORCE further down is a bit of
  // message_options. Both fields have to survive the trip.
  out.push_back({"lock drives", message(COMMAND_LOCK, VERSION4, lock, EXTENDED, WAIT)});

  EXT_EJECT_REQUEST xeject{};
  xeject.cap_id = CAPID{{0, 0}, -1};
  xeject.count = 1;
  std::memcpy(xeject.volume_range[0].start_vol_id.external_label, "A00000", 6);
  std::memcpy(xeject.volume_range[0].end_vol_id.external_label, "A00009", 6);
  // The command is COMMAND_EJECT; it is the RANGE option that goes with this different body
  // layout.
  out.push_back({"range eject", message(COMMAND_EJECT, VERSION4, xeject, EXTENDED, RANGE)});

  DISMOUNT_REQUEST dis{};
  std::memcpy(dis.volume_id.external_label, "VOL001", 6);
  dis.drive_id = DRIVEID{{{-1, -1}, 1}, 1};
  out.push_back({"forced dismount", message(COMMAND_DISMOUNT, VERSION4, dis, EXTENDED | FORCE)});
  // No body at all: the message is the header alone.
  out.push_back({"idle", message(COMMAND_IDLE, VERSION4, nullptr, 0, EXTENDED | FORCE)});
  return out;
}

}  // namespace

TEST(SsisimRoundTrip, RequestsLoweredByTheClientAreRaisedBackUnchanged) {
  for (const RequestCase& c : request_cases()) {
    for (int32_t version : {VERSION3, VERSION2}) {
      Bytes wire = client_lower(c.v4, version);
      Bytes raised;
      // request_to_v4 is not told the version, so it has to find it in the message itself. A
      // failure ends the test, as `raised` would then mean nothing.
      ASSERT_EQ(request_to_v4(wire.data(), wire.size(), raised), STATUS_SUCCESS) << c.what << " v" << version;
      EXPECT_EQ(raised, c.v4) << c.what << " v" << version;
    }
  }
}

namespace {

// A response body: RESPONSE_STATUS, then the given bytes behind it.
Bytes response(COMMAND command, std::initializer_list<std::pair<std::size_t, Bytes>> fields, std::size_t length,
               uint8_t options = EXTENDED) {
  // Offsets count from the start of the body, and bytes not named stay zero, the status included.
  // {44, be16(1)}, for instance, puts 00 01 at bytes 44 and 45. The copy checks no bounds: each
  // field must end within `length`.
  Bytes body(length, 0);
  for (const auto& [at, bytes] : fields) std::copy(bytes.begin(), bytes.end(), body.begin() + static_cast<long>(at));
  return message(command, VERSION4, body.data(), body.size(), options);
}

// Big-endian, as in the messages; -1 becomes FF FF FF FF.
Bytes be32(int32_t v) {
  Bytes b(4);
  store_be32(b.data(), static_cast<uint32_t>(v));
  return b;
}
// For the 16-bit fields such as counts: 12 becomes 00 0C.
Bytes be16(uint16_t v) {
  Bytes b(2);
  store_be16(b.data(), v);
  return b;
}

}  // namespace

TEST(SsisimRoundTrip, ResponsesLoweredBySimulatorAreRaisedBackByTheClient) {
  // Ids as raw signed bytes, one for each part: FF is -1 and FE is -2, so this is the CAPID{{-1,
  // -1}, -2} of the audit request above.
  const Bytes cap_wild{0xFF, 0xFF, 0xFE};
  const Bytes drive_wild{0xFF, 0xFF, 1, 2};
  // Responses are laid out by offset, so positions and lengths have to agree with the version 4
  // records. In the query of drives the entries start at 48 and 68, 20 bytes apart, and 48 + 2 *
  // 20 gives the length 88. The mounts entry has its drives at 64 and 84, with the same step. The
  // acknowledgement ends at 44 whatever its command, its 16-bit value standing at 40.
  struct Case {
    const char* what;
    Bytes v4;
  } cases[] = {
      {"acknowledgement", response(COMMAND_MOUNT, {{0, be32(STATUS_VALID)}, {4, be32(TYPE_NONE)}, {40, be16(12)}}, 44,
                                   EXTENDED | ACKNOWLEDGE)},
      {"mount", response(COMMAND_MOUNT, {{40, {'V', 'O', 'L', '0', '0', '1', 0}}, {47, drive_wild}}, 52)},
      {"scratch mount", response(COMMAND_MOUNT_SCRATCH, {{40, be32(-1)}, {44, drive_wild}}, 56)},
      {"eject with a volume",
       response(COMMAND_EJECT,
                {{40, cap_wild}, {44, be16(1)}, {48, {'V', '1', 0}}, {60, be32(TYPE_CAP)}, {64, cap_wild}}, 96)},
      {"intermediate audit",
       response(COMMAND_AUDIT, {{40, cap_wild}, {44, be16(1)}, {60, be32(TYPE_PANEL)}, {64, {0xFF, 0xFF, 7}}}, 96,
                EXTENDED | INTERMEDIATE)},
      {"final audit of LSMs",
       response(COMMAND_AUDIT, {{40, cap_wild}, {44, be32(TYPE_LSM)}, {48, be16(1)}, {52, {0xFF, 0xFF}}}, 96)},
      {"vary of drives", response(COMMAND_VARY,
                                  {{40, be32(STATE_ONLINE)},
                                   {44, be32(TYPE_DRIVE)},
                                   {48, be16(1)},
                                   {52, drive_wild},
                                   {60, be32(TYPE_DRIVE)},
                                   {64, drive_wild}},
                                  96)},
      {"set CAP", response(COMMAND_SET_CAP, {{40, {0xFF}}, {48, be16(1)}, {52, cap_wild}}, 96)},
      {"define pool",
       response(COMMAND_DEFINE_POOL, {{52, be16(1)}, {56, be32(-1)}, {64, be32(TYPE_POOL)}, {68, be32(-1)}}, 100)},
      {"lock of drives", response(COMMAND_LOCK, {{40, be32(TYPE_DRIVE)}, {44, be16(1)}, {48, drive_wild}}, 92)},
      {"query of drives", response(COMMAND_QUERY,
                                   {{40, be32(TYPE_DRIVE)},
                                    {44, be16(2)},
                                    {48, drive_wild},
                                    {52, {'V', '1', 0}},
                                    {60, be32(STATE_ONLINE)},
                                    {68, {0, 0, 2, 2}},
                                    {72, {'V', '2', 0}}},
                                   88)},
      {"query of volumes",
       response(COMMAND_QUERY,
                {{40, be32(TYPE_VOLUME)}, {44, be16(1)}, {48, {'V', '1', 0}}, {56, be32(1)}, {60, {0, 0, 1, 2, 3}}},
                72)},
      {"query of scratch volumes",
       response(COMMAND_QUERY,
                {{40, be32(TYPE_SCRATCH)}, {44, be16(1)}, {48, {'S', '1', 0}}, {56, {0, 0, 1, 2, 3}}, {64, be32(-1)}},
                72)},
      {"query of cleaning cartridges", response(COMMAND_QUERY,
                                                {{40, be32(TYPE_CLEAN)},
                                                 {44, be16(1)},
                                                 {48, {'C', '1', 0}},
                                                 {56, {0, 0, 1, 2, 3}},
                                                 {62, be16(100)},
                                                 {64, be16(7)}},
                                                72)},
      {"query of mounts", response(COMMAND_QUERY,
                                   {{40, be32(TYPE_MOUNT)},
                                    {44, be16(1)},
                                    {48, {'V', '1', 0}},
                                    {60, be16(2)},
                                    {64, drive_wild},
                                    {68, {'V', '1', 0}},
                                    {84, {0, 0, 3, 3}}},
                                   48 + 3316)},
      {"query of scratch mounts",
       response(COMMAND_QUERY,
                {{40, be32(TYPE_MOUNT_SCRATCH)}, {44, be16(1)}, {48, be32(-1)}, {56, be16(1)}, {60, drive_wild}},
                48 + 3312)},
      {"query of the server",
       response(COMMAND_QUERY, {{40, be32(TYPE_STORAGE_SERVER)}, {44, be32(STATE_RUN)}, {48, be32(1000)}}, 44 + 28)},
  };
  for (const Case& c : cases) {
    for (int32_t version : {VERSION3, VERSION2}) {
      // response_from_v4 converts in place, while the original is still needed as the expected
      // result and for the other version.
      Bytes lowered = c.v4;
      ASSERT_EQ(response_from_v4(lowered, version), STATUS_SUCCESS) << c.what;
      // Read from the raw bytes before raising: the last comparison sees only the version 4 header
      // and would not show which version was sent.
      EXPECT_EQ(load_be32(lowered.data() + offsetof(MESSAGE_HEADER, version)), static_cast<uint32_t>(version));
      EXPECT_EQ(client_raise(lowered, version), c.v4) << c.what << " v" << version;
    }
  }
}
