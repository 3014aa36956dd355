// Case folding and trimming as the scanning rules rely on them: ASCII letters only, and only the white
// space named.
#include "engine/ascii_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs through all 256 byte values, so the bytes of UTF-8 sequences and the NUL byte are covered
// too.
TEST(AsciiText, FoldingChangesTheAsciiLettersAndNoOtherByte) {
  std::string all;
  // The counter is an int because a char could never reach 256 and the loop would not end.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string lower = LowerAscii(all), upper = UpperAscii(all);
  ASSERT_EQ(lower.size(), 256u);
  ASSERT_EQ(upper.size(), 256u);
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    // Where char is signed, bytes from 128 up would compare as negative numbers without the cast.
    EXPECT_EQ(static_cast<unsigned char>(lower[b]), b >= 'A' && b <= 'Z' ? b + 32 : b);
    EXPECT_EQ(static_cast<unsigned char>(upper[b]), b >= 'a' && b <= 'z' ? b - 32 : b);
  }
}

// The pairs that must differ are 32 apart, as a letter and its other case are: '[' is 0x5B and '{'
// is 0x7B. Folding that flipped that bit without checking for a letter would call them equal.
TEST(AsciiText, ComparisonsIgnoreTheCaseOfAsciiLettersOnly) {
  struct Case {
    std::string_view a, b;
    bool same;
  } cases[] = {
      {"Video/MP4", "video/mp4", true},
      {"", "", true},
      {"mp4", "mp4 ", false},
      {"\xC3\x89", "\xC3\xA9", false},  // É and é
      {"[", "{", false},
      {"@", "`", false},  // neighbours of the letters
  };
  for (const Case& c : cases) EXPECT_EQ(SameTextAscii(c.a, c.b), c.same) << c.a << " / " << c.b;

  EXPECT_TRUE(StartsWithNoCase("HTTPS://c.test/", "https://"));
  EXPECT_TRUE(StartsWithNoCase("data:", "DATA:"));
  EXPECT_FALSE(StartsWithNoCase("http", "http://"));
  EXPECT_TRUE(EndsWithNoCase("/clip.FLV", ".flv"));
  // The text is shorter than the ending, so a comparison has to check the length first.
  EXPECT_FALSE(EndsWithNoCase("flv", ".flv"));
  EXPECT_FALSE(EndsWithNoCase("/clip.flv?x", ".flv"));
}

TEST(AsciiText, TrimmingTakesOnlyTheNamedSpaces) {
  struct Case {
    // The last two are named for the side that is trimmed: left still has its trailing spaces.
    // Texts with a NUL byte give their length, as a plain literal would stop at the NUL.
    std::string_view text, spaces, both, left, right;
  } cases[] = {
      {" \t\n\r\fx y\f\r\n\t ", kHtmlSpaces, "x y", "x y\f\r\n\t ", " \t\n\r\fx y"},
      {"\vx\v", kHtmlSpaces, "\vx\v", "\vx\v", "\vx\v"},  // HTML has no vertical tab
      {"\vx\v", kCSpaces, "x", "x\v", "\vx"},
      {std::string_view("\0x\0", 3), kCSpaces, std::string_view("\0x\0", 3), std::string_view("\0x\0", 3),
       std::string_view("\0x\0", 3)},
      {"\xA0x\xA0", kCSpaces, "\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0"},  // no-break space of Latin-1
      {" \r\n ", kCSpaces, "", "", ""},
      {"", kHtmlSpaces, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    EXPECT_EQ(Trim(c.text, c.spaces), c.both);
    EXPECT_EQ(TrimLeft(c.text, c.spaces), c.left);
    EXPECT_EQ(TrimRight(c.text, c.spaces), c.right);
  }
}

}  // namespace
