// Every site extractor against small fixture pages served under the sites' real host names: the loopback
// server is the engine's HTTP proxy, so each address the extractor assembles is requested and recorded.
#include "engine/extractors.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/test_server.h"
#include "engine/download_thread.h"
#include "engine/job_recorder.h"
#include "engine/scanning.h"

namespace {

using E = ExtractorKind;
using Codes = std::vector<int>;

// A document the extractor is expected to ask for, in order, with what the server answers.
struct Doc {
  // The full address, as a client sends it to a proxy. It serves both as the server's route and as
  // the entry expected in the request log.
  std::string address;
  std::string body;
  // A row sets 404 to let the page itself succeed and a second document fail.
  int status = 200;
};

// What goes wrong on the way, as a person or the network would make it.
enum class Mishap {
  None,
  PageRequestFails,  // the proxy is not there: no request can be opened
  PageFileVanishes,  // the page file is gone when the job comes to read it
};

// Rows fill this by position, and the fields from videoType on have defaults, so a row for a plain
// FLV stream ends after the stream address. A new field belongs at the end, with a default; put in
// earlier, it would shift the values of the rows.
struct Case {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores and must
  // be unique within its table.
  std::string name;
  E site;  // the extractor the page address is dispatched to
  std::string url;
  // Empty also where the page address alone is enough. For MySpace the id AbCdEfGh gives
  // 00AbCdE/hG/fE/AbCdEfGh.flv: "00" and the first five characters, then the last two reversed,
  // then the two before them reversed. For RuTube abcdef12 gives ab/cd/abcdef12.iflv.
  std::vector<Doc> docs;  // requested in this order, before the stream
  std::string stream;     // the stream address requested last; empty when none may be
  // Checked for failing rows as well, which expect the type to be still kVideoFLV.
  int videoType = kVideoFLV;
  // Does not follow from videoType: the StupidVideos row expects kVideoWMV with a target that
  // keeps ".flv", while PutFileWmv expects both to change.
  std::string extension = ".flv";  // of the target the stream is written to
  // Compared as a whole and in order, so the empty default demands that no error is reported; it
  // does not mean that errors go unchecked.
  Codes errors = {};
  Mishap mishap = Mishap::None;
};

// Lets gtest show a failing parameter by its name rather than as raw bytes. gtest finds it through
// the namespace of Case, so the two must stay together.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// A loopback port that nobody listens on.
int ClosedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the port is 0 and bind lets the kernel pick a free one.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  // getsockname reads this as the size of the buffer and writes back the size used. The call is
  // what reveals the port the kernel chose; once the socket is closed, a connection to that port
  // is refused.
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  // The port is stored in network byte order and has to be turned round before it is written into
  // an address.
  return ntohs(a.sin_port);
}

// The order of a directory listing is not specified. The callers compare the result with no name
// or with a single one, so it is not sorted; a test that expects two names would have to sort it
// first.
std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  return names;
}

// Served with a good status, so a row that uses it fails for want of a marker and not because of
// the transfer. It stands in for second documents too.
const std::string kNoMarkers = "<html><body><p>Nothing to see here.</p></body></html>";

// ---------------------------------------------------------------------------------------------------
// One stream found per extractor (several where the recipe has branches).
// clang-format off
std::vector<Case> FoundCases() {
  // The rows pin how far each recipe decodes what it finds. DailyMotion's address is
  // percent-decoded but keeps "&amp;", BlipTv's is taken as it stands, and IFilm's has "&amp;"
  // replaced, but only the first "$": "b=2$h=3$h=4" becomes "b=2&h=3$h=4". VidiLife cuts after the
  // first "flv", even inside a word, so "/flvideo/9.flv" ends as "/flv". An expected address
  // therefore has to be what the recipe yields, not the tidy form of it.
  return {
      {"YouTube", E::YouTube, "http://youtube.com/watch?v=abc123",
       {{"http://youtube.com/watch?v=abc123", "<embed src=\"/watch_fullscreen?video_id=abc123&amp;t=1\" />"}},
       "http://youtube.com/get_video.php?video_id=abc123&amp;t=1"},
      {"DailyMotion", E::DailyMotion, "http://dailymotion.com/video/x1",
       {{"http://dailymotion.com/video/x1",
         "so.addVariable(\"url\", \"http%3A%2F%2Fwww.dailymotion.com%2Fget%2F14%2Fx1.flv%3Fkey%3Dab&amp;c=1\");"}},
       "http://www.dailymotion.com/get/14/x1.flv?key=ab&amp;c=1"},
      {"IFilm", E::IFilm, "http://ifilm.com/video/2",
       {{"http://ifilm.com/video/2", "<embed flashvars=\"a=*http://v.ifilm.com/c/2.flv?a=1&amp;b=2$h=3$h=4*\" />"}},
       "http://v.ifilm.com/c/2.flv?a=1&b=2&h=3$h=4"},
      {"MySpace", E::MySpace, "http://vids.myspace.com/index.cfm?fuseaction=vids.individual&VideoID=AbCdEfGh&x=1",
       {}, "http://content.movies.myspace.com/00AbCdE/hG/fE/AbCdEfGh.flv"},
      {"BlipTv", E::BlipTv, "http://blip.tv/file/123",
       {{"http://blip.tv/file/123", "player.setPrimaryMediaUrl(\"http://blip.tv/file/get/C-1.flv?s=3&amp;p=%2F\");"}},
       "http://blip.tv/file/get/C-1.flv?s=3&amp;p=%2F"},
      {"Break", E::Break, "http://break.com/index/clip.html",
       {{"http://break.com/index/clip.html",
         "var sGlobalFileName='Clip_of_day';\nvar sGlobalContentFilePath='2007/6/15';"}},
       "http://media1.break.com/dnet/media/2007/6/15/Clip_of_day.flv"},
      {"Metacafe", E::Metacafe, "http://metacafe.com/watch/123456/clip/",
       {{"http://metacafe.com/watch/123456/clip/", "<embed src=\"/f.swf?itemID=123456&t=1\" />"},
        {"http://www.metacafe.com/fplayer.php?itemID=123456&t=embedded",
         "<item url=\"http://v.mccont.com/ItemFiles/123456.flv?a=1&amp;b=%2F\" />"}},
       "http://v.mccont.com/ItemFiles/123456.flv?a=1&amp;b=%2F"},
      {"MetacafeIdEndsAtQuote", E::Metacafe, "http://metacafe.com/watch/77/",
       {{"http://metacafe.com/watch/77/", "<param name=\"m\" value=\"x?itemID=77\" />"},
        {"http://www.metacafe.com/fplayer.php?itemID=77&t=embedded", "<item url=\"http://v.mccont.com/77.flv\" />"}},
       "http://v.mccont.com/77.flv"},
      {"PutFilePlayer", E::PutFile, "http://putfile.com/clip",
       {{"http://putfile.com/clip",
         "<a href=\"http://media.putfile.com/clip.wmv\">\n"
         "so.addVariable(\"flv\", \"http://media.putfile.com/clip.flv?a=1&amp;b=2\");"}},
       "http://media.putfile.com/clip.flv?a=1&amp;b=2"},
      {"PutFileWmv", E::PutFile, "http://putfile.com/other",
       {{"http://putfile.com/other", "<a href=\"http://media.putfile.com/other.wmv\">"}},
       "http://media.putfile.com/other.wmv", kVideoWMV, ".wmv"},
      {"Grouper", E::Grouper, "http://grouper.com/video/1",
       {{"http://grouper.com/video/1", "<param name=\"flashvars\" value=\"url=http://v.grouper.com/1%2D2.flv\" />"}},
       "http://v.grouper.com/1%2D2.flv"},
      {"Clips4US", E::Clips4US, "http://clips4us.com/v/1",
       {{"http://clips4us.com/v/1", "<embed src=\"http://www.metacafe.com/fplayer/778899/clip.swf\" />"},
        {"http://www.metacafe.com/fplayer.php?itemID=778899&t=embedded",
         "<item url=\"http://v.mccont.com/ItemFiles/778899.flv\" />"}},
       "http://v.mccont.com/ItemFiles/778899.flv"},
      {"MilkAndCookies", E::MilkAndCookies, "http://milkandcookies.com/link/1",
       {{"http://milkandcookies.com/link/1",
         "<embed flashvars=\"file=http://media.milkandcookies.com/v/clip.flv?start=0&autostart=1\" />"}},
       "http://media.milkandcookies.com/v/clip.flv?start=0"},
      {"StupidVideos", E::StupidVideos, "http://stupidvideos.com/video/1",
       {{"http://stupidvideos.com/video/1", "<param value='/videos/clip%2D1.wmv' />"}},
       "http://www.stupidvideos.com/videos/clip%2D1.wmv", kVideoWMV, ".flv"},
      {"Revision3", E::Revision3, "http://revision3.com/show/1",
       {{"http://revision3.com/show/1", "<a href=\"http%3A%2F%2Fvideos.revision3.com%2Fshow%2Fep1.mov\">"}},
       "http://videos.revision3.com/show/ep1.mov", kVideoMOV, ".flv"},
      {"Imeem", E::Imeem, "http://imeem.com/v/1",
       {{"http://imeem.com/v/1", "{\"f\":\"x\\u003dabc\\u003dhttp%3A%2F%2Fmedia.imeem.com%2Fm%2Fclip.flv\"}"}},
       "http://media.imeem.com/m/clip.flv"},
      {"Fugly", E::Fugly, "http://fugly.com/videos/1",
       {{"http://fugly.com/videos/1", "x filename=\"http://www.fugly.com/vids/a%2Db&amp;c.flv\" y"}},
       "http://www.fugly.com/vids/a%2Db&c.flv"},
      {"BroadCaster", E::BroadCaster, "http://broadcaster.com/clip/1",
       {{"http://broadcaster.com/clip/1", "<param value=\"clips/1/clip%2D1.flv\" />"}},
       "http://video.broadcaster.com/peoplecaster/clips/1/clip%2D1.flv"},
      {"DiscloseTV", E::DiscloseTV, "http://disclose.tv/action/viewvideo/5/",
       {{"http://disclose.tv/action/viewvideo/5/",
         "<embed flashvars=\"config=http://www.disclose.tv/config.php?id=5&amp;s=1\" />"},
        {"http://www.disclose.tv/config.php?id=5&s=1",
         "<Param Name=\"FLVPath\" Value=\"http://www.disclose.tv/flv/5.flv\" />"}},
       "http://www.disclose.tv/flv/5.flv"},
      {"GodTubeVideoValue", E::GodTube, "http://godtube.com/view_video.php?id=1",
       {{"http://godtube.com/view_video.php?id=1",
         "<a href=\"/x/other.flv\"></a><embed flashvars=\"video=media%2Fclip.flv&autoplay=1\" />"}},
       "http://www.godtube.com/media/clip.flv"},
      {"GodTubeMov", E::GodTube, "http://godtube.com/view_video.php?id=2",
       {{"http://godtube.com/view_video.php?id=2", "<a href='/files/clip.mov'>"}},
       "http://www.godtube.com//files/clip.mov", kVideoMOV, ".flv"},
      {"JibJab", E::JibJab, "http://jibjab.com/view/123",
       {{"http://jibjab.com/player/config/123", "<Media><Source Value=\"http://media.jibjab.com/123.flv\" /></Media>"}},
       "http://media.jibjab.com/123.flv"},
      {"JibJabWithoutView", E::JibJab, "http://jibjab.com/clips/123.flv", {}, "http://jibjab.com/clips/123.flv"},
      {"Bolt", E::Bolt, "http://bolt.com/video/42",
       {{"http://bolt.com/video/42", "<embed src='http%3A%2F%2Fbolt.com%2Fimage%2F42.wmv' />"}},
       "http://bolt.com/movie/42.wmv.flv"},
      {"Jubito", E::Jubito, "http://jubito.com/v/1",
       {{"http://jubito.com/v/1", "flashvars=\"file=http%3A%2F%2Fwww.jubito.com%2Fv%2F1.flv&image=x\""}},
       "http://www.jubito.com/v/1.flv"},
      {"LiveVideo", E::LiveVideo, "http://livevideo.com/video/9",
       {{"http://livevideo.com/video/9",
         "<embed flashvars='x=1&video=http%3A%2F%2Fwww.livevideo.com%2Fmedia%2F9.xml' />"},
        {"http://www.livevideo.com/media/9.xml", "path=http%3A%2F%2Fmedia.livevideo.com%2F9.flv&x=1"}},
       "http://media.livevideo.com/9.flv"},
      {"PeekVid", E::PeekVid, "http://peekvid.com/openvideo1.php?vidID=777",
       {{"http://www.peekvid.com/openvideo1.php?vidID=777",
         "flashvars=\"videofile=http%3A%2F%2Fmedia.peekvid.com%2F777.flv&autostart=true\""}},
       "http://media.peekvid.com/777.flv"},
      {"PeekVidIdBeforeApostrophe", E::PeekVid, "http://peekvid.com/watch/openvideo1.php?vidID=778'more",
       {{"http://www.peekvid.com/openvideo1.php?vidID=778", "videofile=http://media.peekvid.com/778.flv&a=1"}},
       "http://media.peekvid.com/778.flv"},
      {"ShoutFile", E::ShoutFile, "http://shoutfile.com/v/55",
       {{"http://shoutfile.com/v/55", "<embed flashvars=\"config=http://www.shoutfile.com/cfg/55.xml\" />"},
        {"http://www.shoutfile.com/cfg/55.xml", "<file url=\"http%3A%2F%2Fmedia.shoutfile.com%2F55.flv\" />"}},
       "http://media.shoutfile.com/55.flv"},
      {"Smog", E::Smog, "http://smog.pl/wideo/3",
       {{"http://smog.pl/wideo/3", "so.addVariable('p', 'flv=http%3A%2F%2Fsmog.pl%2Fv%2F3.flv&x=1');"}},
       "http://smog.pl/v/3.flv"},
      {"StopDesi", E::StopDesi, "http://stopdesi.com/v/4",
       {{"http://stopdesi.com/v/4", "flashvars=\"file=http%3A%2F%2Fstopdesi.com%2Fv%2F4.flv&a=1\""}},
       "http://stopdesi.com/v/4.flv"},
      {"VideoRigolo", E::VideoRigolo, "http://videorigolo.com/video/1",
       {{"http://videorigolo.com/video/1", "<param value=\"videos/clip%2D1.flv\" />"}},
       "http://www.videorigolo.com/videos/clip-1.flv"},
      {"VidiLife", E::VidiLife, "http://vidilife.com/video_play_8.htm",
       {{"http://vidilife.com/video_play_8.htm",
         "<embed flashvars=\"video=http%3A%2F%2Fwww.vidilife.com%2Fxml%2F8\" />"},
        {"http://www.vidilife.com/xml/8", "<media src=http%3A%2F%2Fmedia.vidilife.com%2F8.flv />"}},
       "http://media.vidilife.com/8.flv"},
      {"VidiLifeFlvInsideAWord", E::VidiLife, "http://vidilife.com/video_play_9.htm",
       {{"http://vidilife.com/video_play_9.htm", "<embed flashvars=\"video=http://www.vidilife.com/xml/9\" />"},
        {"http://www.vidilife.com/xml/9", "<media src=http://media.vidilife.com/flvideo/9.flv />"}},
       "http://media.vidilife.com/flv"},
      {"Ted", E::Ted, "http://ted.com/talks/1",
       {{"http://ted.com/talks/1", "flashvars=\"file=http%3A%2F%2Fvideo.ted.com%2Ftalks%2F1.flv&su=x\""}},
       "http://video.ted.com/talks/1.flv"},
      {"XPock", E::XPock, "http://xpock.com/v/1",
       {{"http://xpock.com/v/1", "so.write(\"file=http%3A%2F%2Fmedia.xpock.com%2F1.flv&x=1\");"}},
       "http://media.xpock.com/1.flv"},
      {"ClipStop", E::ClipStop, "http://clipstop.com/video/2",
       {{"http://clipstop.com/video/2", "flashvars=\"file=/flv/clip%2D2.flv&x=1\""}},
       "http://www.clipstop.com/flv/clip-2.flv"},
      {"ArchiveAvi", E::Archive, "http://archive.org/details/x",
       {{"http://archive.org/details/x", "<a href=\"/download/x/clip%5F1.avi\">"}},
       "http://www.archive.org/download/x/clip_1.avi", kVideoAVI, ".avi"},
      {"ArchiveFlv", E::Archive, "http://archive.org/details/y",
       {{"http://archive.org/details/y", "<a href=\"/download/y/clip.avi\"><a href=\"/download/y/clip.flv\">"}},
       "http://www.archive.org/download/y/clip.flv"},
      {"Stickam", E::Stickam, "http://stickam.com/viewMedia.do?mId=1",
       {{"http://stickam.com/viewMedia.do?mId=1",
         "<a href=\"http://media.stickam.com/v/first.flv\"><param value=\"http://media.stickam.com/v/clip.flv.xml\">"}},
       "http://media.stickam.com/v/clip.flv"},
      {"RuTube", E::RuTube, "http://rutube.ru/tracks/1.html?v=abcdef12", {},
       "http://video.rutube.ru/ab/cd/abcdef12.iflv"},
      {"KillSomeTime", E::KillSomeTime, "http://killsometime.com/video/1",
       {{"http://killsometime.com/video/1", "flashvars=\"a=1&amp;flv=http%3A%2F%2Fkillsometime.com%2Fv%2F1.flv&b=2\""}},
       "http://killsometime.com/v/1.flv"},
      {"WildKO", E::WildKO, "http://wildko.com/fight/1",
       {{"http://wildko.com/fight/1", "<embed src='/v/Fight.WMV' />"}},
       "http://www.wildko.com/videos//v/Fight.WMV", kVideoWMV, ".flv"},
      {"FunnyHub", E::FunnyHub, "http://funnyhub.com/videos/funny-cat.html", {},
       "http://media.funnyhub.com/videos/funny-cat.flv"},
      {"FunnyHubWithoutHtml", E::FunnyHub, "http://funnyhub.com/videos/funny-dog", {},
       "http://media.funnyhub.com/videos/funny-dog.flv"},
      {"DailyHaHa", E::DailyHaHa, "http://dailyhaha.com/_vids/clip.htm",
       {{"http://dailyhaha.com/_vids/clip.htm", "<param value=\"clip%2D2.wmv\" />"}},
       "http://www.dailyhaha.com/_vids/clip-2.wmv", kVideoWMV, ".wmv"},
      {"PSFights", E::PSFights, "http://psfights.com/fight/1",
       {{"http://psfights.com/fight/1", "<embed src=\"./media/fight.flv\" />"}},
       "http://www.psfights.com/media/fight.flv"},
      {"DudeHelpAbsolute", E::DudeHelp, "http://dudehelp.com/v/1",
       {{"http://dudehelp.com/v/1", "<embed src=\"http://media.dudehelp.com/v/1.mov\" />"}},
       "http://media.dudehelp.com/v/1.mov", kVideoMOV, ".mov"},
      {"DudeHelpRelative", E::DudeHelp, "http://dudehelp.com/v/2",
       {{"http://dudehelp.com/v/2", "<embed src=\"/v/2.flv\" />"}},
       "http://www.dudehelp.com/v/2.flv"},
  };
}
// clang-format on

// ---------------------------------------------------------------------------------------------------
// Sites whose page fetch and marker search can fail: the codes when the page request cannot be opened,
// when the page file is gone, and when the page holds none of the markers.
struct PageFailures {
  // One row grows into three cases, and each adds its own ending to this name, as in
  // YouTube_NoMarker.
  std::string name;
  E site;
  std::string url;
  // One list of codes for each way to fail, in the order in which the codes are reported. An empty
  // list demands silence.
  Codes requestFails, fileVanishes, noMarker;
  // The default copies url, so url has to be declared before it. JibJab sets it, because its
  // /view/123 page is never fetched; the request goes to /player/config/123.
  std::string page = url;  // the address the page is fetched from
};

// clang-format off
std::vector<PageFailures> PageFailureRows() {
  const Codes one{kErrNotExtracted}, none{};
  // Two reports for one cause: the page request cannot be opened, and the extractor, left without
  // a page, then reports that it extracted nothing.
  const Codes failedThenOne{kErrCannotOpen, kErrNotExtracted};
  return {
      {"YouTube", E::YouTube, "http://youtube.com/watch?v=abc123", failedThenOne, one, one},
      {"Google", E::Google, "http://video.google.com/videoplay?docid=1", {kErrCannotOpen},
       {kErrNoContentUrl}, {kErrNoContentUrl}},
      {"DailyMotion", E::DailyMotion, "http://dailymotion.com/video/x1", failedThenOne, one, one},
      {"IFilm", E::IFilm, "http://ifilm.com/video/2", failedThenOne, one, one},
      {"BlipTv", E::BlipTv, "http://blip.tv/file/123", failedThenOne, one, one},
      {"Break", E::Break, "http://break.com/index/clip.html", failedThenOne, one, {1, 1}},
      {"Metacafe", E::Metacafe, "http://metacafe.com/watch/1/", failedThenOne, one, one},
      {"PutFile", E::PutFile, "http://putfile.com/clip", failedThenOne, one, one},
      {"Grouper", E::Grouper, "http://grouper.com/video/1", failedThenOne, one, one},
      {"Clips4US", E::Clips4US, "http://clips4us.com/v/1", failedThenOne, one, one},
      {"MilkAndCookies", E::MilkAndCookies, "http://milkandcookies.com/link/1", failedThenOne, one, none},
      {"StupidVideos", E::StupidVideos, "http://stupidvideos.com/video/1", failedThenOne, one, none},
      {"Revision3", E::Revision3, "http://revision3.com/show/1", failedThenOne, one, none},
      {"Imeem", E::Imeem, "http://imeem.com/v/1", failedThenOne, one, none},
      {"Fugly", E::Fugly, "http://fugly.com/videos/1", failedThenOne, one, none},
      {"BroadCaster", E::BroadCaster, "http://broadcaster.com/clip/1", failedThenOne, one, none},
      {"DiscloseTV", E::DiscloseTV, "http://disclose.tv/action/viewvideo/5/", failedThenOne, one, one},
      {"GodTube", E::GodTube, "http://godtube.com/view_video.php?id=1", failedThenOne, one, none},
      {"JibJab", E::JibJab, "http://jibjab.com/view/123", failedThenOne, one, one,
       "http://jibjab.com/player/config/123"},
      {"Bolt", E::Bolt, "http://bolt.com/video/42", failedThenOne, one, none},
      {"Jubito", E::Jubito, "http://jubito.com/v/1", failedThenOne, one, none},
      {"LiveVideo", E::LiveVideo, "http://livevideo.com/video/9", failedThenOne, one, none},
      {"PeekVid", E::PeekVid, "http://www.peekvid.com/openvideo1.php?vidID=777", failedThenOne, none, none},
      {"ShoutFile", E::ShoutFile, "http://shoutfile.com/v/55", failedThenOne, none, none},
      {"Smog", E::Smog, "http://smog.pl/wideo/3", failedThenOne, none, none},
      {"StopDesi", E::StopDesi, "http://stopdesi.com/v/4", failedThenOne, none, none},
      {"VideoRigolo", E::VideoRigolo, "http://videorigolo.com/video/1", failedThenOne, one, none},
      {"VidiLife", E::VidiLife, "http://vidilife.com/video_play_8.htm", failedThenOne, one, none},
      {"Ted", E::Ted, "http://ted.com/talks/1", failedThenOne, one, none},
      {"XPock", E::XPock, "http://xpock.com/v/1", failedThenOne, one, none},
      {"ClipStop", E::ClipStop, "http://clipstop.com/video/2", failedThenOne, one, none},
      {"Archive", E::Archive, "http://archive.org/details/x", failedThenOne, one, none},
      {"Stickam", E::Stickam, "http://stickam.com/viewMedia.do?mId=1", failedThenOne, one, none},
      {"KillSomeTime", E::KillSomeTime, "http://killsometime.com/video/1", failedThenOne, one, none},
      {"WildKO", E::WildKO, "http://wildko.com/fight/1", failedThenOne, one, none},
      {"DailyHaHa", E::DailyHaHa, "http://dailyhaha.com/_vids/clip.htm", failedThenOne, one, none},
      {"PSFights", E::PSFights, "http://psfights.com/fight/1", failedThenOne, one, none},
      {"DudeHelp", E::DudeHelp, "http://dudehelp.com/v/1", failedThenOne, one, none},
  };
}
// clang-format on

std::vector<Case> PageFailureCases() {
  std::vector<Case> cases;
  for (const auto& r : PageFailureRows()) {
    // There are no documents, since nothing reaches the server when the proxy port is closed. The
    // type and the extension repeat the defaults only because filling by position cannot skip them
    // to get to the codes.
    cases.push_back({r.name + "_PageRequestFails",
                     r.site,
                     r.url,
                     {},
                     "",
                     kVideoFLV,
                     ".flv",
                     r.requestFails,
                     Mishap::PageRequestFails});
    // The page is served in full, so its request is expected in the log; the failure starts only
    // when the file is to be read. The content of the page plays no part.
    cases.push_back({r.name + "_PageFileVanishes",
                     r.site,
                     r.url,
                     {{r.page, kNoMarkers}},
                     "",
                     kVideoFLV,
                     ".flv",
                     r.fileVanishes,
                     Mishap::PageFileVanishes});
    // The same page with its file left in place, so the extractor does read it and comes up empty.
    cases.push_back({r.name + "_NoMarker", r.site, r.url, {{r.page, kNoMarkers}}, "", kVideoFLV, ".flv", r.noMarker});
  }
  return cases;
}

// The failures beyond the page: second documents, unusable page addresses, half-found markers.
// clang-format off
std::vector<Case> FurtherFailureCases() {
  // Used where an address or a document was there but gave no usable stream.
  const Codes one{kErrNotExtracted};
  // An empty id on YouTube or MySpace ends silently, while an id too short to be cut into folders,
  // such as "1234" on MySpace or "abc" on RuTube, is reported. When the second document answers
  // 404, Metacafe, Clips4US and DiscloseTV add kErrConfigNotOpened to the transfer error;
  // LiveVideo, ShoutFile and VidiLife leave it at the transfer error. Stickam needs a dot after
  // ".flv", as in "clip.flv.xml", so an address that ends in ".flv" is passed over.
  return {
      {"YouTubeEmptyId", E::YouTube, "http://youtube.com/watch?v=e",
       {{"http://youtube.com/watch?v=e", "<embed src=\"/watch_fullscreen?video_id=\" />"}}, ""},
      {"MySpaceWithoutVideoId", E::MySpace, "http://vids.myspace.com/index.cfm?fuseaction=vids", {}, ""},
      {"MySpaceEmptyId", E::MySpace, "http://vids.myspace.com/index.cfm?videoid=&x=1", {}, ""},
      {"MySpaceShortId", E::MySpace, "http://vids.myspace.com/index.cfm?videoid=1234", {}, "", kVideoFLV, ".flv", one},
      {"BreakOnlyFileName", E::Break, "http://break.com/index/a.html",
       {{"http://break.com/index/a.html", "var sGlobalFileName='Clip';"}}, "", kVideoFLV, ".flv", one},
      {"BreakOnlyPath", E::Break, "http://break.com/index/b.html",
       {{"http://break.com/index/b.html", "var sGlobalContentFilePath='2007/6';"}}, "", kVideoFLV, ".flv", one},
      {"MetacafePlayerRequestFails", E::Metacafe, "http://metacafe.com/watch/9/",
       {{"http://metacafe.com/watch/9/", "<embed src=\"/f.swf?itemID=9&t=1\" />"},
        {"http://www.metacafe.com/fplayer.php?itemID=9&t=embedded", "gone", 404}},
       "", kVideoFLV, ".flv", {kErrTransferFailed, kErrConfigNotOpened}},
      {"MetacafePlayerWithoutUrl", E::Metacafe, "http://metacafe.com/watch/8/",
       {{"http://metacafe.com/watch/8/", "<embed src=\"/f.swf?itemID=8&t=1\" />"},
        {"http://www.metacafe.com/fplayer.php?itemID=8&t=embedded", kNoMarkers}},
       "", kVideoFLV, ".flv", one},
      {"Clips4USPlayerRequestFails", E::Clips4US, "http://clips4us.com/v/2",
       {{"http://clips4us.com/v/2", "<embed src=\"http://www.metacafe.com/fplayer/5/clip.swf\" />"},
        {"http://www.metacafe.com/fplayer.php?itemID=5&t=embedded", "gone", 404}},
       "", kVideoFLV, ".flv", {kErrTransferFailed, kErrConfigNotOpened}},
      {"DiscloseTVConfigRequestFails", E::DiscloseTV, "http://disclose.tv/action/viewvideo/6/",
       {{"http://disclose.tv/action/viewvideo/6/", "<embed flashvars=\"config=http://www.disclose.tv/c.php?id=6\" />"},
        {"http://www.disclose.tv/c.php?id=6", "gone", 404}},
       "", kVideoFLV, ".flv", {kErrTransferFailed, kErrConfigNotOpened}},
      {"DiscloseTVConfigWithoutPath", E::DiscloseTV, "http://disclose.tv/action/viewvideo/7/",
       {{"http://disclose.tv/action/viewvideo/7/", "<embed flashvars=\"config=http://www.disclose.tv/c.php?id=7\" />"},
        {"http://www.disclose.tv/c.php?id=7", kNoMarkers}},
       "", kVideoFLV, ".flv", one},
      {"LiveVideoSecondRequestFails", E::LiveVideo, "http://livevideo.com/video/10",
       {{"http://livevideo.com/video/10", "<embed flashvars='video=http://www.livevideo.com/media/10.xml' />"},
        {"http://www.livevideo.com/media/10.xml", "gone", 404}},
       "", kVideoFLV, ".flv", {kErrTransferFailed}},
      {"LiveVideoBlankSecondAddress", E::LiveVideo, "http://livevideo.com/video/11",
       {{"http://livevideo.com/video/11", "<embed flashvars='video=  ' />"}}, ""},
      {"ShoutFileConfigRequestFails", E::ShoutFile, "http://shoutfile.com/v/56",
       {{"http://shoutfile.com/v/56", "<embed flashvars=\"config=http://www.shoutfile.com/cfg/56.xml\" />"},
        {"http://www.shoutfile.com/cfg/56.xml", "gone", 404}},
       "", kVideoFLV, ".flv", {kErrTransferFailed}},
      {"ShoutFileConfigWithoutFlv", E::ShoutFile, "http://shoutfile.com/v/57",
       {{"http://shoutfile.com/v/57", "<embed flashvars=\"config=http://www.shoutfile.com/cfg/57.xml\" />"},
        {"http://www.shoutfile.com/cfg/57.xml", kNoMarkers}},
       ""},
      {"VidiLifeSecondRequestFails", E::VidiLife, "http://vidilife.com/video_play_10.htm",
       {{"http://vidilife.com/video_play_10.htm", "<embed flashvars=\"video=http://www.vidilife.com/xml/10\" />"},
        {"http://www.vidilife.com/xml/10", "gone", 404}},
       "", kVideoFLV, ".flv", {kErrTransferFailed}},
      {"StickamWithoutTrailingDot", E::Stickam, "http://stickam.com/viewMedia.do?mId=2",
       {{"http://stickam.com/viewMedia.do?mId=2", "<param value=\"http://media.stickam.com/v/clip.flv\">"}}, ""},
      {"RuTubeWithoutV", E::RuTube, "http://rutube.ru/tracks/1.html", {}, ""},
      {"RuTubeShortId", E::RuTube, "http://rutube.ru/tracks/1.html?v=abc", {}, "", kVideoFLV, ".flv", one},
  };
}
// clang-format on

// ---------------------------------------------------------------------------------------------------
// A Google video page names the real page; the job follows it through a second dispatch.
Case GoogleCase(const std::string& name, const std::string& link, std::vector<Doc> next, std::string stream,
                Codes errors = {}) {
  // The name goes into the docid, which gives every case a page address of its own.
  const std::string page = "http://video.google.com/videoplay?docid=" + name;
  std::vector<Doc> docs{{page, "<script>window.location.href = url ? url : \"" + link + "\";</script>"}};
  // The Google page comes first and the documents of the linked site after it, because the request
  // log is compared in order.
  docs.insert(docs.end(), next.begin(), next.end());
  // The type and the extension are fixed here, so a link that leads to another kind of video would
  // need further parameters.
  return {"Google_" + name, E::Google, page, docs, std::move(stream), kVideoFLV, ".flv", std::move(errors)};
}

// clang-format off
std::vector<Case> GoogleCases() {
  // A link back to Google needs no second page: "videoplay?docid=42" is rewritten to
  // "videofile/?docid=42&itag=5", and an address without "videoplay" is requested unchanged as the
  // stream. An empty link still goes through the second dispatch, where it cannot be opened and
  // then yields nothing, hence two codes after a single request.
  return {
      GoogleCase("ToYouTube", "http://youtube.com/watch?v\\u003dabc",
                 {{"http://youtube.com/watch?v=abc", "<embed src=\"/watch_fullscreen?video_id=abc\" />"}},
                 "http://youtube.com/get_video.php?video_id=abc"),
      // The generic extractor takes the name back to the "=" and stops at ".flv"; the site's own
      // extractor would keep "?start=0".
      GoogleCase("ToMilkAndCookies", "http://milkandcookies.com/link/9",
                 {{"http://milkandcookies.com/link/9",
                   "<embed flashvars=\"file=http://media.milkandcookies.com/v/clip.flv?start=0&autostart=1\" />"}},
                 "http://media.milkandcookies.com/v/clip.flv"),
      GoogleCase("BackToGoogle", "http://video.google.com/videoplay?docid\\u003d42", {},
                 "http://video.google.com/videofile/?docid=42&itag=5"),
      GoogleCase("BackToGoogleWithoutPlay", "http://vp.video.google.com/videodownload?docid=43", {},
                 "http://vp.video.google.com/videodownload?docid=43"),
      GoogleCase("ToUnknownSite", "http://example.org/watch/5",
                 {{"http://example.org/watch/5", "<a href=\"http://example.org/v/5.flv\">"}},
                 "http://example.org/v/5.flv"),
      GoogleCase("EmptyLink", "", {}, "", {kErrCannotOpen, kErrNotExtracted}),
  };
}
// clang-format on

// ---------------------------------------------------------------------------------------------------
class Extractor : public ::testing::TestWithParam<Case> {
 protected:
  TestServer server;
  TempDir dir;
  // Left empty so that every host goes through the proxy; an entry that matched a fixture's host
  // would send the request out to the real site.
  ScopedEnv noProxy{"no_proxy", ""};
  // libcurl reads the name in capitals as well, so a value from the surrounding environment has to
  // be cleared here too.
  ScopedEnv noProxyCaps{"NO_PROXY", ""};
};

// Routes the documents, points the proxy at the server, runs the job once and then compares
// requests, errors, names and files with the row. The checks after the run do not stop at the
// first mismatch, so one failure shows all that differs.
TEST_P(Extractor, RequestsAndWritesAsItsRecipeSays) {
  const Case& c = GetParam();
  auto site = FindSite(c.url);
  // Has to be an ASSERT, since the next line reads through the optional.
  ASSERT_TRUE(site.has_value()) << c.url;
  ASSERT_EQ(site->Entry->Extractor, c.site) << "the page address is dispatched elsewhere";

  // Holds the name of the case, so the saved file proves that it came from this stream and not
  // from a page.
  const std::string streamBody = "stream of " + c.name;
  for (const Doc& d : c.docs) server.Route(d.address, {.status = d.status, .body = d.body});
  // A request for some other stream has no route, but it is still logged and fails the comparison
  // of requests.
  if (!c.stream.empty()) server.Route(c.stream, {.body = streamBody, .contentType = "video/x-flv"});

  // With a closed port as the proxy the connection is refused, so the job meets a request that
  // cannot be opened and not an error status.
  const std::string proxy =
      c.mishap == Mishap::PageRequestFails ? "http://127.0.0.1:" + std::to_string(ClosedPort()) : server.ProxyAddress();
  ScopedEnv useProxy("http_proxy", proxy);

  // The same name for every row; the job may change the extension of its own copy, which is why
  // the checks below go through the job's FileName.
  const std::string target = dir.File("clip.flv");
  TestJob t(c.url, target);
  if (c.mishap == Mishap::PageFileVanishes) {
    // Replaces the recorder's handler, so it records "finish" itself. It runs after a document is
    // written and before the extractor reads it, the one moment at which the file can vanish.
    t.job->OnFinish = [&t](TDownloadThread& sender) {
      t.rec.events.push_back("finish");
      // Parsing is 1 while the target is a page, so a finished video would be left alone.
      if (sender.Item->Parsing.load() == 1) std::remove(sender.PageFileName().c_str());
    };
  }
  t.Run();

  std::vector<std::string> expected;
  if (c.mishap != Mishap::PageRequestFails)
    for (const Doc& d : c.docs) expected.push_back(d.address);
  if (!c.stream.empty()) expected.push_back(c.stream);
  // The full lists are compared, so an extra, repeated or misplaced request fails as surely as one
  // that was never sent.
  EXPECT_EQ(server.Requests(), expected);
  EXPECT_EQ(t.rec.errors, c.errors);
  EXPECT_EQ(int(t.item->VideoType.load()), c.videoType);
  // Taken from the job, whose target follows the kind of video found: the PutFileWmv row starts
  // with clip.flv and ends with clip.wmv.
  EXPECT_EQ(ExtractFileExt(t.job->FileName), c.extension);
  EXPECT_EQ(t.item->FileName, target) << "the item keeps its own target";

  // No stream address means that no video may exist, whatever the reason. The folder must then be
  // empty, which also rules out a target created too early.
  if (c.stream.empty()) {
    EXPECT_TRUE(FilesIn(dir.Path()).empty()) << "no stream request, no page file left";
  } else {
    // The folder may hold this one name only, so a partial file left beside the video would fail
    // here as well.
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"clip" + c.extension}) << "page files are deleted";
    EXPECT_EQ(ReadFileBytes(t.job->FileName), streamBody);
  }
}

// Replaces gtest's running numbers, so a failure reads
// Found/Extractor.RequestsAndWritesAsItsRecipeSays/YouTube and a single row can be picked with a
// filter.
std::string CaseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

// ValuesIn copies the rows, so the vector may be a temporary. The prefix keeps the tables apart:
// names need to be unique only within one of them.
INSTANTIATE_TEST_SUITE_P(Found, Extractor, ::testing::ValuesIn(FoundCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(PageFailures, Extractor, ::testing::ValuesIn(PageFailureCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(FurtherFailures, Extractor, ::testing::ValuesIn(FurtherFailureCases()), CaseName);
// These rows take the same test body; the second dispatch shows only in the longer list of
// requests.
INSTANTIATE_TEST_SUITE_P(GoogleSecondDispatch, Extractor, ::testing::ValuesIn(GoogleCases()), CaseName);

// The job follows the Google link with the link as its page address; the item keeps the Google page.
TEST(GoogleLink, ReplacesThePageAddressOfTheJobOnly) {
  TestServer server;
  TempDir dir;
  ScopedEnv noProxy{"no_proxy", ""};
  ScopedEnv useProxy("http_proxy", server.ProxyAddress());
  const std::string google = "http://video.google.com/videoplay?docid=7";
  // The page holds two escapes of "=". Two are needed to tell replacing the first from replacing
  // all of them.
  server.Route(google, {.body = "window.location.href = url ? url : \"http://example.org/a?b\\u003d1\\u003d2\";"});
  TestJob t(google, dir.File("clip.flv"));
  t.Run();
  EXPECT_EQ(t.job->URL, "http://example.org/a?b=1\\u003d2") << "only the first escape is replaced";
  EXPECT_EQ(t.item->URL, google);
  // One request for the Google page and one for the link. The ASSERT also keeps the index below
  // within the list. The linked address has no route, but its request is logged all the same.
  ASSERT_EQ(server.Requests().size(), 2u);
  // The second escape goes out in the request as it stood in the page.
  EXPECT_EQ(server.Requests()[1], "http://example.org/a?b=1\\u003d2");
}

// The catalogue recognises PeekVid by "vidID=" itself, so only a direct call meets an address without it.
TEST(PeekVid, AnAddressWithoutVidIdIsReportedAndNotFetched) {
  TestServer server;
  TempDir dir;
  ScopedEnv noProxy{"no_proxy", ""};
  // Nothing should be requested, but with the proxy set a stray request would land in the log
  // checked below and not on the network.
  ScopedEnv useProxy("http_proxy", server.ProxyAddress());
  TestJob t("http://peekvid.com/watch?id=1", dir.File("clip.flv"));
  // Called directly, because Run would choose an extractor by the address and not arrive here with
  // this one.
  ExtractPeekVid(*t.job);
  EXPECT_EQ(t.rec.errors, Codes{kErrNotExtracted});
  EXPECT_TRUE(server.Requests().empty());
  // The refusal has to come before a page file is created, so not even an empty one may be left.
  EXPECT_TRUE(FilesIn(dir.Path()).empty());
}

}  // namespace
