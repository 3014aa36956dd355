#include "engine/web_session.h"

#include <fstream>
#include <memory>

#include "engine/web_request.h"

namespace {

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};

}  // namespace

WebSession::WebSession() {
  InitCurlOnce();
  share_ = curl_share_init();
  if (!share_) return;
  // The segments of a stream come over several connections at once, each of which may set a cookie.
  curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &WebSession::Lock);
  curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &WebSession::Unlock);
  curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
}

WebSession::~WebSession() {
  if (share_) curl_share_cleanup(share_);
}

void WebSession::Lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  static_cast<WebSession*>(user)->locks_[data].lock();
}

void WebSession::Unlock(CURL*, curl_lock_data data, void* user) {
  static_cast<WebSession*>(user)->locks_[data].unlock();
}

void WebSession::SetUserAgent(std::string agent) {
  // A line break in a header's value would start another header.
  for (char& c : agent)
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  userAgent_ = std::move(agent);
}

std::string WebSession::Bundle() const { return caFile_.empty() ? TrustedBundle() : caFile_; }

bool WebSession::LoadCookies(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in || !share_) return false;
  std::unique_ptr<CURL, CurlDeleter> h(curl_easy_init());
  if (!h) return false;
  curl_easy_setopt(h.get(), CURLOPT_SHARE, share_);
  // Line by line through libcurl's own reader of the format: no file name is given to libcurl, so it
  // neither reads the file again at each request nor ever writes it.
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || (line[0] == '#' && line.rfind("#HttpOnly_", 0) != 0)) continue;
    curl_easy_setopt(h.get(), CURLOPT_COOKIELIST, line.c_str());
  }
  return !in.bad();
}

std::vector<std::string> WebSession::Cookies() const {
  std::vector<std::string> lines;
  std::unique_ptr<CURL, CurlDeleter> h(curl_easy_init());
  if (!h || !share_) return lines;
  curl_easy_setopt(h.get(), CURLOPT_SHARE, share_);
  curl_slist* list = nullptr;
  if (curl_easy_getinfo(h.get(), CURLINFO_COOKIELIST, &list) != CURLE_OK) return lines;
  for (curl_slist* at = list; at; at = at->next) lines.emplace_back(at->data);
  curl_slist_free_all(list);
  return lines;
}

void WebSession::Apply(CURL* handle) const {
  if (share_) {
    curl_easy_setopt(handle, CURLOPT_SHARE, share_);
    // The share holds the cookies; an empty file name turns the handle's cookie engine on and names no file.
    curl_easy_setopt(handle, CURLOPT_COOKIEFILE, "");
  }
  curl_easy_setopt(handle, CURLOPT_USERAGENT, UserAgent().c_str());
  if (!caFile_.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, caFile_.c_str());
}

void ApplySession(CURL* handle, const WebSession* session) {
  if (session)
    session->Apply(handle);
  else
    curl_easy_setopt(handle, CURLOPT_USERAGENT, kBrowserUserAgent);
}
