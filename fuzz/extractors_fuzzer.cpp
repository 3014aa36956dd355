// Every extractor fed fuzzed pages and documents, without a network: the first byte picks the catalogue
// row, the rest is split at "\n%%%%\n" into the bodies the transfer would receive, in the order the
// extractor asks. The transfer is replaced by one that writes the next body to the file the real one would
// write (the page file, or the target); reading the page file back is the job's own.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/download_thread.h"
#include "engine/error_codes.h"
#include "engine/extractors.h"
#include "engine/scanning.h"
#include "replay_server.h"
#include "sites/catalogue.h"

namespace {

namespace fs = std::filesystem;

void Fail(const std::string& what) {
  std::fprintf(stderr, "extractor check failed: %s\n", what.c_str());
  std::abort();
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

class ReplayHost final : public ExtractorHost {
 public:
  ReplayHost(std::string url, std::string target, std::vector<std::string> bodies)
      : item_(std::make_shared<TDownloadItem>()), job_(item_), bodies_(std::move(bodies)) {
    job_.URL = std::move(url);
    job_.FileName = std::move(target);
  }

  const std::string& PageAddress() const override { return job_.PageAddress(); }
  void SetPageAddress(std::string address) override { job_.SetPageAddress(std::move(address)); }

  Fetch FetchDocument(const std::string& address, std::string& text) override {
    text.clear();
    if (!Transfer(job_.PageFileName(), address)) return Fetch::NotOpened;
    return job_.ReadPageFile(job_.PageFileName(), text) ? Fetch::Read : Fetch::Missing;
  }
  bool RequestStream(const std::string& address) override {
    ++streams;
    return Transfer(job_.FileName, address);
  }
  // The page answer is always taken as a page here: the media answer belongs to the transfer's harness.
  PageAnswer FetchPageOrMedia(std::string& text, std::string& finalAddress) override {
    finalAddress = PageAddress();
    switch (FetchDocument(PageAddress(), text)) {
      case Fetch::NotOpened:
        return PageAnswer::NotOpened;
      case Fetch::Missing:
        return PageAnswer::Missing;
      case Fetch::Read:
        break;
    }
    return PageAnswer::Read;
  }
  bool RequestMedia(const std::string& address, const std::string&) override { return RequestStream(address); }
  // As the job's own: a frame that cannot be had raises nothing.
  Fetch FetchFrame(const std::string& address, const std::string&, std::string& text) override {
    text.clear();
    ++requests;
    if (address.empty() || next_ >= bodies_.size()) return Fetch::NotOpened;
    if (!WriteFile(job_.PageFileName(), bodies_[next_++])) Fail("cannot write " + job_.PageFileName());
    return job_.ReadPageFile(job_.PageFileName(), text) ? Fetch::Read : Fetch::Missing;
  }
  void VideosFound(const std::vector<std::string>&) override {}
  std::size_t VideoWanted() const override { return 0; }
  void SaveSubtitles(const std::vector<SubtitleTrack>&, const std::string&) override {}
  // Asked for, so that the track search runs on the fuzzed pages too; the tracks go nowhere.
  bool SubtitlesWanted() const override { return true; }
  void RaiseError(EngineError code) override { errors.push_back(code); }
  bool StopRequested() const override { return false; }
  void SetVideoType(int type) override { job_.SetVideoType(type); }
  void SetTargetExtension(std::string_view extension) override { job_.SetTargetExtension(extension); }

  const std::string& Target() const { return job_.FileName; }

  int requests = 0;
  int streams = 0;
  std::vector<int> errors;

 private:
  // As the real transfer: an empty address cannot be opened; when the bodies are used up the server is
  // taken to answer 404.
  bool Transfer(const std::string& file, const std::string& address) {
    ++requests;
    if (address.empty()) {
      RaiseError(kErrCannotOpen);
      return false;
    }
    if (next_ >= bodies_.size()) {
      RaiseError(kErrTransferFailed);
      return false;
    }
    if (!WriteFile(file, bodies_[next_++])) Fail("cannot write " + file);
    return true;
  }

  std::shared_ptr<TDownloadItem> item_;
  TDownloadThread job_;
  std::vector<std::string> bodies_;
  std::size_t next_ = 0;
};

const std::string& Downloads() {
  static const std::string* folder = [] {
    char templ[] = "/tmp/zelvo-fuzz-extract-XXXXXX";
    if (!mkdtemp(templ)) Fail("mkdtemp");
    return new std::string(templ);
  }();
  return *folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int row = 1 + data[0] % kSiteCount;
  const SiteEntry& site = SiteRow(row);
  const std::string folder = Downloads();
  ReplayHost host("http://" + std::string(site.Marker) + "/fuzz?v=1", folder + "/clip.flv",
                  SplitAnswers(reinterpret_cast<const char*>(data + 1), size - 1));
  RunExtractor(site.Extractor, host);

  // A page, a link page or two, a configuration document and the stream: a handful at most.
  if (host.requests > 8) Fail("too many requests: " + std::to_string(host.requests));
  if (host.streams > 1) Fail("more than one stream request");
  if (fs::path(host.Target()).parent_path() != folder) Fail("target left the download folder: " + host.Target());
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".html") Fail("page file left: " + entry.path().string());
    if (!entry.is_regular_file()) Fail("not a regular file: " + entry.path().string());
    fs::remove(entry.path());
  }
  return 0;
}
