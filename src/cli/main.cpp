// zelvo-get: the download engine on the command line.
#include <getopt.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/job_names.h"
#include "cli/progress_line.h"
#include "cli/rate_option.h"
#include "cli/terminal_text.h"
#include "converter/audio_export.h"
#include "engine/download_thread.h"
#include "engine/job_runner.h"
#include "engine/scanning.h"
#include "engine/web_address.h"
#include "zelvo_version.h"

namespace {

// Upper ends for --retries and --connections. The messages in kOptions spell the same numbers out
// by hand (0 to 100, 1 to 16), so a change here needs one there.
constexpr int kMaxRetries = 100;
constexpr int kMaxConnections = 16;

const char* kUsage =
    "Usage: zelvo-get [OPTIONS] URL...\n"
    "Download the videos of the given page addresses.\n"
    "\n"
    "  -o, --output-dir DIR   download folder (created if missing; default: the\n"
    "                         current folder)\n"
    "  -n, --name NAME        video name, the base of the file name (one URL only)\n"
    "  -a, --batch-file FILE  also read page addresses from FILE, one a line\n"
    "                         (- for standard input)\n"
    "  -j, --jobs N           run up to N downloads at once (default 1)\n"
    "  -c, --continue         continue partly downloaded files where they ended\n"
    "      --overwrite        replace a file of the same name (default: save\n"
    "                         beside it as NAME (2))\n"
    "  -R, --retries N        try a failed request up to N more times (default 0)\n"
    "  -N, --connections N    use up to N connections for one download\n"
    "                         (default 4; 1 for one)\n"
    "      --limit-rate RATE  at most RATE bytes per second per download (500K, 2M)\n"
    "      --all              save every video a page names, each to its own file\n"
    "      --subs             save a page's subtitles beside the video\n"
    "                         (NAME.LANG.vtt)\n"
    "  -x, --audio            keep the audio track only (copied as it is when\n"
    "                         possible, else MP3)\n"
    "      --cookies FILE     start each download with the cookies of FILE\n"
    "                         (Netscape format; only read)\n"
    "      --user-agent TEXT  the browser name sent (default: a current desktop\n"
    "                         browser's)\n"
    "      --referer URL      the Referer sent with the page request\n"
    "      --ca-certificate FILE\n"
    "                         trust the certificate authorities in FILE (PEM)\n"
    "                         instead of those CURL_CA_BUNDLE or SSL_CERT_FILE name\n"
    "  -q, --quiet            no progress display\n"
    "      --events           print each job's events on standard output, one a line\n"
    "  -h, --help             show this help and exit\n"
    "  -V, --version          show the version and exit\n"
    "\n"
    "Exit status: 0 when every job received its whole stream, 1 when a job\n"
    "reported an error, 3 when a job ended without finding a video, 2 on a usage\n"
    "error.\n";

struct Options {
  std::string outputDir;
  std::string name;
  std::vector<std::string> urls;
  std::vector<std::string> batchFiles;
  int jobs = 1;
  bool continuePartial = false;
  bool overwrite = false;
  int retries = 0;
  int connections = 4;
  std::int64_t rateLimit = 0;
  std::string cookieFile;
  std::string userAgent;
  std::string referer;
  std::string caCertificate;
  bool quiet = false;
  bool events = false;
  bool all = false;
  bool subs = false;
  bool audio = false;
};

int UsageError(const std::string& message) {
  std::fprintf(stderr, "zelvo-get: %s\nTry 'zelvo-get --help' for more information.\n", Printable(message).c_str());
  return 2;
}

bool IsBlankLine(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

// Gives the number only when the whole text is one and lies within the bounds, ends included. With
// 0 to 100, "100" gives 100, while "101", "4.5", "12x" and an empty text give nothing, as does a
// number too large for an int.
std::optional<int> WholeNumber(const std::string& text, int lowest, int highest) {
  bool ok = false;
  const int n = QString::fromStdString(text).toInt(&ok);
  return ok && n >= lowest && n <= highest ? std::optional<int>(n) : std::nullopt;
}

// A file the program can read (a folder cannot be).
bool Readable(const std::string& path) {
  const QFileInfo info(QFile::decodeName(path.c_str()));
  return info.isFile() && info.isReadable();
}

// A header's value: a line break would start another header.
bool OneLine(const std::string& value) {
  // The length 3 is needed: without it the set would end before the zero byte, and a value holding
  // one would pass. An empty value is refused too.
  return !value.empty() && value.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

// The options: their names, what the value is called when one is missing or wrong, and what it sets.
// A row without a value word is a switch.
struct OptionRow {
  char shortName;  // 0 for none
  const char* longName;
  const char* needs;
  // False means that the value is refused, and the message is then built from needs. A switch has
  // no such words, so its take must return true.
  bool (*take)(Options& o, const std::string& value);
};
// ParseArguments builds getopt's tables and the error messages from these rows, so a new option
// needs a row here, a field in Options and its lines in kUsage. Giving an option again overwrites
// the earlier value, except for --batch-file, which collects its files.
const OptionRow kOptions[] = {
    {'o', "output-dir", "a folder", [](Options& o, const std::string& v) { return o.outputDir = v, true; }},
    {'n', "name", "a name", [](Options& o, const std::string& v) { return o.name = v, true; }},
    {'a', "batch-file", "a file", [](Options& o, const std::string& v) { return o.batchFiles.push_back(v), true; }},
    {'j', "jobs", "a whole number of 1 or more",
     [](Options& o, const std::string& v) {
       const auto n = WholeNumber(v, 1, std::numeric_limits<int>::max());
       return n && (o.jobs = *n, true);
     }},
    {'c', "continue", nullptr, [](Options& o, const std::string&) { return o.continuePartial = true; }},
    {0, "overwrite", nullptr, [](Options& o, const std::string&) { return o.overwrite = true; }},
    {'R', "retries", "a whole number from 0 to 100",
     [](Options& o, const std::string& v) {
       const auto n = WholeNumber(v, 0, kMaxRetries);
       // The comma makes the result true after the assignment. Without it -R 0 would count as
       // refused, since the assignment itself yields 0.
       return n && (o.retries = *n, true);
     }},
    {'N', "connections", "a whole number from 1 to 16",
     [](Options& o, const std::string& v) {
       const auto n = WholeNumber(v, 1, kMaxConnections);
       return n && (o.connections = *n, true);
     }},
    {0, "limit-rate", "a rate such as 500K or 2M",
     [](Options& o, const std::string& v) {
       const auto bytes = ParseRate(v);
       return bytes && (o.rateLimit = *bytes, true);
     }},
    {0, "all", nullptr, [](Options& o, const std::string&) { return o.all = true; }},
    {0, "subs", nullptr, [](Options& o, const std::string&) { return o.subs = true; }},
    {'x', "audio", nullptr, [](Options& o, const std::string&) { return o.audio = true; }},
    {0, "cookies", "a readable cookie file",
     [](Options& o, const std::string& v) { return Readable(v) && (o.cookieFile = v, true); }},
    {0, "user-agent", "a browser name on one line",
     [](Options& o, const std::string& v) { return OneLine(v) && (o.userAgent = v, true); }},
    {0, "referer", "an http or https address",
     [](Options& o, const std::string& v) { return IsWebAddress(v) && OneLine(v) && (o.referer = v, true); }},
    {0, "ca-certificate", "a readable certificate file",
     [](Options& o, const std::string& v) { return Readable(v) && (o.caCertificate = v, true); }},
    {'q', "quiet", nullptr, [](Options& o, const std::string&) { return o.quiet = true; }},
    {0, "events", nullptr, [](Options& o, const std::string&) { return o.events = true; }},
};
// The same ids as the letters -h and -V, so that the long and short forms reach the same branch.
constexpr int kHelp = 'h', kVersion = 'V';

// Adds the addresses of a batch file ("-" for standard input): one a line, blanks around them and blank
// lines skipped.
bool ReadBatchFile(const std::string& file, std::vector<std::string>& urls) {
  QFile f;
  if (file == "-" ? !f.open(stdin, QIODevice::ReadOnly)
                  : (f.setFileName(QFile::decodeName(file.c_str())), !f.open(QIODevice::ReadOnly)))
    return false;
  for (const QByteArray& line : f.readAll().split('\n')) {
    std::string s = line.toStdString();
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
    // The blank test has to come first: for such a line find_first_not_of gives npos, and substr
    // would throw.
    if (!IsBlankLine(s)) urls.push_back(s.substr(s.find_first_not_of(" \t")));
  }
  return true;
}

// Parsed as getopt_long does (--opt=value, bundled short options, "--" ending the options), from the
// argument bytes as they were given. Returns -1 to go on, or the exit status.
int ParseArguments(int argc, char** argv, Options& o) {
  // Becomes ":hVo:n:a:j:cR:N:xq" once the rows are in; a colon after a letter says that it takes a
  // value.
  std::string shortOptions = ":hV";  // a leading ':' tells a missing value from an unknown option
  std::vector<option> longOptions;
  for (const OptionRow& row : kOptions) {
    // A row without a letter gets an id above the range of a char: "overwrite" is row 5, so its id
    // is 261. rowOf turns ids back by the same rule.
    const int id = row.shortName ? row.shortName : 256 + static_cast<int>(&row - kOptions);
    if (row.shortName) shortOptions += std::string(1, row.shortName) + (row.needs ? ":" : "");
    longOptions.push_back({row.longName, row.needs ? required_argument : no_argument, nullptr, id});
  }
  longOptions.push_back({"help", no_argument, nullptr, kHelp});
  longOptions.push_back({"version", no_argument, nullptr, kVersion});
  longOptions.push_back({nullptr, 0, nullptr, 0});
  auto rowOf = [](int id) -> const OptionRow* {
    for (const OptionRow& row : kOptions)
      if ((row.shortName && row.shortName == id) || 256 + (&row - kOptions) == id) return &row;
    return nullptr;
  };
  // The option as the user wrote it, for the messages.
  auto written = [&](int at) { return std::string(argv[at]).substr(0, std::string(argv[at]).find('=')); };
  opterr = 0;
  optind = 1;
  // getopt_long sets this for a long option and leaves it alone for a short one. It goes back to
  // -1 each round, or a short option after a long one would be reported under the long one's name.
  int longIndex = -1;
  for (int id; (id = getopt_long(argc, argv, shortOptions.c_str(), longOptions.data(), &longIndex)) != -1;
       longIndex = -1) {
    if (id == kHelp) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (id == kVersion) {
      std::printf("zelvo-get %s\n", kZelvoVersion);
      return 0;
    }
    const std::string name = longIndex >= 0 ? std::string("--") + longOptions[static_cast<std::size_t>(longIndex)].name
                             : id == ':' || id == '?' ? written(optind - 1)
                                                      : std::string("-") + static_cast<char>(id);
    if (id == '?') {
      const std::string unknown = optopt ? std::string("-") + static_cast<char>(optopt) : written(optind - 1);
      return UsageError("unknown option " + unknown);
    }
    if (id == ':') {
      const OptionRow* row = rowOf(optopt);
      // A value can be missing only at the end of the arguments, so argv[optind - 1] is the option
      // itself. In a bundle such as -qo the letter concerned is in optopt, and the message names
      // -o rather than -qo.
      const bool longForm = std::string(argv[optind - 1]).rfind("--", 0) == 0;
      const std::string missing = longForm ? written(optind - 1) : std::string("-") + static_cast<char>(optopt);
      return UsageError("option " + missing + " needs " + (row ? row->needs : "a value"));
    }
    const OptionRow* row = rowOf(id);
    if (!row) return UsageError("unknown option " + name);
    // optarg is null for a switch, and a std::string must not be made from null, so a switch gets
    // an empty one.
    if (!row->take(o, row->needs ? std::string(optarg) : std::string()))
      return UsageError("option " + name + " needs " + row->needs);
  }
  // By default GNU getopt_long has moved the options ahead of the other arguments by now, so
  // addresses may stand before, between or after them.
  for (int i = optind; i < argc; ++i) o.urls.push_back(argv[i]);
  for (const auto& file : o.batchFiles)
    if (!ReadBatchFile(file, o.urls)) return UsageError("cannot read the batch file " + file);
  if (o.urls.empty()) return UsageError("no page address given");
  // Checked after the batch files are read, so that their addresses count as well.
  if (!o.name.empty() && o.urls.size() > 1) return UsageError("--name takes one address only");
  if (o.name.find('/') != std::string::npos) return UsageError("the name may not contain '/'");
  if (!o.name.empty() && o.name.find_first_not_of('.') == std::string::npos)
    return UsageError("the name may not be made of dots only");
  // Bytes are compared as unsigned: as a signed char, 0xC3 from a UTF-8 letter is -61 and would
  // count as below 0x20.
  if (std::any_of(o.name.begin(), o.name.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; }))
    return UsageError("the name may not contain control characters");
  if (o.name.size() > kMaxGivenName)
    return UsageError("the name is too long: at most " + std::to_string(kMaxGivenName) + " bytes");
  return -1;
}

// A path without a slash comes back whole: find_last_of gives npos, and npos + 1 wraps to 0.
std::string BaseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// Turns an outcome's type number into the word for the "done" event. The order of the names is
// their numbering, so 4 gives MP4; a number outside 0 to 5 gives FLV.
const char* TypeName(int type) {
  static const char* kNames[] = {"FLV", "WMV", "MOV", "AVI", "MP4", "WEBM"};
  return type >= 0 && type < 6 ? kNames[type] : "FLV";
}

// The signal that asked the program to end; the running jobs are stopped and reported.
std::atomic<int> gStopSignal{0};

// The handler does nothing but store the number, since little else is allowed inside one.
// Session::Run looks at it between waits and stops the jobs from there. A later signal replaces
// the number.
void WatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = [](int signal) { gStopSignal.store(signal); };
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

// The download folder, made when missing: the one given, else the current folder, as every command-line
// downloader does. Empty after saying why it cannot be.
std::string PrepareFolder(const Options& o) {
  std::string folder = o.outputDir;
  if (folder.empty()) {
    // With a null buffer getcwd allocates the result, so it is freed after the copy; free accepts
    // the null of a failed call.
    char* here = ::getcwd(nullptr, 0);
    folder = here ? here : ".";
    std::free(here);
  }
  if (!QDir().mkpath(QFile::decodeName(folder.c_str()))) {
    std::fprintf(stderr, "zelvo-get: cannot create the download folder %s\n", Printable(folder).c_str());
    return {};
  }
  // AddItem joins folder and name without a separator, so the slash has to be in place here.
  if (folder.back() != '/') folder += '/';
  return folder;
}

// Runs the downloads of one call. Each item is queued with the runner as a function that makes its
// job, and is reported when the job ends; a report may queue further items. Run calls Report and
// that calls FollowVideos, so these stay on the caller's thread, while Say is also called from the
// jobs' threads. An item's index doubles as its ticket, so items must be added and queued in the
// same order and never removed.
class Session {
 public:
  // Keeps a reference to the options, which have to outlive the session. Names are settled here,
  // before a job runs: two addresses that both suggest "clip" get "clip" and "clip-2".
  Session(const Options& o, const std::string& folder)
      : o_(o), folder_(folder), runner_(static_cast<std::size_t>(o.jobs)) {
    for (const std::string& url : o.urls) AddItem(url, names_.Take(o.name.empty() ? NameFromAddress(url) : o.name), 0);
  }

  // Runs every job and returns the exit status.
  int Run() {
    ProgressDisplay display(!o_.quiet, STDERR_FILENO);
    display_ = &display;
    if (display.Redraws()) WatchTerminalSize();
    for (std::size_t i = 0; i < items_.size(); ++i) runner_.Enqueue([this, i] { return MakeJob(i); });
    // Jobs for the further videos of a page are added as their page's first job ends: every ticket is the
    // index of its item.
    std::size_t reported = 0;
    bool stopping = false;
    // The size is read anew each round: Report can add items through FollowVideos, and they are in
    // items_ before the ended job is counted.
    while (reported < items_.size()) {
      // A stop signal is looked for at least five times a second.
      auto until = Clock::now() + ProgressDisplay::kInterval;
      if (display.Redraws()) until = std::min(until, display.NextDraw());
      runner_.WaitForEnded(until);
      if (!stopping && gStopSignal.load() != 0) {
        stopping = true;
        for (const auto& running : runner_.RunningJobs()) runner_.Stop(running.ticket);
        // Goes over every ticket, so that jobs still in the queue are covered as well as the
        // running ones. Once is enough, because FollowVideos adds nothing after a signal. The loop
        // itself goes on until as many jobs are reported as there are items.
        for (std::size_t ticket = 0; ticket < items_.size(); ++ticket) runner_.Stop(ticket);
      }
      std::vector<TJobRunner::Ended> ended = runner_.TakeEnded();
      if (!ended.empty()) {
        // The progress rows come off the terminal first, or the lines that Report prints would
        // land among them.
        display.Clear();
        for (const TJobRunner::Ended& e : ended) Report(e);
        reported += ended.size();
      }
      if (display.Redraws()) {
        std::vector<ProgressDisplay::Row> rows;
        for (const auto& running : runner_.RunningJobs())
          rows.push_back({running.job->Item->Name, running.job->Item.get(), running.startedAt});
        display.Draw(rows);
      }
    }
    display.Clear();
    // The shell's convention for a signal: SIGINT is 2 and gives 130, SIGTERM is 15 and gives 143.
    // It takes the place of the status the jobs left.
    if (const int signal = gStopSignal.load(); signal != 0) return 128 + signal;
    return status_;
  }

 private:
  // items_ and videoIndex_ grow together here, so one index fits both. The .flv name is only the
  // one to start with; the job's outcome can carry another path.
  void AddItem(const std::string& url, const std::string& name, std::size_t video) {
    auto item = std::make_shared<TDownloadItem>();
    item->URL = url;
    item->Name = name;
    item->FileName = folder_ + name + ".flv";
    items_.push_back(std::move(item));
    videoIndex_.push_back(video);
  }

  // The first job of a page that names several videos: with --all a job for each further one, each to a file
  // of its own; without, one line that says so.
  void FollowVideos(std::size_t index, const JobOutcome& outcome) {
    const std::size_t count = outcome.videos.size();
    // Acts only for video 0: the further jobs carry the same page address, and without this test
    // each of them could queue the page's videos anew.
    if (videoIndex_[index] != 0 || count < 2 || gStopSignal.load() != 0) return;
    const std::string url = items_[index]->URL;
    if (!o_.all) {
      std::fprintf(stderr, "zelvo-get: %s: The page names %zu videos; --all saves every one.\n",
                   ShownAddress(url).c_str(), count);
      return;
    }
    const std::string base = items_[index]->Name;
    // A page of three videos whose first item is named "clip" gets items for videos 1 and 2, named
    // "clip-2" and "clip-3" as long as those names are unused.
    for (std::size_t video = 1; video < count; ++video) {
      AddItem(url, names_.Take(base), video);
      const std::size_t i = items_.size() - 1;
      // Captures the index and not a reference into items_, whose elements may move as it grows
      // before the job is made.
      runner_.Enqueue([this, i] { return MakeJob(i); });
    }
  }

  std::shared_ptr<TDownloadThread> MakeJob(std::size_t index) {
    const TDownloadItem& entry = *items_[index];
    auto job = std::make_shared<TDownloadThread>(items_[index]);
    TDownloadThread& t = *job;
    t.URL = entry.URL;
    t.FileName = entry.FileName;
    t.ContinuePartial = o_.continuePartial;
    // Without a name given the video's title names the file; a file there already is kept unless the
    // user chose to replace it or to continue it.
    t.NameFromTitle = o_.name.empty();
    t.KeepExisting = !o_.overwrite && !o_.continuePartial;
    t.Retries = o_.retries;
    t.Connections = o_.connections;
    t.RateLimit = o_.rateLimit;
    t.VideoIndex = videoIndex_[index];
    t.WithSubtitles = o_.subs;
    t.CookieFile = o_.cookieFile;
    t.UserAgent = o_.userAgent;
    t.Referer = o_.referer;
    t.CaCertificate = o_.caCertificate;
    if (o_.events) {
      t.OnLength = [this](TDownloadThread& s) {
        Say("length " + std::to_string(s.Item->TotalSize.load()) + " " + std::to_string(int(s.Item->Parsing.load())));
      };
      // The callback passes the total before the received bytes, while the line prints received
      // first: 500 of 2000 gives "progress 500 2000".
      t.OnProgress = [this](TDownloadThread&, const std::string&, std::int64_t total, std::int64_t received) {
        Say("progress " + std::to_string(received) + " " + std::to_string(total));
      };
      t.OnRetry = [this](TDownloadThread&, int retry, int retries) {
        Say("retry " + std::to_string(retry) + " " + std::to_string(retries));
      };
    }
    t.OnFinish = [this](TDownloadThread& s) {
      if (o_.events) Say("finish");
      // Ends the job only when its item is complete and Parsing is off; a finish that comes while
      // Parsing is set does not terminate it here.
      if (s.Item->Completed.load() && !s.Item->Parsing.load()) s.Terminate();
    };
    t.OnError = [this](TDownloadThread& s, EngineError code) {
      s.Terminate();
      if (o_.events) Say("error " + std::to_string(static_cast<int>(code)));
    };
    return job;
  }

  void Say(const std::string& line) {
    // Held over text, line end and flush, so that lines of jobs running side by side do not mix.
    // The flush matters for a pipe, where stdout is buffered in blocks and a reader would see
    // events late.
    std::lock_guard lock(outputMutex_);
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

  // The job's last lines, all rendered from its outcome.
  void Report(const TJobRunner::Ended& e) {
    // Stays valid although FollowVideos adds to items_ at the end: the vector holds pointers, and
    // the item itself does not move.
    const TDownloadItem& item = *items_[e.ticket];
    const JobOutcome& outcome = e.outcome;
    const bool whole = outcome.kind == JobEnd::Completed;
    std::string path = outcome.path.empty() ? item.FileName : outcome.path;
    std::string audioFailure;
    if (whole && o_.audio) {
      // The video goes only once its audio file is whole; without one the video stays.
      const AudioExport audio = ExportAudio(path, true);
      if (audio.ok)
        path = audio.path;
      else
        audioFailure = "cannot save the audio track (the video is kept): " + audio.error;
    }
    if (o_.events)
      Say(std::string("done ") + (whole ? "1 " : "0 ") + TypeName(outcome.videoType) + " " + Printable(path));
    std::string line;
    if (!e.startFailure.empty())
      line = "could not start the job (" + e.startFailure + ")";
    else
      line = TextsOf(outcome).line;
    if (!audioFailure.empty()) line = audioFailure;
    // A failed audio export gives 1 although the download was whole, as does a job that could not
    // start. Over several jobs, results of 3, 1 and 3 leave 1; a 3 stays only when no job gave 1.
    const int status = e.startFailure.empty() && audioFailure.empty() ? ExitStatusOf(outcome.kind) : 1;
    // An error outweighs a page without a video.
    if (status == 1 || (status == 3 && status_ == 0)) status_ = status;
    // The job may have named its file anew (the video's title, a free name): the last line says which.
    std::string shown = outcome.path.empty() ? item.Name : BaseName(outcome.path);
    if (!outcome.path.empty()) shown.resize(shown.size() - ExtractFileExt(shown).size());
    display_->Finished(shown, item, whole, e.startedAt);
    if (!outcome.setAside.empty())
      std::fprintf(stderr, "zelvo-get: %s exists; saving as %s\n", Printable(BaseName(outcome.setAside)).c_str(),
                   Printable(BaseName(outcome.path)).c_str());
    if (!line.empty()) std::fprintf(stderr, "zelvo-get: %s: %s\n", ShownAddress(item.URL).c_str(), line.c_str());
    for (const std::string& missed : outcome.subtitlesMissed)
      std::fprintf(stderr, "zelvo-get: %s: could not save the subtitles %s\n", ShownAddress(item.URL).c_str(),
                   ShownAddress(missed).c_str());
    FollowVideos(e.ticket, outcome);
  }

  const Options& o_;
  const std::string folder_;
  JobNames names_;
  std::vector<std::shared_ptr<TDownloadItem>> items_;
  std::vector<std::size_t> videoIndex_;  // per item: which of its page's videos it saves
  TJobRunner runner_;
  ProgressDisplay* display_ = nullptr;
  std::mutex outputMutex_;  // standard output, written by the jobs' threads
  int status_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  // Made before setlocale is called: on Unix Qt's application object takes the locale from the
  // environment, which would undo the numeric setting.
  QCoreApplication app(argc, argv);
  // Numbers read and printed the same under every locale ("4.3 MB/s", "--limit-rate 2.5M").
  std::setlocale(LC_NUMERIC, "C");
  Options o;
  // -1 means go on; 0 after --help or --version and 2 for a usage error leave here, before a
  // folder is made.
  if (int rc = ParseArguments(argc, argv, o); rc >= 0) return rc;
  const std::string folder = PrepareFolder(o);
  if (folder.empty()) return 1;
  WatchStopSignals();
  return Session(o, folder).Run();
}
