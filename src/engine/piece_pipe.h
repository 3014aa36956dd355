#pragma once
// Feeds the pieces of a stream to ffmpeg while later ones are still being fetched. Each stream (an HLS media
// playlist's init section and segments, a DASH Representation's init section and fragments) is written in
// order, AES-128 pieces decrypted, into a socket of its own whose other end ffmpeg reads as one input: the
// bytes of such pieces in order make one valid file (MPEG-TS, or fragmented MP4). Pieces that come early
// wait for their turn in memory or, when memory is short, in their files.
#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/segment_fetch.h"

using AesBlock = std::array<unsigned char, 16>;

// One piece as its stream writes it.
struct PipedPiece {
  static constexpr std::size_t kClear = static_cast<std::size_t>(-1);
  std::size_t file = 0;      // its index among the fetch's files
  std::size_t key = kClear;  // the file holding its AES-128 key; kClear: not encrypted
  AesBlock iv{};
};

class PiecePipe {
 public:
  enum class End {
    Written,  // every stream was written whole and closed
    NotFit,   // a stream is no MPEG-TS or MP4, or could not be decrypted here: a join of files must do
    Broken,   // ffmpeg stopped reading
    Aborted,  // Abort was called
  };

  // What a stream is to be: ffmpeg is told so, and a stream that starts otherwise does not fit.
  enum class Format { MpegTs, Mp4 };

  // paths: the files of the fetch, where a piece is when it was not held in memory. formats: one for each
  // stream; none: either.
  PiecePipe(std::vector<std::vector<PipedPiece>> streams, std::vector<std::string> paths, PieceMemory& memory,
            std::vector<Format> formats = {});
  ~PiecePipe();
  PiecePipe(const PiecePipe&) = delete;
  PiecePipe& operator=(const PiecePipe&) = delete;

  // Makes a socket for each stream; `theirs` receives the ends for ffmpeg, in stream order.
  bool Open(std::vector<int>& theirs);
  // Starts a writer for each stream.
  void Start();
  // A piece fetched whole (from the fetch's thread). False once writing has ended early.
  bool Arrived(std::size_t file, HeldPiece piece);
  // Whether a writer has ended before its stream was written: the fetch need not go on.
  bool EndedEarly() const;
  // Ends every writer as soon as it can; ffmpeg sees its inputs end.
  void Abort();
  // Waits for every writer; how the writing ended.
  End Finish();

 private:
  void Write(std::size_t stream);
  void EndEarly(End why);
  std::optional<HeldPiece> Take(std::size_t file);
  std::optional<std::string> KeyOf(std::size_t file);

  std::vector<std::vector<PipedPiece>> streams_;
  std::vector<Format> formats_;
  std::vector<std::string> paths_;
  PieceMemory& memory_;
  std::vector<bool> isKey_;
  std::vector<int> ours_;
  std::vector<std::thread> writers_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::optional<HeldPiece>> arrived_;
  std::vector<std::optional<std::string>> keys_;
  std::optional<End> early_;
};

// An HLS media playlist's pieces in the order one stream reads them.
struct HlsPiece {
  enum class Use { Init, Segment };
  Use use = Use::Segment;
  std::string address;     // resolved, on the web
  double seconds = 0;      // a segment's EXTINF
  std::string keyAddress;  // AES-128: where its key is; empty: in the clear
  AesBlock iv{};
};

// The pieces of a whole media playlist, when its segments simply follow one another: at most one init section,
// before the first segment and in the clear; no byte ranges, discontinuities or gaps; keys AES-128 or none.
// Empty otherwise.
std::vector<HlsPiece> ReadHlsPieces(std::string_view text, const std::string& base);
