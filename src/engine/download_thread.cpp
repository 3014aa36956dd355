#include "engine/download_thread.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "engine/scanning.h"

TDownloadThread::TDownloadThread(std::shared_ptr<TDownloadItem> item) : Item(std::move(item)) {}

TDownloadThread::~TDownloadThread() {
  Terminate();
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id())
    thread_.detach();
  else
    thread_.join();
}

void TDownloadThread::Start() { thread_ = std::thread([this] { Run(); }); }

void TDownloadThread::WaitFor() {
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void TDownloadThread::Run() {
  try {
    Execute();
  } catch (const JobAborted&) {
    // A file failure ends the job; whatever it raised before is all the caller hears.
  }
  finished_.store(true);
}

void TDownloadThread::Execute() {
  auto site = FindSite(URL);
  Dispatch(site ? site->Entry->Extractor : ExtractorKind::Generic);
}

void TDownloadThread::RaiseError(int code) {
  if (OnError) OnError(*this, code);
}

std::string TDownloadThread::PageFileName() const { return ChangeFileExt(FileName, ".html"); }

bool TDownloadThread::ReadPageFile(const std::string& path, std::string& text) {
  if (GetFileSize(path) < 0) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw JobAborted{};  // exists but cannot be read
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw JobAborted{};
  in.close();
  std::remove(path.c_str());
  text = NormalizePageText(raw);
  return true;
}

bool TDownloadThread::FetchDocument(const std::string& address, std::string& text) {
  const std::string page = PageFileName();
  if (!DownloadToFile(page, address)) return false;
  if (!ReadPageFile(page, text)) text.clear();
  return true;
}

bool TDownloadThread::FetchPage(std::string& text) {
  const std::string page = PageFileName();
  if (!DownloadToFile(page, URL) || !ReadPageFile(page, text)) {
    RaiseError(kErrNotExtracted);
    return false;
  }
  return true;
}

void TDownloadThread::ApplyMediaHit(const ExtensionHit& hit, bool changeExtension) {
  if (hit.VideoType == kVideoFLV) return;
  Item->VideoType.store(static_cast<std::uint8_t>(hit.VideoType));
  if (changeExtension) FileName = ChangeFileExt(FileName, hit.Extension);
}

void TDownloadThread::ExtractGeneric() {
  std::string text;
  if (!FetchPage(text)) return;
  ExtensionHit hit = FindMediaByExtension(text);
  ApplyMediaHit(hit, true);
  std::string stream = hit.Address;
  if (stream.empty()) {
    if (auto p = Pos("config=", text); p != 0) {
      std::string config = ReadForwardTo(text, p + 7, '"');
      std::string second;
      if (FetchDocument(config, second)) {
        if (auto f = Pos(".flv", second); f != 0) stream = ReadBackToDelimiter(second, f + 3);
      }
    }
  }
  if (stream.empty()) return;  // nothing found: the job ends without an event
  UnescapeUrl(stream);
  DownloadToFile(FileName, stream);
}
