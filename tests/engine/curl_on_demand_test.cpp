// The engine with libcurl opened at its first use, as the window links it. The transfer suites are built into
// this program too, so every download case also runs through the forwarding functions; the cases here pin what
// they alone can get wrong: when libcurl is opened, and each kind of option and information argument.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "common/test_server.h"
#include "engine/web_address.h"

namespace {

bool CurlLoaded() {
  void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

// Read before main, so before any test has made a transfer.
const bool gCurlLoadedAtStart = CurlLoaded();

size_t Collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

}  // namespace

TEST(CurlOnDemand, LibcurlIsOpenedByTheFirstCallNotAtStart) {
  EXPECT_FALSE(gCurlLoadedAtStart);
  EXPECT_EQ(ResolveAddress("http://example.com/videos/page.html", "clip.flv"), "http://example.com/videos/clip.flv");
  EXPECT_TRUE(CurlLoaded());
}

// One option of each argument type (long, pointer, function, curl_off_t) and one item of each information type
// (long, string, curl_off_t): an argument passed on as the wrong type would change the limit, the data or the
// figures read back.
TEST(CurlOnDemand, OptionsAndInformationOfEveryTypeReachLibcurl) {
  TestServer server;
  server.Route("/ten.bin", {200, std::string(10000, 'x'), "application/octet-stream"});
  ScopedEnv noProxy("no_proxy", "*");
  ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);

  struct Case {
    curl_off_t maxSize;
    CURLcode code;
    std::string body;
    curl_off_t length;  // libcurl says -1 when it stopped at the headers
  };
  for (const Case& c :
       {Case{20000, CURLE_OK, std::string(10000, 'x'), 10000}, Case{9999, CURLE_FILESIZE_EXCEEDED, "", -1}}) {
    SCOPED_TRACE(c.maxSize);
    CURL* curl = curl_easy_init();
    ASSERT_NE(curl, nullptr);
    std::string body;
    const std::string url = server.Url("/ten.bin");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, c.maxSize);
    EXPECT_EQ(curl_easy_perform(curl), c.code);
    EXPECT_EQ(body, c.body);

    long status = 0;
    char* type = nullptr;
    curl_off_t length = -2;
    EXPECT_EQ(curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status), CURLE_OK);
    EXPECT_EQ(curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type), CURLE_OK);
    EXPECT_EQ(curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length), CURLE_OK);
    EXPECT_EQ(status, 200);
    EXPECT_STREQ(type, "application/octet-stream");
    EXPECT_EQ(length, c.length);
    curl_easy_cleanup(curl);
  }
}
