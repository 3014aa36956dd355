// zelvo-get: the download engine on the command line.
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "cli/progress_line.h"
#include "engine/download_thread.h"
#include "shell/settings_store.h"

namespace {

const char* kUsage =
    "Usage: zelvo-get [OPTIONS] URL...\n"
    "Download the videos of the given page addresses.\n"
    "\n"
    "  -o, --output-dir DIR   download folder (created if missing; default: the DownloadsFolder setting)\n"
    "  -n, --name NAME        video name, the base of the file name (one URL only)\n"
    "  -a, --batch-file FILE  also read page addresses from FILE, one a line, blank lines skipped\n"
    "  -j, --jobs N           run up to N downloads at once (default 1)\n"
    "  -q, --quiet            no progress display\n"
    "      --events           print each job's events on standard output, one line each\n"
    "  -h, --help             show this help and exit\n"
    "      --version          show the version and exit\n"
    "\n"
    "Exit status: 0 when every job received its whole stream, 1 when a job reported an error,\n"
    "3 when a job ended without finding a video, 2 on a usage error.\n";

struct Options {
  std::string outputDir;
  std::string name;
  std::vector<std::string> urls;
  int jobs = 1;
  bool quiet = false;
  bool events = false;
};

int UsageError(const std::string& message) {
  std::fprintf(stderr, "zelvo-get: %s\nTry 'zelvo-get --help' for more information.\n", message.c_str());
  return 2;
}

bool IsBlankLine(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

// Returns -1 to go on, or the exit status.
int ParseArguments(const QStringList& args, Options& o) {
  std::vector<std::string> batchFiles;
  for (qsizetype i = 1; i < args.size(); ++i) {
    const QString arg = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i].toStdString();
      return true;
    };
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--version") {
      std::puts("zelvo-get 1.0.4");
      return 0;
    } else if (arg == "-o" || arg == "--output-dir") {
      if (!value(o.outputDir)) return UsageError("option " + arg.toStdString() + " needs a folder");
    } else if (arg == "-n" || arg == "--name") {
      if (!value(o.name)) return UsageError("option " + arg.toStdString() + " needs a name");
    } else if (arg == "-a" || arg == "--batch-file") {
      std::string file;
      if (!value(file)) return UsageError("option " + arg.toStdString() + " needs a file");
      batchFiles.push_back(file);
    } else if (arg == "-j" || arg == "--jobs") {
      std::string n;
      bool ok = false;
      if (value(n)) o.jobs = QString::fromStdString(n).toInt(&ok);
      if (!ok || o.jobs < 1) return UsageError("option " + arg.toStdString() + " needs a whole number of 1 or more");
    } else if (arg == "-q" || arg == "--quiet") {
      o.quiet = true;
    } else if (arg == "--events") {
      o.events = true;
    } else if (arg.startsWith('-') && arg.size() > 1) {
      return UsageError("unknown option " + arg.toStdString());
    } else {
      o.urls.push_back(arg.toStdString());
    }
  }
  for (const auto& file : batchFiles) {
    QFile f(QString::fromStdString(file));
    if (!f.open(QIODevice::ReadOnly)) return UsageError("cannot read the batch file " + file);
    for (const QByteArray& line : f.readAll().split('\n')) {
      std::string s = line.toStdString();
      while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
      if (!IsBlankLine(s)) o.urls.push_back(s.substr(s.find_first_not_of(" \t")));
    }
  }
  if (o.urls.empty()) return UsageError("no page address given");
  if (!o.name.empty() && o.urls.size() > 1) return UsageError("--name takes one address only");
  if (!o.name.empty() && (o.name.find('/') != std::string::npos || o.name == "." || o.name == ".."))
    return UsageError("the name may not contain '/'");
  return -1;
}

// A file name base made from the address: its last path or query value, restricted to safe characters.
std::string NameFromAddress(const std::string& address) {
  std::string s = address;
  while (!s.empty() && (s.back() == '/' || s.back() == '=' || s.back() == '?' || s.back() == '&')) s.pop_back();
  auto cut = s.find_last_of("/=");
  std::string base = cut == std::string::npos ? s : s.substr(cut + 1);
  if (auto q = base.find_first_of("?#&"); q != std::string::npos) base.resize(q);
  if (auto dot = base.find_last_of('.'); dot != std::string::npos && dot > 0) base.resize(dot);
  std::string name;
  for (char c : base) name += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
  return name.empty() ? std::string("video") : name;
}

struct Job {
  std::shared_ptr<TDownloadItem> item;
  std::unique_ptr<TDownloadThread> thread;
  std::vector<int> errors;
  bool started = false;
  std::chrono::steady_clock::time_point startedAt;
};

const char* TypeName(int type) {
  static const char* kNames[] = {"FLV", "WMV", "MOV", "AVI", "MP4", "WEBM"};
  return type >= 0 && type < 6 ? kNames[type] : "FLV";
}

std::string ErrorText(int code) {
  switch (code) {
    case kErrNotExtracted: return "could not find the video's address on the page";
    case kErrNoContentUrl: return "could not find the content address on the page";
    case kErrCannotOpen: return "could not open the address (no connection, or a malformed address)";
    case kErrTransferFailed: return "the transfer failed (the server answered with an error, or the connection broke)";
    case kErrConfigNotOpened: return "could not open the site's configuration document";
    case kErrCannotWrite: return "cannot write the video file (no permission, or the disk is full)";
    case kErrProtected: return "the video is protected and cannot be downloaded";
    default: return "error " + std::to_string(code);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  Options o;
  if (int rc = ParseArguments(app.arguments(), o); rc >= 0) return rc;

  QString dir = o.outputDir.empty() ? ReadSetting("DownloadsFolder") : QString::fromStdString(o.outputDir);
  if (dir.isEmpty()) dir = DefaultDownloadsFolder();
  if (!QDir().mkpath(dir)) {
    std::fprintf(stderr, "zelvo-get: cannot create the download folder %s\n", dir.toLocal8Bit().constData());
    return 1;
  }
  std::string folder = dir.toStdString();
  if (folder.back() != '/') folder += '/';

  std::mutex mutex;  // guards output and the job table
  std::vector<Job> jobs(o.urls.size());
  std::set<std::string> names;
  for (std::size_t i = 0; i < o.urls.size(); ++i) {
    auto item = std::make_shared<TDownloadItem>();
    std::string base = o.name.empty() ? NameFromAddress(o.urls[i]) : o.name;
    std::string name = base;
    for (int n = 2; names.count(name); ++n) name = base + "-" + std::to_string(n);
    names.insert(name);
    item->URL = o.urls[i];
    item->Name = name;
    item->FileName = folder + name + ".flv";
    jobs[i].item = item;
  }

  auto say = [&](const std::string& line) {
    std::lock_guard lock(mutex);
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  };

  ProgressDisplay display(!o.quiet, isatty(STDERR_FILENO) != 0);
  std::size_t next = 0;
  int running = 0;
  auto startNext = [&] {
    Job& job = jobs[next++];
    job.thread = std::make_unique<TDownloadThread>(job.item);
    TDownloadThread& t = *job.thread;
    t.URL = job.item->URL;
    t.FileName = job.item->FileName;
    Job* jp = &job;
    if (o.events) {
      t.OnLength = [&](TDownloadThread& s) {
        say("length " + std::to_string(s.Item->TotalSize.load()) + " " + std::to_string(int(s.Item->Parsing.load())));
      };
    }
    if (o.events) {
      t.OnProgress = [&](TDownloadThread&, const std::string&, std::int64_t total, std::int64_t received) {
        say("progress " + std::to_string(received) + " " + std::to_string(total));
      };
    }
    t.OnFinish = [&](TDownloadThread& s) {
      if (o.events) say("finish");
      if (s.Item->Completed.load() && !s.Item->Parsing.load()) s.Terminate();
    };
    t.OnError = [&, jp](TDownloadThread& s, int code) {
      s.Terminate();
      {
        std::lock_guard lock(mutex);
        jp->errors.push_back(code);
      }
      if (o.events) say("error " + std::to_string(code));
    };
    job.started = true;
    job.startedAt = std::chrono::steady_clock::now();
    ++running;
    t.Start();
  };

  int status = 0;
  auto finishJob = [&](Job& job) {
    job.thread->WaitFor();
    --running;
    TDownloadThread& t = *job.thread;
    bool whole = job.errors.empty() && t.LastTransferComplete() && !job.item->Parsing.load();
    if (o.events)
      say("done " + std::to_string(int(job.item->Completed.load())) + " " + TypeName(job.item->VideoType.load()) +
           " " + t.FileName);
    std::string line;
    if (!job.errors.empty()) {
      line = "zelvo-get: " + job.item->URL + ": " + ErrorText(job.errors.front());
      status = 1;
    } else if (!whole) {
      line = "zelvo-get: " + job.item->URL + ": no video found on the page";
      if (status == 0) status = 3;
    }
    display.Finished(job.item->Name, *job.item, whole, job.startedAt);
    if (!line.empty()) std::fprintf(stderr, "%s\n", line.c_str());
  };

  std::vector<bool> done(jobs.size(), false);
  std::size_t finished = 0;
  while (finished < jobs.size()) {
    while (running < o.jobs && next < jobs.size()) startNext();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::vector<const Job*> active;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      if (!jobs[i].started || done[i]) continue;
      if (jobs[i].thread->Finished()) {
        display.Clear();
        finishJob(jobs[i]);
        done[i] = true;
        ++finished;
      } else {
        active.push_back(&jobs[i]);
      }
    }
    std::vector<ProgressDisplay::Row> rows;
    for (const Job* j : active) rows.push_back({j->item->Name, j->item.get(), j->startedAt});
    display.Draw(rows);
  }
  display.Clear();
  return status;
}
