// Query responses: the entries of every TYPE moved into the record as
// opaque blocks, the server and media special forms, the non-success rule,
// and counts that do not fit.
#include <gtest/gtest.h>

#include "acs_query.h"
#include "acs_response_util.h"
#include "response_fixture.h"

using namespace resp_test;

namespace {

// Sets the option byte in the header, at offset 64, to EXTENDED plus the given bits, replacing
// what the Msg was built with. The record goes in as a bare pointer without a size, so the tests
// give it 4096 bytes.
STATUS unpack(Msg& m, Bytes& record, uint8_t opts = 0) {
  m.b[64] = EXTENDED | opts;
  return acs_query_response(record.data(), m.data(), m.byte_count());
}

// Entries of `size` bytes, each byte numbered so that a misplaced copy shows.
Msg query(TYPE type, int count, int size, STATUS status = STATUS_SUCCESS) {
  Msg m(COMMAND_QUERY, EXTENDED, VERSION4, 48 + count * size);
  m.rs(0, status, TYPE_NONE).u32(40, type).u16(44, count);
  // Steps of 7 run through all 128 values before one repeats, so neighbouring bytes differ and a
  // copy shifted by a few bytes does not compare equal. The fill also covers the count fields
  // inside mount entries, which the tests then overwrite.
  for (int i = 0; i < count * size; ++i) m.u8(48 + i, (i * 7 + 1) & 0x7F);
  return m;
}

}  // namespace

TEST(QueryResponse, EntriesOfEveryTypeAreCopiedUnchanged) {
  struct {
    TYPE type;
    int size;
    int count;
  } cases[] = {
      {TYPE_ACS, 36, 3},    {TYPE_LSM, 36, 2},   {TYPE_CAP, 20, 4},           {TYPE_DRIVE, 20, 3},
      {TYPE_VOLUME, 24, 2}, {TYPE_PORT, 12, 5},  {TYPE_KOSAN_REQUEST, 12, 1}, {TYPE_SCRATCH, 24, 2},
      {TYPE_POOL, 24, 3},   {TYPE_CLEAN, 24, 1}, {TYPE_DRIVE, 20, 191},       {TYPE_PORT, 12, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " x " << c.count);
    Msg m = query(c.type, c.count, c.size);
    // Filled with 0xEE, a value above the 0x7F limit of the entry bytes, so an untouched byte
    // cannot be mistaken for a copied one.
    Bytes record(4096, 0xEE);
    ASSERT_EQ(unpack(m, record), STATUS_SUCCESS);
    EXPECT_EQ(rd32(record.data(), 0), STATUS_SUCCESS);
    EXPECT_EQ(rd16(record.data(), 4), c.count);
    EXPECT_EQ(record[6], 0xEE) << "padding is not written";
    // The entries move from offset 48 of the body to offset 8 of the record, behind the status and
    // the count.
    EXPECT_TRUE(std::equal(record.begin() + 8, record.begin() + 8 + c.count * c.size, m.b.begin() + 224 + 48));
    // With a count of 0 this is byte 8, so an empty list must leave the entry area alone.
    EXPECT_EQ(record[8 + c.count * c.size], 0xEE) << "nothing behind the last entry";
  }
}

TEST(QueryResponse, MountEntriesKeepTheirDriveLists) {
  Msg m(COMMAND_QUERY, EXTENDED, VERSION4, 48 + 3316);
  m.u32(40, TYPE_MOUNT).u16(44, 1).text(48, "MNT001").u16(48 + 12, 2);
  // The drives are 20 bytes apart from offset 16 of the entry, and the last byte of each
  // identifier tells them apart.
  m.bytes(48 + 16, {0, 0, 1, 1}).bytes(48 + 36, {0, 0, 1, 2});
  Bytes record(4096, 0xEE);
  ASSERT_EQ(unpack(m, record), STATUS_SUCCESS);
  EXPECT_EQ(rd16(record.data(), 4), 1);
  EXPECT_EQ(rd16(record.data(), 8 + 12), 2);
  EXPECT_EQ(record[8 + 16 + 3], 1);
  EXPECT_EQ(record[8 + 36 + 3], 2);
  EXPECT_EQ(record[8 + 3316], 0xEE);
}

TEST(QueryResponse, ServerHasOneEntryWithoutACount) {
  Msg m(COMMAND_QUERY, EXTENDED, VERSION4, 72);
  // The entry starts at 44, where the other types have their count, and takes the remaining 28
  // bytes of the body.
  m.u32(40, TYPE_STORAGE_SERVER).u32(44, STATE_RUN).u32(48, 42).u16(52, 3);
  Bytes record(4096, 0xEE);
  ASSERT_EQ(unpack(m, record), STATUS_SUCCESS);
  // The count of 1 is supplied by the unpacking, as the message carries none.
  EXPECT_EQ(rd16(record.data(), 4), 1);
  EXPECT_TRUE(std::equal(record.begin() + 8, record.begin() + 36, m.b.begin() + 224 + 44));
  EXPECT_EQ(record[36], 0xEE);
}

TEST(QueryResponse, MediaTableIsCopiedWhole) {
  Msg m(COMMAND_QUERY, EXTENDED, VERSION4, 44 + 2948);
  // The table has two counts, the media types at its start and the drive types 1684 bytes further
  // on.
  m.u32(40, TYPE_MIXED_MEDIA_INFO).u16(44, 2).u16(44 + 1684, 1);
  // 18 compatible drive types is the most that is accepted; 19 is refused in the test of counts
  // below.
  m.u8(44 + 4, 0).text(44 + 5, "MEDIA0").u16(44 + 4 + 20, 18);
  m.u8(44 + 1686, 0).text(44 + 1687, "DRIVE0").u16(44 + 1686 + 12, 16);
  Bytes record(4096, 0xEE);
  ASSERT_EQ(unpack(m, record), STATUS_SUCCESS);
  EXPECT_EQ(rd16(record.data(), 4), 2);
  EXPECT_EQ(rd16(record.data(), 1688), 1);
  // One block of 2948 bytes goes from 44 in the body to 4 in the record, right behind the status,
  // which puts the second count at 4 + 1684 = 1688.
  EXPECT_TRUE(std::equal(record.begin() + 4, record.begin() + 4 + 2948, m.b.begin() + 224 + 44));
}

TEST(QueryResponse, InvalidTypeOfTheMediaQueryGivesEmptyTables) {
  Msg m(COMMAND_QUERY, EXTENDED, VERSION4, 40);  // only the status came
  // The body ends before offset 40, where the TYPE would be, so the media query can only be
  // recognised by the type inside the status.
  m.rs(0, STATUS_INVALID_TYPE, TYPE_MIXED_MEDIA_INFO);
  Bytes record(4096, 0xEE);
  // The call succeeds although the library reported an error; the caller finds that error in the
  // record. Both counts are set to 0 and the rest stays as it was.
  ASSERT_EQ(unpack(m, record), STATUS_SUCCESS);
  Rec expected;
  expected.u32(0, STATUS_INVALID_TYPE).u16(4, 0).u16(1688, 0);
  EXPECT_EQ(record, expected.b);
}

TEST(QueryResponse, NonSuccessGivesAnEmptyList) {
  // STATUS_DONE counts as non-success here as well: the two volumes in the message are not copied.
  for (STATUS status : {STATUS_DONE, STATUS_INVALID_LSM}) {
    Msg m = query(TYPE_VOLUME, 2, 24, status);
    Bytes record(4096, 0xEE);
    ASSERT_EQ(unpack(m, record, INTERMEDIATE), STATUS_SUCCESS);
    Rec expected;
    expected.u32(0, status).u16(4, 0);
    EXPECT_EQ(record, expected.b) << "the caller's entries stay";
  }
  Msg m(COMMAND_QUERY, EXTENDED, VERSION4, 44);
  m.rs(0, STATUS_DONE, TYPE_NONE).u32(40, TYPE_MIXED_MEDIA_INFO);
  Bytes record(4096, 0xEE);
  ASSERT_EQ(unpack(m, record), STATUS_SUCCESS);
  Rec expected;
  // A media record has two counts, and both must be cleared, or the caller would read an old
  // number of drive types.
  expected.u32(0, STATUS_DONE).u16(4, 0).u16(1688, 0);
  EXPECT_EQ(record, expected.b);
}

TEST(QueryResponse, TypesWithoutARecord) {
  // The TYPE is checked even when the status is not a success, as the panel row shows. The last
  // row limits the special case for STATUS_INVALID_TYPE to the media query.
  struct {
    STATUS status;
    TYPE rs_type;
    TYPE type;
    const char* line;
  } cases[] = {
      {STATUS_SUCCESS, TYPE_NONE, TYPE_VOLUME_RANGE,
       "acs_query_response: FATAL_ERROR! Library entity type returned, 35, is invalid for queries.\n\n"},
      {STATUS_DONE, TYPE_NONE, TYPE_PANEL,
       "acs_query_response: FATAL_ERROR! Library entity type returned, 18, is invalid for queries.\n\n"},
      // An invalid type reported for anything but the media query.
      {STATUS_INVALID_TYPE, TYPE_DRIVE, TYPE_DRIVE,
       "acs_query_response: FATAL_ERROR! Library entity type returned, 11, is invalid for queries.\n\n"},
  };
  for (const auto& c : cases) {
    LogCapture log;
    Msg m(COMMAND_QUERY, EXTENDED, VERSION4, 48);
    m.rs(0, c.status, c.rs_type).u32(40, c.type);
    Bytes record(4096, 0xEE);
    EXPECT_EQ(unpack(m, record), STATUS_PROCESS_FAILURE);
    EXPECT_EQ(log.all(), c.line);
    // Not even the status is written, unlike in the non-success cases, so after
    // STATUS_PROCESS_FAILURE the record tells nothing about the response.
    EXPECT_EQ(record, Bytes(4096, 0xEE));
  }
}

TEST(QueryResponse, CountsThatDoNotFitAreRefused) {
  struct {
    const char* name;
    // Built with a fitting count first; the lines below the table then raise one count per row.
    Msg m;
    const char* line;
  } cases[] = {
      {"past the message", query(TYPE_DRIVE, 2, 20),
       "acs_query_response: query count 3 runs past the message of 312 bytes, response refused\n"},
      {"beyond the record", query(TYPE_PORT, 318, 12),
       "acs_query_response: query count 319 exceeds 318, response refused\n"},
      {"drive count", query(TYPE_MOUNT, 1, 3316),
       "acs_query_response: drive count 166 exceeds 165, response refused\n"},
      {"scratch mount drive count", query(TYPE_MOUNT_SCRATCH, 1, 3312),
       "acs_query_response: drive count 200 exceeds 165, response refused\n"},
      {"media types", query(TYPE_MIXED_MEDIA_INFO, 0, 0),
       "acs_query_response: media type count 43 exceeds 42, response refused\n"},
      {"drive types", query(TYPE_MIXED_MEDIA_INFO, 0, 0),
       "acs_query_response: drive type count 60 exceeds 42, response refused\n"},
      {"compatible drive types", query(TYPE_MIXED_MEDIA_INFO, 0, 0),
       "acs_query_response: compatible drive type count 19 exceeds 18, response refused\n"},
      {"media table cut short", query(TYPE_MIXED_MEDIA_INFO, 0, 0),
       "acs_query_response: message of 3000 bytes is too short for its body, response refused\n"},
  };
  cases[0].m.u16(44, 3);
  // 318 entries are in the message and 319 would also run past its end, but the log names the
  // limit of the record, so that is checked first.
  cases[1].m.u16(44, 319);
  cases[2].m.u16(48 + 12, 166);
  cases[3].m.u16(48 + 8, 200);
  // The media rows start with an empty 48-byte body and need the full table, so that only the
  // count set below is wrong.
  for (int i = 4; i < 8; ++i) cases[i].m.resize_body(44 + 2948);
  cases[4].m.u16(44, 43);
  cases[5].m.u16(44 + 1684, 60);
  // One media type makes its entry count, so the 19 inside it is looked at.
  cases[6].m.u16(44, 1).u16(44 + 4 + 20, 19);
  // Cut to 3000 bytes with the header, where the full table needs 224 + 44 + 2948 = 3216.
  cases[7].m.resize_body(3000 - 224);
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    Bytes record(4096, 0xEE);
    EXPECT_EQ(unpack(c.m, record), STATUS_PROCESS_FAILURE);
    EXPECT_EQ(log.all(), c.line);
    EXPECT_EQ(record, Bytes(4096, 0xEE)) << "nothing is written";
  }
}
