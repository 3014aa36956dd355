/*
 * Feeds literal HLS, DASH and WebVTT text to the parsers and compares what comes back. ParseHls
 * and ParseDash turn text into a structure, and BestVariant, AudioRenditionFor, BestDashVideo and
 * BestDashAudio then answer with an index into its lists, where a negative number means no match.
 * RewriteHls and JoinVttSegments go from text to text instead. Most tests loop over a local table
 * of cases, so a new rule is usually added as one more row. The tests share nothing but two
 * constants, a base address and a sample manifest, and can run in any order.
 */
#include "engine/playlist_parse.h"

#include <gtest/gtest.h>

#include <tuple>

#include "engine/hls_subtitles.h"

namespace {

const std::string kBase = "http://media.test/live/master.m3u8";

// Detection looks at the start of the body. A byte order mark, blank lines and spaces may come
// before #EXTM3U, but another HLS tag in its place is not enough. For DASH the prolog, comments
// and a doctype are skipped and the first real element must be MPD, with or without a namespace
// prefix; an MPD nested in html does not count, nor does a longer name such as MPDX.
TEST(PlaylistFormat, KnownBySignatureNotByAddress) {
  struct Case {
    std::string body;
    PlaylistFormat format;
  } cases[] = {
      {"#EXTM3U\n#EXTINF:4,\na.ts\n", PlaylistFormat::Hls},
      {"\xEF\xBB\xBF#EXTM3U\r\n", PlaylistFormat::Hls},
      {"\n  #EXTM3U", PlaylistFormat::Hls},
      {"#EXTINF:4,\na.ts\n", PlaylistFormat::None},
      {"<?xml version=\"1.0\"?>\n<!-- made here -->\n<MPD type=\"static\"></MPD>", PlaylistFormat::Dash},
      {"<mpd:MPD xmlns:mpd=\"urn:mpeg:dash:schema:mpd:2011\"/>", PlaylistFormat::Dash},
      {"<!DOCTYPE x><MPD>", PlaylistFormat::Dash},
      {"<?xml version=\"1.0\"?><html><MPD/></html>", PlaylistFormat::None},
      {"<MPDX/>", PlaylistFormat::None},
      {"<?xml unterminated", PlaylistFormat::None},
      {"", PlaylistFormat::None},
  };
  // The body is streamed into the message because the rows carry no name; it is what tells a
  // failing row from the others.
  for (const auto& c : cases) EXPECT_EQ(DetectPlaylistFormat(c.body), c.format) << c.body;
}

TEST(HlsAddresses, RelativeAbsoluteAndRefusedSchemes) {
  struct Case {
    const char* reference;
    const char* expected;  // empty: refused, listed as unresolved
  } cases[] = {
      {"720p/index.m3u8", "http://media.test/live/720p/index.m3u8"},
      {"/root.m3u8", "http://media.test/root.m3u8"},
      {"../up.ts", "http://media.test/up.ts"},
      {"//cdn.test/x.ts", "http://cdn.test/x.ts"},
      {"seg.ts?token=a%2Fb", "http://media.test/live/seg.ts?token=a%2Fb"},
      {"https://other.test/a.m3u8", "https://other.test/a.m3u8"},
      {"HTTP://Other.test/a.ts", "http://Other.test/a.ts"},
      {"file:///etc/passwd", ""},
      {"data:text/plain,hello", ""},
      {"skd://key-id", ""},
      {"ftp://media.test/a.ts", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    // Wraps the reference as the sole segment of a minimal playlist, so resolution is tested
    // through ParseHls and the result must land in exactly one of two lists, segments or
    // unresolved.
    const HlsPlaylist p = ParseHls(std::string("#EXTM3U\n#EXTINF:1,\n") + c.reference + "\n", kBase);
    if (*c.expected) {
      EXPECT_EQ(p.segments, std::vector<std::string>{c.expected});
      EXPECT_TRUE(p.unresolved.empty());
    } else {
      EXPECT_TRUE(p.segments.empty());
      // The unresolved list holds the reference exactly as the playlist spelled it, not a resolved
      // form.
      EXPECT_EQ(p.unresolved, std::vector<std::string>{c.reference});
    }
  }
}

// Variants are ranked by resolution first, and bandwidth only breaks ties: 1280x720 at 800000
// beats 854x480 at 950000. A variant lacking a resolution ranks below one that has it, even at
// 9000000 against 100. The oversized width 99999999999 must be treated as absent; read as a number
// it would outrank 2x2. The 3840x2160 trick-play stream would likewise win if it were taken for a
// variant.
TEST(HlsMaster, PicksGreatestResolutionThenBandwidth) {
  struct Case {
    const char* name;
    std::string master;
    std::string chosen;
  } cases[] = {
      {"resolution beats bandwidth",
       "#EXTM3U\n"
       "#EXT-X-STREAM-INF:BANDWIDTH=900000,RESOLUTION=640x360\nlow.m3u8\n"
       "#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=1280x720\nhigh.m3u8\n"
       "#EXT-X-STREAM-INF:BANDWIDTH=950000,RESOLUTION=854x480\nmid.m3u8\n",
       "http://media.test/live/high.m3u8"},
      {"equal resolution: greater bandwidth",
       "#EXTM3U\n"
       "#EXT-X-STREAM-INF:BANDWIDTH=1000,RESOLUTION=640x360\na.m3u8\n"
       "#EXT-X-STREAM-INF:RESOLUTION=640x360,BANDWIDTH=3000\nb.m3u8\n"
       "#EXT-X-STREAM-INF:BANDWIDTH=2000,RESOLUTION=640x360\nc.m3u8\n",
       "http://media.test/live/b.m3u8"},
      {"no RESOLUTION anywhere: bandwidth",
       "#EXTM3U\n"
       "#EXT-X-STREAM-INF:BANDWIDTH=200000\nv1/a.m3u8\n"
       "#EXT-X-STREAM-INF:BANDWIDTH=500000\nv2/a.m3u8\n",
       "http://media.test/live/v2/a.m3u8"},
      {"a variant with RESOLUTION beats one without",
       "#EXTM3U\n"
       "#EXT-X-STREAM-INF:BANDWIDTH=9000000\nnores.m3u8\n"
       "#EXT-X-STREAM-INF:BANDWIDTH=100,RESOLUTION=320x180\nres.m3u8\n",
       "http://media.test/live/res.m3u8"},
      {"quoted CODECS with commas, CRLF, blank lines, comments",
       "#EXTM3U\r\n\r\n# a comment\r\n"
       "#EXT-X-STREAM-INF:CODECS=\"avc1.64001f,mp4a.40.2\",RESOLUTION=1920x1080,BANDWIDTH=5\r\n\r\n"
       "https://cdn.test/fhd.m3u8\r\n"
       "#EXT-X-STREAM-INF:RESOLUTION=1280x720,CODECS=\"avc1,mp4a\",BANDWIDTH=9\r\nhd.m3u8\r\n",
       "https://cdn.test/fhd.m3u8"},
      {"trick-play streams are not variants",
       "#EXTM3U\n"
       "#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=9,RESOLUTION=3840x2160,URI=\"iframes.m3u8\"\n"
       "#EXT-X-STREAM-INF:BANDWIDTH=1,RESOLUTION=640x360\nonly.m3u8\n",
       "http://media.test/live/only.m3u8"},
      {"malformed RESOLUTION counts as none",
       "#EXTM3U\n"
       "#EXT-X-STREAM-INF:BANDWIDTH=1,RESOLUTION=99999999999x1\nbad.m3u8\n"
       "#EXT-X-STREAM-INF:BANDWIDTH=2,RESOLUTION=2x2\ngood.m3u8\n",
       "http://media.test/live/good.m3u8"},
  };
  for (const auto& c : cases) {
    HlsPlaylist p = ParseHls(c.master, kBase);
    ASSERT_TRUE(p.valid) << c.name;
    // Must come before the next line: a -1 cast to size_t would index far beyond the vector. A
    // failed ASSERT also leaves the whole test, so the remaining rows are not run.
    ASSERT_GE(BestVariant(p.variants), 0) << c.name;
    EXPECT_EQ(p.variants[static_cast<std::size_t>(BestVariant(p.variants))].uri, c.chosen) << c.name;
    EXPECT_TRUE(p.segments.empty()) << c.name;
  }
}

// A variant names its audio group through AUDIO, and the choice within that group prefers
// DEFAULT=YES over an earlier entry: hi-en wins although hi-de is listed first. The SUBTITLES
// entry shares the group name "hi" and is also a default, so matching on the group name alone
// could pick the wrong type.
TEST(HlsMaster, AudioRenditionOfTheChosenVariant) {
  std::string master =
      "#EXTM3U\n"
      "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"lo\",NAME=\"en\",URI=\"audio/lo.m3u8\"\n"
      "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"hi\",NAME=\"de\",DEFAULT=NO,URI=\"audio/hi-de.m3u8\"\n"
      "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"hi\",NAME=\"en\",DEFAULT=YES,URI=\"audio/hi-en.m3u8\"\n"
      "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"hi\",NAME=\"en\",DEFAULT=YES,URI=\"subs.m3u8\"\n"
      "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"muxed\",NAME=\"in video\",DEFAULT=YES\n"
      "#EXT-X-STREAM-INF:BANDWIDTH=1,RESOLUTION=640x360,AUDIO=\"lo\"\nlo.m3u8\n"
      "#EXT-X-STREAM-INF:BANDWIDTH=2,RESOLUTION=1280x720,AUDIO=\"hi\"\nhi.m3u8\n"
      "#EXT-X-STREAM-INF:BANDWIDTH=3,RESOLUTION=320x180,AUDIO=\"muxed\"\nmuxed.m3u8\n"
      "#EXT-X-STREAM-INF:BANDWIDTH=4,RESOLUTION=320x180\nplain.m3u8\n";
  HlsPlaylist p = ParseHls(master, kBase);
  // Guards the fixed indices 0 to 3 used below, which rely on variants keeping the order of the
  // playlist.
  ASSERT_EQ(p.variants.size(), 4u);
  // Turns the index into an address, or "-" when there is none, so both outcomes compare as
  // strings and a negative index never reaches the vector.
  auto audioUri = [&](std::size_t variant) {
    int r = AudioRenditionFor(p, p.variants[variant]);
    return r < 0 ? std::string("-") : p.renditions[static_cast<std::size_t>(r)].uri;
  };
  EXPECT_EQ(audioUri(0), "http://media.test/live/audio/lo.m3u8");     // the group's only one
  EXPECT_EQ(audioUri(1), "http://media.test/live/audio/hi-en.m3u8");  // DEFAULT=YES, not subtitles
  EXPECT_EQ(audioUri(2), "-");                                        // audio inside the video stream
  EXPECT_EQ(audioUri(3), "-");                                        // no group
}

// The five EXTINF values cover a plain number, a title containing a comma, unreadable text, a
// negative number and a value without the trailing comma. A bad duration costs its time but not
// its segment: seg2 and seg3 are still listed.
TEST(HlsMedia, SegmentsDurationAndUnresolvedUris) {
  std::string media =
      "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXT-X-MAP:URI=\"init.mp4\"\n"
      "#EXTINF:4.000,\nseg0.m4s\n"
      "#EXTINF:3.5,title, with comma\nhttp://cdn.test/seg1.m4s\n"
      "#EXTINF:abc,\nseg2.m4s\n"
      "#EXTINF:-5,\nseg3.m4s\n"
      "#EXTINF:2.25\nfile:///etc/passwd\n"
      "#EXT-X-ENDLIST\n";
  HlsPlaylist p = ParseHls(media, kBase);
  ASSERT_TRUE(p.valid);
  EXPECT_TRUE(p.variants.empty());
  // The EXT-X-MAP initialization piece is listed with the segments, ahead of the media that needs
  // it, and order matters because the vectors are compared element by element.
  EXPECT_EQ(p.segments, (std::vector<std::string>{"http://media.test/live/init.mp4", "http://media.test/live/seg0.m4s",
                                                  "http://cdn.test/seg1.m4s", "http://media.test/live/seg2.m4s",
                                                  "http://media.test/live/seg3.m4s"}));
  // Unreadable and negative durations count as nothing; the file: segment still adds its time.
  EXPECT_DOUBLE_EQ(p.durationSeconds, 4.0 + 3.5 + 2.25);
  EXPECT_EQ(p.unresolved, std::vector<std::string>{"file:///etc/passwd"});
}

// The local copy of a media playlist: each address it reads replaced, each use told with its duration, and
// tags naming other addresses left out; a single address off the web spoils the whole.
TEST(HlsRewrite, AddressesReplacedByUse) {
  const std::string base = "https://cdn.test/v/index.m3u8";
  const std::string media =
      "#EXTM3U\r\n#EXT-X-VERSION:7\n#EXT-X-MEDIA-SEQUENCE:5\n"
      "#EXT-X-KEY:METHOD=AES-128,URI=\"../k/key.bin\",IV=0x01\n"
      "#EXT-X-MAP:URI=\"init.mp4\"\n"
      "#EXTINF:2.5,\nseg0.m4s?t=1\n"
      "#EXT-X-BYTERANGE:100@0\n#EXTINF:1.5,title\nhttps://other.test/all.m4s\n"
      "#EXT-X-BYTERANGE:100@100\n#EXTINF:1,\nhttps://other.test/all.m4s\n"
      "#EXT-X-PRELOAD-HINT:TYPE=PART,URI=\"hint.m4s\"\n"
      "#EXT-X-ENDLIST\n";
  std::vector<HlsReference> seen;
  // RewriteHls calls back once per use, in playlist order, and writes the returned text in place
  // of the address. Numbering the replies L1 to L5 makes that order visible in the output. The two
  // byte ranges of all.m4s give two calls, L4 and L5, so a callback wanting one copy per address
  // has to recognize repeats itself.
  const std::string local = RewriteHls(media, base, [&](const HlsReference& r) {
    seen.push_back(r);
    return "L" + std::to_string(seen.size());
  });
  // Tags that carry no address, such as the byte ranges and the media sequence, pass through
  // unchanged, as do the other attributes of the key tag. The CRLF after the first line comes out
  // as a plain LF, and the preload hint disappears without a callback.
  EXPECT_EQ(local,
            "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-MEDIA-SEQUENCE:5\n#EXT-X-KEY:METHOD=AES-128,URI=\"L1\",IV=0x01\n"
            "#EXT-X-MAP:URI=\"L2\"\n#EXTINF:2.5,\nL3\n#EXT-X-BYTERANGE:100@0\n#EXTINF:1.5,title\nL4\n"
            "#EXT-X-BYTERANGE:100@100\n#EXTINF:1,\nL5\n#EXT-X-ENDLIST\n");
  using Use = HlsReference::Use;
  // Addresses reach the callback already resolved, with the query kept. Keys and initialization
  // pieces have no playing time and report 0.
  const std::vector<std::tuple<Use, std::string, double>> expected = {
      {Use::Key, "https://cdn.test/k/key.bin", 0},
      {Use::Init, "https://cdn.test/v/init.mp4", 0},
      {Use::Segment, "https://cdn.test/v/seg0.m4s?t=1", 2.5},
      {Use::Segment, "https://other.test/all.m4s", 1.5},
      {Use::Segment, "https://other.test/all.m4s", 1},
  };
  // Stops here on a mismatch, since the loop indexes both vectors by the length of one.
  ASSERT_EQ(seen.size(), expected.size());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].use, std::get<0>(expected[i])) << i;
    EXPECT_EQ(seen[i].address, std::get<1>(expected[i])) << i;
    EXPECT_DOUBLE_EQ(seen[i].seconds, std::get<2>(expected[i])) << i;
  }

  EXPECT_TRUE(ParseHls(media, base).ended);
  // Cutting the same text just before EXT-X-ENDLIST leaves that tag as the one difference, so it
  // alone decides whether the playlist has ended.
  EXPECT_FALSE(ParseHls(media.substr(0, media.find("#EXT-X-ENDLIST")), base).ended) << "a live stream";

  // Returns the address unchanged, so an empty result in the loop below comes from RewriteHls
  // refusing the playlist and not from the callback.
  auto keep = [](const HlsReference& r) { return r.address; };
  // One row per place an address can go wrong: a segment, a key, and a map tag whose quote never
  // closes. In the last two rows the segment itself is fine, yet the whole output must be empty.
  for (const char* bad :
       {"#EXTM3U\n#EXTINF:1,\nfile:///etc/passwd\n",
        "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"data:text/plain,0123456789abcdef\"\n#EXTINF:1,\na.ts\n",
        "#EXTM3U\n#EXT-X-MAP:URI=\"unclosed\n#EXTINF:1,\na.ts\n"})
    EXPECT_EQ(RewriteHls(bad, base, keep), "") << bad;
  // An empty reply from the callback also voids the whole playlist, which gives a caller a way to
  // give up partway.
  EXPECT_EQ(RewriteHls("#EXTM3U\n#EXTINF:1,\na.ts\n", base, [](const HlsReference&) { return std::string(); }), "");
}

// METHOD alone decides, ignoring letter case; the key's address does not have to be one that
// resolves. One protected key is enough even when an AES-128 key stands before it, and a session
// key counts like an ordinary one.
TEST(HlsKeys, MethodsOtherThanNoneAndAes128AreDrm) {
  struct Case {
    const char* tags;
    bool isProtected;
  } cases[] = {
      {"", false},
      {"#EXT-X-KEY:METHOD=NONE\n", false},
      {"#EXT-X-KEY:METHOD=AES-128,URI=\"https://keys.test/k1\",IV=0x0102\n", false},
      {"#EXT-X-KEY:METHOD=aes-128,URI=\"k\"\n", false},
      {"#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://asset-1\",KEYFORMAT=\"com.vendor.streamingkeydelivery\"\n", true},
      {"#EXT-X-KEY:METHOD=SAMPLE-AES-CTR,URI=\"data:text/plain;base64,AAAA\"\n", true},
      {"#EXT-X-SESSION-KEY:METHOD=SAMPLE-AES,URI=\"skd://asset-1\"\n", true},
      {"#EXT-X-KEY:METHOD=AES-128,URI=\"k\"\n#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://x\"\n", true},
      {"#EXT-X-KEY:URI=\"k\"\n", true},  // a key without a method is not one we can use
  };
  for (const auto& c : cases) {
    // The tags go between the header and a single segment, so the first row, with no tags at all,
    // is still an ordinary playlist.
    std::string text = std::string("#EXTM3U\n") + c.tags + "#EXTINF:4,\na.ts\n";
    EXPECT_EQ(HlsIsProtected(ParseHls(text, kBase)), c.isProtected) << c.tags;
  }
}

TEST(HlsMaster, NotAPlaylistOrNoVariants) {
  // The signature is present but not at the start, so the text is rejected.
  EXPECT_FALSE(ParseHls("<html>#EXTM3U</html>", kBase).valid);
  EXPECT_FALSE(ParseHls("", kBase).valid);
  // A stream tag with no address line after it yields no variant, yet the playlist stays valid:
  // being valid does not promise there is anything to play, so callers must check for -1 from
  // BestVariant.
  HlsPlaylist empty = ParseHls("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-STREAM-INF:BANDWIDTH=1\n", kBase);
  EXPECT_TRUE(empty.valid);
  EXPECT_TRUE(empty.variants.empty());
  EXPECT_TRUE(empty.segments.empty());
  EXPECT_EQ(BestVariant(empty.variants), -1);
  // A variant outside the web is dropped, not followed.
  HlsPlaylist local = ParseHls("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nfile:///tmp/x.m3u8\n", kBase);
  EXPECT_TRUE(local.variants.empty());
  EXPECT_EQ(local.unresolved, std::vector<std::string>{"file:///tmp/x.m3u8"});
}

// A result of -1 marks text that cannot be read, keeping it apart from a true zero such as PT0S.
// PT1M30.5S gives 60 + 30.5 = 90.5, and P1DT1S gives 86400 + 1. At least one number with its unit
// is required, so P, PT and PT4 fail, as do signs and the exponent form 1e400.
TEST(IsoDuration, Forms) {
  struct Case {
    const char* text;
    double seconds;
  } cases[] = {
      {"PT4.0S", 4.0},  {"PT1M30.5S", 90.5},
      {"PT2H", 7200.0}, {"P1DT1S", 86401.0},
      {"PT0S", 0.0},    {"P", -1},
      {"PT", -1},       {"4S", -1},
      {"PT4", -1},      {"PT4X", -1},
      {"PTT4S", -1},    {"PT-4S", -1},
      {"PT1e400S", -1}, {"", -1},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ParseIsoDuration(c.text), c.seconds) << c.text;
}

// Each set is built to expose a wrong choice. The smallest video has the greatest video bandwidth,
// the audio set states its kind through mimeType alone, and the text set has a bandwidth larger
// than all the others, so ranking without regard to kind would pick it.
const char* kDash = R"(<?xml version="1.0" encoding="utf-8"?>
<MPD xmlns="urn:mpeg:dash:schema:mpd:2011" type="static" mediaPresentationDuration="PT1M4.5S">
 <Period id="0">
  <AdaptationSet contentType="video" mimeType="video/mp4">
   <Representation id="v-low" bandwidth="300000" width="640" height="360"/>
   <Representation id="v-high" bandwidth="200000" width="1280" height="720"/>
   <Representation id="v-high-more" bandwidth="250000" width="1280" height="720"/>
  </AdaptationSet>
  <AdaptationSet mimeType="audio/mp4">
   <Representation id="a-64" bandwidth="64000"/>
   <Representation id="a-128" bandwidth="128000"/>
  </AdaptationSet>
  <AdaptationSet contentType="text"><Representation id="subs" bandwidth="999999999"/></AdaptationSet>
 </Period>
</MPD>)";

// Size comes first and bandwidth breaks the tie: of the two 1280x720 entries, 250000 beats 200000,
// while 640x360 loses despite its 300000. The duration PT1M4.5S is 60 + 4.5 = 64.5 seconds.
TEST(Dash, BestVideoAndAudioAndDuration) {
  DashManifest m = ParseDash(kDash);
  ASSERT_TRUE(m.valid);
  EXPECT_FALSE(m.isProtected);
  EXPECT_FALSE(m.dynamic);
  EXPECT_DOUBLE_EQ(m.durationSeconds, 64.5);
  ASSERT_GE(BestDashVideo(m), 0);
  ASSERT_GE(BestDashAudio(m), 0);
  EXPECT_EQ(m.representations[static_cast<std::size_t>(BestDashVideo(m))].id, "v-high-more");
  EXPECT_EQ(m.representations[static_cast<std::size_t>(BestDashAudio(m))].id, "a-128");
}

// The pieces of a Representation, listed when the manifest's form is one read here; otherwise none, and
// ffmpeg reads the manifest itself.
TEST(Dash, PiecesOfTemplatesAndFiles) {
  const std::string base = "https://cdn.test/m/manifest.mpd";
  // In the first row a piece lasts 10/10 = 1 second, so 3 seconds give three pieces; counting
  // starts at 7 and %03d pads to 007, 008, 009. In the second, 2.5 seconds at timescale 2 are 5
  // ticks: a piece starts at 4, the next would start at 6, past the end, so r="-1" yields just
  // one. In the third, r="1" means one extra repeat, giving 0 and 2, and the next entry, having no
  // t, continues at 4.
  struct Case {
    const char* what;
    std::string mpd;
    std::string init;
    std::vector<std::string> segments;  // empty: not listed
  } cases[] = {
      {"numbered, with a width, inherited from the set",
       "<MPD type=\"static\" mediaPresentationDuration=\"PT3S\"><Period><AdaptationSet>"
       "<SegmentTemplate timescale=\"10\" duration=\"10\" startNumber=\"7\" "
       "initialization=\"$RepresentationID$/i.mp4\" "
       "media=\"$RepresentationID$/$Number%03d$.m4s\"/><Representation id=\"v\" "
       "bandwidth=\"5\"/></AdaptationSet></Period></MPD>",
       "https://cdn.test/m/v/i.mp4",
       {"https://cdn.test/m/v/007.m4s", "https://cdn.test/m/v/008.m4s", "https://cdn.test/m/v/009.m4s"}},
      {"timed, repeated to the Period's end, under BaseURLs",
       "<MPD type=\"static\"><BaseURL>https://media.test/a/</BaseURL><Period duration=\"PT2.5S\"><AdaptationSet>"
       "<BaseURL>b/</BaseURL><Representation id=\"x\" bandwidth=\"64\"><SegmentTemplate timescale=\"2\" "
       "media=\"t$Time$-$Bandwidth$.m4s\"><SegmentTimeline><S t=\"4\" d=\"2\" r=\"-1\"/></SegmentTimeline>"
       "</SegmentTemplate></Representation></AdaptationSet></Period></MPD>",
       "",
       {"https://media.test/a/b/t4-64.m4s"}},
      {"timed with explicit repeats",
       "<MPD type=\"static\"><Period><AdaptationSet><Representation id=\"a\"><SegmentTemplate timescale=\"1\" "
       "media=\"s$Time$.m4s\"><SegmentTimeline><S t=\"0\" d=\"2\" r=\"1\"/><S d=\"1\"/></SegmentTimeline>"
       "</SegmentTemplate></Representation></AdaptationSet></Period></MPD>",
       "",
       {"https://cdn.test/m/s0.m4s", "https://cdn.test/m/s2.m4s", "https://cdn.test/m/s4.m4s"}},
      {"one file a Representation",
       "<MPD type=\"static\" mediaPresentationDuration=\"PT9S\"><Period><AdaptationSet><Representation id=\"f\">"
       "<BaseURL>video-720.mp4</BaseURL><SegmentBase indexRange=\"0-99\"/></Representation></AdaptationSet></Period>"
       "</MPD>",
       "",
       {"https://cdn.test/m/video-720.mp4"}},
      {"a SegmentList",
       "<MPD type=\"static\"><Period><AdaptationSet><Representation id=\"l\"><SegmentList duration=\"1\">"
       "<SegmentURL media=\"a.m4s\"/></SegmentList></Representation></AdaptationSet></Period></MPD>",
       "",
       {}},
      {"a live stream",
       "<MPD type=\"dynamic\"><Period><AdaptationSet><Representation id=\"d\"><SegmentTemplate duration=\"1\" "
       "media=\"$Number$.m4s\"/></Representation></AdaptationSet></Period></MPD>",
       "",
       {}},
      {"two Periods",
       "<MPD type=\"static\" mediaPresentationDuration=\"PT2S\"><Period duration=\"PT1S\"/><Period><AdaptationSet>"
       "<Representation id=\"p\"><SegmentTemplate duration=\"1\" media=\"$Number$.m4s\"/></Representation>"
       "</AdaptationSet></Period></MPD>",
       "",
       {}},
      {"a segment off the web",
       "<MPD type=\"static\" mediaPresentationDuration=\"PT1S\"><Period><AdaptationSet><Representation id=\"w\">"
       "<SegmentTemplate duration=\"1\" media=\"file:///etc/$Number$\"/></Representation></AdaptationSet></Period>"
       "</MPD>",
       "",
       {}},
      {"an unknown identifier",
       "<MPD type=\"static\" mediaPresentationDuration=\"PT1S\"><Period><AdaptationSet><Representation id=\"u\">"
       "<SegmentTemplate duration=\"1\" media=\"$SubNumber$.m4s\"/></Representation></AdaptationSet></Period></MPD>",
       "",
       {}},
  };
  // BaseURL elements build on each other from the outside in: the absolute one replaces the
  // manifest's address and b/ is added to it. The unlisted rows must still parse as valid
  // manifests with one Representation; what they lack is just the list of pieces.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DashManifest manifest = ParseDash(c.mpd, base);
    ASSERT_TRUE(manifest.valid);
    ASSERT_EQ(manifest.representations.size(), 1u);
    const DashRepresentation& r = manifest.representations[0];
    EXPECT_EQ(r.listed, !c.segments.empty());
    // An unlisted Representation makes no promise here about its other address fields, so they are
    // not compared.
    if (!r.listed) continue;
    EXPECT_EQ(r.initAddress, c.init);
    EXPECT_EQ(r.segmentAddresses, c.segments);
  }
  // The same manifest that lists three pieces above lists none when parsed without its own
  // address, though the Representation itself is still found.
  EXPECT_FALSE(ParseDash(cases[0].mpd).representations.at(0).listed) << "no address to resolve against";
}

// The mere presence of the element marks the manifest as protected, whatever scheme it names and
// whether or not it carries a namespace prefix.
TEST(Dash, ContentProtectionOfAnyKindIsDrm) {
  struct Case {
    const char* element;
    bool isProtected;
  } cases[] = {
      {"", false},
      {"<ContentProtection schemeIdUri=\"urn:mpeg:dash:mp4protection:2011\" value=\"cenc\"/>", true},
      {"<ContentProtection schemeIdUri=\"urn:uuid:edef8ba9-79d6-4ace-a3c8-27dcd51d21ed\"/>", true},
      {"<cenc:ContentProtection xmlns:cenc=\"urn:mpeg:cenc:2013\" schemeIdUri=\"urn:uuid:1077efec\"/>", true},
  };
  for (const auto& c : cases) {
    // The element sits in the AdaptationSet, beside the Representation rather than inside it, and
    // still has to set the flag of the whole manifest.
    std::string mpd = std::string("<MPD><Period><AdaptationSet mimeType=\"video/mp4\">") + c.element +
                      "<Representation id=\"v\" width=\"2\" height=\"2\"/></AdaptationSet></Period></MPD>";
    DashManifest m = ParseDash(mpd);
    EXPECT_TRUE(m.valid) << c.element;
    EXPECT_EQ(m.isProtected, c.isProtected) << c.element;
  }
}

// ParseDash is stricter than DetectPlaylistFormat, which accepts a lone opening MPD tag: here the
// elements must also be closed. The document with nested entities is refused as well; such
// entities multiply when expanded, with b standing for three times a, or 12 letters.
TEST(Dash, RefusesWhatIsNotAManifest) {
  const char* bodies[] = {
      "",
      "<html><body>MPD</body></html>",
      "<MPD><Period>",  // cut short
      "<?xml version=\"1.0\"?><!DOCTYPE MPD [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;\">]><MPD id=\"&b;\"/>",
      "#EXTM3U\n",
  };
  for (const char* body : bodies) EXPECT_FALSE(ParseDash(body).valid) << body;
}

TEST(PlaylistParsers, SurviveArbitraryBytes) {
  // Pieces of real syntax cut and spliced at every length: nothing may crash or hang.
  std::string seeds[] = {std::string(kDash),
                         "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1,RESOLUTION=1x1,AUDIO=\"a\nx\n"
                         "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",URI=\"\n#EXTINF:,\n#EXT-X-KEY:METHOD=\"",
                         std::string("#EXTM3U\0\n\xff\xfe\n#EXT-X-MAP:URI=\"\\\"", 30)};
  // The last seed holds a NUL byte, so it is built with an explicit length of 30; without one the
  // string would end after #EXTM3U. Editing that literal means counting its bytes again.
  for (const std::string& seed : seeds) {
    // The bound is inclusive, so the run goes from the empty string to the complete seed, and each
    // piece goes to both parsers whichever format it came from.
    for (std::size_t cut = 0; cut <= seed.size(); ++cut) {
      std::string piece = seed.substr(0, cut);
      HlsPlaylist p = ParseHls(piece, kBase);
      (void)BestVariant(p.variants);
      for (const auto& v : p.variants) (void)AudioRenditionFor(p, v);
      DashManifest m = ParseDash(piece);
      (void)BestDashVideo(m);
      (void)DetectPlaylistFormat(piece);
      // The one value checked in this test; the other calls pass by returning. A NaN would fail it
      // too, as it compares false with 0.
      EXPECT_GE(p.durationSeconds, 0);
    }
  }
}

}  // namespace

namespace {

// The subtitle renditions of a master playlist become tracks; their segments join into one WebVTT text.
TEST(HlsSubtitles, TracksOfAMasterPlaylist) {
  // Seven media entries give three tracks. The second English entry has the same address in
  // another group and is merged, the audio entry is of another type, and the French one has no URI
  // to fetch.
  const HlsPlaylist master = ParseHls(
      "#EXTM3U\n"
      "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"s\",LANGUAGE=\"en\",NAME=\"English\",URI=\"subs/en.m3u8\"\n"
      "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"s\",NAME=\"Other\",URI=\"subs/x.m3u8\"\n"
      "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"t\",LANGUAGE=\"en\",URI=\"subs/en.m3u8\"\n"
      "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"s\",LANGUAGE=\"../../x\",URI=\"subs/bad.m3u8\"\n"
      "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",LANGUAGE=\"de\",URI=\"audio/de.m3u8\"\n"
      "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"s\",LANGUAGE=\"fr\"\n"
      "#EXT-X-STREAM-INF:BANDWIDTH=100000,SUBTITLES=\"s\"\nv/index.m3u8\n",
      "http://cdn.test/show/master.m3u8");
  // A missing LANGUAGE becomes "und", and so does "../../x", which is not a language tag. In that
  // case just the language is replaced; the track and its address are kept.
  const std::vector<SubtitleTrack> expected{{"http://cdn.test/show/subs/en.m3u8", "en", ""},
                                            {"http://cdn.test/show/subs/x.m3u8", "und", ""},
                                            {"http://cdn.test/show/subs/bad.m3u8", "und", ""}};
  EXPECT_EQ(HlsSubtitleTracks(master), expected);
}

// The first segment is kept as it is, and later ones lose their header up to the blank line that
// closes it, even behind a byte order mark. The joint must leave an empty line between cues, so
// "One" without a final newline gets two line feeds and "One" with one gets a single one more.
// Line endings inside the segments are left alone, which is why CRLF and LF mix in the second row.
TEST(HlsSubtitles, SegmentsJoinIntoOneFile) {
  struct Case {
    const char* name;
    std::vector<std::string> segments;
    std::string joined;
  } cases[] = {
      {"headers after the first go",
       {"WEBVTT\nX-TIMESTAMP-MAP=MPEGTS:0,LOCAL:00:00:00.000\n\n00:00.000 --> 00:01.000\nOne\n",
        "WEBVTT\nX-TIMESTAMP-MAP=MPEGTS:0,LOCAL:00:00:00.000\n\n00:01.000 --> 00:02.000\nTwo\n"},
       "WEBVTT\nX-TIMESTAMP-MAP=MPEGTS:0,LOCAL:00:00:00.000\n\n00:00.000 --> 00:01.000\nOne\n\n"
       "00:01.000 --> 00:02.000\nTwo\n"},
      {"CRLF, a byte order mark, no final newline",
       {"WEBVTT\r\n\r\n00:00.000 --> 00:01.000\r\nOne", "\xEF\xBB\xBFWEBVTT\r\n\r\n00:01.000 --> 00:02.000\r\nTwo\r\n"},
       "WEBVTT\r\n\r\n00:00.000 --> 00:01.000\r\nOne\n\n00:01.000 --> 00:02.000\r\nTwo\r\n"},
      {"a segment of only a header adds nothing", {"WEBVTT\n\n1\n", "WEBVTT\n\n", "WEBVTT"}, "WEBVTT\n\n1\n"},
      {"a segment without a header is kept whole", {"WEBVTT\n\nA\n", "B --> C\n"}, "WEBVTT\n\nA\n\nB --> C\n"},
      {"none", {}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(JoinVttSegments(c.segments), c.joined) << c.name;
}

}  // namespace
