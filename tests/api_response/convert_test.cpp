// Up-conversion of responses: version 2 codes to wildcard values, and the
// version 3 query entries rearranged into their version 4 layouts.
#include <gtest/gtest.h>

#include "acs_response_util.h"
#include "response_fixture.h"

using namespace resp_test;

namespace {

// Hands the conversion the length by pointer and checks that it comes back the same, so the
// version 2 tests need only look at bytes. The check has to be EXPECT, since ASSERT returns
// without a value and does not compile in a function that returns STATUS.
STATUS cvt23(Msg& m) {
  int n = m.byte_count();
  STATUS s = acs_cvt_v2_v3(m.data(), &n);
  EXPECT_EQ(n, m.byte_count()) << "version 2 to 3 never changes the length";
  return s;
}

// The length goes in and comes out through n. The buffer in m keeps its old size even when the
// converted message is shorter, so callers must judge the result by n and not by m.byte_count().
STATUS cvt34(Msg& m, int* n) {
  *n = m.byte_count();
  return acs_cvt_v3_v4(m.data(), n);
}

// Reads a body byte as signed, because the wildcards are negative: -1 is stored as 0xFF and would
// read as 255 from an unsigned byte. The offset counts from the start of the body, unlike offsets
// added to m.data().
int8_t s8(const Msg& m, int at) { return static_cast<int8_t>(m.body(at)); }

}  // namespace

TEST(CvtV2V3, EjectCapAndElementIdentifiersBecomeWildcards) {
  // 48 fixed bytes, then three elements of 48 bytes each, at 48, 96 and 144.
  Msg m(COMMAND_EJECT, EXTENDED, VERSION2, 48 + 3 * 48);
  // The same wildcard bytes as in the CAPID at 40, placed in the status of the whole body so that
  // the last check can tell the two apart.
  m.rs(0, STATUS_SUCCESS, TYPE_CAP, {127, 16, 3});
  m.bytes(40, {127, 16, 3}).u16(44, 3);
  // An element holds its volume at 0 and its own RESPONSE_STATUS at 8. The identifier follows 8
  // bytes into that status, so the first element's CAPID is at 48 + 8 + 8 = 64, the next ones at
  // 112 and 160.
  m.text(48, "VOL001").rs(48 + 8, STATUS_SUCCESS, TYPE_CAP, {127, 16, 4});
  m.text(96, "VOL002").rs(96 + 8, STATUS_SUCCESS, TYPE_PANEL, {127, 16, 5});
  m.text(144, "VOL003").rs(144 + 8, STATUS_SUCCESS, TYPE_CAP, {1, 2, 2});
  ASSERT_EQ(cvt23(m), STATUS_SUCCESS);
  // The version is a big-endian word at offset 68 of the message, inside the header and not the
  // body.
  EXPECT_EQ(load_be32(m.data() + 68), 3u);
  EXPECT_EQ(s8(m, 40), -1);
  EXPECT_EQ(s8(m, 41), -1);
  // CAP 3 alone would be an ordinary number. It turns into -1 here, where ACS 127 and LSM 16 stand
  // before it, while the 2 in the third element stays.
  EXPECT_EQ(s8(m, 42), -1);
  // CAP 4 in an element's CAPID is the other wildcard.
  EXPECT_EQ(s8(m, 64), -1);
  EXPECT_EQ(s8(m, 65), -1);
  EXPECT_EQ(s8(m, 66), -2);
  // A panel identifier: ACS and LSM only, the panel number stays.
  EXPECT_EQ(s8(m, 112), -1);
  EXPECT_EQ(s8(m, 113), -1);
  EXPECT_EQ(s8(m, 114), 5);
  // Ordinary values pass.
  EXPECT_EQ(s8(m, 160), 1);
  EXPECT_EQ(s8(m, 161), 2);
  EXPECT_EQ(s8(m, 162), 2);
  // The RESPONSE_STATUS of the whole body is not converted.
  EXPECT_EQ(s8(m, 8), 127);
}

TEST(CvtV2V3, SetCapPriority) {
  // Only 17 is a wildcard for a priority. 16 must pass as it is, although the same value in an LSM
  // field becomes -1.
  for (int priority : {17, 16}) {
    Msg m(COMMAND_SET_CAP, EXTENDED, VERSION2, 52);
    m.u8(40, priority);
    ASSERT_EQ(cvt23(m), STATUS_SUCCESS);
    EXPECT_EQ(s8(m, 40), priority == 17 ? -1 : 16);
  }
}

TEST(CvtV2V3, AuditListVisitsAtMost42Elements) {
  // The message really holds all 50 elements of 44 bytes, so the length check has nothing to
  // refuse and only the limit of 42 decides how far the conversion goes.
  Msg m(COMMAND_AUDIT, EXTENDED, VERSION2, 52 + 50 * 44);
  m.u32(44, TYPE_ACS).u16(48, 50);
  for (int i = 0; i < 50; ++i) m.u8(52 + 44 * i, 127);
  ASSERT_EQ(cvt23(m), STATUS_SUCCESS);
  // Index 41 is the 42nd element and the last one converted. Index 42 keeps its 127, and the call
  // still succeeds: a count above the limit is no error here.
  EXPECT_EQ(s8(m, 52 + 44 * 41), -1);
  EXPECT_EQ(s8(m, 52 + 44 * 42), 127);
}

// One identifier field per command and TYPE: its body offset, the version 2
// bytes and the bytes expected in version 3.
struct V2Case {
  const char* name;
  COMMAND command;
  uint8_t options;
  int type_at;  // -1: no TYPE field
  TYPE type;
  int count_at;  // -1: no count
  // Where the v2 bytes are written and the v3 bytes are read back, counted from the start of the
  // body.
  int at;
  std::vector<int> v2;
  // Signed values, as wildcards are negative. A row whose v3 equals its v2 states that the field
  // must be left alone.
  std::vector<int> v3;
};

TEST(CvtV2V3, IdentifierFieldsOfEveryCommand) {
  // Only the ACS and LSM bytes of a drive identifier have wildcards; panel 3 and drive 4 pass
  // unchanged.
  const std::vector<int> drv2 = {127, 16, 3, 4}, drv3 = {-1, -1, 3, 4};
  // A pool is one big-endian 32-bit number: 0, 0, 0xFF, 0xFF is 65535, and its wildcard -1 has all
  // four bytes 0xFF.
  const std::vector<int> pool2 = {0, 0, 0xFF, 0xFF}, pool3 = {-1, -1, -1, -1};
  // Several rows put the identifier in the second entry, such as 48 + 36 for an ACS or 48 + 84 for
  // a drive lock, so a wrong entry size shows as an unconverted field. Others reach into the first
  // entry, such as 48 + 12 for the pool of a scratch volume. The port rows keep 16 in the second
  // byte, because that byte is a port number there and not an LSM.
  const V2Case cases[] = {
      {"audit intermediate element",
       COMMAND_AUDIT,
       INTERMEDIATE,
       48 + 12,
       TYPE_CAP,
       44,
       48 + 16,
       {127, 16, 4},
       {-1, -1, -2}},
      {"audit final cap", COMMAND_AUDIT, 0, 44, TYPE_ACS, 48, 40, {127, 16, 3}, {-1, -1, -1}},
      {"audit lsm", COMMAND_AUDIT, 0, 44, TYPE_LSM, 48, 52, {127, 16}, {-1, -1}},
      {"audit panel", COMMAND_AUDIT, 0, 44, TYPE_PANEL, 48, 52, {127, 16, 16}, {-1, -1, 16}},
      {"audit subpanel", COMMAND_AUDIT, 0, 44, TYPE_SUBPANEL, 48, 52, {127, 16, 3, 127}, {-1, -1, 3, 127}},
      {"dismount", COMMAND_DISMOUNT, 0, -1, TYPE_NONE, -1, 47, drv2, drv3},
      {"mount", COMMAND_MOUNT, 0, -1, TYPE_NONE, -1, 47, drv2, drv3},
      {"enter cap", COMMAND_ENTER, 0, -1, TYPE_NONE, 44, 40, {127, 16, 4}, {-1, -1, -2}},
      {"mount scratch pool", COMMAND_MOUNT_SCRATCH, 0, -1, TYPE_NONE, -1, 40, pool2, pool3},
      {"mount scratch drive", COMMAND_MOUNT_SCRATCH, 0, -1, TYPE_NONE, -1, 44, drv2, drv3},
      {"vary acs", COMMAND_VARY, 0, 44, TYPE_ACS, 48, 52, {127}, {-1}},
      {"vary cap", COMMAND_VARY, 0, 44, TYPE_CAP, 48, 52, {127, 16, 3}, {-1, -1, -1}},
      {"vary drive", COMMAND_VARY, 0, 44, TYPE_DRIVE, 48, 52, drv2, drv3},
      {"vary lsm", COMMAND_VARY, 0, 44, TYPE_LSM, 48, 52, {127, 16}, {-1, -1}},
      {"vary port", COMMAND_VARY, 0, 44, TYPE_PORT, 48, 52, {127, 16}, {-1, 16}},
      {"vary panel untouched", COMMAND_VARY, 0, 44, TYPE_PANEL, 48, 52, {127, 16}, {127, 16}},
      {"set scratch pool", COMMAND_SET_SCRATCH, 0, -1, TYPE_NONE, 44, 40, pool2, pool3},
      {"define pool element", COMMAND_DEFINE_POOL, 0, -1, TYPE_NONE, 52, 56, pool2, pool3},
      {"delete pool element", COMMAND_DELETE_POOL, 0, -1, TYPE_NONE, 40, 44, pool2, pool3},
      {"lock drive", COMMAND_LOCK, 0, 40, TYPE_DRIVE, 44, 48, drv2, drv3},
      {"unlock drive", COMMAND_UNLOCK, 0, 40, TYPE_DRIVE, 44, 48, drv2, drv3},
      {"clear lock cap untouched", COMMAND_CLEAR_LOCK, 0, 40, TYPE_CAP, 44, 48, drv2, drv2},
      {"query lock drive", COMMAND_QUERY_LOCK, 0, 40, TYPE_DRIVE, 44, 48 + 84, drv2, drv3},
      {"query lock volume untouched", COMMAND_QUERY_LOCK, 0, 40, TYPE_VOLUME, 44, 48, drv2, drv2},
      {"set cap element", COMMAND_SET_CAP, 0, -1, TYPE_NONE, 48, 52, {127, 16, 3}, {-1, -1, -1}},
      {"query acs", COMMAND_QUERY, 0, 40, TYPE_ACS, 44, 48 + 36, {127}, {-1}},
      {"query lsm", COMMAND_QUERY, 0, 40, TYPE_LSM, 44, 48, {127, 16}, {-1, -1}},
      {"query cap", COMMAND_QUERY, 0, 40, TYPE_CAP, 44, 48 + 20, {127, 16, 3}, {-1, -1, -1}},
      {"query drive", COMMAND_QUERY, 0, 40, TYPE_DRIVE, 44, 48, drv2, drv3},
      {"query port", COMMAND_QUERY, 0, 40, TYPE_PORT, 44, 48, {127, 16}, {-1, 16}},
      {"query pool", COMMAND_QUERY, 0, 40, TYPE_POOL, 44, 48 + 24, pool2, pool3},
      {"query scratch pool", COMMAND_QUERY, 0, 40, TYPE_SCRATCH, 44, 48 + 12, pool2, pool3},
      {"query mount scratch", COMMAND_QUERY, 0, 40, TYPE_MOUNT_SCRATCH, 44, 48, pool2, pool3},
      {"query volume untouched", COMMAND_QUERY, 0, 40, TYPE_VOLUME, 44, 48, {127}, {127}},
  };
  for (const V2Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A query body must have room for a scratch mount entry, which takes 3512 bytes: 48 + 3512 =
    // 3560 fits in 3600. The other rows fit two entries into 400.
    Msg m(c.command, EXTENDED | c.options, VERSION2, c.command == COMMAND_QUERY ? 3600 : 400);
    if (c.type_at >= 0) m.u32(c.type_at, c.type);
    // Two entries let the rows that test the second one work. A scratch mount gets one, as a
    // second would need 48 + 2 * 3512 = 7072 bytes.
    if (c.count_at >= 0) m.u16(c.count_at, c.type == TYPE_MOUNT_SCRATCH ? 1 : 2);
    for (size_t i = 0; i < c.v2.size(); ++i) m.u8(c.at + int(i), c.v2[i]);
    // The element status of list bodies is converted by its own type.
    ASSERT_EQ(cvt23(m), STATUS_SUCCESS);
    // The cast brings both sides to the same signed range, and only as many bytes are compared as
    // the row lists.
    for (size_t i = 0; i < c.v3.size(); ++i) EXPECT_EQ(s8(m, c.at + int(i)), int8_t(c.v3[i])) << "byte " << i;
  }
}

TEST(CvtV2V3, Results) {
  // The first RECOVERY row and the one with ACKNOWLEDGE differ only in the option bit, so the bit
  // has to be looked at before the command is judged. The query rows show that a TYPE can be
  // refused on its own, with a status different from that of an unknown command.
  struct {
    COMMAND command;
    uint8_t options;
    TYPE query_type;
    STATUS expected;
  } cases[] = {
      {COMMAND_RECOVERY, 0, TYPE_NONE, STATUS_INVALID_COMMAND},
      {COMMAND_UNSOLICITED_EVENT, 0, TYPE_NONE, STATUS_INVALID_COMMAND},
      {COMMAND_TERMINATE, 0, TYPE_NONE, STATUS_INVALID_COMMAND},
      {COMMAND_ABORT, 0, TYPE_NONE, STATUS_INVALID_COMMAND},
      {static_cast<COMMAND>(0), 0, TYPE_NONE, STATUS_INVALID_COMMAND},
      {static_cast<COMMAND>(25), 0, TYPE_NONE, STATUS_INVALID_COMMAND},
      {COMMAND_RECOVERY, ACKNOWLEDGE, TYPE_NONE, STATUS_SUCCESS},  // acknowledgements are never converted
      {COMMAND_CANCEL, 0, TYPE_NONE, STATUS_SUCCESS},
      {COMMAND_QUERY, 0, TYPE_VOLUME_RANGE, STATUS_INVALID_TYPE},
      {COMMAND_QUERY, 0, TYPE_MIXED_MEDIA_INFO, STATUS_INVALID_TYPE},
      {COMMAND_QUERY, 0, TYPE_STORAGE_SERVER, STATUS_SUCCESS},
      {COMMAND_QUERY, 0, TYPE_CLEAN, STATUS_SUCCESS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    Msg m(c.command, EXTENDED | c.options, VERSION2, 100);
    m.u32(40, c.query_type);
    EXPECT_EQ(cvt23(m), c.expected);
    // This holds for the refused rows too: after STATUS_INVALID_COMMAND or STATUS_INVALID_TYPE the
    // header already says version 3, so the version alone does not tell whether the body was
    // converted.
    EXPECT_EQ(load_be32(m.data() + 68), 3u) << "the version is raised first";
  }
}

TEST(CvtV2V3, ListPastTheMessageIsRefused) {
  LogCapture log;
  Msg m(COMMAND_DELETE_POOL, EXTENDED, VERSION2, 44 + 44);
  // Elements start at 44 and take 44 bytes, so two need a body of 132. The body has 88, which with
  // the 224 bytes of header gives the 312 in the log line.
  m.u16(40, 2);  // two elements, room for one
  EXPECT_EQ(cvt23(m), STATUS_PROCESS_FAILURE);
  EXPECT_TRUE(log.contains("acs_cvt_v2_v3: list count 2 runs past the message of 312 bytes, response refused\n"))
      << log.all();
}

TEST(CvtV3V4, DriveEntryIsRearranged) {
  Msg m(COMMAND_QUERY, EXTENDED, VERSION3, 48 + 20);
  m.u32(40, TYPE_DRIVE).u16(44, 1);
  // Version 3 order: drive identifier at 0, state at 4, volume at 8, status at 16.
  m.bytes(48, {1, 2, 3, 4}).u32(48 + 4, STATE_ONLINE).text(48 + 8, "ABC123").u32(48 + 16, STATUS_DRIVE_IN_USE);
  int n;
  ASSERT_EQ(cvt34(m, &n), STATUS_SUCCESS);
  EXPECT_EQ(n, 272 + 20);
  EXPECT_EQ(load_be32(m.data()), uint32_t(n)) << "the IPC header tells the new length";
  EXPECT_EQ(load_be32(m.data() + 68), 4u);
  // The body starts 224 bytes into the message and the first entry 48 bytes into the body.
  const uint8_t* e = m.data() + 224 + 48;
  EXPECT_EQ(std::memcmp(e, "\1\2\3\4", 4), 0);
  // The volume moves from 8 to 4, where the state was, and the state goes to 12. The entry stays
  // 20 bytes long, so the fields trade places over the same bytes and an in-place copy in the
  // wrong order would destroy one of them.
  EXPECT_STREQ(reinterpret_cast<const char*>(e + 4), "ABC123");
  // The volume with its terminator fills 4 to 10, which leaves byte 11 for the drive type. Version
  // 3 has no such field, so it must come out as 0 and not as a leftover byte.
  EXPECT_EQ(e[11], 0);  // drive type
  EXPECT_EQ(rd32(e, 12), STATE_ONLINE);
  EXPECT_EQ(rd32(e, 16), STATUS_DRIVE_IN_USE);
}

TEST(CvtV3V4, ServerEntryMovesBeforeWhereTheCountWas) {
  Msg m(COMMAND_QUERY, EXTENDED, VERSION3, 76);  // a message of 300 bytes
  m.u32(40, TYPE_STORAGE_SERVER).u16(44, 1);
  // The entry runs from 48 to 75. The value at 74 is its very last field, so finding it again
  // shows that the whole entry was moved.
  m.u32(48, STATE_RUN).u32(52, 1234).u16(56, 7).u16(74, 9);
  int n;
  ASSERT_EQ(cvt34(m, &n), STATUS_SUCCESS);
  // Version 4 has no count for the server, so the entry starts at 44 and not at 48, and the
  // message shrinks from 300 to 296 bytes.
  EXPECT_EQ(n, 296);
  EXPECT_EQ(rd32(m.data() + 224, 44), STATE_RUN);
  EXPECT_EQ(rd32(m.data() + 224, 48), 1234);
  EXPECT_EQ(rd16(m.data() + 224, 52), 7);
  EXPECT_EQ(rd16(m.data() + 224, 70), 9);
}

TEST(CvtV3V4, ScratchCleanAndVolumeEntries) {
  {
    Msg m(COMMAND_QUERY, EXTENDED, VERSION3, 48 + 2 * 20);
    m.u32(40, TYPE_SCRATCH).u16(44, 2);
    // Only the second entry is filled. It starts at 48 + 20 = 68 in version 3 and at 48 + 24 = 72
    // in version 4, so both entry sizes must be right to find it.
    m.text(68, "SCR002").bytes(68 + 7, {1, 2, 3, 4, 5}).u32(68 + 12, 77).u32(68 + 16, STATUS_SUCCESS);
    int n;
    ASSERT_EQ(cvt34(m, &n), STATUS_SUCCESS);
    EXPECT_EQ(n, 272 + 48);
    const uint8_t* e = m.data() + 224 + 72;  // the second entry
    EXPECT_STREQ(reinterpret_cast<const char*>(e), "SCR002");
    // The new media type takes the byte right after the volume, which pushes the 5-byte cell from
    // 7 to 8, and the pool and status from 12 and 16 to 16 and 20.
    EXPECT_EQ(e[7], 0);  // media type
    EXPECT_EQ(std::memcmp(e + 8, "\1\2\3\4\5", 5), 0);
    EXPECT_EQ(rd32(e, 16), 77);
    EXPECT_EQ(rd32(e, 20), STATUS_SUCCESS);
  }
  {
    Msg m(COMMAND_QUERY, EXTENDED, VERSION3, 48 + 20);
    m.u32(40, TYPE_CLEAN).u16(44, 1);
    // The fields move by different distances: the cell by 1, the two 16-bit values by 2 (12 to 14,
    // 14 to 16) and the status by 4 (16 to 20).
    m.text(48, "CLN001").bytes(48 + 7, {1, 2, 3, 4, 5}).u16(48 + 12, 100).u16(48 + 14, 5).u32(48 + 16, STATUS_VALID);
    int n;
    ASSERT_EQ(cvt34(m, &n), STATUS_SUCCESS);
    EXPECT_EQ(n, 272 + 24);
    const uint8_t* e = m.data() + 224 + 48;
    EXPECT_STREQ(reinterpret_cast<const char*>(e), "CLN001");
    EXPECT_EQ(std::memcmp(e + 8, "\1\2\3\4\5", 5), 0);
    EXPECT_EQ(rd16(e, 14), 100);
    EXPECT_EQ(rd16(e, 16), 5);
    EXPECT_EQ(rd32(e, 20), STATUS_VALID);
  }
  {
    // A cell location keeps 5 bytes, a drive location 4.
    Msg m(COMMAND_QUERY, EXTENDED, VERSION3, 48 + 2 * 24);
    m.u32(40, TYPE_VOLUME).u16(44, 2);
    // The word at 8 says what kind of location follows: 1 is a cell, 2 in the next entry a drive.
    // All 8 location bytes are filled so that those beyond the real location can be seen to
    // vanish.
    m.text(48, "VOL001").u32(48 + 8, 1).bytes(48 + 12, {1, 2, 3, 4, 5, 6, 7, 8}).u32(48 + 20, STATUS_SUCCESS);
    m.text(72, "VOL002").u32(72 + 8, 2).bytes(72 + 12, {1, 2, 3, 4, 5, 6, 7, 8});
    int n;
    ASSERT_EQ(cvt34(m, &n), STATUS_SUCCESS);
    EXPECT_EQ(n, 272 + 48);
    const uint8_t* e = m.data() + 224 + 48;
    // Bytes behind the used part are cleared, not carried over.
    EXPECT_EQ(std::memcmp(e + 12, "\1\2\3\4\5\0\0\0", 8), 0);
    EXPECT_EQ(std::memcmp(e + 24 + 12, "\1\2\3\4\0\0\0\0", 8), 0);
    EXPECT_EQ(rd32(e, 8), 1);
  }
}

TEST(CvtV3V4, MountEntryDriveList) {
  // A version 3 entry has room for 175 drives: 16 + 175 * 20 = 3516.
  Msg m(COMMAND_QUERY, EXTENDED, VERSION3, 48 + 3516);
  m.u32(40, TYPE_MOUNT).u16(44, 1);
  m.text(48, "MNT001").u32(48 + 8, STATUS_SUCCESS).u16(48 + 12, 2);
  for (int j = 0; j < 2; ++j) {
    // Drives start 16 bytes into the entry, each with the version 3 order of a drive entry:
    // identifier, state, volume, status.
    int d = 48 + 16 + 20 * j;
    m.bytes(d, {0, 0, 1, j}).u32(d + 4, STATE_ONLINE).text(d + 8, "IN0USE").u32(d + 16, STATUS_DRIVE_AVAILABLE);
  }
  int n;
  ASSERT_EQ(cvt34(m, &n), STATUS_SUCCESS);
  // Version 4 has room for 165 drives, 16 + 165 * 20 = 3316. The entry shrinks by 200 bytes even
  // though only two drives are in use.
  EXPECT_EQ(n, 272 + 3316);
  const uint8_t* e = m.data() + 224 + 48;
  EXPECT_EQ(rd16(e, 12), 2);
  for (int j = 0; j < 2; ++j) {
    const uint8_t* d = e + 16 + 20 * j;
    EXPECT_EQ(d[3], j);
    EXPECT_STREQ(reinterpret_cast<const char*>(d + 4), "IN0USE");
    EXPECT_EQ(rd32(d, 12), STATE_ONLINE);
    EXPECT_EQ(rd32(d, 16), STATUS_DRIVE_AVAILABLE);
  }
}

TEST(CvtV3V4, ScratchMountEntryDriveList) {
  // The entry begins with 12 bytes instead of the 16 of a mount entry, so 12 + 175 * 20 = 3512,
  // and 12 + 165 * 20 = 3312 after the conversion.
  Msg m(COMMAND_QUERY, EXTENDED, VERSION3, 48 + 3512);
  m.u32(40, TYPE_MOUNT_SCRATCH).u16(44, 1);
  m.u32(48, 5).u32(48 + 4, STATUS_SUCCESS).u16(48 + 8, 1);
  m.bytes(48 + 12, {0, 0, 1, 9}).u32(48 + 16, STATE_OFFLINE).text(48 + 20, "VOLXYZ");
  int n;
  ASSERT_EQ(cvt34(m, &n), STATUS_SUCCESS);
  EXPECT_EQ(n, 272 + 3312);
  const uint8_t* d = m.data() + 224 + 48 + 12;
  EXPECT_EQ(d[3], 9);
  // Each drive is rearranged as in a mount entry: the volume goes from 8 to 4 and the state from 4
  // to 12.
  EXPECT_STREQ(reinterpret_cast<const char*>(d + 4), "VOLXYZ");
  EXPECT_EQ(rd32(d, 12), STATE_OFFLINE);
}

TEST(CvtV3V4, ListBodiesKeepTheirElements) {
  struct {
    COMMAND command;
    uint8_t options;
    // The base is the length up to the first element, 224 + first, so the expected length is the
    // base plus two elements.
    int count_at, first, size, base;
  } cases[] = {
      {COMMAND_AUDIT, INTERMEDIATE, 44, 48, 48, 272},
      {COMMAND_ENTER, 0, 44, 48, 48, 272},
      {COMMAND_VARY, 0, 48, 52, 44, 276},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    Msg m(c.command, EXTENDED | c.options, VERSION3, c.first + 3 * c.size + 40);  // trailing bytes are dropped
    // A vary response is converted by its TYPE, and not every TYPE is accepted: a panel is refused
    // with STATUS_INVALID_TYPE.
    if (c.command == COMMAND_VARY) m.u32(44, TYPE_CAP);
    m.u16(c.count_at, 2);
    m.text(c.first, "VOL001").u32(c.first + 8, STATUS_CELL_FULL);
    m.text(c.first + c.size, "VOL002").u32(c.first + c.size + 8, STATUS_CELL_EMPTY);
    Bytes before = m.b;
    int n;
    ASSERT_EQ(cvt34(m, &n), STATUS_SUCCESS);
    EXPECT_EQ(n, c.base + 2 * c.size);
    // The comparison starts at 224 because the header does change, in its length and version.
    EXPECT_TRUE(std::equal(m.b.begin() + 224, m.b.begin() + n, before.begin() + 224));
  }
}

TEST(CvtV3V4, AcknowledgementAndOtherCommandsOnlyChangeTheVersion) {
  for (COMMAND command : {COMMAND_EJECT, COMMAND_SET_CAP, COMMAND_QUERY}) {
    Msg m(command, EXTENDED | (command == COMMAND_QUERY ? ACKNOWLEDGE : 0), VERSION3, 44);
    // In a query response this is where the TYPE stands. The acknowledgement must succeed whatever
    // is there, since its body is not read as a list.
    m.u16(40, 0x4242);
    Bytes before = m.b;
    int n;
    ASSERT_EQ(cvt34(m, &n), STATUS_SUCCESS);
    EXPECT_EQ(n, m.byte_count());
    // Byte 71 is the low byte of the big-endian version word at 68. With it set to 4, the rest of
    // the message, the length in the header included, must be equal.
    before[71] = 4;
    EXPECT_EQ(m.b, before);
  }
}

TEST(CvtV3V4, FailuresLeaveTheVersion3BodyUnderAVersion4Header) {
  struct {
    COMMAND command;
    TYPE type;
    int type_at;
    STATUS expected;
  } cases[] = {
      {COMMAND_QUERY, TYPE_MIXED_MEDIA_INFO, 40, STATUS_INVALID_TYPE},
      {COMMAND_QUERY, TYPE_VOLUME_RANGE, 40, STATUS_INVALID_TYPE},
      {COMMAND_VARY, TYPE_PANEL, 44, STATUS_INVALID_TYPE},
  };
  for (const auto& c : cases) {
    Msg m(c.command, EXTENDED, VERSION3, 200);
    // A count of 1 keeps the list from being empty, so the refusal comes from the TYPE alone.
    m.u16(c.command == COMMAND_QUERY ? 44 : 48, 1).bytes(52, {9, 9, 9}).u32(c.type_at, c.type);
    Bytes before = m.b;
    int n;
    // The version is raised before the TYPE is judged. A caller must therefore go by the status:
    // after a failure the header says 4 while the body still has the version 3 layout.
    EXPECT_EQ(cvt34(m, &n), c.expected);
    before[71] = 4;
    EXPECT_EQ(m.b, before);
  }
}

TEST(CvtV3V4, CountsThatDoNotFitAreRefused) {
  LogCapture log;
  // Three limits are covered: drives per entry, entries per query and the length of the message.
  // 166 and 175 drives fit into a version 3 entry but not into the 165 places of version 4, and
  // are refused rather than cut off. Two mount entries also run past the message, but the log
  // names the limit of 1, so that check comes first. 170 scratch entries are 3400 bytes at 20 each
  // and would grow to 4080 at 24.
  struct {
    const char* name;
    TYPE type;
    int body_size;
    int count;
    int drive_count;  // of the first entry, -1 for none
    const char* line;
  } cases[] = {
      {"mount drive count", TYPE_MOUNT, 48 + 3516, 1, 166,
       "acs_cvt_v3_v4: drive count 166 exceeds 165, response refused\n"},
      {"scratch mount drive count", TYPE_MOUNT_SCRATCH, 48 + 3512, 1, 175,
       "acs_cvt_v3_v4: drive count 175 exceeds 165, response refused\n"},
      {"two mount entries", TYPE_MOUNT, 48 + 3516, 2, 0, "acs_cvt_v3_v4: query count 2 exceeds 1, response refused\n"},
      {"drive entries past the message", TYPE_DRIVE, 48 + 40, 3, -1,
       "acs_cvt_v3_v4: query count 3 runs past the message of 312 bytes, response refused\n"},
      {"scratch entries beyond version 4", TYPE_SCRATCH, 48 + 170 * 20, 170, -1,
       "acs_cvt_v3_v4: query count 170 exceeds 159, response refused\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    Msg m(COMMAND_QUERY, EXTENDED, VERSION3, c.body_size);
    m.u32(40, c.type).u16(44, c.count);
    // The drive count is 12 bytes into a mount entry and 8 bytes into a scratch mount entry.
    if (c.drive_count >= 0) m.u16(48 + (c.type == TYPE_MOUNT ? 12 : 8), c.drive_count);
    Bytes before = m.b;
    int n;
    EXPECT_EQ(cvt34(m, &n), STATUS_PROCESS_FAILURE);
    EXPECT_TRUE(log.contains(c.line)) << log.all();
    // Only the version may differ, as in the refusals by TYPE.
    before[71] = 4;
    EXPECT_EQ(m.b, before) << "nothing is written back";
  }
  log.clear();
  // Lists outside queries have their own log text. Two elements of 48 bytes need a body of 144,
  // and this one has 96, or 320 with the header.
  Msg m(COMMAND_ENTER, EXTENDED, VERSION3, 48 + 48);
  m.u16(44, 2);
  int n;
  EXPECT_EQ(cvt34(m, &n), STATUS_PROCESS_FAILURE);
  EXPECT_TRUE(log.contains("acs_cvt_v3_v4: list count 2 runs past the message of 320 bytes, response refused\n"))
      << log.all();
}

TEST(CvtV3V4, EntriesLaidOutAlikeAreCopiedWithTheirCount) {
  struct {
    TYPE type;
    int size;
  } cases[] = {{TYPE_ACS, 36},  {TYPE_LSM, 36},           {TYPE_CAP, 20},
               {TYPE_PORT, 12}, {TYPE_KOSAN_REQUEST, 12}, {TYPE_POOL, 24}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    Msg m(COMMAND_QUERY, EXTENDED, VERSION3, 48 + 3 * c.size + 8);  // trailing bytes are dropped
    m.u32(40, c.type).u16(44, 2);
    // The third entry and 8 bytes more are filled although the count is 2, so the length must come
    // from the count and not from what was received. The values reach at most 108, so they do not
    // repeat.
    for (int i = 0; i < 3 * c.size; ++i) m.u8(48 + i, i + 1);
    Bytes before = m.b;
    int n;
    ASSERT_EQ(cvt34(m, &n), STATUS_SUCCESS);
    EXPECT_EQ(n, 272 + 2 * c.size);
    // The range starts at the body, so it covers the TYPE and the count as well as the entries.
    EXPECT_TRUE(std::equal(m.b.begin() + 224, m.b.begin() + n, before.begin() + 224));
  }
}
