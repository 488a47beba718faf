// The driver's name helpers: every table entry and the fallback texts.
#include <string>

#include <gtest/gtest.h>

#include "apiprobe.h"

namespace {

using namespace apiprobe;

// Compares the texts of the name helpers with literal tables, covering named values as well as
// values that have no name. The tests share this pair of input and expected text, and cast the
// value to whatever type the helper under test takes. It is a long long so that 0x80000000 fits
// beside negative numbers without narrowing.
struct IntCase {
  long long value;
  const char* text;
};

// Request names are padded on the left to the eight characters of DISMOUNT; the fallback text is
// not.
TEST(ApiprobeNames, RequestKindsAndResponseTypes) {
  for (const IntCase& c : {IntCase{0, "   AUDIT"},
                           {1, "   MOUNT"},
                           {2, "DISMOUNT"},
                           {3, "   ENTER"},
                           {4, "   EJECT"},
                           {5, "Unknown: 5"},
                           {-1, "Unknown: -1"}})
    EXPECT_STREQ(reqtostr(static_cast<int>(c.value)), c.text) << c.value;
  // The named values are 1, 2 and 4, so 3 falls between two names and must reach the fallback.
  for (const IntCase& c : {IntCase{1, "RT_ACKNOWLEDGE"},
                           {2, "RT_INTERMEDIATE"},
                           {4, "RT_FINAL"},
                           {3, "RT_Unknown: 3"},
                           {0, "RT_Unknown: 0"},
                           {5, "RT_Unknown: 5"}})
    EXPECT_STREQ(rttostr(static_cast<int>(c.value)), c.text) << c.value;
}

TEST(ApiprobeNames, PacketVersions) {
  for (const IntCase& c : {IntCase{0, "<VERSION0>"}, {2, "<VERSION2>"}, {4, "<VERSION4>"}, {5, "<BAD>"}, {-1, "<BAD>"}})
    EXPECT_STREQ(decode_vers(static_cast<int>(c.value)), c.text) << c.value;
}

// Names are joined from the lowest bit up. A bit without a name gives <BAD> only when no named bit
// is set: 0x10 alone is bad, but 0x94 reads the same as 0x84.
TEST(ApiprobeNames, MessageOptionBits) {
  for (const IntCase& c : {IntCase{0, "<NONE>"},
                           {0x10, "<BAD>"},  // BYPASS has no name here
                           {0x60, "<BAD>"},
                           {0x01, "<FORCE>"},
                           {0x84, "<ACKNOWLEDGE|EXTENDED>"},
                           {0x94, "<ACKNOWLEDGE|EXTENDED>"},
                           {0x9c, "<ACKNOWLEDGE|READONLY|EXTENDED>"},
                           {0xff, "<FORCE|INTERMEDIATE|ACKNOWLEDGE|READONLY|EXTENDED>"}})
    EXPECT_STREQ(decode_mopts(static_cast<unsigned char>(c.value)), c.text) << c.value;
}

// 0x80000011 is 0x80000000 + 0x10 + 0x01, which gives CLEAN_DRIVE, RANGE and WAIT, printed lowest
// bit first.
TEST(ApiprobeNames, ExtendedOptionBits) {
  for (const IntCase& c : {IntCase{0, "<NONE>"},
                           {0x80000000, "<CLEAN_DRIVE>"},
                           {0x20, "<BAD>"},
                           {0x1f, "<WAIT|RESET|VIRTUAL|CONTINUOUS|RANGE>"},
                           {0x80000011, "<WAIT|RANGE|CLEAN_DRIVE>"}})
    EXPECT_STREQ(decode_eopts(static_cast<uint32_t>(c.value)), c.text) << c.value;
}

TEST(ApiprobeNames, CapModesAndPriorities) {
  for (const IntCase& c : {IntCase{0, "CAP_MODE_FIRST"},
                           {1, "CAP_MODE_AUTOMATIC"},
                           {2, "CAP_MODE_MANUAL"},
                           {3, "CAP_MODE_SAME"},
                           {4, "CAP_MODE_LAST"},
                           {5, "CAP_MODE_UNKNOWN"},
                           {-1, "CAP_MODE_UNKNOWN"}})
    EXPECT_STREQ(cap_mode_text(static_cast<CAP_MODE>(c.value)), c.text) << c.value;
  // Only 0, 1, 16 and -1 have names of their own; others, negative ones included, show their
  // number.
  for (const IntCase& c : {IntCase{0, "NO_PRIORITY"},
                           {1, "MIN_PRIORITY"},
                           {16, "MAX_PRIORITY"},
                           {-1, "SAME_PRIORITY"},
                           {9, "PRIORITY_9"},
                           {-2, "PRIORITY_-2"}})
    EXPECT_STREQ(cap_priority_text(static_cast<CAP_PRIORITY>(c.value)), c.text) << c.value;
}

TEST(ApiprobeNames, DriveMediaAndPoolAttributeNames) {
  // Reused by each call, so a returned text has to be compared before the next call.
  char buffer[32];
  for (const IntCase& c : {IntCase{-3, "UNKNOWN_DRIVE_TYPE"},
                           {-1, "ANY_DRIVE_TYPE"},
                           {0, "DRIVE_TYPE_QX1"},
                           {4, "DRIVE_TYPE_4"},
                           {-2, "DRIVE_TYPE_-2"}})
    EXPECT_STREQ(drive_type_text(static_cast<int>(c.value), buffer, sizeof buffer), c.text) << c.value;
  // The fallback for media types puts a space before the single digit 5, unlike the one for drive
  // types.
  for (const IntCase& c :
       {IntCase{-3, "UNKNOWN_MEDIA_TYPE"}, {-1, "ANY_MEDIA_TYPE"}, {0, "MEDIA_TYPE_3480"}, {5, "MEDIA_TYPE_ 5"}})
    EXPECT_STREQ(media_type_text(static_cast<int>(c.value), buffer, sizeof buffer), c.text) << c.value;
  EXPECT_STREQ(pool_attributes_text(1), "OVERFLOW");
  EXPECT_STREQ(pool_attributes_text(0), "UNKNOWN");
  EXPECT_STREQ(pool_attributes_text(2), "UNKNOWN");
}

}  // namespace
