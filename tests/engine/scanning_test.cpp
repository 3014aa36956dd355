/*
 * Checks the text helpers that pull media addresses out of page text: URL unescaping, delimiter
 * scans, line-end normalising, extension handling and the search for a video link. Most tests
 * compare fixed inputs with exact outputs. Unescaping is also run on random strings against a slow
 * model kept here, so a change to its rule has to be made in both places. Positions passed to and
 * returned by the scan helpers count from 1, and 0 means not found.
 */
#include "engine/scanning.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <random>

namespace {

TEST(UnescapeUrl, DecodesItsNineEscapesOnly) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"http%3A%2F%2Fhost%2Epl%2Fa%5Fb%2Dc%3Fx%3D1%26y%3D2", "http://host.pl/a_b-c?x=1&y=2"},
      {"http%3a%2f%2fhost%2epl%2fa%5fb%2dc%3fx%3d1%26y%3d2", "http://host.pl/a_b-c?x=1&y=2"},
      {"a%20b%41", "a%20b%41"},  // other escapes stay
      {"%252F", "/"},            // an escaped "%2F" ends as "/"
      {"%252D", "%2D"},          // pass 1 ran before the "%" appeared
      {"%2525", "%"},            // a doubly escaped percent sign ends single
      {"%3A%3A%3A", ":::"},
      {"%", "%"},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string s = c.in;
    UnescapeUrl(s);
    EXPECT_EQ(s, c.out) << c.in;
  }
}

// The rule as written: each pass searches an upper-cased copy, replaces, and searches again from the
// inserted character.
std::string UnescapeModel(std::string a) {
  // The order is part of the rule: "%2D" is done before "%25", so a "%2D" that appears when
  // "%252D" loses its "25" stays, while "%252F" becomes "%2F" and a later pass turns it into "/".
  const std::array<std::pair<std::string, char>, 9> escapes{{{"%2D", '-'},
                                                             {"%25", '%'},
                                                             {"%5F", '_'},
                                                             {"%2E", '.'},
                                                             {"%3A", ':'},
                                                             {"%2F", '/'},
                                                             {"%3F", '?'},
                                                             {"%3D", '='},
                                                             {"%26", '&'}}};
  for (const auto& [escape, replacement] : escapes) {
    std::size_t from = 0;
    for (;;) {
      // Only the copy is upper-cased, so lower-case escapes match while the rest of the text keeps
      // its case; both strings have the same length, so an offset found in one fits the other.
      std::string upper = a;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      std::size_t q = upper.find(escape, from);
      if (q == std::string::npos) break;
      a.replace(q, 3, 1, replacement);
      // Staying on the inserted character lets it begin another escape in the same pass: "%2525"
      // becomes "%25", then "%". Each replacement shortens the string by two, so the loop ends.
      from = q;
    }
  }
  return a;
}

TEST(UnescapeUrl, AgreesWithTheRuleOnShortMixes) {
  // Short strings over the characters the escapes are made of reach every chain of passes.
  const std::string alphabet = "%%%252DdFf3Aa6eE5x";
  // The fixed seed repeats the same strings on every run, so a mismatch can be reproduced.
  std::mt19937 random(7);
  for (int i = 0; i < 50000; ++i) {
    std::string s(random() % 14, ' ');
    for (char& c : s) c = alphabet[random() % alphabet.size()];
    std::string fast = s;
    UnescapeUrl(fast);
    ASSERT_EQ(fast, UnescapeModel(s)) << s;
  }
}

TEST(Scanning, HelpersStopAtTheirCharacterAndExamineStartFirst) {
  const std::string text = R"(a="http://x/v.flv";b='y')";
  // position of the "v" of ".flv" is found from the extension, 1-based
  std::size_t p = Pos(".flv", text);
  ASSERT_EQ(p, 14u);
  EXPECT_EQ(ReadBackToDelimiter(text, p - 1), "http://x/v");
  EXPECT_EQ(ReadBackToDelimiter(text, p + 3), "http://x/v.flv");
  EXPECT_EQ(ReadBackToDelimiter(text, 3), "");  // the start is already a delimiter
  EXPECT_EQ(ReadBackTo(text, p - 1, '/'), "v");
  EXPECT_EQ(ReadBackTo("abc", 3, '#'), "abc");  // runs to the beginning
  EXPECT_EQ(CopyUntil(text, 4, '"'), "http://x/v.flv");
  EXPECT_EQ(CopyUntil("abc", 2, '#'), "bc");  // runs to the end
  EXPECT_EQ(CopyUntil("abc", 9, '#'), "");
  // Only the first "&amp;" is decoded; the second comes back as it stood.
  EXPECT_EQ(ReadForwardTo("x?a=1&amp;b=2&amp;c=3\"", 1, '"'), "x?a=1&b=2&amp;c=3");
  // The search begins at position 3, passing over the "b" at 2.
  EXPECT_EQ(Pos("b", "abab", 3), 4u);
  EXPECT_EQ(Pos("z", "abab"), 0u);
}

TEST(Scanning, PageTextJoinsEveryLineWithCrLfAndEndsAtNul) {
  using namespace std::string_literals;
  EXPECT_EQ(NormalizePageText("a\nb\r\nc\rd"), "a\r\nb\r\nc\r\nd\r\n");
  EXPECT_EQ(NormalizePageText("a\n\nb\n"), "a\r\n\r\nb\r\n");
  // The s suffix keeps the bytes after the NUL in the input, so it is the function that drops
  // them.
  EXPECT_EQ(NormalizePageText("ab\0cd\nef"s), "ab\r\n");
  EXPECT_EQ(NormalizePageText(""), "");
}

TEST(Scanning, PageFileNameReplacesOnlyTheLastExtension) {
  EXPECT_EQ(ChangeFileExt("/d/clip.flv", ".html"), "/d/clip.html");
  EXPECT_EQ(ChangeFileExt("/d/my.clip.flv", ".html"), "/d/my.clip.html");
  // A dot in a directory name starts no extension, so the new one is appended.
  EXPECT_EQ(ChangeFileExt("/d.x/clip", ".html"), "/d.x/clip.html");
  EXPECT_EQ(ExtractFileExt("/d/Clip.HTML"), ".HTML");
}

TEST(ExtensionSearch, FlvAnywhereWinsThenWmvMovAvi) {
  struct Case {
    std::string text, address;
    int type;
  };
  const Case cases[] = {
      {"<a href=\"http://h/a.wmv\"> <embed src=\"http://h/b.flv\">", "http://h/b.flv", 0},
      {"x='http://h/clip.wmv' y", "http://h/clip.wmv", 1},
      {"file=http://h/c.mov&a=1 and http://h/d.avi", "http://h/c.mov", 2},
      {"\"http://h/d.avi\"", "http://h/d.avi", 3},
      {"no media here", "", 0},
  };
  for (const auto& c : cases) {
    ExtensionHit hit = FindMediaByExtension(c.text);
    EXPECT_EQ(hit.Address, c.address) << c.text;
    // Type 0 is both an flv hit and no hit at all; only the empty address tells them apart.
    EXPECT_EQ(hit.VideoType, c.type) << c.text;
  }
}

}  // namespace
