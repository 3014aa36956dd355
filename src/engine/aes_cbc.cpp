/*
 * Decrypts AES-128-CBC through OpenSSL's EVP functions, looked up in libcrypto at run time. One
 * table of function pointers, filled on first use, serves all decryptors; if the library or a
 * needed function is absent, Available and Begin return false. A decryptor takes Begin, then
 * Update for each piece of data, then End, carrying its state in one cipher context and appending
 * the output to the caller's string.
 */
#include "engine/aes_cbc.h"

#include <dlfcn.h>
#include <openssl/evp.h>

#include <algorithm>

namespace {

constexpr const char* kCryptoLibrary = "libcrypto.so.3";

struct Crypto {
  decltype(&EVP_CIPHER_CTX_new) newContext = nullptr;
  decltype(&EVP_CIPHER_CTX_free) freeContext = nullptr;
  decltype(&EVP_aes_128_cbc) aes128Cbc = nullptr;
  decltype(&EVP_DecryptInit_ex) init = nullptr;
  decltype(&EVP_DecryptUpdate) update = nullptr;
  decltype(&EVP_DecryptFinal_ex) finish = nullptr;
  bool ok = false;
};

template <typename Function>
void Find(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
}

const Crypto& Functions() {
  // Filled once, even when threads arrive together; a failed load is not tried again. The library
  // is never closed, so the pointers stay valid.
  static const Crypto crypto = [] {
    Crypto c;
    void* library = dlopen(kCryptoLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) return c;
    Find(library, "EVP_CIPHER_CTX_new", c.newContext);
    Find(library, "EVP_CIPHER_CTX_free", c.freeContext);
    Find(library, "EVP_aes_128_cbc", c.aes128Cbc);
    Find(library, "EVP_DecryptInit_ex", c.init);
    Find(library, "EVP_DecryptUpdate", c.update);
    Find(library, "EVP_DecryptFinal_ex", c.finish);
    c.ok = c.newContext && c.freeContext && c.aes128Cbc && c.init && c.update && c.finish;
    return c;
  }();
  return crypto;
}

}  // namespace

AesCbcDecryptor::~AesCbcDecryptor() {
  if (context_) Functions().freeContext(static_cast<EVP_CIPHER_CTX*>(context_));
}

bool AesCbcDecryptor::Available() { return Functions().ok; }

bool AesCbcDecryptor::Begin(const Block& key, const Block& iv) {
  const Crypto& c = Functions();
  if (!c.ok) return false;
  // A later Begin reuses the context and starts it over with the new key and iv.
  if (!context_) context_ = c.newContext();
  return context_ && c.init(static_cast<EVP_CIPHER_CTX*>(context_), c.aes128Cbc(), nullptr, key.data(), iv.data()) == 1;
}

bool AesCbcDecryptor::Update(const unsigned char* data, std::size_t size, std::string& out) {
  const Crypto& c = Functions();
  while (size > 0) {
    // EVP counts in int; a block more than given may come out.
    const int chunk = static_cast<int>(std::min<std::size_t>(size, 1 << 24));
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(chunk) + 16);
    int produced = 0;
    if (c.update(static_cast<EVP_CIPHER_CTX*>(context_), reinterpret_cast<unsigned char*>(out.data() + at), &produced,
                 data, chunk) != 1) {
      out.resize(at);
      return false;
    }
    // With EVP's default padding the last whole block is held back: a first 16 bytes produce 0
    // here.
    out.resize(at + static_cast<std::size_t>(produced));
    data += chunk;
    size -= static_cast<std::size_t>(chunk);
  }
  return true;
}

bool AesCbcDecryptor::End(std::string& out) {
  const Crypto& c = Functions();
  const std::size_t at = out.size();
  out.resize(at + 16);
  int produced = 0;
  const bool ok = c.finish(static_cast<EVP_CIPHER_CTX*>(context_), reinterpret_cast<unsigned char*>(out.data() + at),
                           &produced) == 1;
  // Finishing fails on a partial block or bad padding; out then returns to its earlier length.
  out.resize(at + (ok ? static_cast<std::size_t>(produced) : 0));
  return ok;
}
