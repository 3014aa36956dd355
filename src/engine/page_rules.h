#pragma once
// The rules that find a video's address on today's pages, as pure functions of the page's bytes and its
// address: HTML5 media elements, JSON-LD, meta tags and player scripts. They run after the generic
// rules, in this order; each gives its candidates best first, decoded, resolved against the page's
// <base href> (or else the page address) and without addresses that cannot be the video (images,
// subtitles, scripts, style sheets, Flash players, "blob:" and "data:" addresses). Any bytes are valid
// input.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Asked between steps of the rules: true when the job was told to stop, and the rules give up. It must not
// throw.
using StopCheck = std::function<bool()>;

// <video src>, else the <source src|data-src> of greatest declared height (res, size, data-res, a label
// like "720p"), else its first source; one candidate per <video> or <audio> element, in page order. After
// them the <embed src>, <object data> and <param name=movie|src|file value> that name a media address by
// its extension, or by a video type attribute (the answer then tells the file's type).
std::vector<std::string> VideoElementCandidates(std::string_view page, std::string_view pageAddress);

// The contentUrl of each VideoObject of the page's JSON-LD scripts (also inside "@graph" or under an
// object's "video").
std::vector<std::string> JsonLdCandidates(std::string_view page, std::string_view pageAddress);

// og:video:secure_url, og:video:url, og:video, then twitter:player:stream (by property or name).
std::vector<std::string> MetaTagCandidates(std::string_view page, std::string_view pageAddress);

// jwplayer(...).setup({...}) file or sources[].file (greatest label height first), video.js sources
// (data-setup, videojs(...) src), then "file" / video_url assignments naming an http(s) media address.
std::vector<std::string> PlayerScriptCandidates(std::string_view page, std::string_view pageAddress);

// The media addresses of the page's state: JSON in <script type="application/json"> (as __NEXT_DATA__) and
// in `window.NAME = {...}` assignments. String values with a media extension, or under keys such as url,
// src, hls, dash or contentUrl beside a video type, are candidates; the addresses of one video (those of one
// object, or of sibling objects that declare a height, width, bitrate or quality) come best first.
std::vector<std::string> InlineStateCandidates(std::string_view page, std::string_view pageAddress);

// A <track kind="subtitles|captions" src srclang> of the page.
struct SubtitleTrack {
  std::string address;   // resolved
  std::string language;  // from srclang, letters, digits and '-' only; "und" when none
  std::string video;     // the address its media element names; empty when it names none
  bool operator==(const SubtitleTrack&) const = default;
};

// A track's language as a file name part: letters, digits and '-' only, at most 35; "und" otherwise.
std::string TrackLanguage(std::string_view given);

// What the rules for today's pages find on one page.
struct PageVideos {
  // Every distinct video the first rule with a candidate names, its best address each, in page order: one
  // per media element (and embed) or JSON-LD object, one per group of the page state, and the first address
  // of the meta tags or player scripts (whose further addresses are other forms of the same video).
  std::vector<std::string> videos;
  std::vector<SubtitleTrack> subtitles;
  // The page's <iframe src> and <frame src> http(s) addresses, each once, at most kMaxFrames: where a page
  // that names no video of its own keeps its player.
  std::vector<std::string> frames;
};
inline constexpr std::size_t kMaxFrames = 5;

// The rules' findings on the page; nothing when stopped says so before the rules are done.
PageVideos FindModernVideos(std::string_view page, std::string_view pageAddress, const StopCheck& stopped = {});

// The page's subtitle tracks alone, as FindModernVideos gives them; nothing when stopped says so first.
std::vector<SubtitleTrack> FindSubtitleTracks(std::string_view page, std::string_view pageAddress,
                                              const StopCheck& stopped = {});

// The first candidate of the first rule that has one; empty when none has, or when stopped says so before the
// rules are done.
std::string FindModernCandidate(std::string_view page, std::string_view pageAddress, const StopCheck& stopped = {});

// A string value from a script: JSON/JavaScript escapes ("\/", "\uXXXX", ...) and HTML entities decoded.
std::string DecodeScriptValue(std::string_view raw);

// The height a source declares: the leading number of "720", "720p" or "1080p HD"; 0 when none.
int DeclaredHeight(std::string_view text);
