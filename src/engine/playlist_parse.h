#pragma once
// Reading HLS playlists and DASH manifests: pure functions over bytes, safe on any input.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

enum class PlaylistFormat { None, Hls, Dash };

// HLS starts with "#EXTM3U"; DASH is XML whose root element is MPD.
PlaylistFormat DetectPlaylistFormat(std::string_view body);

struct HlsVariant {
  std::string uri;  // resolved
  int width = 0;
  int height = 0;
  std::int64_t bandwidth = 0;
  std::string audioGroup;  // AUDIO attribute: the group of separate audio renditions
};

struct HlsRendition {  // EXT-X-MEDIA
  std::string type;
  std::string groupId;
  std::string uri;  // resolved; empty when the audio is inside the variant's own stream
  bool isDefault = false;
  std::string language;  // LANGUAGE, as given
};

struct HlsPlaylist {
  bool valid = false;                // starts with #EXTM3U
  std::vector<HlsVariant> variants;  // a master playlist has at least one
  std::vector<HlsRendition> renditions;
  std::vector<std::string> segments;    // a media playlist's segments and init sections, resolved
  double durationSeconds = 0;           // sum of EXTINF
  std::vector<std::string> keyMethods;  // METHOD of every EXT-X-KEY and EXT-X-SESSION-KEY
  std::vector<std::string> unresolved;  // URIs that are not http or https addresses
  bool ended = false;                   // EXT-X-ENDLIST: no segment is to come (not a live stream)
};

HlsPlaylist ParseHls(std::string_view text, const std::string& base);

// A key method other than NONE and AES-128 means DRM (SAMPLE-AES, SAMPLE-AES-CTR, ...).
bool HlsIsProtected(const HlsPlaylist& playlist);

// One address a media playlist reads: a segment, its init section (EXT-X-MAP) or an AES-128 key.
struct HlsReference {
  enum class Use { Segment, Init, Key };
  Use use = Use::Segment;
  std::string address;  // resolved, on the web
  double seconds = 0;   // a segment's EXTINF
};

// The media playlist with every address it reads replaced by what `replace` gives for it, and any other tag
// that names an address left out. Empty when an address is not on the web or `replace` gives nothing.
std::string RewriteHls(std::string_view text, const std::string& base,
                       const std::function<std::string(const HlsReference&)>& replace);

// Greatest resolution, then greatest bandwidth; the first of equals. -1 when there are none.
int BestVariant(const std::vector<HlsVariant>& variants);

// The audio rendition a variant plays with: the group's DEFAULT=YES one, else its first. -1 when the
// variant names no group or the group has no rendition with its own address.
int AudioRenditionFor(const HlsPlaylist& master, const HlsVariant& variant);

struct DashRepresentation {
  std::string id;
  std::string kind;  // "video", "audio" or another content type
  int width = 0;
  int height = 0;
  std::int64_t bandwidth = 0;
  // The addresses of its pieces, resolved, when the manifest lists them in a form read here (a single Period
  // with a SegmentTemplate, numbered or timed, or one file per Representation): its init section (empty when
  // none) and its media segments in order with their durations.
  bool listed = false;
  std::string initAddress;
  std::vector<std::string> segmentAddresses;
  std::vector<double> segmentSeconds;
};

struct DashManifest {
  bool valid = false;          // well-formed XML with the root MPD
  bool isProtected = false;    // a ContentProtection element anywhere
  bool dynamic = false;        // type="dynamic": a live stream
  double durationSeconds = 0;  // mediaPresentationDuration, 0 when absent
  std::vector<DashRepresentation> representations;
};

// base: the manifest's own address, which relative addresses are resolved against; empty lists no pieces.
DashManifest ParseDash(std::string_view text, const std::string& base = {});

// PnDTnHnMn.nS as seconds; -1 when malformed.
double ParseIsoDuration(std::string_view text);

// Best video (resolution, then bandwidth) and best audio (bandwidth); -1 when there is none.
int BestDashVideo(const DashManifest& manifest);
int BestDashAudio(const DashManifest& manifest);
