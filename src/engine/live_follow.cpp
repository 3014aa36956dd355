#include "engine/live_follow.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string_view>
#include <thread>

#include "engine/playlist_parse.h"
#include "engine/segment_fetch.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPollInterval = std::chrono::milliseconds(100);
// TARGETDURATION is whole seconds; a playlist without one, or with a wild one, is read again within these.
constexpr double kShortestTarget = 1;
constexpr double kLongestTarget = 60;
constexpr double kTargetWhenNone = 10;

// Every piece any reading named, each under one local name, fetched once.
struct Piece {
  std::string address;
  std::string name;
  bool fetched = false;
};

class Pieces {
 public:
  std::size_t Name(const HlsReference& r) {
    auto [at, fresh] = index_.emplace(r.address, list_.size());
    if (fresh) list_.push_back({r.address, PieceName(r.use, list_.size(), r.address)});
    return at->second;
  }
  Piece& operator[](std::size_t i) { return list_[i]; }

 private:
  std::map<std::string, std::size_t> index_;
  std::vector<Piece> list_;
};

// One segment of a reading: its number in the stream and what playing it needs.
struct Segment {
  std::int64_t sequence = 0;
  std::string lines;    // its own tags (duration, byte range, discontinuity) and its local name
  std::string keyLine;  // the EXT-X-KEY in force, local; empty when none
  std::string mapLine;  // the EXT-X-MAP in force, local; empty when none
  double seconds = 0;
  std::vector<std::size_t> pieces;  // its own file, its key's, its init section's
};

struct Reading {
  bool ended = false;
  double target = 0;
  std::vector<Segment> segments;
};

std::string_view ValueOf(std::string_view line) {
  const std::size_t colon = line.find(':');
  return colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
}

bool HasUri(std::string_view line) { return line.find("URI=\"") != std::string_view::npos; }

// A media playlist's segments with their local names; false when it cannot be followed.
bool Read(const std::string& body, const std::string& base, Pieces& pieces, Reading& out) {
  std::vector<std::size_t> named;  // in the order the rewrite meets them
  const std::string local = RewriteHls(body, base, [&](const HlsReference& r) {
    named.push_back(pieces.Name(r));
    return pieces[named.back()].name;
  });
  if (local.empty()) return false;
  std::size_t next = 0;
  auto take = [&](std::size_t& piece) {
    if (next >= named.size()) return false;
    piece = named[next++];
    return true;
  };
  out = Reading();
  std::int64_t sequence = 0;
  std::string key, map, own;
  std::size_t keyPiece = SIZE_MAX, mapPiece = SIZE_MAX;
  double seconds = 0;
  std::size_t at = 0;
  while (at < local.size()) {
    std::size_t end = local.find('\n', at);
    if (end == std::string::npos) end = local.size();
    const std::string line = local.substr(at, end - at);
    at = end + 1;
    if (line.empty()) continue;
    if (line[0] != '#') {
      Segment segment{sequence++, own + line + "\n", key, map, seconds, {}};
      std::size_t piece = 0;
      if (!take(piece)) return false;
      segment.pieces.push_back(piece);
      if (keyPiece != SIZE_MAX) segment.pieces.push_back(keyPiece);
      if (mapPiece != SIZE_MAX) segment.pieces.push_back(mapPiece);
      out.segments.push_back(std::move(segment));
      own.clear();
      seconds = 0;
      continue;
    }
    const std::string tag = line.substr(0, line.find(':'));
    if (tag == "#EXT-X-MEDIA-SEQUENCE") {
      sequence = std::strtoll(std::string(ValueOf(line)).c_str(), nullptr, 10);
    } else if (tag == "#EXT-X-TARGETDURATION") {
      out.target = std::strtod(std::string(ValueOf(line)).c_str(), nullptr);
    } else if (tag == "#EXT-X-ENDLIST") {
      out.ended = true;
    } else if (tag == "#EXT-X-KEY") {
      const bool none = line.find("METHOD=NONE") != std::string::npos;
      key = none ? std::string() : line;
      keyPiece = SIZE_MAX;
      if (HasUri(line) && !take(keyPiece)) return false;
      if (none) keyPiece = SIZE_MAX;
    } else if (tag == "#EXT-X-MAP") {
      map = line;
      mapPiece = SIZE_MAX;
      if (HasUri(line) && !take(mapPiece)) return false;
    } else if (tag == "#EXTINF") {
      own += line + "\n";
      const std::string value(ValueOf(line));
      seconds = std::max(0.0, std::strtod(value.c_str(), nullptr));
    } else if (tag == "#EXT-X-BYTERANGE" || tag == "#EXT-X-DISCONTINUITY") {
      own += line + "\n";
    }
  }
  return next == named.size();
}

// An AES-128 key line without an IV takes the segment's number as its IV; the local playlist may skip
// numbers, so the IV is written out.
std::string KeyLineFor(const Segment& segment) {
  const std::string& line = segment.keyLine;
  if (line.empty() || line.find("METHOD=AES-128") == std::string::npos) return line;
  if (line.find(",IV=") != std::string::npos || line.find(":IV=") != std::string::npos) return line;
  char iv[64];
  std::snprintf(iv, sizeof iv, ",IV=0x%032" PRIx64, static_cast<std::uint64_t>(segment.sequence));
  return line + iv;
}

// One input as followed so far.
struct Track {
  std::string address;
  std::string body;
  bool ended = false;
  double target = 0;
  std::int64_t first = -1;  // the number of the first segment fetched
  std::int64_t next = -1;   // the number of the segment wanted next
  std::string lines;        // the local playlist's segments so far
  std::string keyLine, mapLine;
  double seconds = 0;
  int failures = 0;  // reads failed in a row

  void Append(const Segment& segment) {
    if (first < 0) {
      first = segment.sequence;
    } else if (segment.sequence != next && segment.lines.find("#EXT-X-DISCONTINUITY") == std::string::npos) {
      // Segments the server let go before they could be fetched: what follows does not join on.
      lines += "#EXT-X-DISCONTINUITY\n";
    }
    const std::string key = KeyLineFor(segment);
    if (key != keyLine) lines += (key.empty() ? std::string("#EXT-X-KEY:METHOD=NONE") : key) + "\n";
    keyLine = key;
    if (!segment.mapLine.empty() && segment.mapLine != mapLine) lines += segment.mapLine + "\n";
    mapLine = segment.mapLine;
    lines += segment.lines;
    seconds += segment.seconds;
    next = segment.sequence + 1;
  }

  std::string Playlist() const {
    const long target = std::lround(std::ceil(std::max(this->target, kShortestTarget)));
    return "#EXTM3U\n#EXT-X-TARGETDURATION:" + std::to_string(target) +
           "\n#EXT-X-MEDIA-SEQUENCE:" + std::to_string(std::max<std::int64_t>(first, 0)) + "\n" + lines +
           "#EXT-X-ENDLIST\n";
  }
};

LiveEnd FromSegments(SegmentEnd end) {
  switch (end) {
    case SegmentEnd::Complete:
      return LiveEnd::Complete;
    case SegmentEnd::Stopped:
      return LiveEnd::Stopped;
    case SegmentEnd::Untrusted:
      return LiveEnd::Untrusted;
    case SegmentEnd::Failed:
      break;
  }
  return LiveEnd::Failed;
}

bool WriteNew(const std::string& path, const std::string& text) {
  FILE* out = std::fopen(path.c_str(), "wbx");
  if (!out) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  return std::fclose(out) == 0 && written;
}

}  // namespace

LiveResult FollowLiveHls(const LiveFollow& follow) {
  LiveResult result;
  auto end = [&](LiveEnd how, std::string reason = {}) {
    result.end = how;
    if (!reason.empty()) result.reason = std::move(reason);
    return result;
  };
  auto stopped = [&] { return follow.stopRequested && follow.stopRequested(); };
  if (follow.inputs.empty() || !follow.reload) return end(LiveEnd::Failed);
  std::vector<Track> tracks;
  for (const LiveInput& input : follow.inputs) tracks.push_back({input.address, input.body});
  Pieces pieces;
  std::int64_t bytes = 0;
  auto lastNew = Clock::now();
  auto report = [&](double extraSeconds, std::int64_t extraBytes) {
    if (follow.progress)
      follow.progress(static_cast<std::int64_t>((tracks[0].seconds + extraSeconds) * 1000.0 + 0.5), bytes + extraBytes);
  };

  for (bool firstRound = true;; firstRound = false) {
    const auto roundStart = Clock::now();
    bool changed = false;
    std::vector<std::pair<std::size_t, Segment>> fresh;  // its track, the segment
    for (std::size_t i = 0; i < tracks.size(); ++i) {
      Track& track = tracks[i];
      if (track.ended) continue;
      if (!firstRound) {
        std::string body, at;
        const LiveEnd read = follow.reload(track.address, body, at, result.reason);
        // A read that fails for a moment is tried again at the next turn, as a segment is, while the stream
        // has not stalled.
        if (read == LiveEnd::Failed && track.failures < follow.retries) {
          ++track.failures;
          continue;
        }
        if (read != LiveEnd::Complete) return end(read);
        track.failures = 0;
        result.reason.clear();
        changed = changed || body != track.body;
        track.body = std::move(body);
        track.address = std::move(at);
      }
      const HlsPlaylist parsed = ParseHls(track.body, track.address);
      if (HlsIsProtected(parsed)) return end(LiveEnd::Protected);
      Reading reading;
      if (!parsed.valid || !parsed.variants.empty() || !Read(track.body, track.address, pieces, reading))
        return end(LiveEnd::Failed);
      track.ended = reading.ended;
      track.target = reading.target > 0 ? reading.target : kTargetWhenNone;
      for (Segment& segment : reading.segments)
        if (track.next < 0 || segment.sequence >= track.next) fresh.emplace_back(i, std::move(segment));
    }

    // The new segments' pieces, each once.
    SegmentFetch fetch;
    std::vector<std::size_t> fetching;
    for (const auto& [track, segment] : fresh) {
      for (std::size_t k = 0; k < segment.pieces.size(); ++k) {
        const std::size_t p = segment.pieces[k];
        if (pieces[p].fetched || std::find(fetching.begin(), fetching.end(), p) != fetching.end()) continue;
        fetching.push_back(p);
        // The first input's segments count as its media time.
        fetch.files.push_back(
            {pieces[p].address, follow.folder + "/" + pieces[p].name, k == 0 && track == 0 ? segment.seconds : 0});
      }
    }
    if (!fetch.files.empty()) {
      fetch.connections = follow.connections;
      fetch.retries = follow.retries;
      fetch.session = follow.session;
      fetch.referer = follow.referer;
      fetch.limiter = follow.limiter;
      fetch.stopRequested = follow.stopRequested;
      fetch.progress = [&](std::size_t, double seconds, std::int64_t got) { report(seconds, got); };
      const SegmentResult got = FetchSegments(fetch);
      if (got.end != SegmentEnd::Complete) return end(FromSegments(got.end), got.reason);
      bytes += got.bytes;
      for (std::size_t p : fetching) pieces[p].fetched = true;
    }
    for (const auto& [track, segment] : fresh) tracks[track].Append(segment);
    if (!fresh.empty()) lastNew = Clock::now();
    report(0, 0);

    if (std::all_of(tracks.begin(), tracks.end(), [](const Track& t) { return t.ended; })) {
      // An input that never had a segment leaves nothing to join.
      if (std::any_of(tracks.begin(), tracks.end(), [](const Track& t) { return t.first < 0; }))
        return end(LiveEnd::Failed);
      for (std::size_t i = 0; i < tracks.size(); ++i) {
        const std::string name = "live" + std::to_string(i) + ".m3u8";
        if (!WriteNew(follow.folder + "/" + name, tracks[i].Playlist())) return end(LiveEnd::Failed);
        result.playlists.push_back(name);
      }
      result.seconds = tracks[0].seconds;
      return end(LiveEnd::Complete);
    }

    // Read again after a target duration when the playlist changed, after half of one when it did not.
    double target = kLongestTarget;
    for (const Track& t : tracks)
      if (!t.ended) target = std::min(target, std::max(t.target, kShortestTarget));
    const double stallSeconds = target * std::max(1, follow.stallTargets);
    if (std::chrono::duration<double>(Clock::now() - lastNew).count() >= stallSeconds) {
      char words[96];
      std::snprintf(words, sizeof words, "the live stream brought no new segment for %.0f seconds", stallSeconds);
      return end(LiveEnd::Failed, words);
    }
    const auto wait = std::chrono::duration<double>(changed || firstRound ? target : target / 2);
    const auto due = roundStart + std::chrono::duration_cast<Clock::duration>(wait);
    while (Clock::now() < due) {
      if (stopped()) return end(LiveEnd::Stopped);
      std::this_thread::sleep_for(std::min<Clock::duration>(kPollInterval, due - Clock::now()));
    }
    if (stopped()) return end(LiveEnd::Stopped);
  }
}
