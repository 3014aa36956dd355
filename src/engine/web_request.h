#pragma once
// Every request of the engine reaches the web only: a page, a redirect or a playlist can never make it
// read a local file or speak another protocol; and it trusts the certificates the user trusts.
#include <curl/curl.h>

#include <cstdlib>
#include <string>

// A private certificate authority (a company's TLS proxy) is trusted as the curl tool trusts one:
// CURL_CA_BUNDLE, else SSL_CERT_FILE names the bundle, SSL_CERT_DIR a folder; empty for the system's.
inline std::string TrustedBundle() {
  for (const char* name : {"CURL_CA_BUNDLE", "SSL_CERT_FILE"})
    if (const char* value = std::getenv(name); value && *value) return value;
  return {};
}
inline std::string TrustedFolder() {
  const char* value = std::getenv("SSL_CERT_DIR");
  return value && *value ? value : "";
}

inline void LimitToWeb(CURL* handle, long maxRedirects) {
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, maxRedirects);
  if (const std::string bundle = TrustedBundle(); !bundle.empty())
    curl_easy_setopt(handle, CURLOPT_CAINFO, bundle.c_str());
  if (const std::string folder = TrustedFolder(); !folder.empty())
    curl_easy_setopt(handle, CURLOPT_CAPATH, folder.c_str());
}

// Failures that may pass: no connection yet, a connection that broke or went silent, a busy or overloaded
// server. A missing page, a refusal or an unknown host will answer the same next time.
inline bool IsPassingStatus(long status) {
  return status == 408 || status == 429 || status == 500 || status == 502 || status == 503 || status == 504;
}
inline bool IsPassingCode(CURLcode rc) {
  switch (rc) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return true;
    default:
      return false;
  }
}

// A header of the answer whose headers are in; empty when it has none.
inline std::string HeaderValue(CURL* h, const char* name) {
  curl_header* header = nullptr;
  if (curl_easy_header(h, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK || !header || !header->value) return {};
  return header->value;
}
