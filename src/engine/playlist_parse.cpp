/*
 * Turns the text of an HLS or DASH playlist into plain structures and picks the streams worth
 * fetching; it opens no connection and writes no file. An HLS text is walked line by line, where a
 * tag's values are held until the address line they belong to. A DASH text goes through expat,
 * whose callbacks fill one DashReader that lists a Representation's pieces when that element
 * closes. Addresses are resolved against the base the caller passes, and those that are not web
 * addresses are kept out of the lists of pieces. The choosers return an index into the parsed
 * lists, or -1 when nothing fits.
 */
#include "engine/playlist_parse.h"

#include <expat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <memory>

#include "engine/ascii_text.h"
#include "engine/web_address.h"

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// A byte order mark would otherwise hide the #EXTM3U or the < that the readers expect at the very
// start.
std::string_view StripBom(std::string_view text) {
  if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
  return text;
}

// Reads the leading digits and ignores what follows, so "12abc" gives 12. Missing, negative and
// overflowing numbers all give 0, so a caller that must tell 0 from absent has to look for the
// attribute itself.
std::int64_t ToInt(std::string_view s) {
  s = Trim(s, kCSpaces);
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || value < 0) return 0;
  (void)end;
  return value;
}

// A duration or other decimal; 0 unless finite, non-negative and sane.
double ToSeconds(std::string_view s) {
  s = Trim(s, kCSpaces);
  double value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  (void)end;
  // from_chars also accepts "inf" and "nan", which would spoil every sum they enter, hence the
  // test for a finite value.
  if (ec != std::errc() || !std::isfinite(value) || value < 0 || value > 1e9) return 0;
  return value;
}

// An HLS attribute list: NAME=value,NAME="quoted, value",...
std::map<std::string, std::string> ParseAttributes(std::string_view list) {
  // Each round of the loop takes one NAME=value pair and leaves at behind the comma that ends it.
  // Names are uppercased, so look them up in capitals; values keep their case.
  std::map<std::string, std::string> attributes;
  std::size_t at = 0;
  while (at < list.size()) {
    while (at < list.size() && (list[at] == ',' || IsSpace(list[at], kCSpaces))) ++at;
    std::size_t eq = list.find('=', at);
    if (eq == std::string_view::npos) break;
    std::string name = UpperAscii(Trim(list.substr(at, eq - at), kCSpaces));
    at = eq + 1;
    std::string value;
    // A quoted value ends at its closing quote, so CODECS="a,b" stays one value. Without a closing
    // quote the rest of the list is the value. Anything between the closing quote and the next
    // comma is dropped.
    if (at < list.size() && list[at] == '"') {
      std::size_t close = list.find('"', at + 1);
      if (close == std::string_view::npos) close = list.size();
      value = std::string(list.substr(at + 1, close - at - 1));
      at = close + 1;
      std::size_t comma = list.find(',', std::min(at, list.size()));
      at = comma == std::string_view::npos ? list.size() : comma + 1;
    } else {
      std::size_t comma = list.find(',', at);
      if (comma == std::string_view::npos) comma = list.size();
      value = std::string(Trim(list.substr(at, comma - at), kCSpaces));
      at = comma + 1;
    }
    // emplace keeps the entry already there, so the first of two equal names wins.
    attributes.emplace(std::move(name), std::move(value));
  }
  return attributes;
}

std::string Attribute(const std::map<std::string, std::string>& attributes, const std::string& name) {
  auto it = attributes.find(name);
  return it == attributes.end() ? std::string() : it->second;
}

// "1920x1080" gives 1920 and 1080. On anything unusable both outputs keep the caller's values, so
// a half-read size never gets through. The upper bound keeps the casts to int in range and the
// area, at most 10^12, well inside 64 bits.
void ParseResolution(std::string_view text, int& width, int& height) {
  std::size_t x = text.find_first_of("xX");
  if (x == std::string_view::npos) return;
  std::int64_t w = ToInt(text.substr(0, x)), h = ToInt(text.substr(x + 1));
  if (w <= 0 || h <= 0 || w > 1000000 || h > 1000000) return;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
}

}  // namespace

// Judges by content alone. HLS is known by its first tag; for DASH the prolog is skipped until the
// root element's name can be read.
PlaylistFormat DetectPlaylistFormat(std::string_view body) {
  std::string_view text = StripBom(body);
  std::string_view lead = TrimLeft(text, kCSpaces);
  if (lead.starts_with("#EXTM3U")) return PlaylistFormat::Hls;
  // The first element after the XML declaration, comments and a doctype.
  std::string_view rest = lead;
  // Each round removes one declaration, comment or doctype. The limit ends the search in a text
  // that is nothing but prolog.
  for (int guard = 0; guard < 64; ++guard) {
    rest = TrimLeft(rest, kCSpaces);
    if (rest.starts_with("<?")) {
      std::size_t end = rest.find("?>");
      if (end == std::string_view::npos) return PlaylistFormat::None;
      rest.remove_prefix(end + 2);
    } else if (rest.starts_with("<!--")) {
      std::size_t end = rest.find("-->");
      if (end == std::string_view::npos) return PlaylistFormat::None;
      rest.remove_prefix(end + 3);
    } else if (rest.starts_with("<!")) {
      std::size_t end = rest.find('>');
      if (end == std::string_view::npos) return PlaylistFormat::None;
      rest.remove_prefix(end + 1);
    } else if (rest.starts_with("<")) {
      rest.remove_prefix(1);
      std::size_t end = 0;
      while (end < rest.size() && !IsSpace(rest[end], kCSpaces) && rest[end] != '>' && rest[end] != '/') ++end;
      // A namespace prefix is cut off, so <x:MPD> counts as MPD too.
      std::string_view name = rest.substr(0, end);
      std::size_t colon = name.rfind(':');
      if (colon != std::string_view::npos) name.remove_prefix(colon + 1);
      return name == "MPD" ? PlaylistFormat::Dash : PlaylistFormat::None;
    } else {
      return PlaylistFormat::None;
    }
  }
  return PlaylistFormat::None;
}

// One pass serves master and media playlists alike: variants and renditions fill from the one,
// segments and duration from the other. valid stays unset when the first line is not #EXTM3U, and
// nothing after it is read.
HlsPlaylist ParseHls(std::string_view text, const std::string& base) {
  HlsPlaylist playlist;
  text = StripBom(text);
  std::size_t at = 0;
  bool first = true;
  // A #EXT-X-STREAM-INF describes the address line after it, so its values wait in variant until
  // that line comes. An address line without one before it is a segment.
  bool pendingVariant = false;
  HlsVariant variant;
  double pendingDuration = -1;
  // Gives the absolute web address in out and returns true, or empties out, notes the reference as
  // written in playlist.unresolved and returns false.
  auto resolve = [&](std::string_view reference, std::string& out) {
    out = ResolveAddress(base, reference);
    // ffmpeg is to read the web only: a local file or another scheme is no part of the stream.
    if (!IsWebAddress(out)) out.clear();
    if (out.empty()) playlist.unresolved.emplace_back(reference);
    return !out.empty();
  };
  // The test is <= so that an empty text still makes one round and fails the first-line check.
  // After the last line at is size + 1, which ends the loop.
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = Trim(text.substr(at, end - at), kCSpaces);
    at = end + 1;
    if (first) {
      if (!line.starts_with("#EXTM3U")) return playlist;
      playlist.valid = true;
      first = false;
      continue;
    }
    if (line.empty()) continue;
    if (line[0] != '#') {
      std::string uri;
      if (pendingVariant) {
        if (resolve(line, uri)) {
          variant.uri = std::move(uri);
          playlist.variants.push_back(std::move(variant));
        }
        // Reset even when the address was refused, or its bandwidth and size would stick to the
        // next address line.
        variant = HlsVariant();
        pendingVariant = false;
      } else {
        if (resolve(line, uri)) playlist.segments.push_back(std::move(uri));
        // The time counts even when the segment's address was refused. Durations of 6 and 4.5 add
        // up to 10.5; the -1 set afterwards keeps a segment without its own #EXTINF from counting
        // the last one again.
        if (pendingDuration > 0) playlist.durationSeconds += pendingDuration;
        pendingDuration = -1;
      }
      continue;
    }
    std::size_t colon = line.find(':');
    std::string_view tag = line.substr(0, colon);
    std::string_view value = colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
    if (tag == "#EXT-X-STREAM-INF") {
      auto attributes = ParseAttributes(value);
      variant = HlsVariant();
      variant.bandwidth = ToInt(Attribute(attributes, "BANDWIDTH"));
      ParseResolution(Attribute(attributes, "RESOLUTION"), variant.width, variant.height);
      variant.audioGroup = Attribute(attributes, "AUDIO");
      pendingVariant = true;
    } else if (tag == "#EXT-X-MEDIA") {
      auto attributes = ParseAttributes(value);
      HlsRendition rendition;
      rendition.type = UpperAscii(Attribute(attributes, "TYPE"));
      rendition.groupId = Attribute(attributes, "GROUP-ID");
      rendition.isDefault = UpperAscii(Attribute(attributes, "DEFAULT")) == "YES";
      rendition.language = Attribute(attributes, "LANGUAGE");
      std::string uri = Attribute(attributes, "URI");
      // A rendition without an address is kept with an empty uri; AudioRenditionFor passes over
      // it.
      if (!uri.empty()) resolve(uri, rendition.uri);
      playlist.renditions.push_back(std::move(rendition));
    } else if (tag == "#EXTINF") {
      // "9.009,title" gives 9.009: the title after the comma is cut off before parsing.
      pendingDuration = ToSeconds(value.substr(0, value.find(',')));
    } else if (tag == "#EXT-X-MAP") {
      std::string uri = Attribute(ParseAttributes(value), "URI");
      std::string resolved;
      // The init section joins the segments at its place in the playlist, ahead of those that need
      // it, and adds no time. The number of segments can therefore exceed the number of #EXTINF
      // tags.
      if (!uri.empty() && resolve(uri, resolved)) playlist.segments.push_back(std::move(resolved));
    } else if (tag == "#EXT-X-KEY" || tag == "#EXT-X-SESSION-KEY") {
      // Methods are only collected here; HlsIsProtected judges them. A tag without METHOD leaves
      // an empty string in the list.
      playlist.keyMethods.push_back(UpperAscii(Attribute(ParseAttributes(value), "METHOD")));
    } else if (tag == "#EXT-X-ENDLIST") {
      playlist.ended = true;
    }
  }
  return playlist;
}

// Hands the absolute address of each segment, key and init section to replace, in playlist order,
// and puts the answer in its place. An empty answer, or an address that is not a web address,
// gives up the whole rewrite and returns an empty string, so no half-rewritten playlist gets out.
// Other lines are copied trimmed, and blank ones are dropped.
std::string RewriteHls(std::string_view text, const std::string& base,
                       const std::function<std::string(const HlsReference&)>& replace) {
  text = StripBom(text);
  std::string out;
  double pendingDuration = 0;
  auto swap = [&](HlsReference::Use use, std::string_view reference, double seconds) -> std::string {
    HlsReference r{use, ResolveAddress(base, reference), seconds};
    if (!IsWebAddress(r.address)) return {};
    return replace(r);
  };
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string line(Trim(text.substr(at, end - at), kCSpaces));
    at = end + 1;
    if (line.empty()) continue;
    if (line[0] != '#') {
      // The segment gets the seconds of the #EXTINF before it, or 0 when there was none.
      line = swap(HlsReference::Use::Segment, line, pendingDuration);
      if (line.empty()) return {};
      pendingDuration = 0;
    } else {
      const std::string tag = line.substr(0, line.find(':'));
      if (tag == "#EXTINF") {
        // For a bare "#EXTINF" the tag is 7 long and the value would start at 8, past the end,
        // where substr throws; min brings it back to 7 and the value is empty.
        const std::string_view value = std::string_view(line).substr(std::min(line.size(), tag.size() + 1));
        pendingDuration = ToSeconds(value.substr(0, value.find(',')));
      }
      const std::size_t uri = line.find("URI=\"");
      if (uri != std::string::npos) {
        // Only a key and an init section are read from a media playlist; another address is none of ours.
        const bool key = tag == "#EXT-X-KEY", init = tag == "#EXT-X-MAP";
        // The whole line is left out of the result, not just its address.
        if (!key && !init) continue;
        const std::size_t from = uri + 5, to = line.find('"', from);
        if (to == std::string::npos) return {};
        const std::string local =
            swap(key ? HlsReference::Use::Key : HlsReference::Use::Init, line.substr(from, to - from), 0);
        if (local.empty()) return {};
        // Only the text between the quotes changes, so the other attributes of the line, such as
        // METHOD and IV, survive.
        line.replace(from, to - from, local);
      }
    }
    out += line;
    out += '\n';
  }
  return out;
}

// One method other than NONE or AES-128 marks the whole playlist, even if other keys are plain. An
// empty method, from a key tag that names none, counts as protected too.
bool HlsIsProtected(const HlsPlaylist& playlist) {
  return std::any_of(playlist.keyMethods.begin(), playlist.keyMethods.end(),
                     [](const std::string& method) { return method != "NONE" && method != "AES-128"; });
}

// The larger picture wins and bandwidth decides between equal areas: 1920x1080 at 2500000 beats
// 1280x720 at 3000000, as 2073600 is more than 921600. Variants without a size have area 0 and
// compare by bandwidth. On a full tie the earlier one stays; an empty list gives -1.
int BestVariant(const std::vector<HlsVariant>& variants) {
  int best = -1;
  for (std::size_t i = 0; i < variants.size(); ++i) {
    const HlsVariant& v = variants[i];
    if (best < 0) {
      best = static_cast<int>(i);
      continue;
    }
    const HlsVariant& b = variants[static_cast<std::size_t>(best)];
    std::int64_t area = std::int64_t{v.width} * v.height, bestArea = std::int64_t{b.width} * b.height;
    if (area > bestArea || (area == bestArea && v.bandwidth > b.bandwidth)) best = static_cast<int>(i);
  }
  return best;
}

// Within the variant's audio group the first default rendition wins, else the first one with an
// address. -1 means that there is no separate audio to fetch: no group is named, or none of its
// renditions has an address.
int AudioRenditionFor(const HlsPlaylist& master, const HlsVariant& variant) {
  if (variant.audioGroup.empty()) return -1;
  int chosen = -1;
  for (std::size_t i = 0; i < master.renditions.size(); ++i) {
    const HlsRendition& r = master.renditions[i];
    if (r.type != "AUDIO" || r.groupId != variant.audioGroup || r.uri.empty()) continue;
    if (chosen < 0) chosen = static_cast<int>(i);
    if (r.isDefault) return static_cast<int>(i);
  }
  return chosen;
}

// --- DASH -------------------------------------------------------------------------------------------

double ParseIsoDuration(std::string_view text) {
  // Adds up number and unit pairs: "PT1H2M3.5S" is 3600 + 120 + 3.5 = 3723.5. Anything malformed
  // gives -1, which callers can tell from a true zero. A year counts as 365 days and a month as
  // 30.
  text = Trim(text, kCSpaces);
  if (text.empty() || text[0] != 'P') return -1;
  text.remove_prefix(1);
  double seconds = 0;
  // The T decides what M means: "P1M" is 2592000 seconds, "PT1M" is 60. any refuses a bare "P" or
  // "PT", which holds no number.
  bool inTime = false, any = false;
  while (!text.empty()) {
    if (text[0] == 'T') {
      if (inTime) return -1;
      inTime = true;
      text.remove_prefix(1);
      continue;
    }
    std::size_t n = 0;
    while (n < text.size() && ((text[n] >= '0' && text[n] <= '9') || text[n] == '.')) ++n;
    // Refuses a unit without a number and a number without a unit, as in "PT5". A minus sign is no
    // digit, so negative durations end here too.
    if (n == 0 || n == text.size()) return -1;
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + n, value);
    // The number must use up all its characters; "1.2.3" would otherwise pass as 1.2.
    if (ec != std::errc() || end != text.data() + n) return -1;
    char unit = text[n];
    text.remove_prefix(n + 1);
    double scale = 0;
    if (!inTime && unit == 'Y')
      scale = 365.0 * 86400;
    else if (!inTime && unit == 'M')
      scale = 30.0 * 86400;
    else if (!inTime && unit == 'W')
      scale = 7.0 * 86400;
    else if (!inTime && unit == 'D')
      scale = 86400;
    else if (inTime && unit == 'H')
      scale = 3600;
    else if (inTime && unit == 'M')
      scale = 60;
    else if (inTime && unit == 'S')
      scale = 1;
    else
      return -1;
    seconds += value * scale;
    any = true;
  }
  if (!any || !std::isfinite(seconds) || seconds > 1e12) return -1;
  return seconds;
}

namespace {

// Bounds the list of one Representation, since a few bytes of manifest, such as a huge repeat
// count, could ask for billions of pieces.
constexpr std::size_t kMaxDashSegments = 200000;

using Attributes = std::map<std::string, std::string, std::less<>>;

// A SegmentTemplate as one level (Period, AdaptationSet, Representation) states it; a level below inherits
// what it leaves out.
struct DashTemplate {
  // Tells a level with a SegmentTemplate from one without, even when the element has no
  // attributes.
  bool present = false;
  Attributes attributes;
  std::vector<Attributes> timeline;  // the S elements
};

// $RepresentationID$, $Number$, $Time$ and $Bandwidth$ (with an optional %0Nd width) filled in; empty when
// the template names something else.
std::string FillTemplate(const std::string& pattern, const DashRepresentation& r, std::int64_t number,
                         std::int64_t time) {
  // Copies the text between the dollar signs and replaces each name: "seg-$Number%05d$.m4s" with
  // number 7 becomes "seg-00007.m4s". A dollar sign without a partner also gives an empty result.
  std::string out;
  std::size_t at = 0;
  while (at < pattern.size()) {
    const std::size_t open = pattern.find('$', at);
    if (open == std::string::npos) {
      out += pattern.substr(at);
      break;
    }
    out += pattern.substr(at, open - at);
    const std::size_t close = pattern.find('$', open + 1);
    if (close == std::string::npos) return {};
    std::string name = pattern.substr(open + 1, close - open - 1);
    at = close + 1;
    // Two dollar signs in a row stand for one literal dollar.
    if (name.empty()) {
      out += '$';
      continue;
    }
    int width = 0;
    if (const std::size_t percent = name.find('%'); percent != std::string::npos) {
      const std::string format = name.substr(percent + 1);
      name.resize(percent);
      if (format.size() < 2 || format[0] != '0' || format.back() != 'd') return {};
      // Of "05d" the middle "5" is the width. The limit of 32 keeps a manifest from asking for
      // endless zeros.
      width = static_cast<int>(std::min<std::int64_t>(ToInt(format.substr(1, format.size() - 2)), 32));
    }
    std::string value;
    if (name == "RepresentationID" && width == 0)
      value = r.id;
    else if (name == "Number")
      value = std::to_string(number);
    else if (name == "Time")
      value = std::to_string(time);
    else if (name == "Bandwidth")
      value = std::to_string(r.bandwidth);
    else
      return {};
    // Zeros are added on the left; a value longer than the width is kept whole.
    if (static_cast<int>(value.size()) < width) value.insert(0, static_cast<std::size_t>(width) - value.size(), '0');
    out += value;
  }
  return out;
}

// Collects a manifest from expat's Start, End and Text calls, which arrive in document order. What
// is open at the moment is held in level, bases and the three templates, so ListPieces can combine
// them when a Representation ends.
struct DashReader {
  DashManifest manifest;
  // Borrowed from ParseDash, which owns it; the entity handler needs it to stop the parse.
  XML_Parser parser = nullptr;
  int depth = 0;
  std::string setKind;  // content type of the AdaptationSet being read
  bool refused = false;

  // For listing the pieces: the address each level resolves against, the templates of the levels, the
  // Period's length, and what is being read now.
  std::string base;
  std::vector<std::string> bases;  // MPD, Period, AdaptationSet, Representation
  DashTemplate periodTemplate, setTemplate, repTemplate;
  // Points at one of the three templates above, so the reader must stay where it is while parsing.
  DashTemplate* reading = nullptr;  // the template whose SegmentTimeline is open
  int periods = 0;
  double periodSeconds = 0;
  bool segmentList = false;  // a SegmentList over the Representation: not listed here
  bool segmentListInSet = false;
  bool inBaseUrl = false;
  std::string baseText;
  enum Level { kMpd, kPeriod, kSet, kRep };
  Level level = kMpd;

  // The new level starts with a copy of its parent's address, so a level without a BaseURL
  // inherits it. Level values serve as indexes, which is why their order matters.
  void PushBase(Level at) { bases.resize(static_cast<std::size_t>(at) + 1, bases.empty() ? base : bases.back()); }

  // Called when a Representation closes, as its own BaseURL and template are known only then.
  // listed is set last: an early return can leave some addresses in r, so they count only when
  // listed is true.
  void ListPieces(DashRepresentation& r) {
    if (base.empty() || periods != 1 || segmentList || manifest.dynamic) return;
    const std::string& from = bases.size() > kRep ? bases[kRep] : bases.back();
    // With no template at any level, the address in force must itself be the file. If it still
    // equals the manifest's own address, no BaseURL changed it and there is nothing to list.
    if (!repTemplate.present && !setTemplate.present && !periodTemplate.present) {
      // One file holds the whole Representation.
      if (!IsWebAddress(from) || from == base) return;
      r.segmentAddresses = {from};
      r.segmentSeconds = {periodSeconds};
      r.listed = true;
      return;
    }
    // Attributes merge one by one from the nearest level outwards, so media may come from the
    // Representation and timescale from the AdaptationSet. The timeline is not merged: the nearest
    // level with S elements supplies all of it.
    Attributes merged;
    const std::vector<Attributes>* timeline = nullptr;
    for (const DashTemplate* t : {&repTemplate, &setTemplate, &periodTemplate}) {
      if (!t->present) continue;
      merged.insert(t->attributes.begin(), t->attributes.end());  // the nearer level's value stays
      if (!timeline && !t->timeline.empty()) timeline = &t->timeline;
    }
    auto get = [&](const char* key) {
      auto it = merged.find(key);
      return it == merged.end() ? std::string() : it->second;
    };
    const std::string media = get("media");
    if (media.empty()) return;
    // At least 1, as it is a divisor below.
    const std::int64_t timescale = std::max<std::int64_t>(ToInt(get("timescale")), 1);
    // A missing startNumber means 1 but a stated 0 must stay 0, and ToInt alone cannot tell the
    // two apart.
    std::int64_t number = merged.count("startNumber") ? ToInt(get("startNumber")) : 1;
    // Adds one piece and moves number on. false, for an address that is not on the web or a full
    // list, makes the caller give up the listing altogether: a stream with a gap is not offered as
    // listed.
    auto add = [&](std::int64_t time, double seconds) {
      const std::string address = ResolveAddress(from, FillTemplate(media, r, number, time));
      ++number;
      if (!IsWebAddress(address) || r.segmentAddresses.size() >= kMaxDashSegments) return false;
      r.segmentAddresses.push_back(address);
      r.segmentSeconds.push_back(seconds);
      return true;
    };
    if (timeline) {
      std::int64_t time = 0;
      const double end = periodSeconds * static_cast<double>(timescale);
      for (const Attributes& s : *timeline) {
        auto value = [&](const char* key) {
          auto it = s.find(key);
          return it == s.end() ? std::string() : it->second;
        };
        // Without t the run starts where the one before it ended, as time was moved on by each
        // piece.
        if (s.count("t")) time = ToInt(value("t"));
        const std::int64_t d = ToInt(value("d"));
        if (d <= 0) return;
        std::int64_t repeat = 0;
        const std::string repeatText = value("r");
        if (repeatText.rfind('-', 0) == 0) {
          // Until the Period's end.
          if (end <= 0) return;
          // With a timescale of 1000, a Period of 10 s and d = 4000 from time 0, end is 10000: 2.5
          // rounds up to 3, less 1 is 2 repeats, so pieces start at 0, 4000 and 8000.
          repeat = static_cast<std::int64_t>(std::ceil((end - static_cast<double>(time)) / static_cast<double>(d))) - 1;
        } else if (!repeatText.empty()) {
          repeat = ToInt(repeatText);
        }
        // r counts the pieces after the first, hence <=: r = 2 makes three.
        for (std::int64_t i = 0; i <= repeat; ++i, time += d)
          if (!add(time, static_cast<double>(d) / static_cast<double>(timescale))) return;
      }
    } else {
      const std::int64_t d = ToInt(get("duration"));
      if (d <= 0 || periodSeconds <= 0) return;
      const double seconds = static_cast<double>(d) / static_cast<double>(timescale);
      // Pieces of 4 s in a Period of 10 s make 3, the last one short. The small subtraction keeps
      // an exact fit, such as 12 / 4, from becoming 4 pieces when the division lands a hair above
      // 3.
      const auto count = static_cast<std::int64_t>(std::ceil(periodSeconds / seconds - 1e-9));
      for (std::int64_t i = 0; i < count; ++i)
        if (!add(i * d, seconds)) return;
    }
    if (const std::string init = get("initialization"); !init.empty()) {
      r.initAddress = ResolveAddress(from, FillTemplate(init, r, 0, 0));
      if (!IsWebAddress(r.initAddress)) return;
    }
    r.listed = !r.segmentAddresses.empty();
  }

  // The parser is created without namespace handling, so names arrive with their prefix, which is
  // cut off here.
  static std::string_view LocalName(const XML_Char* name) {
    std::string_view n(name);
    std::size_t colon = n.rfind(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
  }

  // The stated content type goes first; else "video/mp4" gives "video". Both empty gives an empty
  // kind.
  static std::string KindOf(const std::string& contentType, const std::string& mimeType) {
    if (!contentType.empty()) return contentType;
    return mimeType.substr(0, mimeType.find('/'));
  }

  void Start(const XML_Char* name, const XML_Char** attributes) {
    std::string_view local = LocalName(name);
    std::map<std::string, std::string, std::less<>> attrs;
    for (int i = 0; attributes[i] && attributes[i + 1]; i += 2) attrs.emplace(attributes[i], attributes[i + 1]);
    auto get = [&](const char* key) {
      auto it = attrs.find(key);
      return it == attrs.end() ? std::string() : it->second;
    };
    // Depth 0 is the root. If it is not MPD, the elements after it are ignored and ParseDash
    // returns an empty manifest.
    if (depth++ == 0) {
      manifest.valid = local == "MPD";
      if (!manifest.valid) return;
      manifest.dynamic = get("type") == "dynamic";
      double d = ParseIsoDuration(get("mediaPresentationDuration"));
      manifest.durationSeconds = d > 0 ? d : 0;
      // The whole length stands in for the Period's until a Period states its own duration.
      periodSeconds = manifest.durationSeconds;
      bases = {base};
      level = kMpd;
      return;
    }
    if (!manifest.valid) return;
    if (local == "Period") {
      ++periods;
      level = kPeriod;
      PushBase(kPeriod);
      if (const double d = ParseIsoDuration(get("duration")); d > 0) periodSeconds = d;
    } else if (local == "BaseURL") {
      inBaseUrl = true;
      baseText.clear();
    } else if (local == "SegmentTemplate") {
      // The level being read decides which template this one replaces. S elements go to it until
      // End sees the closing tag.
      DashTemplate& t = level == kRep ? repTemplate : level == kSet ? setTemplate : periodTemplate;
      t = DashTemplate();
      t.present = true;
      t.attributes = attrs;
      reading = &t;
    } else if (local == "S" && reading) {
      // Stored as written: the timescale they are measured in may come from another level and is
      // settled in ListPieces.
      reading->timeline.push_back(attrs);
    } else if (local == "SegmentList") {
      segmentList = true;
    }
    if (local == "ContentProtection") {
      manifest.isProtected = true;
    } else if (local == "AdaptationSet") {
      setKind = KindOf(get("contentType"), get("mimeType"));
      level = kSet;
      PushBase(kSet);
      // Cleared so that a set without a template does not inherit the one of the set before it.
      setTemplate = DashTemplate();
    } else if (local == "Representation") {
      level = kRep;
      PushBase(kRep);
      repTemplate = DashTemplate();
      DashRepresentation r;
      r.id = get("id");
      r.kind = KindOf(get("contentType"), get("mimeType"));
      if (r.kind.empty()) r.kind = setKind;
      // Capped while still 64 bits wide, so the cast to int cannot overflow.
      r.width = static_cast<int>(std::min<std::int64_t>(ToInt(get("width")), 1000000));
      r.height = static_cast<int>(std::min<std::int64_t>(ToInt(get("height")), 1000000));
      r.bandwidth = ToInt(get("bandwidth"));
      manifest.representations.push_back(std::move(r));
    }
  }

  void End(const XML_Char* name) {
    --depth;
    const std::string_view local = LocalName(name);
    if (local == "AdaptationSet") {
      setKind.clear();
      level = kPeriod;
      bases.resize(kSet);
      segmentListInSet = false;
    } else if (local == "BaseURL" && inBaseUrl) {
      inBaseUrl = false;
      // Resolved against the address inherited from the parent, so "video/" extends it. Levels
      // opened afterwards copy the result.
      if (!bases.empty()) bases.back() = ResolveAddress(bases.back(), Trim(baseText, kCSpaces));
    } else if (local == "SegmentTemplate") {
      reading = nullptr;
    } else if (local == "Representation" && !manifest.representations.empty()) {
      // Must run before the resize below, which drops this Representation's address.
      ListPieces(manifest.representations.back());
      level = kSet;
      bases.resize(kRep);
      segmentList = segmentListInSet;
    } else if (local == "Period") {
      level = kMpd;
    }
    if (local == "SegmentList" && level == kSet) segmentListInSet = true;
  }

  void Text(std::string_view text) {
    // expat may deliver one text in several calls, so it is gathered here and used when the
    // BaseURL ends. The limit stops the growth for an oversized one.
    if (inBaseUrl && baseText.size() < 8192) baseText.append(text);
  }
};

}  // namespace

// Gives the whole manifest or an empty one: a syntax error, a declared entity or a root other than
// MPD discards everything read so far. An empty base still yields the representations, but no
// pieces are listed.
DashManifest ParseDash(std::string_view text, const std::string& base) {
  DashReader reader;
  reader.base = base;
  // Frees the parser on every return. reader is declared before it and so outlives it, as the
  // callbacks hold its address.
  std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(XML_ParserCreate(nullptr),
                                                                                       &XML_ParserFree);
  if (!parser) return {};
  reader.parser = parser.get();
  XML_SetUserData(parser.get(), &reader);
  XML_SetElementHandler(
      parser.get(),
      [](void* user, const XML_Char* name, const XML_Char** attributes) {
        static_cast<DashReader*>(user)->Start(name, attributes);
      },
      [](void* user, const XML_Char* name) { static_cast<DashReader*>(user)->End(name); });
  XML_SetCharacterDataHandler(parser.get(), [](void* user, const XML_Char* text, int length) {
    static_cast<DashReader*>(user)->Text(std::string_view(text, static_cast<std::size_t>(std::max(length, 0))));
  });
  // A manifest has no business declaring entities; refusing them keeps entity expansion out.
  XML_SetEntityDeclHandler(parser.get(), [](void* user, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                            const XML_Char*, const XML_Char*, const XML_Char*) {
    auto* reader = static_cast<DashReader*>(user);
    reader->refused = true;
    // XML_FALSE makes the stop final, so the XML_Parse call in progress returns an error and the
    // loop below ends.
    XML_StopParser(reader->parser, XML_FALSE);
  });
  constexpr std::size_t kChunk = 1 << 20;
  bool ok = true;
  // XML_Parse takes its length as an int, so the text goes in by pieces of 1 MiB: 2.5 MiB make
  // three calls, the third with last set. An empty text still makes one final call, which expat
  // reports as an error.
  for (std::size_t at = 0; ok; at += kChunk) {
    std::size_t n = std::min(kChunk, text.size() - std::min(at, text.size()));
    bool last = at + n >= text.size();
    ok = XML_Parse(parser.get(), text.data() + std::min(at, text.size()), static_cast<int>(n), last) == XML_STATUS_OK;
    if (last) break;
  }
  if (!ok || reader.refused || !reader.manifest.valid) return {};
  return reader.manifest;
}

// Ranks as BestVariant does, by area and then bandwidth, but only among representations of kind
// "video". -1 when there are none.
int BestDashVideo(const DashManifest& manifest) {
  int best = -1;
  for (std::size_t i = 0; i < manifest.representations.size(); ++i) {
    const DashRepresentation& r = manifest.representations[i];
    if (r.kind != "video") continue;
    if (best < 0) {
      best = static_cast<int>(i);
      continue;
    }
    const DashRepresentation& b = manifest.representations[static_cast<std::size_t>(best)];
    std::int64_t area = std::int64_t{r.width} * r.height, bestArea = std::int64_t{b.width} * b.height;
    if (area > bestArea || (area == bestArea && r.bandwidth > b.bandwidth)) best = static_cast<int>(i);
  }
  return best;
}

// The highest bandwidth wins and the earlier of two equals stays. Language plays no part. -1 when
// the manifest has no separate audio.
int BestDashAudio(const DashManifest& manifest) {
  int best = -1;
  for (std::size_t i = 0; i < manifest.representations.size(); ++i) {
    const DashRepresentation& r = manifest.representations[i];
    if (r.kind != "audio") continue;
    if (best < 0 || r.bandwidth > manifest.representations[static_cast<std::size_t>(best)].bandwidth)
      best = static_cast<int>(i);
  }
  return best;
}
