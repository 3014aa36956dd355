// Telling a page from a video or a playlist by address, Content-Type and first bytes.
#include "engine/media_answer.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/download_item.h"

namespace {

// Takes the bytes as numbers because signatures may hold zero bytes, and a std::string made from a
// plain literal ends at the first one.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

TEST(MediaAnswer, TypeFromTheAddressExtension) {
  // The extension must end the path: "a.mov?x=1" gives MOV, while "get?f=a.mp4" has its extension
  // in the query and "a.mp4/" ends in a slash, so both give no type. Capitals do not matter.
  struct {
    const char* address;
    std::optional<int> type;
  } cases[] = {
      {"http://h/a.flv", kVideoFLV},     {"http://h/a.WMV", kVideoWMV},    {"http://h/a.mov?x=1", kVideoMOV},
      {"http://h/a.avi#t=3", kVideoAVI}, {"http://h/a.mp4", kVideoMP4},    {"http://h/a.m4v", kVideoMP4},
      {"http://h/a.webm", kVideoWEBM},   {"http://h/a.mkv", std::nullopt}, {"http://h/get?f=a.mp4", std::nullopt},
      {"http://h/a.mp4/", std::nullopt}, {"http://h/video", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(VideoTypeFromAddress(c.address), c.type) << c.address;
  EXPECT_TRUE(IsPlaylistAddress("https://h/live/index.m3u8?token=1"));
  EXPECT_TRUE(IsPlaylistAddress("https://h/dash/Manifest.MPD"));
  EXPECT_FALSE(IsPlaylistAddress("https://h/m3u8/clip.mp4"));
}

TEST(MediaAnswer, ContentTypes) {
  // A video or audio type is media even when no known video type fits, as with video/mp2t. Generic
  // types such as application/octet-stream and a missing type stay undecided, and the rest here
  // are playlists or pages. "videos/mp4" shows that the part before the slash must match whole.
  struct {
    const char* type;
    AnswerKind kind;
    std::optional<int> video;
  } cases[] = {
      {"video/mp4", AnswerKind::Media, kVideoMP4},
      {"Video/MP4; codecs=\"avc1\"", AnswerKind::Media, kVideoMP4},
      {"video/webm", AnswerKind::Media, kVideoWEBM},
      {"video/x-flv", AnswerKind::Media, kVideoFLV},
      {"video/quicktime", AnswerKind::Media, kVideoMOV},
      {"video/x-ms-wmv", AnswerKind::Media, kVideoWMV},
      {"video/x-msvideo", AnswerKind::Media, kVideoAVI},
      {"video/mp2t", AnswerKind::Media, std::nullopt},
      {"audio/mpeg", AnswerKind::Media, std::nullopt},
      {"application/vnd.apple.mpegurl", AnswerKind::Playlist, kVideoMP4},
      {"application/x-mpegURL", AnswerKind::Playlist, kVideoMP4},
      {"application/dash+xml", AnswerKind::Playlist, kVideoMP4},
      {"application/octet-stream", AnswerKind::Undecided, std::nullopt},
      {"binary/octet-stream", AnswerKind::Undecided, std::nullopt},
      {"text/plain; charset=utf-8", AnswerKind::Undecided, std::nullopt},
      {"", AnswerKind::Undecided, std::nullopt},
      {"text/html; charset=utf-8", AnswerKind::Page, std::nullopt},
      {"application/json", AnswerKind::Page, std::nullopt},
      {"videos/mp4", AnswerKind::Page, std::nullopt},
  };
  for (const auto& c : cases) {
    AnswerClass a = ClassifyContentType(c.type);
    EXPECT_EQ(a.Kind, c.kind) << c.type;
    EXPECT_EQ(a.VideoType, c.video) << c.type;
  }
}

TEST(MediaAnswer, FirstBytes) {
  // MPEG-TS packets are 188 bytes long and start with 0x47, so 189 bytes are the least that show
  // two sync bytes, at 0 and at 188.
  std::string ts(189, '\0');
  ts[0] = ts[188] = 0x47;
  std::string notTs = ts;
  // With the second sync byte spoiled, the same data must not pass: a lone 0x47 is also the letter
  // G, which text may start with.
  notTs[188] = 0x48;
  // The RIFF rows give their length, 16, since the literals hold zero bytes. RIFF alone is not
  // enough: the form name at offset 8 must be "AVI ", so WAVE is refused. Likewise ftyp gives MOV
  // for the brand "qt  " and MP4 for "isom". No row expects Undecided: bytes that match nothing,
  // even an empty string, make a page.
  struct {
    const char* name;
    std::string bytes;
    AnswerKind kind;
    std::optional<int> video;
  } cases[] = {
      {"FLV", "FLV\x01\x05", AnswerKind::Media, kVideoFLV},
      {"MP4", Bytes({0, 0, 0, 0x20}) + "ftypisom", AnswerKind::Media, kVideoMP4},
      {"MOV", Bytes({0, 0, 0, 0x14}) + "ftypqt  ", AnswerKind::Media, kVideoMOV},
      {"WebM", Bytes({0x1A, 0x45, 0xDF, 0xA3, 0x9F}), AnswerKind::Media, kVideoWEBM},
      {"AVI", std::string("RIFF\x10\0\0\0AVI LIST", 16), AnswerKind::Media, kVideoAVI},
      {"WAV is not AVI", std::string("RIFF\x10\0\0\0WAVEfmt ", 16), AnswerKind::Page, std::nullopt},
      {"ASF", Bytes({0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C}),
       AnswerKind::Media, kVideoWMV},
      {"MPEG-TS", ts, AnswerKind::Media, std::nullopt},
      {"one sync byte is not MPEG-TS", notTs, AnswerKind::Page, std::nullopt},
      {"HLS", "#EXTM3U\n#EXT-X-VERSION:3\n", AnswerKind::Playlist, kVideoMP4},
      {"HLS after a byte order mark", "\xEF\xBB\xBF#EXTM3U\n", AnswerKind::Playlist, kVideoMP4},
      {"DASH", "<?xml version=\"1.0\"?>\n<!-- made by a packager -->\n<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\">",
       AnswerKind::Playlist, kVideoMP4},
      {"DASH without declaration", "<MPD>", AnswerKind::Playlist, kVideoMP4},
      {"another XML root", "<?xml version=\"1.0\"?><MPDX/>", AnswerKind::Page, std::nullopt},
      {"HTML", "<!DOCTYPE html><html>", AnswerKind::Page, std::nullopt},
      {"short", "FL", AnswerKind::Page, std::nullopt},
      {"empty", "", AnswerKind::Page, std::nullopt},
  };
  for (const auto& c : cases) {
    AnswerClass a = SniffFirstBytes(c.bytes);
    EXPECT_EQ(a.Kind, c.kind) << c.name;
    EXPECT_EQ(a.VideoType, c.video) << c.name;
  }
}

}  // namespace
