/*
 * Fetches a page into a scratch folder through PerformTransfer, then reads the file back and makes
 * a file name of its title. The sink and the transfer share the caller's StopSignal, so a video
 * answer ends the fetch the same way a stop request does. Failures come back as an empty string.
 */
#include "engine/title_lookup.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/address_name.h"
#include "engine/page_charset.h"
#include "engine/page_title.h"
#include "engine/stop_signal.h"
#include "engine/transfer.h"
#include "engine/web_address.h"

namespace {

// A title is looked for in a page, not in a page's worth of anything.
constexpr std::int64_t kLookupPageLimit = 8LL * 1024 * 1024;

// Breaks the transfer off as soon as the answer turns out to be the video.
class MediaBreaker final : public TransferSink {
 public:
  explicit MediaBreaker(StopSignal& stop) : stop_(stop) {}
  void Begin(bool) override {}
  // The transfer polls this signal before each read of the body, so none of the video is written.
  // StopSignal cannot be lowered again: after a video answer the caller's signal stays raised, and
  // another lookup needs a new one.
  void Media(std::optional<int>, const std::string&, bool) override { stop_.Raise(); }
  void Length(std::int64_t, std::int64_t) override {}
  void Progress(std::int64_t, bool) override {}
  void Retrying(int, int) override {}

 private:
  StopSignal& stop_;
};

// A private folder for the page file, removed with what is in it.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "zelvo-title-XXXXXX").string();
    // mkdtemp replaces the X's inside pattern itself. On failure path_ stays empty, which ends the
    // lookup early and leaves the destructor nothing to remove.
    if (!ec && ::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

std::string LookUpTitle(const std::string& address, StopSignal& stop) {
  if (!IsWebAddress(address)) return {};
  ScratchFolder folder;
  if (folder.Path().empty()) return {};
  TransferRequest request;
  request.address = AddressToSend(address, "utf-8");
  // The .html ending makes the transfer write straight to this name, without .part, and accept a
  // compressed answer.
  request.target = folder.Path() + "/page.html";
  request.streamTarget = folder.Path() + "/stream.flv";
  request.detectMedia = true;
  request.pageLimit = kLookupPageLimit;
  request.stop = &stop;
  MediaBreaker sink(stop);
  const TransferResult result = PerformTransfer(request, sink);
  if (stop.Raised() || result.answer != AnswerKind::Page || !result.complete || result.error != kErrNone) return {};
  std::ifstream in(result.target, std::ios::binary);
  const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string title = PageTitle(PageTextUtf8(page, result.contentType));
  return title.empty() ? std::string() : SafeName(title);
}
