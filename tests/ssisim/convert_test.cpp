// Version conversion on the server side: requests raised to version 4 and
// checked, responses lowered to versions 3 and 2.
#include <gtest/gtest.h>

#include "acs_requests_v2v3.h"
#include "packets.h"
#include "protocol/convert.h"

using namespace ssisim;
using namespace ssisim_test;

namespace {

// Offset of the body within a message as these tests hold it, which has no IPC header in front.
// Offsets added to H below are therefore body offsets.
constexpr std::size_t H = sizeof(MESSAGE_HEADER);

// Tests pass the same `out` to several calls and check its exact size, so a conversion has to
// replace the earlier contents, not append to them.
STATUS raise(const Bytes& msg, Bytes& out) { return request_to_v4(msg.data(), msg.size(), out); }

Bytes raw_body(std::size_t n) { return Bytes(n, 0); }

}  // namespace

TEST(SsisimRequestToV4, RefusesWhatTheServerCannotTake) {
  AUDIT_REQUEST audit{};
  audit.type = TYPE_LSM;
  audit.count = 43;
  // 42 and 43 sit on either side of the limit: the same audit is accepted with the first count and
  // refused with the second.
  AUDIT_REQUEST audit42 = audit;
  audit42.count = 42;
  QUERY_REQUEST bad_query{};
  bad_query.type = TYPE_VOLUME_RANGE;
  VARY_REQUEST vary_panel{};
  vary_panel.type = TYPE_PANEL;
  LOCK_REQUEST lock_cap{};
  lock_cap.type = TYPE_CAP;
  V3_QUERY_REQUEST short_query{};
  short_query.type = TYPE_DRIVE;
  short_query.count = 5;  // five drives named, two sent
  // The body is 8 bytes ahead of the identifiers plus two 4-byte drives, 16 in all, while a count
  // of 5 would need 8 + 5 * 4 = 28.
  Bytes short_v3 = message(COMMAND_QUERY, VERSION3, &short_query, 8 + 2 * 4);
  // Kept in a variable because the cut-short row below builds its copy from two iterators, which
  // must point into the same buffer.
  Bytes mount = message(COMMAND_MOUNT, VERSION4, mount_body());

  // Each row pairs a whole message with the status it must give. The last three must succeed, so
  // that the limits are not drawn too tightly: a count of 42, and idle and start with no body at
  // all.
  struct Case {
    const char* what;
    Bytes msg;
    STATUS expected;
  } cases[] = {
      {"shorter than a header", Bytes(100, 0), STATUS_MESSAGE_TOO_SMALL},
      {"no EXTENDED bit", message(COMMAND_MOUNT, VERSION4, mount_body(), 0), STATUS_INVALID_MESSAGE},
      {"version 1", message(COMMAND_MOUNT, VERSION1, mount_body()), STATUS_INVALID_VERSION},
      {"version 5", message(COMMAND_MOUNT, 5, mount_body()), STATUS_INVALID_VERSION},
      {"recovery", message(COMMAND_RECOVERY, VERSION4, nullptr, 0), STATUS_INVALID_COMMAND},
      {"command 0", message(static_cast<COMMAND>(0), VERSION4, nullptr, 0), STATUS_INVALID_COMMAND},
      {"set owner", message(COMMAND_SET_OWNER, VERSION4, raw_body(300)), STATUS_INVALID_COMMAND},
      {"audit count 43", message(COMMAND_AUDIT, VERSION4, audit), STATUS_COUNT_TOO_LARGE},
      {"query of volume ranges", message(COMMAND_QUERY, VERSION4, bad_query), STATUS_INVALID_TYPE},
      {"vary of panels", message(COMMAND_VARY, VERSION4, vary_panel), STATUS_INVALID_TYPE},
      {"lock of CAPs", message(COMMAND_LOCK, VERSION4, lock_cap), STATUS_INVALID_TYPE},
      {"v3 query cut short", short_v3, STATUS_MESSAGE_TOO_SMALL},
      {"mount cut inside its drive", Bytes(mount.begin(), mount.begin() + H + 12), STATUS_MESSAGE_TOO_SMALL},
      {"audit count 42", message(COMMAND_AUDIT, VERSION4, audit42), STATUS_SUCCESS},
      {"idle without body", message(COMMAND_IDLE, VERSION2, nullptr, 0), STATUS_SUCCESS},
      {"start without body", message(COMMAND_START, VERSION4, nullptr, 0), STATUS_SUCCESS},
  };
  for (const Case& c : cases) {
    Bytes out;
    EXPECT_EQ(raise(c.msg, out), c.expected) << c.what;
  }
}

TEST(SsisimRequestToV4, Version3QueryAndScratchMountTakeTheVersion4Layout) {
  V3_QUERY_REQUEST q{};
  q.type = TYPE_DRIVE;
  q.count = 2;
  q.identifier.drive_id[0] = DRIVEID{{{0, 1}, 2}, 3};
  q.identifier.drive_id[1] = DRIVEID{{{1, 0}, 4}, 5};
  Bytes out;
  ASSERT_EQ(raise(message(COMMAND_QUERY, VERSION3, &q, 8 + 2 * 4), out), STATUS_SUCCESS);
  // The 16-byte body sent grows to the full version 4 structure, whatever the count.
  ASSERT_EQ(out.size(), H + sizeof(QUERY_REQUEST));
  EXPECT_EQ(load_be32(out.data() + offsetof(MESSAGE_HEADER, version)), 4u);
  const uint8_t* b = out.data() + H;
  EXPECT_EQ(load_be32(b), static_cast<uint32_t>(TYPE_DRIVE));
  EXPECT_EQ(load_be16(b + 4), 2);
  // The identifiers move from offset 8 in version 3 to offset 6, directly behind the 2-byte count
  // at 4, so the two drives fill bytes 6 to 13.
  EXPECT_EQ(Bytes(b + 6, b + 14), (Bytes{0, 1, 2, 3, 1, 0, 4, 5}));
  EXPECT_EQ(Bytes(b + 14, b + 300), Bytes(286, 0));

  // Pools stay at offset 8; the scratch-mount query gets a count at 6 and
  // the media type "any".
  V3_QUERY_REQUEST msc{};
  msc.type = TYPE_MOUNT_SCRATCH;
  msc.count = 1;
  msc.identifier.pool_id[0].pool = 9;
  ASSERT_EQ(raise(message(COMMAND_QUERY, VERSION3, &msc, 8 + 4), out), STATUS_SUCCESS);
  // Taken again after the call, since refilling `out` may move its storage and leave the earlier
  // pointer dangling.
  b = out.data() + H;
  // The buffer holds unsigned bytes; without the cast a negative code would be compared as a value
  // of 128 or more.
  EXPECT_EQ(static_cast<int8_t>(b[4]), ANY_MEDIA_TYPE);
  EXPECT_EQ(load_be16(b + 6), 1);
  EXPECT_EQ(load_be32(b + 8), 9u);

  V3_MOUNT_SCRATCH_REQUEST ms{};
  ms.pool_id = 5;
  ms.count = 1;
  ms.drive_id = DRIVEID{{{0, 0}, 1}, 2};
  ASSERT_EQ(raise(message(COMMAND_MOUNT_SCRATCH, VERSION3, ms), out), STATUS_SUCCESS);
  ASSERT_EQ(out.size(), H + sizeof(MOUNT_SCRATCH_REQUEST));
  b = out.data() + H;
  EXPECT_EQ(load_be32(b), 5u);
  EXPECT_EQ(static_cast<int8_t>(b[4]), ANY_MEDIA_TYPE);
  EXPECT_EQ(load_be16(b + 6), 1);
  // The drive follows the pool at 0, the media type at 4 and the count at 6.
  EXPECT_EQ(Bytes(b + 8, b + 12), (Bytes{0, 0, 1, 2}));
}

TEST(SsisimRequestToV4, Version2CodesBecomeWildcards) {
  AUDIT_REQUEST audit{};
  audit.cap_id = CAPID{{V2_ANY_ACS, V2_ANY_LSM}, V2_ALL_CAP};
  audit.type = TYPE_LSM;
  audit.count = 2;
  audit.identifier.lsm_id[0] = LSMID{V2_ANY_ACS, V2_ANY_LSM};
  audit.identifier.lsm_id[1] = LSMID{1, 2};
  Bytes out;
  ASSERT_EQ(raise(message(COMMAND_AUDIT, VERSION2, audit), out), STATUS_SUCCESS);
  const uint8_t* b = out.data() + H;
  // As signed bytes these are -1, -1 and -2: any ACS, any LSM and all CAPs have different
  // wildcards, so the CAP byte needs a mapping of its own.
  EXPECT_EQ(Bytes(b, b + 3), (Bytes{0xFF, 0xFF, 0xFE}));
  // The LSM list starts at offset 10 with two bytes per entry. Only the first entry holds version
  // 2 codes; the plain 1, 2 must pass unchanged.
  EXPECT_EQ(Bytes(b + 10, b + 14), (Bytes{0xFF, 0xFF, 1, 2}));

  SET_CAP_REQUEST cap{};
  cap.cap_priority = V2_SAME_PRIORITY;
  cap.count = 1;
  cap.cap_id[0] = CAPID{{0, 0}, V2_ANY_CAP};
  ASSERT_EQ(raise(message(COMMAND_SET_CAP, VERSION2, cap), out), STATUS_SUCCESS);
  EXPECT_EQ(static_cast<int8_t>(out[H]), SAME_PRIORITY);
  // Bytes 10 and 11 are the ACS and LSM of the first CAP, byte 12 its number, the only one of the
  // three given as a wildcard.
  EXPECT_EQ(static_cast<int8_t>(out[H + 12]), -1);

  DEFINE_POOL_REQUEST pool{};
  pool.count = 1;
  pool.pool_id[0].pool = V2_ANY_POOL;
  ASSERT_EQ(raise(message(COMMAND_DEFINE_POOL, VERSION2, pool), out), STATUS_SUCCESS);
  // A pool id is 32 bits wide, so its wildcard -1 has to fill all four bytes.
  EXPECT_EQ(load_be32(out.data() + H + 16), 0xFFFFFFFFu);

  // Version 3 leaves the same bytes alone: 127 is a plain ACS there.
  ASSERT_EQ(raise(message(COMMAND_AUDIT, VERSION3, audit), out), STATUS_SUCCESS);
  EXPECT_EQ(out[H + 10], 127);
}

TEST(SsisimResponseFromV4, QueryEntriesTakeTheirOlderForms) {
  // A drive query of one entry: drive, volume, drive type 0, state, status.
  Bytes r = message(COMMAND_QUERY, VERSION4, nullptr, 48 + 20);
  uint8_t* b = r.data() + H;
  store_be32(b + 40, TYPE_DRIVE);
  store_be16(b + 44, 1);
  // Version 4 order: drive at 0, volume at 4, drive type at 10, state 3 at 12, status 0x2A at 16.
  uint8_t entry[20] = {0, 1, 2, 3, 'V', 'O', 'L', '0', '0', '1', 0, 0, 0, 0, 0, 3, 0, 0, 0, 0x2A};
  std::memcpy(b + 48, entry, sizeof entry);
  ASSERT_EQ(response_from_v4(r, VERSION3), STATUS_SUCCESS);
  ASSERT_EQ(r.size(), H + 48 + 20);
  EXPECT_EQ(load_be32(r.data() + offsetof(MESSAGE_HEADER, version)), 3u);
  // The response is converted in place and may have been reallocated, so the pointer is taken
  // anew.
  b = r.data() + H;
  // State moves ahead of the volume, from 12 to 4, and the volume from 4 to 8. The drive type has
  // no place here, and the status stays at 16, so the entry keeps its 20 bytes.
  EXPECT_EQ(Bytes(b + 48, b + 68), (Bytes{0, 1, 2, 3, 0, 0, 0, 3, 'V', 'O', 'L', '0', '0', '1', 0, 0, 0, 0, 0, 0x2A}));

  // The server entry moves behind a count of 1: 300-byte packet.
  Bytes srv = message(COMMAND_QUERY, VERSION4, nullptr, 44 + 28);
  store_be32(srv.data() + H + 40, TYPE_STORAGE_SERVER);
  store_be32(srv.data() + H + 44, STATE_RUN);
  ASSERT_EQ(response_from_v4(srv, VERSION3), STATUS_SUCCESS);
  // The entry starts at 48 instead of 44, which lengthens the body by 4 bytes, from 72 to 76.
  EXPECT_EQ(IPC_HEADER_SIZE + srv.size(), 300u);
  EXPECT_EQ(load_be16(srv.data() + H + 44), 1);
  EXPECT_EQ(load_be32(srv.data() + H + 48), static_cast<uint32_t>(STATE_RUN));

  // Version 3 has no media query.
  Bytes mmi = message(COMMAND_QUERY, VERSION4, nullptr, 44 + 2948);
  store_be32(mmi.data() + H + 40, TYPE_MIXED_MEDIA_INFO);
  // The delivery tests expect a client to see this same status when a final body has a type that
  // the version of its request cannot carry.
  EXPECT_EQ(response_from_v4(mmi, VERSION3), STATUS_INVALID_TYPE);

  // A count larger than the entries present is cut to what the body holds.
  Bytes lying = message(COMMAND_QUERY, VERSION4, nullptr, 48 + 20);
  store_be32(lying.data() + H + 40, TYPE_SCRATCH);
  store_be16(lying.data() + H + 44, 500);
  ASSERT_EQ(response_from_v4(lying, VERSION2), STATUS_SUCCESS);
  // The 20 bytes behind the count do not make up one whole scratch entry, so the count drops from
  // 500 to 0 and the partial entry is removed.
  EXPECT_EQ(lying.size(), H + 48);
  EXPECT_EQ(load_be16(lying.data() + H + 44), 0);
}

TEST(SsisimResponseFromV4, WildcardsBecomeVersion2Codes) {
  // An eject of one volume through CAP (-1,-1,-2); the volume's status names
  // a CAP with wildcards too.
  Bytes r = message(COMMAND_EJECT, VERSION4, nullptr, 48 + 48);
  uint8_t* b = r.data() + H;
  b[40] = 0xFF, b[41] = 0xFF, b[42] = 0xFE;
  store_be16(b + 44, 1);
  // Marks the identifier at offset 16 of the volume's entry as a CAP.
  store_be32(b + 48 + 12, TYPE_CAP);
  b[48 + 16] = 0xFF, b[48 + 17] = 0x02, b[48 + 18] = 0xFF;
  Bytes ack = message(COMMAND_EJECT, VERSION4, nullptr, 44, EXTENDED | ACKNOWLEDGE);
  // Has the same value as a wildcard byte, but stands in an acknowledgement, where it must not be
  // translated.
  ack[H + 8] = 0xFF;
  ASSERT_EQ(response_from_v4(r, VERSION2), STATUS_SUCCESS);
  b = r.data() + H;
  EXPECT_EQ(Bytes(b + 40, b + 43), (Bytes{127, 16, 4}));
  // Entry offset 16 is body offset 64. Only the wildcards change: ACS -1 becomes 127 and CAP -1
  // becomes 3, where -2 above became 4, while LSM 2 is kept.
  EXPECT_EQ(Bytes(b + 64, b + 67), (Bytes{127, 2, 3}));
  // The acknowledgement is the same in every version.
  ASSERT_EQ(response_from_v4(ack, VERSION2), STATUS_SUCCESS);
  EXPECT_EQ(ack[H + 8], 0xFF);
  // The header must still name the client's version, even though the body is left as it was.
  EXPECT_EQ(load_be32(ack.data() + offsetof(MESSAGE_HEADER, version)), 2u);
}
