// libcurl's functions, opening libcurl at the first call instead of at program start. libcurl pulls in some
// thirty libraries (TLS, Kerberos, LDAP, SSH); a program that links this file in place of libcurl starts
// without them and pays for them on its first transfer, on the job's own thread. Each function forwards to
// libcurl's own of the same name. Without libcurl, every call fails the way libcurl reports a failure (a
// null handle, CURLE_FAILED_INIT), so each job ends with its ordinary error.
// A libcurl function used by the engine but missing here shows as an undefined reference when linking.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>

namespace {

constexpr const char* kCurlLibrary = "libcurl.so.4";

void* Library() {
  static void* const handle = [] {
    void* h = dlopen(kCurlLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
      const char* why = dlerror();
      std::fprintf(stderr, "cannot open %s: %s\n", kCurlLibrary, why ? why : "unknown error");
    }
    return h;
  }();
  return handle;
}

// libcurl's function `name`, typed like ours; null when libcurl could not be opened.
template <typename Function>
Function* Real(Function*, const char* name) {
  void* handle = Library();
  return handle ? reinterpret_cast<Function*>(dlsym(handle, name)) : nullptr;
}

}  // namespace

// Each function looks its target up once; the look-up is a thread-safe static.
#define ZELVO_REAL(name) static auto* const real = Real(&::name, #name)

CURLcode curl_global_init(long flags) {
  ZELVO_REAL(curl_global_init);
  return real ? real(flags) : CURLE_FAILED_INIT;
}

void curl_global_cleanup() {
  ZELVO_REAL(curl_global_cleanup);
  if (real) real();
}

CURL* curl_easy_init() {
  ZELVO_REAL(curl_easy_init);
  return real ? real() : nullptr;
}

CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
  ZELVO_REAL(curl_easy_setopt);
  if (!real) return CURLE_FAILED_INIT;
  // An option's number says the type of its one argument, as in libcurl itself.
  va_list args;
  va_start(args, option);
  CURLcode code;
  if (option < CURLOPTTYPE_OBJECTPOINT)
    code = real(curl, option, va_arg(args, long));
  else if (option < CURLOPTTYPE_FUNCTIONPOINT)
    code = real(curl, option, va_arg(args, void*));
  else if (option < CURLOPTTYPE_OFF_T)
    code = real(curl, option, va_arg(args, void (*)()));
  else if (option < CURLOPTTYPE_BLOB)
    code = real(curl, option, va_arg(args, curl_off_t));
  else
    code = real(curl, option, va_arg(args, void*));
  va_end(args);
  return code;
}

CURLcode curl_easy_perform(CURL* curl) {
  ZELVO_REAL(curl_easy_perform);
  return real ? real(curl) : CURLE_FAILED_INIT;
}

void curl_easy_cleanup(CURL* curl) {
  ZELVO_REAL(curl_easy_cleanup);
  if (real) real(curl);
}

CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
  ZELVO_REAL(curl_easy_getinfo);
  if (!real) return CURLE_FAILED_INIT;
  // Every item is read through a pointer.
  va_list args;
  va_start(args, info);
  const CURLcode code = real(curl, info, va_arg(args, void*));
  va_end(args);
  return code;
}

CURL* curl_easy_duphandle(CURL* curl) {
  ZELVO_REAL(curl_easy_duphandle);
  return real ? real(curl) : nullptr;
}

void curl_easy_reset(CURL* curl) {
  ZELVO_REAL(curl_easy_reset);
  if (real) real(curl);
}

CURLcode curl_easy_pause(CURL* handle, int bitmask) {
  ZELVO_REAL(curl_easy_pause);
  return real ? real(handle, bitmask) : CURLE_FAILED_INIT;
}

const char* curl_easy_strerror(CURLcode code) {
  ZELVO_REAL(curl_easy_strerror);
  return real ? real(code) : "libcurl could not be opened";
}

CURLHcode curl_easy_header(CURL* easy, const char* name, size_t index, unsigned int origin, int request,
                           curl_header** hout) {
  ZELVO_REAL(curl_easy_header);
  return real ? real(easy, name, index, origin, request, hout) : CURLHE_NOT_BUILT_IN;
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
  ZELVO_REAL(curl_slist_append);
  return real ? real(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
  ZELVO_REAL(curl_slist_free_all);
  if (real) real(list);
}

void curl_free(void* p) {
  ZELVO_REAL(curl_free);
  if (real) real(p);
}

char* curl_version() {
  ZELVO_REAL(curl_version);
  static char none[] = "libcurl could not be opened";
  return real ? real() : none;
}

CURLU* curl_url() {
  ZELVO_REAL(curl_url);
  return real ? real() : nullptr;
}

void curl_url_cleanup(CURLU* handle) {
  ZELVO_REAL(curl_url_cleanup);
  if (real) real(handle);
}

CURLU* curl_url_dup(CURLU* in) {
  ZELVO_REAL(curl_url_dup);
  return real ? real(in) : nullptr;
}

CURLUcode curl_url_get(CURLU* handle, CURLUPart what, char** part, unsigned int flags) {
  ZELVO_REAL(curl_url_get);
  return real ? real(handle, what, part, flags) : CURLUE_OUT_OF_MEMORY;
}

CURLUcode curl_url_set(CURLU* handle, CURLUPart what, const char* part, unsigned int flags) {
  ZELVO_REAL(curl_url_set);
  return real ? real(handle, what, part, flags) : CURLUE_OUT_OF_MEMORY;
}

const char* curl_url_strerror(CURLUcode code) {
  ZELVO_REAL(curl_url_strerror);
  return real ? real(code) : "libcurl could not be opened";
}

CURLM* curl_multi_init() {
  ZELVO_REAL(curl_multi_init);
  return real ? real() : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
  ZELVO_REAL(curl_multi_cleanup);
  return real ? real(multi) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* easy) {
  ZELVO_REAL(curl_multi_add_handle);
  return real ? real(multi, easy) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* easy) {
  ZELVO_REAL(curl_multi_remove_handle);
  return real ? real(multi, easy) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
  ZELVO_REAL(curl_multi_perform);
  return real ? real(multi, running) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd extra[], unsigned int count, int timeoutMs, int* ready) {
  ZELVO_REAL(curl_multi_poll);
  return real ? real(multi, extra, count, timeoutMs, ready) : CURLM_BAD_HANDLE;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
  ZELVO_REAL(curl_multi_info_read);
  return real ? real(multi, left) : nullptr;
}
