/*
 * Checks the helpers that turn addresses, byte counts and list files into the texts and numbers of
 * the download list. Most tests run a table of inputs through one helper, so a new edge case is
 * usually one more entry. The helpers need no list or window; FixedText depends on the
 * process-wide default locale.
 */
#include "downloads/list_texts.h"

#include <gtest/gtest.h>

#include <QLocale>

TEST(ListTexts, BlankMeansOnlySpaces) {
  struct Case {
    const char* text;
    bool blank;
  };
  for (const Case& c : {Case{"", true}, Case{"   ", true}, Case{" a ", false}, Case{"\t", false}, Case{" \t", false}})
    EXPECT_EQ(IsBlank(QString::fromLatin1(c.text)), c.blank) << '"' << c.text << '"';
}

// The later of the two separators counts: "a=b/c" gives "c". With neither, the whole text is the
// id.
TEST(ListTexts, VideoIdIsTheTextAfterTheLastSlashOrEquals) {
  struct Case {
    const char* address;
    const char* id;
  };
  for (const Case& c : {Case{"http://youtube.com/watch?v=abc123", "abc123"}, Case{"http://site.com/videos/987", "987"},
                        Case{"http://site.com/videos/", ""}, Case{"http://site.com/a?id=7", "7"},
                        Case{"http://site.com/a=b/c", "c"}, Case{"watch?v=", ""}, Case{"plain text", "plain text"}})
    EXPECT_EQ(GetVideoId(QString::fromLatin1(c.address)), QString::fromLatin1(c.id)) << c.address;
}

TEST(ListTexts, ByteCounts) {
  EXPECT_EQ(BytesToKB(1023), 0);
  EXPECT_EQ(BytesToKB(1024), 1);
  EXPECT_EQ(BytesToKB(-5), 0);
  // The byte count needs 64 bits, and the odd byte is dropped.
  EXPECT_EQ(BytesToKB(5LL * 1024 * 1024 * 1024 + 1), 5LL * 1024 * 1024);
  EXPECT_DOUBLE_EQ(BytesToMB(1572864), 1.5);
  EXPECT_DOUBLE_EQ(BytesToMB(0), 0.0);
  EXPECT_DOUBLE_EQ(BytesToMB(-1), 0.0);
}

TEST(ListTexts, PercentTruncatesAndNeverOverflows) {
  EXPECT_EQ(PercentOf(30000000, 40000000), 75);
  EXPECT_EQ(PercentOf(2147483647, 2147483647), 100);
  // Truncating keeps 100 for a complete file. Multiplying such counts by 100 needs more than 32
  // bits.
  EXPECT_EQ(PercentOf(2147483646, 2147483647), 99);
  EXPECT_EQ(PercentOf(0, 10), 0);
  EXPECT_EQ(PercentOf(5, 0), 0);
  EXPECT_EQ(PercentOf(5, -1), 0);
}

TEST(ListTexts, FixedTextUsesTheLocaleDecimalSeparator) {
  // The saved locale is put back at the end, as later tests share the default.
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(FixedText(1.5, 3), "1.500");
  EXPECT_EQ(FixedText(1234567.891, 2), "1234567.89");
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(FixedText(1.5, 3), "1,500");
  EXPECT_EQ(FixedText(1234567.891, 2), "1234567,89");
  QLocale::setDefault(saved);
}

TEST(ListTexts, FileNamesRefuseTheNineCharacters) {
  for (const char* bad : {"a\"b", "a*b", "a/b", "a:b", "a<b", "a>b", "a?b", "a\\b", "a|b"})
    EXPECT_FALSE(IsValidFileName(QString::fromLatin1(bad))) << bad;
  // An empty name passes here, so blank names need their own check.
  for (const char* good : {"", " clip", "my clip (2).v1", "clip;#%&"})
    EXPECT_TRUE(IsValidFileName(QString::fromLatin1(good))) << good;
}

TEST(ListTexts, AsciiFoldingLeavesOtherBytes) {
  EXPECT_EQ(FoldAscii("Clip-Z"), "clip-z");
  EXPECT_EQ(FoldAscii("\xC3\x84"), "\xC3\x84");  // an upper-case A umlaut stays as it is
}

TEST(ListTexts, ListLinesSplitOnEveryLineEnd) {
  struct Case {
    std::string text;
    QStringList lines;
  };
  // "\r\n" is one line end, but "\n\r" is two and leaves an empty line between. A final line end
  // adds no line, spaces are kept, and reading stops at a zero byte; the explicit length 7 keeps
  // that byte in the input.
  const Case cases[] = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {std::string("a\nb\0c\nd", 7), {"a", "b"}},
      {"", {}},
      {"  a  \n", {"  a  "}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitListLines(c.text), c.lines) << c.text;
}
