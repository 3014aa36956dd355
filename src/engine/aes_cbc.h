#pragma once
// AES-128-CBC decryption with PKCS#7 padding, as HLS encrypts whole segments. libcrypto is opened at the
// first use rather than linked, so that the window starts without it (libcurl, which needs it too, is opened
// the same way there).
#include <array>
#include <cstddef>
#include <string>

class AesCbcDecryptor {
 public:
  using Block = std::array<unsigned char, 16>;

  AesCbcDecryptor() = default;
  ~AesCbcDecryptor();
  AesCbcDecryptor(const AesCbcDecryptor&) = delete;
  AesCbcDecryptor& operator=(const AesCbcDecryptor&) = delete;

  // Whether libcrypto could be opened; when not, nothing here works.
  static bool Available();

  // Starts a piece with its key and initialisation vector; false when libcrypto is missing.
  bool Begin(const Block& key, const Block& iv);
  // Appends the clear text of `size` more bytes to `out` (all but the last block, which may be padding).
  bool Update(const unsigned char* data, std::size_t size, std::string& out);
  // Appends the last block without its padding; false when the padding is wrong (a wrong key, a cut piece).
  bool End(std::string& out);

 private:
  void* context_ = nullptr;
};
