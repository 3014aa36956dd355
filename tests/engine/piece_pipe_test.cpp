// Pieces fetched out of order from a loopback server reach their streams in order, decrypted, whether they
// waited in memory or in files; and which HLS media playlists can be read as one stream.
#include "engine/piece_pipe.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "common/test_server.h"

namespace fs = std::filesystem;

namespace {

std::string Hex(const AesBlock& block) {
  std::string text;
  char digits[3];
  for (unsigned char byte : block) {
    std::snprintf(digits, sizeof digits, "%02x", byte);
    text += digits;
  }
  return text;
}

// Encrypted by the openssl program, not by the code under test.
std::string Encrypt(const TempDir& dir, const std::string& clear, const AesBlock& key, const AesBlock& iv) {
  WriteFileBytes(dir.File("clear"), clear);
  const std::string command = "openssl enc -aes-128-cbc -K " + Hex(key) + " -iv " + Hex(iv) + " -in '" +
                              dir.File("clear") + "' -out '" + dir.File("secret") + "'";
  if (std::system(command.c_str()) != 0) return {};
  return ReadFileBytes(dir.File("secret"));
}

// A piece that reads as MPEG-TS: packets of 188 bytes, each a sync byte and then the piece's own text.
std::string TsPiece(int stream, int number, std::size_t packets) {
  std::string bytes;
  for (std::size_t p = 0; p < packets; ++p) {
    std::string packet(188, static_cast<char>('a' + (number + p) % 26));
    packet[0] = '\x47';
    const std::string label = std::to_string(stream) + "/" + std::to_string(number) + "/" + std::to_string(p);
    packet.replace(1, label.size(), label);
    bytes += packet;
  }
  return bytes;
}

// Reads one socket to its end on a thread of its own.
class Reader {
 public:
  explicit Reader(int fd)
      : fd_(fd), thread_([this] {
          char buffer[65536];
          ssize_t n;
          while ((n = ::read(fd_, buffer, sizeof buffer)) > 0) bytes_.append(buffer, static_cast<std::size_t>(n));
        }) {}
  ~Reader() {
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  const std::string& Bytes() {
    if (thread_.joinable()) thread_.join();
    return bytes_;
  }

 private:
  int fd_;
  std::string bytes_;
  std::thread thread_;
};

struct Outcome {
  SegmentEnd fetched;
  PiecePipe::End written;
  std::vector<std::string> streams;
  std::int64_t heldAfter;
};

// Fetches the files through a pipe of the given streams, the memory bounded as given.
Outcome FetchThroughPipe(const std::vector<SegmentFile>& files, std::vector<std::vector<PipedPiece>> streams,
                         std::int64_t memoryLimit, std::vector<PiecePipe::Format> formats = {}) {
  PieceMemory memory(memoryLimit);
  std::vector<std::string> paths;
  for (const SegmentFile& f : files) paths.push_back(f.path);
  Outcome outcome{};
  std::vector<std::unique_ptr<Reader>> readers;
  {
    PiecePipe pipe(std::move(streams), paths, memory, std::move(formats));
    std::vector<int> theirs;
    EXPECT_TRUE(pipe.Open(theirs));
    for (int fd : theirs) readers.push_back(std::make_unique<Reader>(fd));
    pipe.Start();
    SegmentFetch fetch;
    fetch.files = files;
    fetch.connections = 4;
    fetch.memory = &memory;
    fetch.arrived = [&pipe](std::size_t index, HeldPiece piece) { return pipe.Arrived(index, std::move(piece)); };
    fetch.stopRequested = [&pipe] { return pipe.EndedEarly(); };
    outcome.fetched = FetchSegments(fetch).end;
    if (outcome.fetched != SegmentEnd::Complete) pipe.Abort();
    outcome.written = pipe.Finish();
  }
  for (auto& reader : readers) outcome.streams.push_back(reader->Bytes());
  outcome.heldAfter = memory.Held();
  return outcome;
}

TEST(PiecePipe, PiecesReachTheirStreamsInOrderDecryptedWhereverTheyWaited) {
  TestServer server;
  TempDir scratch;
  ScopedEnv noProxy("no_proxy", "*");
  const AesBlock key = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  server.Route("/key", {.body = std::string(key.begin(), key.end()), .contentType = "application/octet-stream"});
  // Two streams of six pieces each; the first pieces are answered late, so that later ones arrive first.
  // The second stream's odd pieces are encrypted, each with an IV of its own.
  std::vector<std::string> expected(2);
  struct Served {
    std::string path;
    int stream;
    PipedPiece piece;
  };
  std::vector<Served> served;
  for (int number = 0; number < 6; ++number) {
    for (int stream = 0; stream < 2; ++stream) {
      const std::string clear = TsPiece(stream, number, 40 + 13 * number);
      expected[stream] += clear;
      std::string body = clear;
      PipedPiece piece;
      if (stream == 1 && number % 2 == 1) {
        piece.iv[15] = static_cast<unsigned char>(number);
        piece.iv[0] = 0x5a;
        body = Encrypt(scratch, clear, key, piece.iv);
        ASSERT_FALSE(body.empty());
        piece.key = 0;
      }
      const std::string path = "/s" + std::to_string(stream) + "/" + std::to_string(number);
      server.Route(path, {.body = body, .contentType = "video/mp2t", .chunkDelayMs = number < 2 ? 300 : 0});
      served.push_back({path, stream, piece});
    }
  }
  // A small bound holds some pieces in memory and sends the rest to files; a bound of nothing sends all.
  for (std::int64_t limit : {std::int64_t{64} << 20, std::int64_t{20000}, std::int64_t{0}}) {
    SCOPED_TRACE(limit);
    TempDir folder;
    std::vector<SegmentFile> files = {{server.Url("/key"), folder.File("key"), 0}};
    std::vector<std::vector<PipedPiece>> streams(2);
    for (const Served& s : served) {
      PipedPiece piece = s.piece;
      piece.file = files.size();
      files.push_back({server.Url(s.path), folder.File("piece" + std::to_string(files.size())), 1});
      streams[static_cast<std::size_t>(s.stream)].push_back(piece);
    }
    const Outcome outcome = FetchThroughPipe(files, std::move(streams), limit);
    EXPECT_EQ(outcome.fetched, SegmentEnd::Complete);
    EXPECT_EQ(outcome.written, PiecePipe::End::Written);
    ASSERT_EQ(outcome.streams.size(), 2u);
    EXPECT_TRUE(outcome.streams[0] == expected[0]) << "stream 0 differs";
    EXPECT_TRUE(outcome.streams[1] == expected[1]) << "stream 1 differs";
    EXPECT_EQ(outcome.heldAfter, 0) << "memory not given back";
    // Pieces that waited in files are gone once written; only the key may stay.
    for (const auto& entry : fs::directory_iterator(folder.Path()))
      EXPECT_EQ(entry.path().filename(), "key") << entry.path();
  }
}

TEST(PiecePipe, AStreamFfmpegCannotReadAsItComesIsRefusedBeforeAnyByte) {
  TestServer server;
  TempDir folder;
  ScopedEnv noProxy("no_proxy", "*");
  struct Case {
    const char* name;
    std::string first;
    std::vector<PiecePipe::Format> formats;
  } cases[] = {
      {"an error page", "<html><body>Not found</body></html>", {}},
      {"packed audio", std::string("ID3\x04\0\0\0\0\0\x10", 10) + std::string(600, '\xff'), {}},
      {"a broken transport stream", "\x47" + std::string(400, 'x'), {}},
      {"a transport stream where fragmented MP4 was announced", TsPiece(0, 0, 3), {PiecePipe::Format::Mp4}},
      {"an MP4 header where a transport stream was announced",
       std::string("\0\0\0\x10"
                   "ftypisom\0\0\0\0",
                   16),
       {PiecePipe::Format::MpegTs}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.Route("/first", {.body = c.first});
    server.Route("/second", {.body = TsPiece(0, 1, 4)});
    std::vector<SegmentFile> files = {{server.Url("/first"), folder.File("a"), 1},
                                      {server.Url("/second"), folder.File("b"), 1}};
    PipedPiece first, second;
    second.file = 1;
    const Outcome outcome = FetchThroughPipe(files, {{first, second}}, 1 << 20, c.formats);
    EXPECT_EQ(outcome.written, PiecePipe::End::NotFit);
    EXPECT_EQ(outcome.streams.at(0), "");
    EXPECT_EQ(outcome.heldAfter, 0);
  }
}

TEST(HlsPieces, SegmentsThatFollowOneAnotherAreReadWithTheirKeysAndIvs) {
  const std::string base = "http://media.test/v/index.m3u8";
  const std::string text =
      "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXT-X-MEDIA-SEQUENCE:300\n"
      "#EXTINF:4.0,\na.ts\n"
      "#EXT-X-KEY:METHOD=AES-128,URI=\"../key?id=1,2\",IV=0x000102030405060708090A0B0C0D0E0F\n"
      "#EXTINF:3.5,\nb.ts\n"
      "#EXT-X-KEY:METHOD=AES-128,URI=\"https://keys.test/k\"\n"
      "#EXTINF:2,\nc.ts\n"
      "#EXT-X-KEY:METHOD=NONE\n"
      "#EXTINF:1,\r\nhttp://cdn.test/d.ts\r\n#EXT-X-ENDLIST\n";
  const std::vector<HlsPiece> pieces = ReadHlsPieces(text, base);
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_EQ(pieces[0].address, "http://media.test/v/a.ts");
  EXPECT_EQ(pieces[0].seconds, 4.0);
  EXPECT_EQ(pieces[0].keyAddress, "");
  EXPECT_EQ(pieces[1].keyAddress, "http://media.test/key?id=1,2");
  EXPECT_EQ(Hex(pieces[1].iv), "000102030405060708090a0b0c0d0e0f");
  EXPECT_EQ(pieces[1].seconds, 3.5);
  // No IV given: the media sequence number, 300 + 2.
  EXPECT_EQ(pieces[2].keyAddress, "https://keys.test/k");
  EXPECT_EQ(Hex(pieces[2].iv), "0000000000000000000000000000012e");
  EXPECT_EQ(pieces[3].address, "http://cdn.test/d.ts");
  EXPECT_EQ(pieces[3].keyAddress, "");

  const std::vector<HlsPiece> fragmented =
      ReadHlsPieces("#EXTM3U\n#EXT-X-MAP:URI=\"init.mp4\"\n#EXTINF:2,\n1.m4s\n#EXTINF:2,\n2.m4s\n", base);
  ASSERT_EQ(fragmented.size(), 3u);
  EXPECT_EQ(fragmented[0].use, HlsPiece::Use::Init);
  EXPECT_EQ(fragmented[0].address, "http://media.test/v/init.mp4");
  EXPECT_EQ(fragmented[2].use, HlsPiece::Use::Segment);
}

TEST(HlsPieces, PlaylistsThatAreNoSimpleSequenceAreLeftToTheJoinOfFiles) {
  const std::string base = "http://media.test/v/index.m3u8";
  const char* cases[] = {
      "#EXTM3U\n#EXTINF:2,\n#EXT-X-BYTERANGE:1000@0\nall.ts\n",
      "#EXTM3U\n#EXTINF:2,\na.ts\n#EXT-X-DISCONTINUITY\n#EXTINF:2,\nad.ts\n",
      "#EXTM3U\n#EXTINF:2,\na.ts\n#EXT-X-GAP\n#EXTINF:2,\nb.ts\n",
      "#EXTM3U\n#EXTINF:2,\na.ts\n#EXT-X-MAP:URI=\"init.mp4\"\n#EXTINF:2,\nb.m4s\n",
      "#EXTM3U\n#EXT-X-MAP:URI=\"i1.mp4\"\n#EXT-X-MAP:URI=\"i2.mp4\"\n#EXTINF:2,\nb.m4s\n",
      "#EXTM3U\n#EXT-X-MAP:URI=\"init.mp4\",BYTERANGE=\"700@0\"\n#EXTINF:2,\nb.m4s\n",
      "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\"\n#EXT-X-MAP:URI=\"init.mp4\"\n#EXTINF:2,\nb.m4s\n",
      "#EXTM3U\n#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"k\"\n#EXTINF:2,\na.ts\n",
      "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\",KEYFORMAT=\"com.vendor\"\n#EXTINF:2,\na.ts\n",
      "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\",IV=0x12\n#EXTINF:2,\na.ts\n",
      "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128\n#EXTINF:2,\na.ts\n",
      "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"file:///etc/key\"\n#EXTINF:2,\na.ts\n",
      "#EXTM3U\n#EXTINF:2,\nfile:///etc/passwd\n",
      "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-ENDLIST\n",
  };
  for (const char* text : cases) EXPECT_TRUE(ReadHlsPieces(text, base).empty()) << text;
}

}  // namespace
