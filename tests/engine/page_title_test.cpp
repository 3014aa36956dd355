// What names a video: its page's title, a server's file name, made safe; and the page's charset.
#include "engine/page_title.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/address_name.h"
#include "engine/page_charset.h"

namespace {

TEST(PageTitle, FromTheBestSourceThePageHas) {
  struct Case {
    const char* page;
    const char* title;
  } cases[] = {
      {R"(<title>Plain - Site</title><meta property="og:title" content="  From   og ">
          <script type="application/ld+json">{"@type":"VideoObject","name":"From JSON"}</script>)",
       "From og"},
      {R"(<meta name="og:title" content="By name attribute">)", "By name attribute"},
      {R"(<title>Plain</title><script type="application/ld+json">
          {"@context":"https://schema.org","@graph":[{"@type":"WebPage","name":"The page"},
          {"@type":["VideoObject"],"name":"The video"}]}</script>)",
       "The video"},
      {R"(<script type="application/ld+json">[{"@type":"Organization","name":"Maker"}]</script>)", "Maker"},
      {R"(<script type="application/ld+json">{"name": </script><title>Broken JSON</title>)", "Broken JSON"},
      {R"(<meta property="og:site_name" content="Clips"><title>Sunset - Clips</title>)", "Sunset"},
      {R"(<meta property="og:site_name" content="Clips"><title>Sunset | Clips</title>)", "Sunset"},
      {R"(<meta property="og:site_name" content="Clips"><title>Sunset - Other</title>)", "Sunset - Other"},
      {R"(<title>Sunset - Clips</title>)", "Sunset - Clips"},
      {R"(<meta property="og:site_name" content="Clips"><title> - Clips</title>)", "- Clips"},
      {"<title>Tom &amp; Jerry\n\t  again</title>", "Tom & Jerry again"},
      {R"(<body><svg><title>icon</title></svg><title>Real</title>)", "Real"},
      {R"(<meta property="og:title" content=""><title>Empty og</title>)", "Empty og"},
      {"<p>nothing</p>", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(PageTitle(c.page), c.title) << c.page;
}

TEST(PageTitle, ServersFileName) {
  struct Case {
    const char* header;
    const char* name;
  } cases[] = {
      {R"(attachment; filename="Holiday clip.mp4")", "Holiday clip.mp4"},
      {"attachment; filename=plain.webm", "plain.webm"},
      {R"(attachment; filename="quoted \"q\".mp4")", "quoted \"q\".mp4"},
      {R"(attachment; filename="fallback.mp4"; filename*=UTF-8''Caf%C3%A9%20clip.mp4)", "Café clip.mp4"},
      {"attachment; filename*=iso-8859-1'fr'Caf%E9.mp4", "Café.mp4"},
      {R"(attachment; FILENAME="../../etc/passwd")", "passwd"},
      {R"(attachment; filename="C:\\dir\\win.mp4")", "win.mp4"},
      {"attachment; filename*=no-quotes.mp4; filename=\"next.mp4\"", "next.mp4"},
      {"inline", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DispositionFileName(c.header), c.name) << c.header;
}

TEST(SafeName, FitForAFileName) {
  std::string e60;
  for (int i = 0; i < 60; ++i) e60 += "é";
  struct Case {
    std::string text;
    std::string name;
  } cases[] = {
      {"a/b:c*d?e\"f<g>h|i\\j", "a_b_c_d_e_f_g_h_i_j"},
      {"tab\there\x01\x7f", "tab_here__"},
      {"..hidden", "hidden"},
      {" . spaced out  ", "spaced out"},
      {"ends with dot.", "ends with dot."},
      {"bad \xFF\xC3 bytes", "bad __ bytes"},
      {"C1 \xC2\x85 control", "C1 _ control"},
      {"Привет мир", "Привет мир"},
      {"a" + e60, "a" + e60.substr(0, 98)},  // 1 + 49 * 2 bytes: the 50th "é" would cross 100
      {e60, e60.substr(0, 100)},
      {"", "video"},
      {"...", "video"},
      {"   ", "video"},
  };
  for (const auto& c : cases) {
    const std::string name = SafeName(c.text);
    EXPECT_EQ(name, c.name) << c.text;
    EXPECT_LE(name.size(), kMaxDefaultName);
  }
}

TEST(PageCharset, DeclaredOrAnsweredThenDecoded) {
  struct Case {
    std::string page;
    const char* contentType;
    const char* charset;
  } cases[] = {
      {"<meta charset=\"ISO-8859-1\"><p>x", "text/html", "iso-8859-1"},
      {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">", "", "windows-1251"},
      {"<meta charset=\"koi8-r\">", "text/html; charset=\"UTF-8\"", "utf-8"},
      {"<p>no declaration</p>", "text/html", "utf-8"},
      {std::string(3000, ' ') + "<meta charset=\"iso-8859-1\">", "", "utf-8"},  // too far in
  };
  for (const auto& c : cases) EXPECT_EQ(PageCharset(c.page, c.contentType), c.charset) << c.page.substr(0, 80);

  EXPECT_EQ(ToUtf8("Caf\xE9", "iso-8859-1"), "Café");
  EXPECT_EQ(ToUtf8("\xCF\xF0\xE8\xE2\xE5\xF2", "windows-1251"), "Привет");
  EXPECT_EQ(ToUtf8("ok \xFF", "utf-8"), "ok \xEF\xBF\xBD");
  EXPECT_EQ(ToUtf8("ok \xFF", "no-such-charset"), "ok \xEF\xBF\xBD");
  EXPECT_EQ(ToUtf8("a\x81", "shift_jis"), "a\xEF\xBF\xBD");  // a lead byte cut off by the end
}

TEST(PageCharset, AddressesSentAsUtf8) {
  struct Case {
    const char* address;
    const char* charset;
    const char* sent;
  } cases[] = {
      {"http://h/v/vid\xE9o.mp4", "iso-8859-1", "http://h/v/vid%C3%A9o.mp4"},
      {"http://h/v/vidéo.mp4", "iso-8859-1", "http://h/v/vid%C3%A9o.mp4"},  // already UTF-8
      {"http://h/\xCF\xF0.mp4", "windows-1251", "http://h/%D0%9F%D1%80.mp4"},
      {"http://h/a%20b.mp4?x=1", "utf-8", "http://h/a%20b.mp4?x=1"},
  };
  for (const auto& c : cases) EXPECT_EQ(AddressToSend(c.address, c.charset), c.sent) << c.address;
}

}  // namespace
