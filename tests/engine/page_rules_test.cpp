// The rules for today's pages as pure functions: small page fixtures in, resolved candidates out.
#include "engine/page_rules.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/web_address.h"

namespace {

using Addresses = std::vector<std::string>;
using Rule = Addresses (*)(std::string_view, std::string_view);

// The page sits in a folder and has a query, so the ways to resolve differ visibly: "/v/a.mp4"
// lands under the site's root, "a.mp4" under /watch/, and "//cdn.test/a.mp4" takes over the http
// scheme. The page's query is dropped in these cases.
const std::string kPage = "http://site.test/watch/page.html?id=7";

struct Case {
  const char* name;
  std::string page;
  Addresses expected;
};

// The rules share one signature, so one pointer type serves them. EXPECT lets the remaining rows
// run after a failure, and the page is printed with it.
void Check(Rule rule, const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(rule(c.page, kPage), c.expected) << c.name << "\n" << c.page;
}

// Within one element the source with the greatest declared height wins, or the first one when none
// declares any. The height may stand in res, data-res, size or label. Labels 480p, 1080p HD and HD
// count as 480, 1080 and 0, so hd.mp4 is taken. Two elements give two addresses.
TEST(VideoElementRule, FindsSourcesOfVideoAndAudio) {
  // Sources whose extension names an image or a subtitle file are passed over, and the extension
  // is read from the path: "thumb.PNG?w=300" is an image in spite of its query and capitals. Blob
  // and data addresses are skipped too, as there is nothing to request from a server.
  Check(
      VideoElementCandidates,
      {
          {"video src", R"(<video src="/v/clip.mp4" controls></video>)", {"http://site.test/v/clip.mp4"}},
          {"unquoted, relative to the page", "<video controls src=clip.webm>", {"http://site.test/watch/clip.webm"}},
          {"single quotes, entities",
           "<video src='a.mp4?x=1&amp;y=2&#38;z=3'>",
           {"http://site.test/watch/a.mp4?x=1&y=2&z=3"}},
          {"source type before src",
           R"(<video><source type="video/mp4" src="//cdn.test/s.mp4"></video>)",
           {"http://cdn.test/s.mp4"}},
          {"data-src",
           R"(<video><source data-src="https://cdn.test/lazy.mp4" type="video/mp4"></video>)",
           {"https://cdn.test/lazy.mp4"}},
          {"audio", R"(<audio><source src="/a/song.m4a"></audio>)", {"http://site.test/a/song.m4a"}},
          {"without heights the first",
           R"(<video><source src="one.mp4"><source src="two.mp4"></video>)",
           {"http://site.test/watch/one.mp4"}},
          {"greatest res",
           R"(<video><source src="lo.mp4" res="360"><source src="hi.mp4" res="1080">
                <source src="mid.mp4" res="720"></video>)",
           {"http://site.test/watch/hi.mp4"}},
          {"size and data-res",
           R"(<video><source src="a.mp4" size="480"><source src="b.mp4" data-res="720">
                </video>)",
           {"http://site.test/watch/b.mp4"}},
          {"labels",
           R"(<video><source src="sd.mp4" label="480p"><source src="hd.mp4" label="1080p HD">
                <source src="x.mp4" label="HD"></video>)",
           {"http://site.test/watch/hd.mp4"}},
          {"one candidate per element, in order",
           R"(<video src="first.mp4"></video><audio src="second.mp3"></audio>)",
           {"http://site.test/watch/first.mp4", "http://site.test/watch/second.mp3"}},
          {"a source outside the element does not count", R"(<video></video><source src="stray.mp4">)", {}},
          {"skipped: poster images and tracks",
           R"(<video><source src="poster.jpg"><source src="subs.vtt">
                <source src="real.mp4"></video>)",
           {"http://site.test/watch/real.mp4"}},
          {"skipped: blob and data",
           R"(<video src="blob:http://site.test/1"></video>
                <video src="data:video/mp4;base64,AAAA"></video>)",
           {}},
          {"skipped extension ignores the query", R"(<video src="thumb.PNG?w=300"></video>)", {}},
          // As a browser reads it: "<source" is an attribute of the video, and the unfinished tag is dropped.
          {"broken markup", R"(<div><video <source src="x.mp4"><video src="ok.mp4)", {"http://site.test/watch/x.mp4"}},
      });
}

TEST(VideoElementRule, ResolvesAgainstBaseHref) {
  // A base is itself resolved against the page before other addresses are resolved against it:
  // "/other/" and "c.mp4" give /other/c.mp4 on the page's host. Later bases are ignored. Without a
  // base, "../media" climbs out of /watch/, and the space becomes %20.
  Check(VideoElementCandidates,
        {
            {"absolute base",
             R"(<html><head><base href="https://media.test/root/"></head><video src="v/c.mp4"></video>)",
             {"https://media.test/root/v/c.mp4"}},
            {"relative base", R"(<base href="/other/"><video src="c.mp4"></video>)", {"http://site.test/other/c.mp4"}},
            {"only the first base counts",
             R"(<base href="/one/"><base href="/two/"><video src="c.mp4">)",
             {"http://site.test/one/c.mp4"}},
            {"dot segments and spaces",
             R"(<video src="../media/my clip.mp4">)",
             {"http://site.test/media/my%20clip.mp4"}},
        });
}

TEST(JsonLdRule, GivesContentUrlOfVideoObjects) {
  auto ld = [](const std::string& json) { return "<script type=\"application/ld+json\">" + json + "</script>"; };
  Check(JsonLdCandidates,
        {
            {"plain",
             ld(R"({"@type":"VideoObject","embedUrl":"https://e.test/embed","contentUrl":"/v.mp4"})"),
             {"http://site.test/v.mp4"}},
            {"escaped slashes and \\u",
             ld(R"({"@type":"VideoObject","contentUrl":"https:\/\/c.test\/a\u0062.mp4"})"),
             {"https://c.test/ab.mp4"}},
            {"type list",
             ld(R"({"@type":["Thing","VideoObject"],"contentUrl":"https://c.test/t.mp4"})"),
             {"https://c.test/t.mp4"}},
            {"inside @graph",
             ld(R"({"@graph":[{"@type":"WebPage"},{"@type":"VideoObject","contentUrl":"g.mp4"}]})"),
             {"http://site.test/watch/g.mp4"}},
            {"under video",
             ld(R"({"@type":"Article","video":{"@type":"VideoObject","contentUrl":"/n.webm"}})"),
             {"http://site.test/n.webm"}},
            {"top-level array", ld(R"([{"@type":"VideoObject","contentUrl":"/a.mp4"}])"), {"http://site.test/a.mp4"}},
            {"embedUrl alone is not enough", ld(R"({"@type":"VideoObject","embedUrl":"https://e.test/embed/1"})"), {}},
            {"other types", ld(R"({"@type":"ImageObject","contentUrl":"/i.mp4"})"), {}},
            {"type attribute in capitals",
             R"(<script type=" Application/LD+JSON ">{"@type":"VideoObject","contentUrl":"/c.mp4"}</script>)",
             {"http://site.test/c.mp4"}},
            {"broken JSON is passed over",
             ld(R"({"@type":"VideoObject",)") + ld(R"({"@type":"VideoObject","contentUrl":"/ok.mp4"})"),
             {"http://site.test/ok.mp4"}},
            {"an ordinary script is not JSON-LD",
             R"(<script>var x = {"@type":"VideoObject","contentUrl":"/c.mp4"};</script>)",
             {}},
        });
}

TEST(MetaTagRule, TakesTheBestTagFirst) {
  // The order of tags is fixed: og:video:secure_url, og:video:url, og:video, then
  // twitter:player:stream. The precedence row lists them on the page the other way round, so a
  // rule that followed page order would fail. The tag may be named by property or by name. A .swf
  // address is skipped even with a query behind it.
  Check(
      MetaTagCandidates,
      {
          {"og:video", R"(<meta property="og:video" content="https://c.test/v.mp4">)", {"https://c.test/v.mp4"}},
          {"content first, name, single quotes", "<meta content='/m.mp4' name='og:video'>", {"http://site.test/m.mp4"}},
          {"unquoted", "<meta property=og:video content=https://c.test/u.mp4>", {"https://c.test/u.mp4"}},
          {"entities",
           R"(<meta property="og:video" content="https://c.test/v.mp4?a=1&amp;b=2">)",
           {"https://c.test/v.mp4?a=1&b=2"}},
          {"precedence over page order",
           R"(<meta name="twitter:player:stream" content="/t.mp4"><meta property="og:video" content="/o.mp4">
                <meta property="og:video:url" content="/u.mp4"><meta property="og:video:secure_url" content="/s.mp4">)",
           {"http://site.test/s.mp4", "http://site.test/u.mp4", "http://site.test/o.mp4", "http://site.test/t.mp4"}},
          {"a Flash player is skipped", R"(<meta property="og:video" content="https://c.test/player.swf?v=1">)", {}},
          {"other tags",
           R"(<meta property="og:image" content="/i.mp4"><meta name="og:video:type" content="v.mp4">)",
           {}},
      });
}

TEST(PlayerScriptRule, ReadsPlayerSetups) {
  auto script = [](const std::string& js) { return "<script>" + js + "</script>"; };
  // Known player calls accept relative addresses, as in jwplayer's file and videojs's src. A bare
  // file or video_url assignment is weaker evidence, so it counts only with an absolute address
  // whose path has a media extension: "/rel.mp4", page.html and "v.flv/" are refused. Keys must
  // match whole, so profile is not file. Labelled sources come greatest first, here 1080, 720,
  // 360.
  Check(PlayerScriptCandidates,
        {
            {"jwplayer file",
             script(R"(jwplayer("p").setup({file: "/j/clip.mp4", image: "/j/p.jpg"});)"),
             {"http://site.test/j/clip.mp4"}},
            {"jwplayer JSON with escapes",
             script(R"(jwplayer('p').setup({"file":"https:\/\/c.test\/j.mp4","width":640});)"),
             {"https://c.test/j.mp4"}},
            {"jwplayer sources by label",
             script(R"(jwplayer("p").setup({ sources: [ {file: "lo.mp4", label: "360p"},
                     {file: "hi.mp4", label: "1080p HD"}, {label: '720p', file: 'mid.mp4'} ] });)"),
             {"http://site.test/watch/hi.mp4", "http://site.test/watch/mid.mp4", "http://site.test/watch/lo.mp4"}},
            {"jwplayer sources without labels keep their order",
             script(R"(jwplayer("p").setup({sources:[{file:"a.mp4"},{file:"b.mp4"}]});)"),
             {"http://site.test/watch/a.mp4", "http://site.test/watch/b.mp4"}},
            {"data-setup",
             R"(<div data-setup='{"sources":[{"src":"/vjs.mp4","type":"video/mp4"}]}'></div>)",
             {"http://site.test/vjs.mp4"}},
            {"videojs src call",
             script(R"(var p = videojs('v'); p.src({type: 'video/mp4', src: '/vs.mp4'});)"),
             {"http://site.test/vs.mp4"}},
            {"plain file assignment",
             script(R"(var cfg = {"file": "https://c.test/f.mp4?t=1"};)"),
             {"https://c.test/f.mp4?t=1"}},
            {"video_url", script(R"(flashvars = { video_url: 'https://c.test/v.flv/', x: 1 };)"), {}},
            {"video_url with a media path",
             script(R"(flashvars = { video_url: 'https://c.test/get/v.mp4' };)"),
             {"https://c.test/get/v.mp4"}},
            {"an address that is not media", script(R"(var o = {file: "https://c.test/page.html"};)"), {}},
            {"a relative file is not an assignment's", script(R"(var o = {file: "/rel.mp4"};)"), {}},
            {"a longer key is another key", script(R"(var o = {profile: "https://c.test/p.mp4"};)"), {}},
            {"entities in a script value",
             script(R"(var o = {file: "https://c.test/e.mp4?a=1&amp;b=2"};)"),
             {"https://c.test/e.mp4?a=1&b=2"}},
        });
}

TEST(ModernRules, TheFirstRuleWithACandidateWins) {
  const std::string video = R"(<video src="/element.mp4"></video>)";
  const std::string jsonLd =
      R"(<script type="application/ld+json">{"@type":"VideoObject","contentUrl":"/ld.mp4"}</script>)";
  const std::string meta = R"(<meta property="og:video" content="/meta.mp4">)";
  const std::string player = R"(<script>jwplayer("p").setup({file:"/player.mp4"});</script>)";
  // The pieces are joined with the weakest rule first on the page, so the order of the rules and
  // not of the text decides. The second to fourth rows each drop the strongest piece left, and the
  // next one must win.
  struct {
    std::string page;
    std::string winner;
  } cases[] = {
      {player + meta + jsonLd + video, "http://site.test/element.mp4"},
      {player + meta + jsonLd, "http://site.test/ld.mp4"},
      {player + meta, "http://site.test/meta.mp4"},
      {player, "http://site.test/player.mp4"},
      // A rule whose every candidate is skipped yields nothing; the next rule is asked.
      {R"(<video src="poster.jpg"></video>)" + meta, "http://site.test/meta.mp4"},
      {"<p>no video</p>", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FindModernCandidate(c.page, kPage), c.winner) << c.page;
}

TEST(ModernRules, OtherSchemesResolveSoTheyCanBeRefused) {
  // Finding does not judge the scheme: an rtmp address comes back as it is, and IsWebAddress,
  // which takes http and https in capitals too, turns it down. Code that loads a found address has
  // to ask it first.
  EXPECT_EQ(FindModernCandidate(R"(<video src="rtmp://live.test/app/stream"></video>)", kPage),
            "rtmp://live.test/app/stream");
  EXPECT_FALSE(IsWebAddress("rtmp://live.test/app/stream"));
  EXPECT_FALSE(IsWebAddress("file:///etc/passwd"));
  EXPECT_TRUE(IsWebAddress("HTTPS://c.test/v.mp4"));
  EXPECT_TRUE(IsWebAddress("http://c.test/v.mp4"));
}

TEST(ScriptValues, DecodeEscapesAndEntities) {
  struct {
    const char* raw;
    const char* decoded;
  } cases[] = {
      {R"(https:\/\/c.test\/v.mp4)", "https://c.test/v.mp4"},
      {R"(a\u0026b\u003D)", "a&b="},
      {R"(\u00e9)", "\xC3\xA9"},
      {R"(\ud83d\ude00)", "\xF0\x9F\x98\x80"},
      {R"(\uZZZZ)", "uZZZZ"},
      {R"(x&amp;y&#61;z&#x2F;)", "x&y=z/"},
      {"trailing\\", "trailing\\"},
      {"&unknown; &#;", "&unknown; &#;"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeScriptValue(c.raw), c.decoded) << c.raw;
}

TEST(ScriptValues, DeclaredHeights) {
  // Leading spaces are skipped, then the digits count if the text ends there or a p follows: "
  // 1080p HD" gives 1080, while "360x640" and "4k" give 0, the value for no height. Long numbers
  // stop at 999999, which keeps a run of digits from overflowing.
  struct {
    const char* text;
    int height;
  } cases[] = {{"720", 720}, {"720p", 720},  {" 1080p HD", 1080}, {"1080P", 1080},     {"HD", 0},
               {"", 0},      {"360x640", 0}, {"4k", 0},           {"99999999", 999999}};
  for (const auto& c : cases) EXPECT_EQ(DeclaredHeight(c.text), c.height) << c.text;
}

// The rules are fed whatever a server sends; none may crash or hang on it.
TEST(ModernRules, SurviveHostileBytes) {
  // Inputs that tend to break parsers: zero bytes inside a tag (the explicit length keeps them in
  // the string), unclosed tags, strings and setups, brackets 100000 deep, a label of 10000 digits,
  // an escape cut off at the end.
  std::vector<std::string> pages = {
      "",
      std::string("\0\0<video src=\"a\0b.mp4\">", 22),
      std::string(200000, '<'),
      "<script>jwplayer(\"p\").setup({sources:[{file:\"a.mp4\",label:\"" + std::string(10000, '9') + "\"}",
      "<script>jwplayer(\"p\").setup(" + std::string(100000, '{') + "</script>",
      "<script type=\"application/ld+json\">" + std::string(100000, '[') + "</script>",
      "<script>videojs(x).src('unterminated</script>",
      "<script>file = '\\u",
      "<video><source src=\"\\\\\" res=\"-1\"></video>",
  };
  std::string nested, deepest;
  // 400 rounds open 800 elements, which are still read below; 50000 rounds open 100000, which code
  // that recurses once per level might not survive on its stack.
  for (int i = 0; i < 400; ++i) nested += "<div><video>";
  for (int i = 0; i < 50000; ++i) deepest += "<div><video>";
  pages.push_back(deepest + "<source src=\"deep.mp4\">");
  // The seed is fixed, so a failure comes back on the next run with the same pages. The alphabet
  // is made of markup signs and letters of the words the rules look for, so random text can form
  // tags and quotes.
  std::mt19937 random(12345);
  const std::string alphabet = "<>\"'=/ &#;{}[]:,\\uvideosrcmetajwplayerfile.mp4http:x";
  for (int n = 0; n < 200; ++n) {
    std::string page;
    std::size_t length = random() % 400;
    for (std::size_t i = 0; i < length; ++i) page += alphabet[random() % alphabet.size()];
    pages.push_back(page);
  }
  // What is found matters little here: the calls must return, and no rule may hand on an empty
  // address.
  for (const auto& page : pages) {
    for (Rule rule :
         {VideoElementCandidates, JsonLdCandidates, MetaTagCandidates, PlayerScriptCandidates, InlineStateCandidates})
      for (const auto& address : rule(page, kPage)) EXPECT_FALSE(address.empty());
    FindModernCandidate(page, "not an address");
  }
  // Nesting as deep as a real page can be is read; far deeper is not parsed at all.
  EXPECT_EQ(FindModernCandidate(nested + "<source src=\"deep.mp4\">", kPage), "http://site.test/watch/deep.mp4");
  EXPECT_EQ(FindModernCandidate(deepest + "<source src=\"deep.mp4\">", kPage), "");
  // Scripts and void elements do not count as nesting.
  std::string flat = "<script>for (i = 0; i<n; i++) {}</script>";
  for (int i = 0; i < 3000; ++i) flat += "<p><img src=x><br/></p>";
  // With img and br counted as open, 3000 rounds would make a depth of 6000; "i<n" in the script
  // would add one more if it were read as a tag.
  EXPECT_EQ(FindModernCandidate(flat + "<video src=\"flat.mp4\"></video>", kPage), "http://site.test/watch/flat.mp4");
}

}  // namespace

namespace {

// Setups inside setups, and setups left open by a stray quote: each is read as when it stood alone, however
// many there are.
TEST(PlayerScriptRule, NestedAndUnclosedSetups) {
  auto script = [](const std::string& js) { return "<script>" + js + "</script>"; };
  auto at = [](const std::string& path) { return "http://site.test/watch/" + path; };
  // A file is listed once though it may be seen twice: in the first row the outer setup spans the
  // inner one, so b.mp4 lies in both. In the comment row the apostrophe of "it's" starts a string
  // that hides the closing brackets, yet the labels still put hd.mp4, 720, before a.mp4, 360.
  Check(
      PlayerScriptCandidates,
      {
          {"a setup inside one whose files are all taken",
           script(R"(jwplayer("a").setup({file:"a.mp4", extra: jwplayer("b").setup({file:"b.mp4"})});)"),
           {at("a.mp4"), at("b.mp4")}},
          {"a setup inside one that has sources",
           script(R"(jwplayer("a").setup({sources:[{file:"a.mp4"}], x: jwplayer("b").setup({file:"b.mp4"})});)"),
           {at("a.mp4"), at("b.mp4")}},
          {"a quote in a comment leaves the first setup open to the script's end",
           script("jwplayer(\"a\").setup({ // it's the main one\n sources: [{file: \"a.mp4\", label: \"360p\"},"
                  " {file: \"hd.mp4\", label: \"720p\"}]});\n jwplayer(\"b\").setup({file: \"b.mp4\"});"),
           {at("hd.mp4"), at("a.mp4"), at("b.mp4")}},
          {"one setup for two players",
           script(R"(jwplayer("a"); jwplayer("b").setup({file:"x.mp4"}); jwplayer("c").setup({file:"y.mp4"});)"),
           {at("x.mp4"), at("y.mp4")}},
          {"a setup inside a string opens where the string's text says",
           script(R"(jwplayer("a").setup({t:"jwplayer('b').setup({sources:[{file:'b.mp4'}]", file:"a.mp4"});)"
                  R"( var later = {file: "c.mp4"};)"),
           {at("b.mp4")}},
          {"and reads past the setup around it",
           script(R"(jwplayer("a").setup({t:"jwplayer('b').setup({x:1", file:"a.mp4"}); v = {file: "c.mp4", w: "d"};)"),
           {at("a.mp4"), at("c.mp4")}},
      });
  std::string sources, files, labelled;
  Addresses each, byLabel;
  // Round i lies inside the i setups before it, none of them closed, so the last is 299 deep.
  // Reading each setup anew to the script's end would cost work that grows with the square of the
  // count.
  for (int i = 0; i < 300; ++i) {
    const std::string n = std::to_string(i);
    sources += "jwplayer(\"p\").setup({sources:[{file:\"v" + n + ".mp4\"}],";
    files += "jwplayer(\"p\").setup({file:\"v" + n + ".mp4\",";
    // The labels run from 0p to 600p in steps of 100 and start over after seven setups.
    labelled +=
        "jwplayer(\"p\").setup({sources:[{file:\"v" + n + ".mp4\", label:\"" + std::to_string(i % 7 * 100) + "p\"},";
    each.push_back(at("v" + n + ".mp4"));
  }
  // An open setup holds all that follow it: in its sources array the rest of the script is one more source,
  // named by its first file and labelled with the greatest label after it.
  byLabel = each;
  // The first setup has v0 at 0 and the rest, named v1, at 600, so v1 comes before v0. The second
  // has v1 at 100 and v2 at 600, but v1 is already listed, so v2 is added. From there on each
  // setup adds the next file in order, which leaves just the first two swapped.
  std::swap(byLabel[0], byLabel[1]);
  Check(PlayerScriptCandidates, {{"open setups with sources", script(sources), each},
                                 {"open setups with files", script(files), each},
                                 {"open setups with labelled sources", script(labelled), byLabel}});
}

}  // namespace

namespace {

std::string At(const std::string& path) { return "http://site.test/watch/" + path; }

// Players embedded as plug-ins come after the media elements; only what names a video counts.
TEST(VideoElementRule, EmbedsObjectsAndParams) {
  // Without a media extension an address needs a video or playlist type, from the element or, for
  // a param, from its object: "/stream?id=9" with video/mp4 counts and "/get?id=4" without a type
  // does not. A video type does not rescue pic.png. In the last row v.mp4 comes first since a
  // video element names it, though the object and its embed stand earlier on the page.
  Check(VideoElementCandidates,
        {
            {"embed src", R"(<embed src="/m/clip.mp4" width=640>)", {"http://site.test/m/clip.mp4"}},
            {"object data", R"(<object data="film.webm" type="video/webm"></object>)", {At("film.webm")}},
            {"param movie, src and file",
             R"(<object><param name="Movie" value="a.flv"><param name="src" value="b.mp4">
                 <param name="file" value="c.m3u8"><param name="quality" value="d.mp4"></object>)",
             {At("a.flv"), At("b.mp4"), At("c.m3u8")}},
            {"no extension, a video type",
             R"(<embed src="/stream?id=9" type="video/mp4">)",
             {"http://site.test/stream?id=9"}},
            {"a param's object gives the type",
             R"(<object type="application/x-mpegURL"><param name="src" value="/live"></object>)",
             {"http://site.test/live"}},
            {"players, pages and images are not videos",
             R"(<embed src="player.swf?file=x.mp4"><object data="/page.html"></object><embed src="/get?id=4">
                 <embed src="pic.png" type="video/mp4">)",
             {}},
            {"after every media element, each address once",
             R"(<object data="e.mp4"><param name="movie" value="e.mp4"><embed src="v.mp4"></object>
                 <video src="v.mp4"></video>)",
             {At("v.mp4"), At("e.mp4")}},
        });
}

// The page state: JSON scripts and window assignments, media values by extension or by key, the addresses
// of one video best first.
TEST(InlineStateRule, FindsMediaInThePageState) {
  auto json = [](const std::string& body) { return R"(<script type="application/json">)" + body + "</script>"; };
  // A string counts as media by its extension, by a key such as hls, or by a video type beside it,
  // as "/stream/4" with its mimeType. Ranking goes by height, which may be a number, a numeric
  // string or a quality label; at equal height the bitrate decides, so x.mp4 comes before hd.mp4,
  // both 1080p. Width steps in when no height is given.
  Check(
      InlineStateCandidates,
      {
          {"__NEXT_DATA__",
           R"(<script id="__NEXT_DATA__" type="application/json">{"props":{"pageProps":{"video":
                 {"id":7,"title":"A clip","poster":"/p.jpg","src":"/media/clip.mp4"}}},"page":"/watch"}</script>)",
           {"http://site.test/media/clip.mp4"}},
          {"window assignment with escaped slashes",
           R"(<script>var a = 1; window.__INITIAL_STATE__ = {"player":{"hls":"https:\u002F\u002Fcdn.test\u002Fv\u002Fmaster"}};
                 window.other = 2;</script>)",
           {"https://cdn.test/v/master"}},
          {"best first by height",
           json(R"({"sources":[{"url":"lo.mp4","height":360},{"url":"hi.mp4","height":1080},
                 {"url":"mid.mp4","height":"720"}]})"),
           {At("hi.mp4"), At("mid.mp4"), At("lo.mp4")}},
          {"quality labels, then bitrate",
           json(R"({"a":{"file":"sd.mp4","quality":"480p"},"b":{"file":"hd.mp4","quality":"1080p"},
                 "c":{"file":"x.mp4","quality":"1080p","bitrate":5000000}})"),
           {At("x.mp4"), At("hd.mp4"), At("sd.mp4")}},
          {"width when no height",
           json(R"([{"src":"n.webm","width":640},{"src":"w.webm","width":1920}])"),
           {At("w.webm"), At("n.webm")}},
          {"a url beside a video type",
           json(R"({"url":"/watch/other-page","media":{"url":"/stream/4","mimeType":"video/mp4"}})"),
           {"http://site.test/stream/4"}},
          {"links, images, other schemes and plain text are not videos",
           json(R"({"url":"/next","image":"a.jpg","src":"/x/y","u":"javascript:a.mp4","t":"see a.mp4 now",
                 "n":12,"dash":"rtmp://x/y"})"),
           {}},
          {"a video object of two forms, then a second video",
           json(R"({"items":[{"title":"one","hls":"/1/index.m3u8","mp4":"/1/full.mp4"},
                 {"title":"two","dash":"/2/manifest.mpd"}]})"),
           {"http://site.test/1/index.m3u8", "http://site.test/1/full.mp4", "http://site.test/2/manifest.mpd"}},
          {"JavaScript that is not JSON, an unclosed object and ld+json are not read",
           R"(<script>window.cfg = {file: 'a.mp4'}; window.b = {"src": "b.mp4"</script>
                 <script type="application/ld+json">{"src":"c.mp4"}</script>)",
           {}},
          {"a comparison is no assignment", R"(<script>if (window.x == {"src":"a.mp4"}) {}</script>)", {}},
          {"in page order across scripts",
           json(R"({"src":"first.mp4"})") + R"(<script>window.s=[{"src":"second.mp4"}];</script>)",
           {At("first.mp4"), At("second.mp4")}},
      });
}

// What the whole chain finds: the videos of the first rule that names any, the page's subtitles and frames.
TEST(ModernVideos, VideosSubtitlesAndFrames) {
  struct Case {
    const char* name;
    std::string page;
    // One address for each video, the best of its qualities: with heights 240 and 480 the two
    // siblings give hi.mp4 alone, while two without a height are two videos.
    Addresses videos;
    // Address, language and the video the track belongs to. The video is empty for a track outside
    // a video element, and the language is "und" when srclang is missing or is not a language tag,
    // such as "../x".
    std::vector<SubtitleTrack> subtitles;
    // The one row with frames has no video of its own. The javascript frame, the second /p/1 and
    // the one in the frameset give nothing, which leaves five of eight.
    Addresses frames;
  } cases[] = {
      {"two video elements are two videos",
       R"(<video src="a.mp4"><track kind="subtitles" src="a.en.vtt" srclang="en"></video><video src="b.mp4">)",
       {At("a.mp4"), At("b.mp4")},
       {{At("a.en.vtt"), "en", At("a.mp4")}},
       {}},
      {"each track with the video of its element",
       R"(<video src="a.mp4"><track src="a.vtt" srclang="en"></video><video><source src="b.mp4">
           <track src="b.vtt" srclang="fr"></video><track src="page.vtt">)",
       {At("a.mp4"), At("b.mp4")},
       {{At("a.vtt"), "en", At("a.mp4")}, {At("b.vtt"), "fr", At("b.mp4")}, {At("page.vtt"), "und", ""}},
       {}},
      {"the same video twice is one",
       R"(<video src="a.mp4"></video><video><source src="a.mp4"></video>)",
       {At("a.mp4")},
       {},
       {}},
      {"the qualities of a player are one video",
       R"(<script>jwplayer("p").setup({sources:[{file:"lo.mp4",label:"360p"},{file:"hi.mp4",label:"720p"}]});</script>)",
       {At("hi.mp4")},
       {},
       {}},
      {"an earlier rule wins over the page state",
       R"(<meta property="og:video" content="/og.mp4"><script type="application/json">{"src":"/state.mp4"}</script>)",
       {"http://site.test/og.mp4"},
       {},
       {}},
      {"the page state's videos: ranked siblings are one, plain ones each their own",
       R"(<script type="application/json">{"list":[{"src":"1.mp4"},{"src":"2.mp4"}],
           "q":[{"src":"lo.mp4","height":240},{"src":"hi.mp4","height":480}]}</script>)",
       {At("1.mp4"), At("2.mp4"), At("hi.mp4")},
       {},
       {}},
      {"captions, a track without kind, no language, and what is not subtitles",
       R"(<video src="v.mp4"><track kind="captions" src="/c.vtt" srclang="pt-BR"><track src="t.vtt">
           <track kind="chapters" src="ch.vtt" srclang="en"><track kind="subtitles" src="x.vtt" srclang="../x">
           <track kind="subtitles" src="javascript:x"></video>)",
       {At("v.mp4")},
       {{"http://site.test/c.vtt", "pt-BR", At("v.mp4")},
        {At("t.vtt"), "und", At("v.mp4")},
        {At("x.vtt"), "und", At("v.mp4")}},
       {}},
      {"frames of a page without a video, http only, each once, at most five",
       R"(<iframe src="/p/1"></iframe><iframe src="javascript:void 0"></iframe><iframe src="/p/1"></iframe>
           <iframe src="//cdn.test/p/2"></iframe><iframe src="3"></iframe><frameset><frame src="4"></frameset>
           <iframe src="5"></iframe><iframe src="6"></iframe>)",
       {},
       {},
       {"http://site.test/p/1", "http://cdn.test/p/2", At("3"), At("5"), At("6")}},
  };
  for (const Case& c : cases) {
    const PageVideos found = FindModernVideos(c.page, kPage);
    EXPECT_EQ(found.videos, c.videos) << c.name;
    EXPECT_EQ(found.subtitles, c.subtitles) << c.name;
    EXPECT_EQ(found.frames, c.frames) << c.name;
    // Both entry points must agree: the single candidate is the first of the videos, or empty when
    // there are none.
    EXPECT_EQ(FindModernCandidate(c.page, kPage), c.videos.empty() ? "" : c.videos.front()) << c.name;
  }
}

// The page state is outside input: deep, huge or endless JSON is passed over, and the rest still read.
TEST(InlineStateRule, BoundedOnHostileState) {
  // 100 levels must be refused and 30, further down, must be read, so a change of the nesting
  // limit has to stay between the two.
  const std::string deep = std::string(100, '[') + "\"deep.mp4\"" + std::string(100, ']');
  // A long run of word characters before the assignment, then a string that does not end before
  // the script does. A scan that started over at each of the 20000 characters would show here as a
  // very slow run.
  const std::string open =
      "<script>" + std::string(20000, 'x') + "window.a = {\"s\": \"" + std::string(100000, 'y') + "</script>";
  std::string many = "<script>";
  // Each of the 20000 assignments opens a value that is not closed by the script's end, so reading
  // every one in full would take 20000 passes.
  for (int i = 0; i < 20000; ++i) many += "window.a=[{";
  many += "</script>";
  std::string found = R"(<script type="application/json">{"ok":"ok.mp4"}</script>)";
  for (const std::string& page : {R"(<script type="application/json">)" + deep + "</script>", open, many,
                                  R"(<script type="application/json">)" + std::string(200000, '{') + "</script>"}) {
    EXPECT_EQ(InlineStateCandidates(page, kPage), Addresses{}) << page.substr(0, 80);
    // The same page with a good script behind it: giving up on one script must not end the reading
    // of the page.
    EXPECT_EQ(InlineStateCandidates(page + found, kPage), Addresses{At("ok.mp4")}) << page.substr(0, 80);
  }
  // Nesting within the limit is read.
  const std::string shallow = std::string(30, '[') + "\"shallow.mp4\"" + std::string(30, ']');
  EXPECT_EQ(InlineStateCandidates(R"(<script type="application/json">)" + shallow + "</script>", kPage),
            Addresses{At("shallow.mp4")});
}

}  // namespace

namespace {

// A page's state is read up to a size: a script larger than that is passed over, and so are the scripts
// after the page's total is spent; what comes within it is read.
TEST(InlineStateRule, SizeLimits) {
  // Builds a script whose JSON is size bytes long, with the media address near its front. For
  // after.mp4 and 100, the start takes 26 bytes and the closing quote and brace 2, so 72 are
  // padding. The comparison keeps the unsigned subtraction from wrapping when the start alone is
  // longer than size.
  auto script = [](const std::string& media, std::size_t size) {
    std::string body = R"({"src":")" + media + R"(","pad":")";
    body += std::string(size > body.size() + 2 ? size - body.size() - 2 : 0, 'x') + "\"}";
    return R"(<script type="application/json">)" + body + "</script>";
  };
  const std::size_t mb = 1024 * 1024;
  // 5 MiB is over the limit for one script, while 3 MiB below is not. An oversized script is
  // skipped without ending the search, so the small one after it is found.
  EXPECT_EQ(InlineStateCandidates(script("big.mp4", 5 * mb) + script("after.mp4", 100), kPage),
            Addresses{At("after.mp4")});
  // Two scripts of 3 MiB are read, 6 in all. The third would bring the total to 9 and is passed
  // over, yet the 100 bytes of d.mp4 still fit: a script that is passed over does not use up what
  // is left for smaller ones.
  EXPECT_EQ(
      InlineStateCandidates(
          script("a.mp4", 3 * mb) + script("b.mp4", 3 * mb) + script("c.mp4", 3 * mb) + script("d.mp4", 100), kPage),
      (Addresses{At("a.mp4"), At("b.mp4"), At("d.mp4")}));
}

}  // namespace
