#include "engine/download_thread.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "engine/extractors.h"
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

void TDownloadThread::Start() {
  thread_ = std::thread([this] { Run(); });
}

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
  RunExtractor(site ? site->Entry->Extractor : ExtractorKind::Generic, *this);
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

Fetch TDownloadThread::FetchDocument(const std::string& address, std::string& text) {
  text.clear();
  const std::string page = PageFileName();
  if (!DownloadToFile(page, address)) return Fetch::NotOpened;
  return ReadPageFile(page, text) ? Fetch::Read : Fetch::Missing;
}

void TDownloadThread::SetVideoType(int type) { Item->VideoType.store(static_cast<std::uint8_t>(type)); }

void TDownloadThread::SetTargetExtension(std::string_view extension) { FileName = ChangeFileExt(FileName, extension); }
