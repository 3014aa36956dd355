// Resolving the addresses that pages and playlists name, with libcurl's URL parser.
#include "engine/web_address.h"

#include <gtest/gtest.h>

namespace {

TEST(ResolveAddress, AgainstTheBaseKeepingEverySchemeForTheCallerToRefuse) {
  // The base ends in a file name, which a relative reference replaces: "720p/index.m3u8" lands in
  // /live/ and "../up.ts" one folder above it. A lone query such as "?only" keeps the name.
  const std::string base = "http://media.test/live/master.m3u8";
  struct Case {
    // A std::string, because one row holds a NUL in the middle of its six bytes; a plain C string
    // would end after the "a" and resolve.
    std::string reference;
    const char* expected;
  } cases[] = {
      {"720p/index.m3u8", "http://media.test/live/720p/index.m3u8"},
      {"/root.m3u8", "http://media.test/root.m3u8"},
      {"../up.ts", "http://media.test/up.ts"},
      {"//cdn.test/x.ts", "http://cdn.test/x.ts"},
      {"?only", "http://media.test/live/master.m3u8?only"},
      {"seg.ts?token=a%2Fb", "http://media.test/live/seg.ts?token=a%2Fb"},
      {"https://other.test/a.m3u8", "https://other.test/a.m3u8"},
      {"HTTP://Other.test/a.ts", "http://Other.test/a.ts"},
      // HTML white space around the reference is no part of it; characters inside are encoded.
      {" \t\n\r\fclip.flv\f\r\n\t ", "http://media.test/live/clip.flv"},
      {"a b.ts", "http://media.test/live/a%20b.ts"},
      {"https://c.test/caf\xC3\xA9.mp4", "https://c.test/caf%c3%a9.mp4"},
      {"file:///etc/passwd", "file:///etc/passwd"},
      {"skd://key-id", "skd://key-id/"},
      {"ftp://media.test/a.ts", "ftp://media.test/a.ts"},
      {"rtmp://live.test/app/stream", "rtmp://live.test/app/stream"},
      {"data:text/plain,hello", ""},
      {"http://media.test:99999/x", ""},
      {"", ""},
      {" \n", ""},
      {std::string("a\0b.ts", 6), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolveAddress(base, c.reference), c.expected) << c.reference;
}

TEST(ResolveAddress, WithoutAUsableBaseOnlyAnAbsoluteAddressResolves) {
  for (const std::string& base : {std::string(), std::string("not an address"), std::string("http://a\0b", 10)}) {
    SCOPED_TRACE(base);
    EXPECT_EQ(ResolveAddress(base, "https://c.test/v.mp4"), "https://c.test/v.mp4");
    EXPECT_EQ(ResolveAddress(base, "v.mp4"), "");
    EXPECT_EQ(ResolveAddress(base, "/v.mp4"), "");
  }
}

}  // namespace
