#include "engine/piece_pipe.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/aes_cbc.h"
#include "engine/web_address.h"

namespace {

constexpr std::size_t kFileBlock = 1024 * 1024;
constexpr int kSendBuffer = 4 * 1024 * 1024;  // the kernel caps it at what it allows
constexpr std::size_t kMaxKeyBytes = 64;

bool SendAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// What ffmpeg can read from a pipe as it comes: MPEG-TS (a sync byte every 188 bytes) or an ISO media file
// that starts with its header box.
bool StartsAsMpegTs(std::string_view bytes) {
  return !bytes.empty() && static_cast<unsigned char>(bytes[0]) == 0x47 &&
         (bytes.size() <= 188 || static_cast<unsigned char>(bytes[188]) == 0x47);
}

bool StartsAsMp4(std::string_view bytes) {
  if (bytes.size() < 8) return false;
  const std::string_view box = bytes.substr(4, 4);
  return box == "ftyp" || box == "styp" || box == "moov" || box == "sidx";
}

}  // namespace

PiecePipe::PiecePipe(std::vector<std::vector<PipedPiece>> streams, std::vector<std::string> paths, PieceMemory& memory,
                     std::vector<Format> formats)
    : streams_(std::move(streams)),
      formats_(std::move(formats)),
      paths_(std::move(paths)),
      memory_(memory),
      isKey_(paths_.size(), false),
      arrived_(paths_.size()),
      keys_(paths_.size()) {
  for (const auto& stream : streams_)
    for (const PipedPiece& piece : stream)
      if (piece.key != PipedPiece::kClear && piece.key < isKey_.size()) isKey_[piece.key] = true;
}

PiecePipe::~PiecePipe() {
  Abort();
  Finish();
  for (int fd : ours_)
    if (fd >= 0) ::close(fd);
  for (auto& piece : arrived_)
    if (piece && !piece->inFile) memory_.Release(static_cast<std::int64_t>(piece->bytes.size()));
}

bool PiecePipe::Open(std::vector<int>& theirs) {
  for (std::size_t i = 0; i < streams_.size(); ++i) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
      for (int fd : theirs) ::close(fd);
      theirs.clear();
      return false;
    }
    // Large sends: ffmpeg wakes for whole blocks rather than for each page.
    ::setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &kSendBuffer, sizeof kSendBuffer);
    ::shutdown(ends[0], SHUT_RD);
    ours_.push_back(ends[0]);
    theirs.push_back(ends[1]);
  }
  return true;
}

void PiecePipe::Start() {
  for (std::size_t i = 0; i < streams_.size(); ++i) writers_.emplace_back([this, i] { Write(i); });
}

bool PiecePipe::Arrived(std::size_t file, HeldPiece piece) {
  if (file >= arrived_.size()) return false;
  std::string key;
  if (isKey_[file]) {
    // A key is small and read by any stream at any time: kept as bytes, its memory given back at once.
    if (piece.inFile) {
      const int fd = ::open(paths_[file].c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
      char buffer[kMaxKeyBytes + 1];
      const ssize_t n = fd < 0 ? -1 : ::read(fd, buffer, sizeof buffer);
      if (fd >= 0) ::close(fd);
      if (n > 0) key.assign(buffer, static_cast<std::size_t>(n));
    } else {
      key = piece.bytes;
      memory_.Release(static_cast<std::int64_t>(piece.bytes.size()));
    }
  }
  {
    std::lock_guard lock(mutex_);
    if (early_) {
      if (!piece.inFile && !isKey_[file]) memory_.Release(static_cast<std::int64_t>(piece.bytes.size()));
      return false;
    }
    if (isKey_[file])
      keys_[file] = std::move(key);
    else
      arrived_[file] = std::move(piece);
  }
  changed_.notify_all();
  return true;
}

bool PiecePipe::EndedEarly() const {
  std::lock_guard lock(mutex_);
  return early_.has_value();
}

void PiecePipe::EndEarly(End why) {
  {
    std::lock_guard lock(mutex_);
    if (!early_) early_ = why;
  }
  changed_.notify_all();
  // A writer blocked in a send returns from it.
  for (int fd : ours_) ::shutdown(fd, SHUT_RDWR);
}

void PiecePipe::Abort() { EndEarly(End::Aborted); }

PiecePipe::End PiecePipe::Finish() {
  for (std::thread& writer : writers_) writer.join();
  writers_.clear();
  std::lock_guard lock(mutex_);
  return early_.value_or(End::Written);
}

std::optional<HeldPiece> PiecePipe::Take(std::size_t file) {
  std::unique_lock lock(mutex_);
  const bool starving = !early_ && !arrived_[file];
  if (starving) memory_.Starve(1);
  changed_.wait(lock, [&] { return early_ || arrived_[file]; });
  if (starving) memory_.Starve(-1);
  if (early_) return std::nullopt;
  std::optional<HeldPiece> piece = std::move(arrived_[file]);
  arrived_[file].reset();
  return piece;
}

std::optional<std::string> PiecePipe::KeyOf(std::size_t file) {
  std::unique_lock lock(mutex_);
  const bool starving = !early_ && !keys_[file];
  if (starving) memory_.Starve(1);
  changed_.wait(lock, [&] { return early_ || keys_[file]; });
  if (starving) memory_.Starve(-1);
  if (early_) return std::nullopt;
  return keys_[file];
}

void PiecePipe::Write(std::size_t stream) {
  const int fd = ours_[stream];
  bool looked = false;
  AesCbcDecryptor decryptor;
  std::string clear;
  // Sends one piece's bytes in the clear, first checking that the stream starts as ffmpeg can read it.
  auto send = [&](std::string_view bytes) -> bool {
    if (bytes.empty()) return true;
    if (!looked) {
      looked = true;
      const bool readable = stream < formats_.size()
                                ? (formats_[stream] == Format::MpegTs ? StartsAsMpegTs(bytes) : StartsAsMp4(bytes))
                                : StartsAsMpegTs(bytes) || StartsAsMp4(bytes);
      if (!readable) {
        EndEarly(End::NotFit);
        return false;
      }
    }
    if (SendAll(fd, bytes.data(), bytes.size())) return true;
    EndEarly(End::Broken);
    return false;
  };
  for (const PipedPiece& piece : streams_[stream]) {
    std::optional<HeldPiece> held = Take(piece.file);
    if (!held) return;
    const bool encrypted = piece.key != PipedPiece::kClear;
    if (encrypted) {
      const std::optional<std::string> key = KeyOf(piece.key);
      if (!key) return;
      AesBlock block{};
      if (key->size() != block.size()) return EndEarly(End::NotFit);
      std::memcpy(block.data(), key->data(), block.size());
      if (!decryptor.Begin(block, piece.iv)) return EndEarly(End::NotFit);
    }
    if (!held->inFile) {
      std::string bytes = std::move(held->bytes);
      // Given back once sent: until then the bytes (or their clear text) are still held.
      struct GiveBack {
        PieceMemory& memory;
        std::string& bytes;
        std::int64_t size;
        ~GiveBack() {
          memory.Release(size);
          memory.Recycle(std::move(bytes));
        }
      } giveBack{memory_, bytes, static_cast<std::int64_t>(bytes.size())};
      if (encrypted) {
        clear.clear();
        if (!decryptor.Update(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), clear) ||
            !decryptor.End(clear))
          return EndEarly(End::NotFit);
        std::string().swap(bytes);
      }
      if (!send(encrypted ? clear : bytes)) return;
      continue;
    }
    const int in = ::open(paths_[piece.file].c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) return EndEarly(End::Broken);
    std::string block(kFileBlock, '\0');
    bool ok = true;
    while (ok) {
      const ssize_t n = ::read(in, block.data(), block.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        ok = false;
        EndEarly(End::Broken);
        break;
      }
      if (n == 0) break;
      const std::string_view got(block.data(), static_cast<std::size_t>(n));
      if (!encrypted) {
        ok = send(got);
        continue;
      }
      clear.clear();
      if (!decryptor.Update(reinterpret_cast<const unsigned char*>(got.data()), got.size(), clear)) {
        ok = false;
        EndEarly(End::NotFit);
        break;
      }
      ok = send(clear);
    }
    ::close(in);
    ::unlink(paths_[piece.file].c_str());  // its bytes are with ffmpeg: no need to keep them twice
    if (!ok) return;
    if (encrypted) {
      clear.clear();
      if (!decryptor.End(clear)) return EndEarly(End::NotFit);
      if (!send(clear)) return;
    }
  }
  // The end of this input for ffmpeg.
  ::shutdown(fd, SHUT_WR);
}

// --- HLS ----------------------------------------------------------------------------------------------

namespace {

// The value of one attribute of a tag's attribute list, quotes taken off; nullopt when it is not there.
std::optional<std::string> Attribute(std::string_view list, std::string_view name) {
  std::size_t at = 0;
  while (at < list.size()) {
    const std::size_t equals = list.find('=', at);
    if (equals == std::string_view::npos) return std::nullopt;
    std::string_view key = list.substr(at, equals - at);
    while (!key.empty() && (key.front() == ' ' || key.front() == ',')) key.remove_prefix(1);
    std::size_t end;
    std::string_view value;
    if (equals + 1 < list.size() && list[equals + 1] == '"') {
      const std::size_t close = list.find('"', equals + 2);
      if (close == std::string_view::npos) return std::nullopt;
      value = list.substr(equals + 2, close - equals - 2);
      end = list.find(',', close);
    } else {
      end = list.find(',', equals + 1);
      value = list.substr(equals + 1, (end == std::string_view::npos ? list.size() : end) - equals - 1);
    }
    if (key == name) return std::string(value);
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return std::nullopt;
}

// IV=0x followed by 32 hex digits.
bool ReadIv(const std::string& text, AesBlock& iv) {
  if (text.size() != 34 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
  for (std::size_t i = 0; i < iv.size(); ++i) {
    unsigned value = 0;
    for (std::size_t j = 0; j < 2; ++j) {
      const char c = text[2 + 2 * i + j];
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
      if (digit < 0) return false;
      value = value * 16 + static_cast<unsigned>(digit);
    }
    iv[i] = static_cast<unsigned char>(value);
  }
  return true;
}

}  // namespace

std::vector<HlsPiece> ReadHlsPieces(std::string_view text, const std::string& base) {
  std::vector<HlsPiece> pieces;
  bool anySegment = false, anyInit = false;
  std::uint64_t sequence = 0;
  double seconds = 0;
  std::string keyAddress;
  std::optional<AesBlock> keyIv;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty()) continue;
    if (line[0] != '#') {
      HlsPiece piece;
      piece.address = ResolveAddress(base, line);
      if (!IsWebAddress(piece.address)) return {};
      piece.seconds = seconds;
      piece.keyAddress = keyAddress;
      if (keyIv) {
        piece.iv = *keyIv;
      } else {
        // Without an IV of its own, a segment's IV is its media sequence number.
        for (std::size_t i = 0; i < 8; ++i) piece.iv[15 - i] = static_cast<unsigned char>(sequence >> (8 * i));
      }
      pieces.push_back(std::move(piece));
      anySegment = true;
      seconds = 0;
      ++sequence;
      continue;
    }
    const std::size_t colon = line.find(':');
    const std::string_view tag = line.substr(0, colon);
    const std::string_view value = colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
    if (tag == "#EXTINF") {
      seconds = std::atof(std::string(value.substr(0, value.find(','))).c_str());
      if (!(seconds >= 0)) seconds = 0;
    } else if (tag == "#EXT-X-MEDIA-SEQUENCE") {
      sequence = std::strtoull(std::string(value).c_str(), nullptr, 10);
    } else if (tag == "#EXT-X-BYTERANGE" || tag == "#EXT-X-DISCONTINUITY" || tag == "#EXT-X-GAP") {
      return {};
    } else if (tag == "#EXT-X-KEY") {
      const std::string method = Attribute(value, "METHOD").value_or("");
      const std::string format = Attribute(value, "KEYFORMAT").value_or("identity");
      if (method == "NONE") {
        keyAddress.clear();
        keyIv.reset();
        continue;
      }
      const std::optional<std::string> uri = Attribute(value, "URI");
      if (method != "AES-128" || format != "identity" || !uri) return {};
      keyAddress = ResolveAddress(base, *uri);
      if (!IsWebAddress(keyAddress)) return {};
      keyIv.reset();
      if (const std::optional<std::string> iv = Attribute(value, "IV")) {
        AesBlock block{};
        if (!ReadIv(*iv, block)) return {};
        keyIv = block;
      }
    } else if (tag == "#EXT-X-MAP") {
      const std::optional<std::string> uri = Attribute(value, "URI");
      if (anySegment || anyInit || !keyAddress.empty() || !uri || Attribute(value, "BYTERANGE")) return {};
      HlsPiece init;
      init.use = HlsPiece::Use::Init;
      init.address = ResolveAddress(base, *uri);
      if (!IsWebAddress(init.address)) return {};
      pieces.push_back(std::move(init));
      anyInit = true;
    }
  }
  if (!anySegment) return {};
  return pieces;
}
