// The duplicate test's index of names and addresses: which texts it takes for the same, and its counts through
// growth, deletions and the compaction of its texts, against a plain map.
#include "downloads/folded_index.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "downloads/list_texts.h"

namespace {

using namespace std::string_literals;

TEST(FoldedIndex, OnlyAsciiLettersFoldAndEveryOtherByteCounts) {
  struct Case {
    std::string kept, asked;
    bool same;
  };
  // Texts of every length around the eight bytes the index reads at once, and the bytes beside A-Z.
  const Case cases[] = {
      {"Clip", "cLIP", true},
      {"clip", "clip ", false},
      {"", "", true},
      {"", " ", false},
      {"abcdefgH", "ABCDEFGh", true},
      {"abcdefgh", "abcdefgi", false},
      {"abcdefghIJKLMNOPq", "ABCDEFGHijklmnopQ", true},
      {"abcdefghijklmnopq", "abcdefghijklmnopr", false},
      {"http://www.YouTube.com/watch?v=AbC", "HTTP://WWW.YOUTUBE.COM/WATCH?V=ABC", true},
      {"@[`{", "`{@[", false},  // beside A-Z and a-z, never folded
      {"@", "`", false},
      {"[", "{", false},
      {"\xC3\x84rger", "\xC3\xA4rger", false},  // Ä and ä: only ASCII folds
      {"\xC3\xA4RGER", "\xC3\xA4rger", true},
      {"\xC1", "\xE1", false},  // bytes above 0x7f that differ by 0x20
      {"12345678\xC1", "12345678\xE1", false},
      {"a\0B"s, "A\0b"s, true},
      {"a\0b"s, "a"s, false},
      {"a"s, "a\0"s, false},
  };
  for (const Case& c : cases) {
    TFoldedIndex index;
    EXPECT_TRUE(index.Add(c.kept, +1));
    EXPECT_EQ(index.Contains(c.asked), c.same) << c.kept << " / " << c.asked;
    EXPECT_EQ(index.Add(c.asked, +1), !c.same) << c.kept << " / " << c.asked;
    EXPECT_EQ(index.Size(), c.same ? 1u : 2u);
  }
}

TEST(FoldedIndex, ATextLeavesWithItsLastCount) {
  TFoldedIndex index;
  EXPECT_FALSE(index.Add("absent", -1));
  EXPECT_EQ(index.Size(), 0u);
  EXPECT_TRUE(index.Add("Name", +1));
  EXPECT_FALSE(index.Add("NAME", +1));
  EXPECT_FALSE(index.Add("name", -1));
  EXPECT_TRUE(index.Contains("name"));
  EXPECT_TRUE(index.Add("nAmE", -1));
  EXPECT_FALSE(index.Contains("name"));
  EXPECT_EQ(index.Size(), 0u);
  EXPECT_FALSE(index.Add("name", -1));
}

// Many texts of the list's kind, added, counted up and down, taken away and added again in a random order:
// the index answers as a map of the folded texts does, for texts in it and texts gone from it.
TEST(FoldedIndex, AgreesWithAMapThroughManyChanges) {
  std::mt19937 random(20240611);
  std::vector<std::string> texts;
  for (int i = 0; i < 30000; ++i) {
    std::string text = i % 3 == 0   ? "http://www.youtube.com/watch?v=" + std::to_string(i * 7919)
                       : i % 3 == 1 ? "Youtube1000" + std::to_string(i)
                                    : std::string(static_cast<std::size_t>(i % 40), 'x') + std::to_string(i);
    for (char& c : text)
      if (random() % 2 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    texts.push_back(text);
  }
  TFoldedIndex index;
  std::map<std::string, int> counts;
  auto change = [&](const std::string& text, int delta) {
    int& n = counts[FoldAscii(text)];
    const bool was = n > 0;
    n = std::max(0, n + delta);
    EXPECT_EQ(index.Add(text, delta), was != (n > 0)) << text;
  };
  for (int round = 0; round < 6; ++round) {
    for (int step = 0; step < 40000; ++step) {
      const std::string& text = texts[random() % texts.size()];
      // Mostly in while the list grows, mostly out in the rounds where it shrinks.
      const bool in = random() % 4 < (round % 2 == 0 ? 3u : 1u);
      change(text, in ? +1 : -1);
    }
    for (const std::string& text : texts)
      ASSERT_EQ(index.Contains(text), counts[FoldAscii(text)] > 0) << "round " << round << ": " << text;
    std::size_t expected = 0;
    for (const auto& [text, n] : counts) expected += n > 0 ? 1 : 0;
    EXPECT_EQ(index.Size(), expected) << "round " << round;
  }
  // Every text out: nothing is left behind.
  for (auto& [text, n] : counts)
    while (n > 0) change(text, -1);
  EXPECT_EQ(index.Size(), 0u);
  for (const std::string& text : texts) EXPECT_FALSE(index.Contains(text)) << text;
}

}  // namespace
