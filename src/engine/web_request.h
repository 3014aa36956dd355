#pragma once
// Every request of the engine reaches the web only: a page, a redirect or a playlist can never make it
// read a local file or speak another protocol.
#include <curl/curl.h>

inline void LimitToWeb(CURL* handle, long maxRedirects) {
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, maxRedirects);
}
