#pragma once
// Records a job's events as text lines, the way zelvo-get --events prints them.
#include <memory>
#include <string>
#include <vector>

#include "engine/download_thread.h"

struct JobRecorder {
  std::vector<std::string> events;
  std::vector<int> errors;
  std::vector<std::string> finishedTargets;
  bool terminateOnError = true;  // as the window does

  void Attach(TDownloadThread& job) {
    job.OnLength = [this](TDownloadThread& s) {
      events.push_back("length " + std::to_string(s.Item->TotalSize.load()) + " " +
                       std::to_string(int(s.Item->Parsing.load())));
    };
    job.OnProgress = [this](TDownloadThread&, const std::string&, std::int64_t total, std::int64_t received) {
      events.push_back("progress " + std::to_string(received) + " " + std::to_string(total));
    };
    job.OnFinish = [this](TDownloadThread&) { events.push_back("finish"); };
    job.OnError = [this](TDownloadThread& s, int code) {
      events.push_back("error " + std::to_string(code));
      errors.push_back(code);
      if (terminateOnError) s.Terminate();
    };
  }

  int Count(const std::string& prefix) const {
    int n = 0;
    for (const auto& e : events) n += e.rfind(prefix, 0) == 0;
    return n;
  }
};

// A job for an item whose target is dir/name.flv, run on the calling thread.
struct TestJob {
  std::shared_ptr<TDownloadItem> item = std::make_shared<TDownloadItem>();
  std::unique_ptr<TDownloadThread> job;
  JobRecorder rec;

  TestJob(const std::string& url, const std::string& target) {
    item->URL = url;
    item->FileName = target;
    job = std::make_unique<TDownloadThread>(item);
    job->URL = url;
    job->FileName = target;
    rec.Attach(*job);
  }
  // Runs the body as the thread would, including its end on a file failure.
  void Run() {
    try {
      job->Execute();
    } catch (const JobAborted&) {
    }
  }
};
