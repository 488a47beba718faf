// The request converters on packets built in memory: the failures that the
// request functions cannot provoke, and the bounds of the list walks.
#include "acs_request_util.h"
#include "acs_requests.h"
#include "acs_requests_v2v3.h"
#include "request_fixture.h"

namespace req_test {
namespace {

// A version 4 packet of `size` bytes in a full-size buffer.
struct Packet {
  uint8_t bytes[MAX_MESSAGE_SIZE] = {};
  int32_t size;
  Packet(size_t body_size, COMMAND command, std::vector<Field> body = {}, uint8_t options = EXTENDED)
      : size(static_cast<int32_t>(REQUEST_HEADER_SIZE + body_size)) {
    Bytes p = packet(static_cast<size_t>(size), Hdr{1, command, options}, body);
    std::memcpy(bytes, p.data(), p.size());
  }
  int32_t version() const { return static_cast<int32_t>(load_be32(bytes + 68)); }
  uint8_t options() const { return bytes[64]; }
  const uint8_t* body() const { return bytes + REQUEST_HEADER_SIZE; }
};

TEST(ConvertV4V3, CommandsVersion3DoesNotAccept) {
  for (int command : {0, 9, 12, 13, 14, 25, 26, 27, 28, 30, -1}) {
    Packet p(0, static_cast<COMMAND>(command), {}, EXTENDED | BYPASS);
    EXPECT_EQ(acs_cvt_v4_v3(p.bytes, &p.size), STATUS_INVALID_COMMAND) << command;
    // The header is already patched when the command is refused.
    EXPECT_EQ(p.version(), VERSION3);
    EXPECT_EQ(p.options(), EXTENDED);
  }
}

TEST(ConvertV4V3, SetOwnerPassesToVersion3ButNotToVersion2) {
  Packet p(8, COMMAND_SET_OWNER, {{0, {1, 2, 3, 4, 5, 6, 7, 8}}});
  Bytes before(p.bytes + 72, p.bytes + p.size);
  ASSERT_EQ(acs_cvt_v4_v3(p.bytes, &p.size), STATUS_SUCCESS);
  EXPECT_EQ(p.size, 232);
  EXPECT_EQ(p.version(), VERSION3);
  EXPECT_EQ(Bytes(p.bytes + 72, p.bytes + p.size), before);  // all behind the version unchanged
  EXPECT_EQ(acs_cvt_v3_v2(p.bytes, &p.size), STATUS_INVALID_COMMAND);
}

TEST(ConvertV4V3, RefusedBodies) {
  const struct {
    const char* what;
    size_t body_size;
    COMMAND command;
    std::vector<Field> body;
    STATUS status;
  } cases[] = {
      {"query of an unknown type", 300, COMMAND_QUERY, {{0, be32(TYPE_CELL)}}, STATUS_INVALID_TYPE},
      {"scratch-mount query, media 5",
       300,
       COMMAND_QUERY,
       {{0, be32(TYPE_MOUNT_SCRATCH)}, {4, {5}}},
       STATUS_INVALID_MEDIA_TYPE},
      {"scratch mount, media -3", 176, COMMAND_MOUNT_SCRATCH, {{4, {0xFD}}, {6, be16(1)}}, STATUS_INVALID_MEDIA_TYPE},
      {"scratch mount, no drive", 176, COMMAND_MOUNT_SCRATCH, {}, STATUS_COUNT_TOO_SMALL},
      {"scratch mount, two drives", 176, COMMAND_MOUNT_SCRATCH, {{6, be16(2)}}, STATUS_COUNT_TOO_LARGE},
      {"query count beyond the list",
       300,
       COMMAND_QUERY,
       {{0, be32(TYPE_DRIVE)}, {4, be16(43)}},
       STATUS_COUNT_TOO_LARGE},
      {"query shorter than its body", 100, COMMAND_QUERY, {{0, be32(TYPE_DRIVE)}}, STATUS_INVALID_VALUE},
  };
  for (const auto& c : cases) {
    Packet p(c.body_size, c.command, c.body);
    int32_t size = p.size;
    Bytes body_before(p.body(), p.body() + c.body_size);
    EXPECT_EQ(acs_cvt_v4_v3(p.bytes, &p.size), c.status) << c.what;
    EXPECT_EQ(p.size, size) << c.what;
    EXPECT_EQ(Bytes(p.body(), p.body() + c.body_size), body_before) << c.what << ": body touched";
  }
}

TEST(ConvertV4V3, AcceptedScratchMediaTypes) {
  for (int media : {-1, -2, 0}) {
    Packet p(176, COMMAND_MOUNT_SCRATCH,
             {{0, be32(7)}, {4, {static_cast<uint8_t>(media)}}, {6, be16(1)}, {8, {1, 2, 3, 4}}});
    ASSERT_EQ(acs_cvt_v4_v3(p.bytes, &p.size), STATUS_SUCCESS) << media;
    EXPECT_EQ(p.size, 234);
    EXPECT_EQ(load_be32(p.bytes), 234u);  // byte count in the IPC header
    EXPECT_EQ(Bytes(p.body(), p.body() + 10), cat({be32(7), be16(1), Bytes{1, 2, 3, 4}}));
  }
}

// 42 volumes take 294 bytes from version 3 body offset 8: the converted
// query is two bytes longer than the version 4 one and must stay whole.
TEST(ConvertV4V3, FullVolumeQueryGrowsByTwoBytes) {
  Bytes list;
  for (int i = 0; i < 42; ++i) list = cat({list, label(("V" + std::to_string(10000 + i)).c_str())});
  Packet p(300, COMMAND_QUERY, {{0, be32(TYPE_VOLUME)}, {4, be16(42)}, {6, list}});
  ASSERT_EQ(acs_cvt_v4_v3(p.bytes, &p.size), STATUS_SUCCESS);
  EXPECT_EQ(p.size, 526);
  EXPECT_EQ(Bytes(p.body() + 8, p.body() + 302), list);
}

TEST(ConvertV3V2, RefusedCommandsAndTypes) {
  const struct {
    const char* what;
    COMMAND command;
    std::vector<Field> body;
    STATUS status;
  } cases[] = {
      {"recovery", COMMAND_RECOVERY, {}, STATUS_INVALID_COMMAND},
      {"unsolicited event", COMMAND_UNSOLICITED_EVENT, {}, STATUS_INVALID_COMMAND},
      {"abort", COMMAND_ABORT, {}, STATUS_INVALID_COMMAND},
      {"lock resources available", COMMAND_LOCK_RESOURCES_AVAILABLE, {}, STATUS_INVALID_COMMAND},
      {"command 0", static_cast<COMMAND>(0), {}, STATUS_INVALID_COMMAND},
      {"audit of cells", COMMAND_AUDIT, {{4, be32(TYPE_CELL)}}, STATUS_INVALID_TYPE},
      {"vary of volumes", COMMAND_VARY, {{4, be32(TYPE_VOLUME)}}, STATUS_INVALID_TYPE},
      {"query of cells", COMMAND_QUERY, {{0, be32(TYPE_CELL)}}, STATUS_INVALID_TYPE},
  };
  for (const auto& c : cases) {
    Packet p(300, c.command, c.body);
    EXPECT_EQ(acs_cvt_v3_v2(p.bytes, &p.size), c.status) << c.what;
    EXPECT_EQ(p.version(), VERSION2) << c.what;
  }
  // A refused audit has its CAP converted already.
  Packet audit(300, COMMAND_AUDIT, {{0, {0xFF, 0xFF, 0xFF}}, {4, be32(TYPE_CAP)}});
  EXPECT_EQ(acs_cvt_v3_v2(audit.bytes, &audit.size), STATUS_INVALID_TYPE);
  EXPECT_EQ(Bytes(audit.body(), audit.body() + 3), (Bytes{0x7F, 0x10, 0x03}));
}

// Lists are walked for their count, never beyond 42 entries nor beyond the
// packet.
TEST(ConvertV3V2, ListWalksAreBounded) {
  Bytes wild(4 * 50, 0xFF);
  Packet vary(300, COMMAND_VARY, {{4, be32(TYPE_DRIVE)}, {8, be16(50)}, {10, wild}});
  ASSERT_EQ(acs_cvt_v3_v2(vary.bytes, &vary.size), STATUS_SUCCESS);
  EXPECT_EQ(vary.body()[10 + 41 * 4], 0x7F);  // the 42nd drive converted
  EXPECT_EQ(vary.body()[10 + 42 * 4], 0xFF);  // the 43rd left alone

  // A version 3 query packet of 2 drives whose count claims 40.
  Packet query(16, COMMAND_QUERY, {{0, be32(TYPE_DRIVE)}, {4, be16(40)}, {8, Bytes(8, 0xFF)}});
  std::memset(query.bytes + query.size, 0xFF, 8);  // bytes behind the packet
  ASSERT_EQ(acs_cvt_v3_v2(query.bytes, &query.size), STATUS_SUCCESS);
  EXPECT_EQ(query.body()[12], 0x7F);
  EXPECT_EQ(query.body()[16], 0xFF);  // behind the packet: untouched
}

TEST(ConvertV3V2, WildcardCodesOnlyWhereVisited) {
  // Panel, row, column and drive numbers keep -1; only ACS and LSM change.
  Packet p(12, COMMAND_DISMOUNT, {{0, label("VOL001")}, {7, {0xFF, 0xFF, 0xFF, 0xFF}}});
  ASSERT_EQ(acs_cvt_v3_v2(p.bytes, &p.size), STATUS_SUCCESS);
  EXPECT_EQ(Bytes(p.body() + 7, p.body() + 11), (Bytes{0x7F, 0x10, 0xFF, 0xFF}));
  // The set-clean body is not visited at all.
  Packet clean(592, COMMAND_SET_CLEAN, {{0, {0xFF, 0xFF}}, {2, be16(1)}, {4, Bytes(14, 0xFF)}});
  Bytes before(clean.body(), clean.body() + 592);
  ASSERT_EQ(acs_cvt_v3_v2(clean.bytes, &clean.size), STATUS_SUCCESS);
  EXPECT_EQ(Bytes(clean.body(), clean.body() + 592), before);
}

}  // namespace
}  // namespace req_test
