/*
 * Resolves references to absolute addresses, tests for a web scheme, and strips or detects logins;
 * all but the scheme test go through libcurl's URL parser. Each parsing call uses its own CURLU
 * handle, so no parse state carries over. Input the parser rejects gives an empty string or false.
 */
#include "engine/web_address.h"

#include <curl/curl.h>

#include <memory>

#include "engine/ascii_text.h"

namespace {

struct CurlUrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

}  // namespace

std::string ResolveAddress(std::string_view base, std::string_view reference) {
  // Runs once, on the first call; if it fails, every later call returns empty.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  std::string relative(Trim(reference, kHtmlSpaces));
  // An embedded NUL would cut the address short at c_str().
  if (!ready || relative.empty() || relative.find('\0') != std::string::npos) return {};
  std::unique_ptr<CURLU, CurlUrlDeleter> url(curl_url());
  if (!url) return {};
  const unsigned flags = CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE;
  std::string start(base);
  if (start.find('\0') != std::string::npos ||
      curl_url_set(url.get(), CURLUPART_URL, start.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    // Without a usable base only an absolute address resolves.
    url.reset(curl_url());
    if (!url) return {};
  }
  if (curl_url_set(url.get(), CURLUPART_URL, relative.c_str(), flags) != CURLUE_OK) return {};
  char* resolved = nullptr;
  if (curl_url_get(url.get(), CURLUPART_URL, &resolved, 0) != CURLUE_OK || !resolved) return {};
  std::string out(resolved);
  curl_free(resolved);
  return out;
}

bool IsWebAddress(std::string_view address) {
  return StartsWithNoCase(address, "http://") || StartsWithNoCase(address, "https://");
}

std::string RefererOf(const std::string& address) {
  if (address.empty()) return {};
  CURLU* url = curl_url();
  std::string referer;
  if (curl_url_set(url, CURLUPART_URL, address.c_str(), 0) == CURLUE_OK) {
    curl_url_set(url, CURLUPART_USER, nullptr, 0);
    curl_url_set(url, CURLUPART_PASSWORD, nullptr, 0);
    curl_url_set(url, CURLUPART_OPTIONS, nullptr, 0);
    curl_url_set(url, CURLUPART_FRAGMENT, nullptr, 0);
    char* text = nullptr;
    if (curl_url_get(url, CURLUPART_URL, &text, 0) == CURLUE_OK && text) referer = text;
    curl_free(text);
  }
  curl_url_cleanup(url);
  return referer;
}

bool HasCredentials(const std::string& address) {
  CURLU* url = curl_url();
  bool has = false;
  if (curl_url_set(url, CURLUPART_URL, address.c_str(), 0) == CURLUE_OK) {
    for (CURLUPart part : {CURLUPART_USER, CURLUPART_PASSWORD}) {
      char* value = nullptr;
      // A part that is present but empty does not count.
      if (curl_url_get(url, part, &value, 0) == CURLUE_OK && value && *value) has = true;
      curl_free(value);
    }
  }
  curl_url_cleanup(url);
  return has;
}
