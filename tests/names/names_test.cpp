/*
 * Checks how numeric codes and packed identifiers turn into text. The table test walks the name
 * arrays directly, while the lookup tests go through the functions, including values no table
 * entry covers. Returned text can sit in reused storage, so a result has to be read or copied
 * before later calls overwrite it. Two tests pin that reuse: one shared buffer for unknown
 * statuses, and a ring for identifiers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "cl_names.h"
#include "identifier.h"

namespace {

TEST(NameTables, ValuesAreUniqueAndConsecutiveWithEndMarkers) {
  struct Family {
    const CL_NAME_ENTRY* table;
    int size;
    int first, last;  // real values; the end marker is last + 1
    bool has_marker;
  } families[] = {
      {cl_command_table, cl_command_table_size, 1, 29, false},
      {cl_state_table, cl_state_table_size, 1, 9, true},
      {cl_type_table, cl_type_table_size, 1, 52, true},
      {cl_status_table, cl_status_table_size, 0, 163, true},
  };
  for (const auto& f : families) {
    std::set<int> seen;
    // The marker is the last entry and is left out here: states 1 to 9 plus a marker make a size
    // of 10, of which 9 are real.
    int real = f.has_marker ? f.size - 1 : f.size;
    for (int i = 0; i < real; ++i) {
      EXPECT_TRUE(seen.insert(f.table[i].value).second) << "duplicate " << f.table[i].value;
      EXPECT_NE(std::string(f.table[i].name), "");
    }
    // Distinct values whose count equals the span between smallest and largest leave no gaps.
    // Stopping on a mismatch also keeps begin() and rbegin() off an empty set.
    ASSERT_EQ(static_cast<int>(seen.size()), f.last - f.first + 1);
    EXPECT_EQ(*seen.begin(), f.first);
    EXPECT_EQ(*seen.rbegin(), f.last);
    if (f.has_marker) {
      EXPECT_EQ(f.table[f.size - 1].value, f.last + 1);
      EXPECT_STREQ(f.table[f.size - 1].name, "code %d");
    }
  }
  EXPECT_EQ(cl_command_table[0].value, COMMAND_ABORT);  // stored order starts with ABORT
  EXPECT_EQ(cl_command_table[28].value, COMMAND_UNSOLICITED_EVENT);
}

TEST(NameLookup, KnownAndUnknownValues) {
  EXPECT_STREQ(cl_command(COMMAND_MOUNT), "MOUNT");
  // Two commands share one text, so a name does not identify its value.
  EXPECT_STREQ(cl_command(COMMAND_MOUNT_SCRATCH), "MOUNT");
  EXPECT_STREQ(cl_command(static_cast<COMMAND>(0)), "UNKNOWN_COMMAND(0)");
  EXPECT_STREQ(cl_command(static_cast<COMMAND>(30)), "UNKNOWN_COMMAND(30)");
  EXPECT_STREQ(cl_command(static_cast<COMMAND>(INT32_MIN)), "UNKNOWN_COMMAND(-2147483648)");
  EXPECT_STREQ(cl_state(STATE_RUN), "STATE_RUN");
  EXPECT_STREQ(cl_state(static_cast<STATE>(0)), "code 0");
  // An end marker is no real value: its "code %d" is filled with its own number.
  EXPECT_STREQ(cl_state(STATE_END), "code 10");
  EXPECT_STREQ(cl_type(TYPE_CSI_CO_PROCESS), "CSI co-process");
  EXPECT_STREQ(cl_type(TYPE_END), "code 53");
  EXPECT_STREQ(cl_status(STATUS_SUCCESS), "STATUS_SUCCESS");
  EXPECT_STREQ(cl_status(STATUS_PORT_OFFLINE), "STATUS_PORT_OFFLINE");
  EXPECT_STREQ(cl_status(STATUS_END), "code 164");
  EXPECT_STREQ(cl_status(static_cast<STATUS>(-1)), "code -1");
}

TEST(NameLookup, UnknownTextSharesOneBufferPerFunction) {
  const char* first = cl_status(static_cast<STATUS>(200));
  const char* second = cl_status(static_cast<STATUS>(201));
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "code 201");
}

TEST(Identifier, FormatsEveryTypeInColumns) {
  struct Case {
    TYPE type;
    signed char bytes[8];
    // A CAP shows -1 as an asterisk and a last byte of -2 as a blank, whereas a drive prints -1 as
    // a number. Pool bytes {0, 0, 0, 7} give 7, so the low byte comes last.
    const char* expected;
  } cases[] = {
      {TYPE_ACS, {5}, "  5"},
      {TYPE_LSM, {1, 2}, "  1, 2"},
      {TYPE_PORT, {1, 2}, "  1, 2"},
      {TYPE_CAP, {0, -1, -1}, "  0, *,*"},
      {TYPE_CAP, {-1, -1, -2}, "  *, *  "},
      {TYPE_CAP, {1, 2, 3}, "  1, 2,3"},
      {TYPE_PANEL, {1, 2, 3}, "  1, 2, 3"},
      {TYPE_SUBPANEL, {1, 2, 3, 4, 5, 6, 7}, "  1, 2, 3, 4, 5, 6, 7"},
      {TYPE_CELL, {0, 1, 2, 3, 4}, "  0, 1, 2, 3, 4"},
      {TYPE_DRIVE, {0, 0, 10, -1}, "  0, 0,10,-1"},
      {TYPE_POOL, {0, 0, 0, 7}, " 7"},
      {TYPE_POOL, {-1, -1, -1, -1}, "-1"},
      {TYPE_LOCK, {-1, -2}, "-2"},
      {TYPE_NONE, {}, ""},
      {TYPE_STORAGE_SERVER, {}, ""},
      {TYPE_AUDIT, {}, "no format for TYPE_AUDIT"},
      {static_cast<TYPE>(99), {}, "no format for TYPE_code 99"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(cl_identifier(c.type, c.bytes), c.expected) << cl_type(c.type);
  }
}

TEST(Identifier, CharacterFieldsAreCutAtWidthAndNul) {
  const char label[] = "ABCDEFGH";  // no NUL within the first 6
  EXPECT_STREQ(cl_identifier(TYPE_VOLUME, label), "ABCDEF");
  const char short_label[] = "AB\0XYZ";
  EXPECT_STREQ(cl_identifier(TYPE_VOLUME, short_label), "AB");
  const char sock[] = "123456789012345678";
  EXPECT_STREQ(cl_identifier(TYPE_IPC, sock), "12345678901234");
}

TEST(Identifier, RingOfFiveBuffers) {
  const signed char acs[5][1] = {{1}, {2}, {3}, {4}, {5}};
  const char* r[6];
  for (int i = 0; i < 5; ++i) r[i] = cl_identifier(TYPE_ACS, acs[i]);
  // Reading back only after all five calls proves that no call disturbed an earlier result.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(std::atoi(r[i]), i + 1);
  const signed char six[1] = {6};
  r[5] = cl_identifier(TYPE_ACS, six);
  // The sixth call lands on the first buffer wherever the ring stood at the start, so at most five
  // results can be held at once.
  EXPECT_EQ(r[5], r[0]);
  EXPECT_STREQ(r[0], "  6");
}

}  // namespace
