// zelvo-get: the download engine on the command line.
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/job_names.h"
#include "cli/progress_line.h"
#include "cli/rate_option.h"
#include "cli/terminal_text.h"
#include "engine/download_thread.h"
#include "shell/settings_store.h"

namespace {

constexpr int kMaxRetries = 100;

const char* kUsage =
    "Usage: zelvo-get [OPTIONS] URL...\n"
    "Download the videos of the given page addresses.\n"
    "\n"
    "  -o, --output-dir DIR   download folder (created if missing; default: the DownloadsFolder setting)\n"
    "  -n, --name NAME        video name, the base of the file name (one URL only)\n"
    "  -a, --batch-file FILE  also read page addresses from FILE, one a line, blank lines skipped\n"
    "  -j, --jobs N           run up to N downloads at once (default 1)\n"
    "  -c, --continue         continue partly downloaded files where they ended\n"
    "  -R, --retries N        try a failed request up to N more times (default 0)\n"
    "      --limit-rate RATE  at most RATE bytes per second per download (500K, 2M)\n"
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
  bool continuePartial = false;
  int retries = 0;
  std::int64_t rateLimit = 0;
  bool quiet = false;
  bool events = false;
};

int UsageError(const std::string& message) {
  std::fprintf(stderr, "zelvo-get: %s\nTry 'zelvo-get --help' for more information.\n", Printable(message).c_str());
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
    } else if (arg == "-c" || arg == "--continue") {
      o.continuePartial = true;
    } else if (arg == "-R" || arg == "--retries") {
      std::string n;
      bool ok = false;
      if (value(n)) o.retries = QString::fromStdString(n).toInt(&ok);
      if (!ok || o.retries < 0 || o.retries > kMaxRetries)
        return UsageError("option " + arg.toStdString() + " needs a whole number from 0 to " +
                          std::to_string(kMaxRetries));
    } else if (arg == "--limit-rate") {
      std::string rate;
      std::optional<std::int64_t> bytes;
      if (value(rate)) bytes = ParseRate(rate);
      if (!bytes) return UsageError("option --limit-rate needs a rate such as 500K or 2M");
      o.rateLimit = *bytes;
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
  if (o.name.size() > kMaxGivenName)
    return UsageError("the name is too long: at most " + std::to_string(kMaxGivenName) + " bytes");
  return -1;
}

struct Job {
  std::shared_ptr<TDownloadItem> item;
  std::unique_ptr<TDownloadThread> thread;
  std::thread worker;  // runs the job's body; joined as soon as it has said it is done
  std::vector<int> errors;
  std::string startFailure;  // why no thread could be started for the job
  Clock::time_point startedAt;
};

const char* TypeName(int type) {
  static const char* kNames[] = {"FLV", "WMV", "MOV", "AVI", "MP4", "WEBM"};
  return type >= 0 && type < 6 ? kNames[type] : "FLV";
}

std::string ErrorText(int code) {
  switch (code) {
    case kErrNotExtracted:
      return "could not find the video's address on the page";
    case kErrNoContentUrl:
      return "could not find the content address on the page";
    case kErrCannotOpen:
      return "could not open the address (no connection, or a malformed address)";
    case kErrTransferFailed:
      return "the transfer failed (the server answered with an error, or the connection broke)";
    case kErrConfigNotOpened:
      return "could not open the site's configuration document";
    case kErrCannotWrite:
      return "cannot write the video file (no permission, or the disk is full)";
    case kErrProtected:
      return "the video is protected and cannot be downloaded";
    default:
      return "error " + std::to_string(code);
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
    std::fprintf(stderr, "zelvo-get: cannot create the download folder %s\n", Printable(dir.toStdString()).c_str());
    return 1;
  }
  std::string folder = dir.toStdString();
  if (folder.back() != '/') folder += '/';

  std::vector<Job> jobs(o.urls.size());
  JobNames names;
  for (std::size_t i = 0; i < o.urls.size(); ++i) {
    auto item = std::make_shared<TDownloadItem>();
    std::string name = names.Take(o.name.empty() ? NameFromAddress(o.urls[i]) : o.name);
    item->URL = o.urls[i];
    item->Name = name;
    item->FileName = folder + name + ".flv";
    jobs[i].item = item;
  }

  std::mutex outputMutex;  // standard output and the jobs' error lists
  auto say = [&](const std::string& line) {
    std::lock_guard lock(outputMutex);
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  };

  // Jobs tell the main thread that they are done; it waits for that (or the next redraw), never polls.
  std::mutex doneMutex;
  std::condition_variable doneSignal;
  std::vector<std::size_t> doneJobs;

  ProgressDisplay display(!o.quiet, STDERR_FILENO);
  if (display.Redraws()) WatchTerminalSize();

  auto startJob = [&](std::size_t index) {
    Job& job = jobs[index];
    job.thread = std::make_unique<TDownloadThread>(job.item);
    TDownloadThread& t = *job.thread;
    t.URL = job.item->URL;
    t.FileName = job.item->FileName;
    t.ContinuePartial = o.continuePartial;
    t.Retries = o.retries;
    t.RateLimit = o.rateLimit;
    if (o.events) {
      t.OnLength = [&](TDownloadThread& s) {
        say("length " + std::to_string(s.Item->TotalSize.load()) + " " + std::to_string(int(s.Item->Parsing.load())));
      };
      t.OnProgress = [&](TDownloadThread&, const std::string&, std::int64_t total, std::int64_t received) {
        say("progress " + std::to_string(received) + " " + std::to_string(total));
      };
      t.OnRetry = [&](TDownloadThread&, int retry, int retries) {
        say("retry " + std::to_string(retry) + " " + std::to_string(retries));
      };
    }
    t.OnFinish = [&](TDownloadThread& s) {
      if (o.events) say("finish");
      if (s.Item->Completed.load() && !s.Item->Parsing.load()) s.Terminate();
    };
    t.OnError = [&, jp = &job](TDownloadThread& s, int code) {
      s.Terminate();
      {
        std::lock_guard lock(outputMutex);
        jp->errors.push_back(code);
      }
      if (o.events) say("error " + std::to_string(code));
    };
    job.startedAt = Clock::now();
    try {
      job.worker = std::thread([&, index, tp = &t] {
        try {
          tp->Execute();
        } catch (const JobAborted&) {
          // A file failure ends the job; whatever it raised before is all we hear.
        }
        {
          std::lock_guard lock(doneMutex);
          doneJobs.push_back(index);
        }
        doneSignal.notify_one();
      });
    } catch (const std::system_error& e) {
      job.startFailure = e.what();
      return false;
    }
    return true;
  };

  int status = 0;
  auto finishJob = [&](Job& job) {
    TDownloadThread* t = job.thread.get();
    bool whole =
        job.startFailure.empty() && job.errors.empty() && t->LastTransferComplete() && !job.item->Parsing.load();
    if (o.events)
      say("done " + std::to_string(int(job.item->Completed.load())) + " " + TypeName(job.item->VideoType.load()) + " " +
          Printable(t->FileName));
    std::string line;
    if (!job.startFailure.empty()) {
      line = "zelvo-get: " + ShownAddress(job.item->URL) + ": could not start the job (" + job.startFailure + ")";
      status = 1;
    } else if (!job.errors.empty()) {
      line = "zelvo-get: " + ShownAddress(job.item->URL) + ": " + ErrorText(job.errors.front());
      if (t->NeededFfmpeg()) line += "; this stream needs ffmpeg: install it (apt install ffmpeg)";
      status = 1;
    } else if (!whole) {
      line = "zelvo-get: " + ShownAddress(job.item->URL) + ": no video found on the page";
      if (status == 0) status = 3;
    }
    display.Finished(job.item->Name, *job.item, whole, job.startedAt);
    if (!line.empty()) std::fprintf(stderr, "%s\n", line.c_str());
    job.thread.reset();  // a long batch keeps only the running jobs' state
  };

  std::vector<std::size_t> running;
  std::size_t next = 0, finished = 0;
  std::vector<std::size_t> ended;  // jobs to report, in the order they ended
  // Every free slot is filled at once; a job whose thread cannot start ends with an error.
  auto fill = [&] {
    while (running.size() < static_cast<std::size_t>(o.jobs) && next < jobs.size()) {
      std::size_t index = next++;
      if (startJob(index))
        running.push_back(index);
      else
        ended.push_back(index);
    }
  };
  fill();
  while (finished < jobs.size()) {
    if (ended.empty()) {
      std::unique_lock lock(doneMutex);
      auto any = [&] { return !doneJobs.empty(); };
      if (display.Redraws())
        doneSignal.wait_until(lock, display.NextDraw(), any);
      else
        doneSignal.wait(lock, any);
      for (std::size_t index : doneJobs) {
        if (jobs[index].worker.joinable()) jobs[index].worker.join();
        std::erase(running, index);
        ended.push_back(index);
      }
      doneJobs.clear();
      fill();  // before reporting, so that the freed slots work while the lines are written
    }
    if (!ended.empty()) {
      std::vector<std::size_t> report;
      report.swap(ended);
      display.Clear();
      for (std::size_t index : report) finishJob(jobs[index]);
      finished += report.size();
      fill();
    }
    if (display.Redraws()) {
      std::vector<ProgressDisplay::Row> rows;
      for (std::size_t index : running)
        rows.push_back({jobs[index].item->Name, jobs[index].item.get(), jobs[index].startedAt});
      display.Draw(rows);
    }
  }
  display.Clear();
  return status;
}
