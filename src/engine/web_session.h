#pragma once
// What every request of one job shares: one cookie store, held in memory only, the browser the job presents
// itself as, and the certificate authorities it trusts beside the user's.
#include <curl/curl.h>

#include <mutex>
#include <string>
#include <vector>

// A current desktop browser's name: sites turn old browsers away.
inline constexpr const char* kBrowserUserAgent =
    "Mozilla/5.0 (X11; Linux x86_64; rv:133.0) Gecko/20100101 Firefox/133.0";

class WebSession {
 public:
  WebSession();
  ~WebSession();
  WebSession(const WebSession&) = delete;
  WebSession& operator=(const WebSession&) = delete;

  // Empty: kBrowserUserAgent.
  void SetUserAgent(std::string agent);
  const std::string& UserAgent() const { return userAgent_.empty() ? kDefaultAgent : userAgent_; }
  // A bundle of certificate authorities trusted in place of the one the environment names.
  void SetCaFile(std::string file) { caFile_ = std::move(file); }
  // The bundle every request trusts: the one set, else the environment's; empty for the system's.
  std::string Bundle() const;

  // Adds the cookies of a Netscape cookie file, as curl's -b reads one; the file is only read. False when
  // it cannot be read.
  bool LoadCookies(const std::string& path);
  // The cookies held, as Netscape lines.
  std::vector<std::string> Cookies() const;

  // Puts a handle into the session: its cookies, its browser's name and its trust. After LimitToWeb.
  void Apply(CURL* handle) const;

 private:
  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* user);
  static void Unlock(CURL*, curl_lock_data data, void* user);
  static inline const std::string kDefaultAgent = kBrowserUserAgent;

  CURLSH* share_ = nullptr;
  std::mutex locks_[CURL_LOCK_DATA_LAST];
  std::string userAgent_;
  std::string caFile_;
};

// The session's settings on a handle, or without one those of a session of its own (the browser's name and
// the user's trust, no cookies).
void ApplySession(CURL* handle, const WebSession* session);

// Failures that say the server could not be trusted, rather than not reached.
inline bool IsCertificateFailure(CURLcode code) {
  return code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE || code == CURLE_SSL_ISSUER_ERROR;
}
