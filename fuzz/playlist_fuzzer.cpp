// Playlist and manifest reading on any bytes: no crash, and what comes out keeps the promises the download
// relies on (addresses only http or https, chosen indexes inside their lists).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/playlist_parse.h"
#include "engine/web_address.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "playlist check failed: %s\n", what);
  std::abort();
}

bool WebAddress(const std::string& address) {
  return address.rfind("http://", 0) == 0 || address.rfind("https://", 0) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string base = "http://media.example/path/list.m3u8?token=1";

  DetectPlaylistFormat(text);

  const HlsPlaylist hls = ParseHls(text, base);
  for (const HlsVariant& v : hls.variants) Check(WebAddress(v.uri), "variant address");
  for (const HlsRendition& r : hls.renditions) Check(r.uri.empty() || WebAddress(r.uri), "rendition address");
  for (const std::string& s : hls.segments) Check(WebAddress(s), "segment address");
  HlsIsProtected(hls);
  const int best = BestVariant(hls.variants);
  Check(best >= -1 && best < static_cast<int>(hls.variants.size()), "best variant index");
  Check((best == -1) == hls.variants.empty(), "best variant exists when there are variants");
  for (const HlsVariant& v : hls.variants) {
    const int audio = AudioRenditionFor(hls, v);
    Check(audio >= -1 && audio < static_cast<int>(hls.renditions.size()), "audio rendition index");
  }

  // The first line, taken as a segment of a media playlist, is kept only as a web address.
  const std::string reference(text.substr(0, text.find('\n')));
  const HlsPlaylist single = ParseHls("#EXTM3U\n#EXTINF:1,\n" + reference + "\n", base);
  for (const std::string& s : single.segments) Check(WebAddress(s), "segment address");
  // Resolved, it is the address a web check tells by its scheme.
  const std::string resolved = ResolveAddress(base, reference);
  Check(IsWebAddress(resolved) == WebAddress(resolved), "resolved scheme in small letters");

  const DashManifest dash = ParseDash(text);
  const int video = BestDashVideo(dash), audio = BestDashAudio(dash);
  Check(video >= -1 && video < static_cast<int>(dash.representations.size()), "DASH video index");
  Check(audio >= -1 && audio < static_cast<int>(dash.representations.size()), "DASH audio index");
  if (video >= 0) Check(dash.representations[video].kind == "video", "DASH video is a video");
  if (audio >= 0) Check(dash.representations[audio].kind == "audio", "DASH audio is audio");

  const double seconds = ParseIsoDuration(text.substr(0, 64));
  Check(seconds == -1 || seconds >= 0, "ISO duration");
  return 0;
}
