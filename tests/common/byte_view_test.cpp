// The checked byte view: a field is read or written only when it lies wholly
// inside, whatever offset and width a message names.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "byte_view.h"

namespace {

constexpr std::size_t kHuge = std::numeric_limits<std::size_t>::max();

TEST(ByteView, FieldsInsideAreReadAndOthersNot) {
  const uint8_t bytes[6] = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc};
  const byte_view v(bytes, sizeof bytes);
  EXPECT_EQ(v.u16(0), 0x1234);
  EXPECT_EQ(v.u32(2), 0x56789abcu);
  EXPECT_EQ(v.i8(4), static_cast<int8_t>(0x9a));
  struct {
    std::size_t at, width;
    bool inside;
  } const cases[] = {
      {0, 6, true},  {6, 0, true},  {5, 1, true},      {5, 2, false},     {6, 1, false},
      {7, 0, false}, {3, 4, false}, {kHuge, 1, false}, {1, kHuge, false}, {kHuge, kHuge, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(v.has(c.at, c.width), c.inside) << c.at << "+" << c.width;
    uint8_t out[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    if (c.width <= sizeof out) {
      // A read that fails leaves its output as it was.
      EXPECT_EQ(v.read(c.at, out, c.width), c.inside);
      if (!c.inside) {
        EXPECT_EQ(out[0], 0xEE);
      }
    }
  }
  uint32_t word = 7;
  EXPECT_FALSE(v.read_u32(3, word));
  EXPECT_EQ(word, 7u);
  EXPECT_EQ(v.u32(3), 0u);  // a field cut by the end reads as zero
  EXPECT_EQ(v.u16(kHuge), 0);
}

TEST(ByteView, CountsAreBoundedAndClippedCopiesZeroFill) {
  const uint8_t bytes[4] = {0x00, 0x2b, 0xff, 0xff};  // counts 43 and 65535
  const byte_view v(bytes, sizeof bytes);
  EXPECT_EQ(v.count(0, 42), 42u);
  EXPECT_EQ(v.count(2, 100), 100u);
  EXPECT_EQ(v.count(3, 100), 0u);
  uint8_t out[4] = {1, 1, 1, 1};
  v.copy_clipped(2, out, sizeof out);
  EXPECT_EQ(out[0], 0xff);
  EXPECT_EQ(out[1], 0xff);
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(out[3], 0);
  v.copy_clipped(kHuge, out, sizeof out);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(byte_view(nullptr, 10).size(), 0u);
}

TEST(ByteSpan, WritesOutsideAreDropped) {
  uint8_t bytes[5] = {};
  byte_span s(bytes, sizeof bytes);
  EXPECT_TRUE(s.put32(1, 0x01020304u));
  EXPECT_FALSE(s.put32(2, 0xffffffffu));
  EXPECT_FALSE(s.put16(kHuge, 0xffff));
  EXPECT_FALSE(s.put8(5, 0xff));
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[1], 1);
  EXPECT_EQ(bytes[4], 4);
  const uint8_t from[3] = {9, 8, 7};
  EXPECT_FALSE(s.copy_from(0, byte_view(from, sizeof from), 1, 3));  // past the end of the source
  EXPECT_FALSE(s.copy_from(3, byte_view(from, sizeof from), 0, 3));  // past the end of the target
  EXPECT_TRUE(s.copy_from(0, byte_view(from, sizeof from), 1, 2));
  EXPECT_EQ(bytes[0], 8);
  EXPECT_EQ(bytes[1], 7);
}

}  // namespace
