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
// like "720p"), else its first source; one candidate per <video> or <audio> element, in page order.
std::vector<std::string> VideoElementCandidates(std::string_view page, std::string_view pageAddress);

// The contentUrl of each VideoObject of the page's JSON-LD scripts (also inside "@graph" or under an
// object's "video").
std::vector<std::string> JsonLdCandidates(std::string_view page, std::string_view pageAddress);

// og:video:secure_url, og:video:url, og:video, then twitter:player:stream (by property or name).
std::vector<std::string> MetaTagCandidates(std::string_view page, std::string_view pageAddress);

// jwplayer(...).setup({...}) file or sources[].file (greatest label height first), video.js sources
// (data-setup, videojs(...) src), then "file" / video_url assignments naming an http(s) media address.
std::vector<std::string> PlayerScriptCandidates(std::string_view page, std::string_view pageAddress);

// The first candidate of the first rule that has one; empty when none has, or when stopped says so before the
// rules are done.
std::string FindModernCandidate(std::string_view page, std::string_view pageAddress, const StopCheck& stopped = {});

// A string value from a script: JSON/JavaScript escapes ("\/", "\uXXXX", ...) and HTML entities decoded.
std::string DecodeScriptValue(std::string_view raw);

// The height a source declares: the leading number of "720", "720p" or "1080p HD"; 0 when none.
int DeclaredHeight(std::string_view text);
