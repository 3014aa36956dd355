#pragma once
// Runs one download job against the replay server in a private folder and checks what it left: every file
// inside the download folder, no page file, only regular files, a bounded number of requests.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/download_thread.h"
#include "replay_server.h"

namespace fuzzjob {

inline void Fail(const std::string& what) {
  std::fprintf(stderr, "job check failed: %s\n", what.c_str());
  std::abort();
}

// root/ holds only downloads/; the job's target is downloads/clip.flv.
struct Folders {
  std::string root, downloads;
  Folders() {
    char templ[] = "/tmp/zelvo-fuzz-XXXXXX";
    if (!mkdtemp(templ)) Fail("mkdtemp");
    root = templ;
    downloads = root + "/downloads";
    mkdir(downloads.c_str(), 0700);
  }
};

inline Folders& SharedFolders() {
  static Folders* folders = new Folders;
  return *folders;
}

// More would mean a loop: a page fetch, a document or two and the stream, each with its redirects.
constexpr int kMaxRequests = 4 * 21 + 8;

inline void RunJob(const std::string& url, std::vector<std::string> answers) {
  ReplayServer& server = SharedServer();
  Folders& folders = SharedFolders();
  server.Load(std::move(answers));

  auto item = std::make_shared<TDownloadItem>();
  item->URL = url;
  item->FileName = folders.downloads + "/clip.flv";
  {
    TDownloadThread job(item);
    job.URL = url;
    job.FileName = item->FileName;
    job.OnError = [](TDownloadThread& self, int) { self.Terminate(); };
    try {
      job.Execute();
    } catch (const JobAborted&) {
    }
  }

  if (server.Requests() > kMaxRequests) Fail("too many requests: " + std::to_string(server.Requests()));
  namespace fs = std::filesystem;
  for (const auto& entry : fs::directory_iterator(folders.root))
    if (entry.path().filename() != "downloads") Fail("file outside the download folder: " + entry.path().string());
  for (const auto& entry : fs::directory_iterator(folders.downloads)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() == ".html") Fail("page file left: " + name);
    if (!entry.is_regular_file() || entry.is_symlink()) Fail("not a regular file: " + name);
  }
  for (const auto& entry : fs::directory_iterator(folders.downloads)) fs::remove_all(entry.path());
}

}  // namespace fuzzjob
