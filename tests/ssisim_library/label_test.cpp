// The compact forms of the volume table: a label packed into a number
// orders, compares and reads back exactly as its text, and text that is no
// label never meets one.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "library/compact_string.h"
#include "library/label.h"

using ssisim::library::CompactString;
using ssisim::library::Label;

TEST(Label, OrdersAndComparesAsItsText) {
  // Prefixes, every kind of character a label holds, and bytes above 127
  // (text compares them as unsigned).
  const std::vector<std::string> texts = {"A",  "AB",   "ABC",  "ABCDEF", "ABCDEE", "AB0",   "$",      "#",
                                          "-",  "_",    "0",    "999999", "Z",      "a",     "zzzzzz", "V00000",
                                          "V1", "\x7f", "\x80", "\xff",   "A\xff",  "A\x01", "",       "ZZZZZ"};
  for (const std::string& a : texts) {
    EXPECT_EQ(Label(a).str(), a);
    EXPECT_EQ(Label(a).size(), a.size());
    for (const std::string& b : texts) {
      EXPECT_EQ(Label(a) < Label(b), a < b) << a << " < " << b;
      EXPECT_EQ(Label(a) == Label(b), a == b) << a << " == " << b;
    }
  }
}

TEST(Label, TextThatIsNoLabelEqualsNone) {
  for (const std::string& text : {std::string("ABCDEFG"), std::string("AB\0", 3), std::string("ABCDEF\0", 7)}) {
    EXPECT_NE(Label(text), Label("ABCDEF")) << text.size();
    EXPECT_NE(Label(text), Label("AB")) << text.size();
    EXPECT_NE(Label(text), Label(text.substr(0, std::min<std::size_t>(6, text.find('\0'))))) << text.size();
  }
  // Still ordered after the label it begins with.
  EXPECT_LT(Label("ABCDEF"), Label("ABCDEFG"));
  EXPECT_LT(Label("ABCDEFG"), Label("ABCDEG"));
}

TEST(Label, ReadsAsTextWhereTextIsWanted) {
  const Label l("VOL001");
  const std::string s = l;
  EXPECT_EQ(s, "VOL001");
  EXPECT_EQ("volume " + l + " media=0", "volume VOL001 media=0");
  EXPECT_TRUE(l == std::string("VOL001"));
  std::vector<Label> sorted = {"B", "AA", "A"};
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<Label>{"A", "AA", "B"}));
}

TEST(CompactString, KeepsItsTextThroughCopiesAndMoves) {
  CompactString empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_STREQ(empty.c_str(), "");
  const std::string with_nul("a\0b", 3);
  for (const std::string& text : {std::string("u"), std::string(63, 'x'), with_nul}) {
    CompactString s(text);
    CompactString copy = s;
    EXPECT_EQ(copy.str(), text);
    EXPECT_EQ(copy.size(), text.size());
    CompactString moved = std::move(copy);
    EXPECT_EQ(moved.str(), text);
    moved = s;  // onto text of its own
    moved = moved;
    EXPECT_EQ(moved, s);
    s = CompactString();
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(moved.str(), text);
    EXPECT_EQ(moved.substr(0, 1), text.substr(0, 1));
  }
}
