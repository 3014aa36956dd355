// A job names its file after the video once it knows it, and never puts it over a file already there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_server.h"
#include "engine/address_name.h"
#include "engine/download_thread.h"
#include "engine/job_recorder.h"

namespace {

// There is no folder among the members: the table tests need a new one for each case, so that
// files of one case cannot take names a later one expects to be free.
class Naming : public ::testing::Test {
 protected:
  TestServer server;
  ScopedEnv noProxy{"no_proxy", "*"};
};

std::string Repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST_F(Naming, TheFileIsNamedAfterTheVideo) {
  // The page cases share this element, so their stream comes from /v/clip.mp4 and only the source
  // of the name differs.
  const std::string video = "<video src=\"/v/clip.mp4\"></video>";
  // The extension follows the kind of video, not the name: "Holiday clip.webm" answered as
  // video/mp4 becomes "Holiday clip.mp4". For the cut, x and 60 two-byte characters are 121 bytes;
  // 100 bytes would end inside the 50th of them, so 49 stay, 99 bytes in all.
  struct Case {
    const char* label;
    std::string path;  // of the address the job is given
    TestResponse answer;
    std::string expected;  // the file's name in the folder
    std::string existing;  // a file there before, which stays as it was
  } cases[] = {
      {"og:title",
       "/watch/1",
       {.body = "<title>Not this</title><meta property=\"og:title\" content=\"Sunset over the bay\">" + video},
       "Sunset over the bay.mp4"},
      {"JSON-LD",
       "/watch/2",
       {.body = "<script type=\"application/ld+json\">{\"@type\":\"VideoObject\",\"name\":\"Harbour tour\"}</script>" +
                video},
       "Harbour tour.mp4"},
      {"title without the site",
       "/watch/3",
       {.body = "<meta property=\"og:site_name\" content=\"Clips\"><title>Mountain run - Clips</title>" + video},
       "Mountain run.mp4"},
      {"unsafe characters",
       "/watch/4",
       {.body = "<title>a/b: \"c\" &lt;d&gt;?*|</title>" + video},
       "a_b_ _c_ _d____.mp4"},
      {"cut at 100 bytes inside a character",
       "/watch/5",
       {.body = "<title>x" + Repeated("é", 60) + "</title>" + video},
       "x" + Repeated("é", 49) + ".mp4"},
      {"no title: the address's name", "/watch/some%20name", {.body = video}, "some name.mp4"},
      {"taken name", "/watch/6", {.body = "<title>Taken</title>" + video}, "Taken (2).mp4", "Taken.mp4"},
      {"Content-Disposition filename",
       "/get/7",
       {.body = "stream",
        .contentType = "video/mp4",
        .headers = {{"Content-Disposition", "attachment; filename=\"Holiday clip.webm\""}}},
       "Holiday clip.mp4"},
      {"Content-Disposition filename*",
       "/get/8",
       {.body = "stream",
        .contentType = "video/mp4",
        .headers = {{"Content-Disposition", "attachment; filename=\"x.mp4\"; filename*=UTF-8''Caf%C3%A9%20clip.mp4"}}},
       "Café clip.mp4"},
      {"direct link: the last segment decoded",
       "/media/my%20clip%C3%A9.mp4",
       {.body = "stream", .contentType = "video/mp4"},
       "my clipé.mp4"},
      {"direct link, taken name",
       "/media/old.mp4",
       {.body = "stream", .contentType = "video/mp4"},
       "old (2).mp4",
       "old.mp4"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    if (!c.existing.empty()) WriteFileBytes(dir.File(c.existing), "the file that was there");
    server.Route(c.path, c.answer);
    server.Route("/v/clip.mp4", {.body = "stream", .contentType = "video/mp4"});
    const std::string url = server.Url(c.path);
    // The job starts with a name ending in .flv, taken from the address, and must change it once
    // the page or the answer tells more.
    TestJob t(url, dir.File(NameFromAddress(url) + ".flv"));
    t.job->NameFromTitle = true;
    t.job->KeepExisting = true;
    t.Run();
    EXPECT_EQ(ReadFileBytes(dir.File(c.expected)), "stream") << c.label;
    EXPECT_EQ(t.job->FileName, dir.File(c.expected)) << c.label;
    EXPECT_EQ(t.job->Outcome().kind, JobEnd::Completed) << c.label;
    // setAside names the file the job stepped aside from, and is empty when the name was free.
    EXPECT_EQ(t.job->Outcome().setAside, c.existing.empty() ? "" : dir.File(c.existing)) << c.label;
    if (!c.existing.empty()) {
      EXPECT_EQ(ReadFileBytes(dir.File(c.existing)), "the file that was there") << c.label;
    }
  }
}

TEST_F(Naming, AGivenNameIsKeptAndMayReplace) {
  TempDir dir;
  // given.flv becomes given.mp4 for an MP4 video, so this old file stands where the result goes,
  // and with KeepExisting not set it is replaced.
  WriteFileBytes(dir.File("given.mp4"), "old");
  server.Route("/watch", {.body = "<title>Title</title><video src=\"/v/clip.mp4\"></video>"});
  server.Route("/v/clip.mp4", {.body = "new", .contentType = "video/mp4"});
  TestJob t(server.Url("/watch"), dir.File("given.flv"));  // neither named after the title nor kept apart
  t.Run();
  EXPECT_EQ(ReadFileBytes(dir.File("given.mp4")), "new");
  EXPECT_FALSE(FileExists(dir.File("Title.mp4")));
  EXPECT_FALSE(FileExists(dir.File("given (2).mp4")));
  EXPECT_EQ(t.job->Outcome().setAside, "");
}

// A broken stream tried again goes on in the file its first try made, not in the one it stepped aside from.
TEST_F(Naming, ATryAgainKeepsTheFreeName) {
  TempDir dir;
  WriteFileBytes(dir.File("clip.mp4"), std::string(100, 'o'));
  const std::string body(20000, 'n');
  // The first answer breaks off after 5000 of 20000 bytes. Both carry the same ETag and allow
  // ranges, so the second try can tell that the content is unchanged and go on from there.
  server.RouteSequence(
      "/media/clip.mp4",
      {{.body = body, .contentType = "video/mp4", .cutAfter = 5000, .headers = {{"ETag", "\"v1\""}}, .ranges = true},
       {.body = body, .contentType = "video/mp4", .headers = {{"ETag", "\"v1\""}}, .ranges = true}});
  TestJob t(server.Url("/media/clip.mp4"), dir.File("clip.flv"));
  t.job->KeepExisting = true;
  t.job->Retries = 1;
  t.Run();
  // Compared with == inside EXPECT_TRUE so that a failure prints a size and not 20000 bytes.
  EXPECT_TRUE(ReadFileBytes(dir.File("clip (2).mp4")) == body) << ReadFileBytes(dir.File("clip (2).mp4")).size();
  EXPECT_TRUE(ReadFileBytes(dir.File("clip.mp4")) == std::string(100, 'o'));
  EXPECT_FALSE(FileExists(dir.File("clip (3).mp4")));
}

TEST(FreeNames, TheNextNumberNoFileHas) {
  TempDir dir;
  // The gap at 3 shows that the lowest free number is taken, not the one after the highest.
  // other.webm shows that a file with another extension does not block a name.
  for (const char* name : {"clip.mp4", "clip (2).mp4", "clip (4).mp4", "other.webm"})
    WriteFileBytes(dir.File(name), name);
  EXPECT_EQ(FreeName(dir.Path(), "clip", ".mp4"), dir.File("clip (3).mp4"));
  EXPECT_EQ(FreeName(dir.Path() + "/", "new", ".mp4"), dir.File("new.mp4"));
  EXPECT_EQ(FreeName(dir.Path(), "other", ".mp4"), dir.File("other.mp4"));
  // FreeName only looks: unlike ClaimFreeName below, it leaves no file behind, so the name it
  // gives can still be taken by someone else before use.
  EXPECT_FALSE(FileExists(dir.File("clip (3).mp4")));

  // Claimed names are made at once: the second claim of the same name gets the next number.
  EXPECT_EQ(ClaimFreeName(dir.File("clip.mp4")), dir.File("clip (3).mp4"));
  // 2 and 4 were there and 3 was just claimed, so the next is 5.
  EXPECT_EQ(ClaimFreeName(dir.File("clip.mp4")), dir.File("clip (5).mp4"));
  EXPECT_EQ(ReadFileBytes(dir.File("clip (3).mp4")), "");
  EXPECT_EQ(ClaimFreeName(dir.File("fresh.flv")), dir.File("fresh.flv"));
  EXPECT_TRUE(FileExists(dir.File("fresh.flv")));
  EXPECT_EQ(ReadFileBytes(dir.File("clip.mp4")), "clip.mp4");
  // A name that cannot be created gives an empty string, which a caller has to check for before
  // using it as a path.
  EXPECT_EQ(ClaimFreeName(dir.File("no-such-folder/x.mp4")), "");
}

// Pages in other charsets than UTF-8: their addresses are sent as UTF-8, their titles read as text.
TEST_F(Naming, PagesInTheirOwnCharset) {
  struct Case {
    const char* label;
    TestResponse page;
    std::string expected;
    std::string stream;  // where the server has the video: the address's UTF-8, percent-encoded (as sent)
  };
  // The byte E9 reads as é in Latin-1, sent as %c3%a9, and as й in windows-1251, sent as %d0%b9. A
  // wrong charset would thus ask for a path the server does not have.
  std::vector<Case> cases = {
      {"Latin-1 declared by the page",
       {.body = "<meta charset=\"iso-8859-1\"><title>Caf\xE9</title><video src=\"/v/vid\xE9o.mp4\"></video>"},
       "Café.mp4",
       "/v/vid%c3%a9o.mp4"},
      {"windows-1251 named by the answer",
       {.body = "<title>\xCF\xF0\xE8\xE2\xE5\xF2</title><video src=\"/v/vid\xE9o.mp4\"></video>",
        .contentType = "text/html; charset=windows-1251"},
       "Привет.mp4",
       "/v/vid%d0%b9o.mp4"},
  };
  // The scanning rules read the page's own bytes: the address they find is read in the page's charset.
  const std::string legacy =
      "<meta charset=\"iso-8859-1\"><title>Caf\xE9 legacy</title><embed src=\"" + server.Url("/v/vid\xE9o.flv") + "\">";
  // The escape has upper-case digits here and lower-case ones in the rows above. The request is
  // compared as text, so the case has to match what is sent.
  cases.push_back(
      {"Latin-1 address found by the scanning rules", {.body = legacy}, "Café legacy.flv", "/v/vid%C3%A9o.flv"});
  for (const auto& c : cases) {
    TempDir dir;
    const std::string stream(70000, 's');
    server.Route("/page", c.page);
    server.Route(c.stream, {.body = stream, .contentType = "video/mp4"});
    // Requests of the previous case are dropped so that the two counted below are the page and the
    // stream.
    server.ClearRequests();
    TestJob t(server.Url("/page"), dir.File("page.flv"));
    t.job->NameFromTitle = true;
    t.Run();
    EXPECT_TRUE(ReadFileBytes(dir.File(c.expected)) == stream) << c.label;
    ASSERT_EQ(server.Requests().size(), 2u) << c.label;
    EXPECT_EQ(server.Requests()[1], server.Url(c.stream)) << c.label;
  }
}

}  // namespace
