/*
 * Reads environment variables through numeric tags and checks the value, the status and the logged
 * text. The first successful read of a tag stores its value and its kind, and later reads are
 * answered from that store without looking at the environment. Because the store outlives a single
 * test, a test that expects a first read needs a variable that its process has not read yet. The
 * fixture collects log output in hook_texts, which the tests compare in full.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "capture.h"
#include "dv_api.h"
#include "ml_log.h"

namespace {

class DynamicVariables : public ::testing::Test {
 protected:
  void SetUp() override {
    // Emptied before the hook is installed, so a test sees only messages logged during its own
    // run.
    hook_texts().clear();
    ml_output_register(collect_hook);
  }
  void TearDown() override { ml_output_register(nullptr); }
};

TEST_F(DynamicVariables, NameTableIsIndexedByTag) {
  // Tags start at 1, and entry 0 only keeps the table aligned with them.
  EXPECT_STREQ(dv_getenv_names[0], "-PLACE_HOLDER-");
  EXPECT_STREQ(dv_getenv_names[DV_TAG_TIME_FORMAT], "TIME_FORMAT");
  EXPECT_STREQ(dv_getenv_names[DV_TAG_CSI_RETRY_TIMEOUT], "CSI_RETRY_TIMEOUT");
  EXPECT_STREQ(dv_getenv_names[DV_TAG_CSI_RETRY_TRIES], "CSI_RETRY_TRIES");
  EXPECT_STREQ(dv_getenv_names[DV_TAG_VELDA_ALLOW_BRELO], "VELDA_ALLOW_BRELO");
}

TEST_F(DynamicVariables, UnsetVariableIsMissingUntilSetThenCachedForGood) {
  unsetenv("TIME_FORMAT");
  char value[DV_STRING_SIZE];
  strcpy(value, "default");
  // A missing variable leaves the caller's buffer alone, so a default put there beforehand
  // survives. The failure is not stored, which is why the same tag succeeds once the variable is
  // set.
  EXPECT_EQ(dv_get_string(DV_TAG_TIME_FORMAT, value), STATUS_MISSING_OPTION);
  EXPECT_STREQ(value, "default");
  EXPECT_EQ(hook_texts(), "");  // reported silently

  setenv("TIME_FORMAT", "%H", 1);
  EXPECT_EQ(dv_get_string(DV_TAG_TIME_FORMAT, value), STATUS_SUCCESS);
  EXPECT_STREQ(value, "%H");

  // Neither a new value nor removing the variable shows any more: the stored %H is returned both
  // times.
  setenv("TIME_FORMAT", "%M", 1);
  EXPECT_EQ(dv_get_string(DV_TAG_TIME_FORMAT, value), STATUS_SUCCESS);
  EXPECT_STREQ(value, "%H");
  unsetenv("TIME_FORMAT");
  EXPECT_EQ(dv_get_string(DV_TAG_TIME_FORMAT, value), STATUS_SUCCESS);
  EXPECT_STREQ(value, "%H");
}

struct NumberCase {
  const char* text;
  // Given as a signed number; the mask must hold the same 32 bits, so -1 stands for 0xFFFFFFFF
  // there.
  int32_t expected;
};
class NumberParsing : public ::testing::TestWithParam<NumberCase> {};

// Each case runs in a process of its own, so the cache starts empty.
TEST_P(NumberParsing, NumberAndMaskUseAutomaticBase) {
  // The text goes into two variables because the first read fixes a tag's kind: one tag could not
  // be read both as number and as mask.
  setenv("CSI_RETRY_TRIES", GetParam().text, 1);
  setenv("LOG_SIZE", GetParam().text, 1);
  // Neither start value occurs among the expected results, so a read that wrote nothing would
  // show.
  int32_t number = -99;
  uint32_t mask = 99;
  EXPECT_EQ(dv_get_number(DV_TAG_CSI_RETRY_TRIES, &number), STATUS_SUCCESS);
  EXPECT_EQ(dv_get_mask(DV_TAG_LOG_SIZE, &mask), STATUS_SUCCESS);
  EXPECT_EQ(number, GetParam().expected);
  EXPECT_EQ(mask, static_cast<uint32_t>(GetParam().expected));
}
// The prefix picks the base, so 010 is octal 8. Parsing stops at the first character that does not
// fit, and text without digits gives 0. Only the low 32 bits count: 4294967297 is 2^32 + 1 and
// gives 1.
INSTANTIATE_TEST_SUITE_P(Texts, NumberParsing,
                         ::testing::Values(NumberCase{"0x10", 16}, NumberCase{"010", 8}, NumberCase{"abc", 0},
                                           NumberCase{"", 0}, NumberCase{"12abc", 12}, NumberCase{"-1", -1},
                                           NumberCase{"0xFFFFFFFF", -1}, NumberCase{"4294967297", 1}));

TEST_F(DynamicVariables, BooleanIsTrueOnlyForExactlyTRUE) {
  setenv("AUTO_CLEAN", "TRUE", 1);
  setenv("AUTO_START", "true", 1);
  setenv("TRACE_ENTER", "1", 1);
  setenv("TRACE_VOLUME", "TRUE ", 1);
  struct {
    int tag;
    int32_t expected;
  } cases[] = {{DV_TAG_AUTO_CLEAN, 1}, {DV_TAG_AUTO_START, 0}, {DV_TAG_TRACE_ENTER, 0}, {DV_TAG_TRACE_VOLUME, 0}};
  for (const auto& c : cases) {
    // Text other than TRUE is not an error: the read succeeds and overwrites the 7 with 0.
    int32_t value = 7;
    EXPECT_EQ(dv_get_boolean(c.tag, &value), STATUS_SUCCESS) << c.tag;
    EXPECT_EQ(value, c.expected) << c.tag;
  }
}

TEST_F(DynamicVariables, KindIsFixedByTheFirstSuccessfulRead) {
  setenv("CSI_RETRY_TIMEOUT", "30", 1);
  int32_t number = 0;
  uint32_t mask = 5;
  char text[DV_STRING_SIZE] = "untouched";
  EXPECT_EQ(dv_get_number(DV_TAG_CSI_RETRY_TIMEOUT, &number), STATUS_SUCCESS);
  EXPECT_EQ(number, 30);
  // The refused read changes neither the caller's mask nor the stored number, which is read again
  // at the end.
  EXPECT_EQ(dv_get_mask(DV_TAG_CSI_RETRY_TIMEOUT, &mask), STATUS_INVALID_TYPE);
  EXPECT_EQ(mask, 5u);
  EXPECT_EQ(hook_texts(), "dv_get: st_getenv: Type mismatch. Parameter=2, stored=3");
  EXPECT_EQ(dv_get_string(DV_TAG_CSI_RETRY_TIMEOUT, text), STATUS_INVALID_TYPE);
  EXPECT_STREQ(text, "untouched");
  // The kind that was stored still reads.
  EXPECT_EQ(dv_get_number(DV_TAG_CSI_RETRY_TIMEOUT, &number), STATUS_SUCCESS);
}

TEST_F(DynamicVariables, TagsOutsideOneToTwentySixAreRefusedByEveryAccessor) {
  setenv("EVENT_FILE_NUMBER", "1", 1);
  // 0 and 27 are the nearest values outside the valid range on either side.
  for (int tag : {0, 27, -1, 1000}) {
    int32_t i = 3;
    uint32_t u = 3;
    char s[DV_STRING_SIZE] = "keep";
    // Cleared for each tag, since the expected text names the tag and holds one line per accessor
    // in call order.
    hook_texts().clear();
    EXPECT_EQ(dv_get_boolean(tag, &i), STATUS_INVALID_VALUE);
    EXPECT_EQ(dv_get_number(tag, &i), STATUS_INVALID_VALUE);
    EXPECT_EQ(dv_get_mask(tag, &u), STATUS_INVALID_VALUE);
    EXPECT_EQ(dv_get_string(tag, s), STATUS_INVALID_VALUE);
    EXPECT_EQ(i, 3);
    EXPECT_EQ(u, 3u);
    EXPECT_STREQ(s, "keep");
    std::string t = std::to_string(tag);
    EXPECT_EQ(hook_texts(), "dv_get_boolean: Tag " + t + " is out of range\n" + "dv_get_number: Tag " + t +
                                " is out of range\n" + "dv_get_mask: Tag " + t + " is out of range\n" +
                                "dv_get_string: Tag " + t + " is out of range\n");
  }
}

TEST_F(DynamicVariables, StringOf128IsWholeAnd129IsCutWithMessage) {
  std::string exact(128, 'a');
  std::string longer = std::string(128, 'b') + "c";
  setenv("LOG_PATH", exact.c_str(), 1);
  setenv("DI_TRACE_FILE", longer.c_str(), 1);
  // The eight extra bytes, filled with z, reveal a write beyond the 129 bytes that 128 characters
  // and their terminator take.
  char value[DV_STRING_SIZE + 8];
  memset(value, 'z', sizeof value);
  EXPECT_EQ(dv_get_string(DV_TAG_LOG_PATH, value), STATUS_SUCCESS);
  EXPECT_EQ(std::string(value), exact);
  EXPECT_EQ(value[DV_STRING_SIZE], 'z');  // nothing written past 129 characters
  EXPECT_EQ(hook_texts(), "");

  // Cutting is not a failure: of 129 characters the last, c, is dropped and the status is still
  // success.
  EXPECT_EQ(dv_get_string(DV_TAG_DI_TRACE_FILE, value), STATUS_SUCCESS);
  EXPECT_EQ(std::string(value), std::string(128, 'b'));
  EXPECT_EQ(hook_texts(), "dv_get: st_getenv: Value <" + longer +
                              ">\nof environment variable <DI_TRACE_FILE> is longer than allowed "
                              "length of 128. Truncating to \n<" +
                              std::string(128, 'b') + ">");
  // Logged once: the cut value is cached.
  hook_texts().clear();
  EXPECT_EQ(dv_get_string(DV_TAG_DI_TRACE_FILE, value), STATUS_SUCCESS);
  EXPECT_EQ(hook_texts(), "");
}

}  // namespace
