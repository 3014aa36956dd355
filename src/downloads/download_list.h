#pragma once
// The download list: its items and rows, their display, starting and stopping jobs, handling their
// events, deleting, renaming and importing. Runs on the UI thread; talks to widgets through
// list_interfaces.h and to the user through IMessageBoxes.
#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "downloads/folded_index.h"
#include "downloads/kept_list.h"
#include "downloads/list_interfaces.h"
#include "downloads/speed_meter.h"
#include "engine/download_item.h"
#include "engine/download_thread.h"
#include "engine/job_runner.h"
#include "shell/message_boxes.h"
#include "shell/options_state.h"

class TJobHandOver;

// A started job with the latest progress it reported. The job only stores the counts; the list shows
// them on its own clock and before it handles the job's next event.
struct TRunningJob {
  explicit TRunningJob(std::shared_ptr<TDownloadItem> item)
      : Thread(std::make_shared<TDownloadThread>(std::move(item))) {}
  std::shared_ptr<TDownloadThread> Thread;
  std::size_t Ticket = 0;  // the runner's name for it
  std::atomic<std::int64_t> Received{0};
  std::atomic<std::int64_t> Total{0};
  std::atomic<bool> ProgressPending{false};
  // The counts of the video's own transfer (not of a page fetched to find it).
  std::atomic<std::int64_t> StreamReceived{0};
  std::atomic<std::int64_t> StreamTotal{0};
  // While the job waits to try a request again: which try comes (1 for the first) of how many; 0 otherwise.
  std::atomic<int> Retry{0};
  std::atomic<int> Retries{0};
  TSpeedMeter Meter;                  // UI thread only: the video's transfer, read on the list's clock
  bool StoppedByUser = false;         // UI thread only
  EngineError FirstError = kErrNone;  // UI thread only: the code that speaks for the job
  const std::shared_ptr<TDownloadItem>& Item() const { return Thread->Item; }
};

// How an item that is not running ended, so that a refresh of the display keeps saying it.
enum class TItemEnd : std::uint8_t { None, Failed, NoVideo, Stopped, Completed };

class TDownloadList : public QObject {
  Q_DECLARE_TR_FUNCTIONS(TDownloadList)

 public:
  using ItemPtr = std::shared_ptr<TDownloadItem>;

  TDownloadList(IListView& list, IGauge& gauge, IDownloadButton& button, IMessageBoxes& boxes,
                const TOptionsState& options);
  ~TDownloadList() override;
  // Tells every job to stop and no longer hands their events over; waits only briefly for them.
  void Close();

  // --- the list and its display ---
  const std::vector<ItemPtr>& DownloadItems() const { return items_; }
  // proposed: the name was proposed to the user, not typed, and the video's title may replace it.
  void AddItem(const QString& name, const QString& address, bool proposed = false);
  bool IsInList(const QString& name, const QString& address) const;
  void RefreshList();
  void ShowProgress(int row, std::int64_t received, std::int64_t total);
  int LastPercent() const { return lastPercent_; }
  void UpdateGauge();
  // The running job of the item; null when none runs (or it waits for its turn).
  const TRunningJob* RunningJobOf(const TDownloadItem* item) const;
  void SelectionChanged();  // lvDownloaderSelectItem: the Download caption rule
  ItemPtr SelectedItem() const;
  int RowOf(const TDownloadItem* item) const;
  bool IsAnyDownloading() const;
  TItemEnd EndOf(int row) const { return ends_.at(static_cast<std::size_t>(row)).end; }
  // What went wrong with the row, in the words of its error box; empty for a row that did not fail.
  QString EndDetail(int row) const;

  // --- download control ---
  void DownloadAction();  // btnDownloadClick, double click, Enter
  void StartSelected();
  void StartDownload(const ItemPtr& item);
  void StopDownload(const ItemPtr& item);
  void StopJob(const ItemPtr& item);
  const std::vector<std::shared_ptr<TRunningJob>>& RunningJobs() const { return jobs_; }
  // True once every started job's thread has ended and its end has been settled.
  bool AllJobsEnded() const { return jobs_.empty() && stopping_.empty(); }
  // Starts the selected failed or stopped rows again, each with a new request.
  void TryAgainAction();
  bool CanTryAgain(const TDownloadItem& item) const;
  // Takes the rows whose video is whole off the list; their files stay.
  void ClearFinished();
  void DeleteAction();  // btnDeleteClick
  void DeleteSelectedItems();
  void SelectAll();

  // The job event handlers, run on the UI thread.
  void DownloadLength(TRunningJob& job);
  // The job named the row's file anew (its title, or a free name): the row's name follows.
  void DownloadNamed(TRunningJob& job, const std::string& fileName);
  void DownloadProgress(TRunningJob& job);
  void DownloadFinish(TRunningJob& job);
  void DownloadError(TRunningJob& job, EngineError code);
  // The job has ended: its row says how, from the engine's outcome.
  void JobEnded(TRunningJob& job, const JobOutcome& outcome);

  // Shows every job's latest progress and settles jobs that have ended. Runs on a timer.
  void Tick();

  // --- properties and import ---
  // The selected item when it may be edited; none (after telling the user why) otherwise.
  ItemPtr ItemForProperties();
  // Renames the selected item; a finished item's file is renamed with it (after asking before replacing
  // another file). False when nothing changed: the user kept the other file, or the rename failed (said why).
  bool ApplyProperties(const QString& name, const QString& address);
  void LoadListAction(IOpenDialog& dialog);  // mnuLoadlistClick
  // Rows kept from an earlier run, appended with their own files, counts and states; none of them runs.
  // A row whose name or address is listed already is left out.
  void RestoreKept(const std::vector<TKeptRow>& rows);
  // The same a part at a time: rows [from, to) of them; the cells are filled once the last part is in.
  void RestoreKept(const std::vector<TKeptRow>& rows, std::size_t from, std::size_t to);

  // Called on the UI thread whenever a row, an item's state or its counts change.
  std::function<void()> OnChanged;
  // Called on the UI thread once a job's end has been shown in its row.
  std::function<void(const TDownloadItem& item, const JobOutcome& outcome)> OnJobEnded;
  bool LoadList(const QString& path);
  void ImportLine(const QString& line);
  // Pasted or dropped addresses, as Load list adds its lines (listed ones left out); the last new row is
  // selected. How many rows were added.
  int AddLinks(const QStringList& addresses);

 private:
  void AppendItem(const QString& name, const QString& address, const QString& getFrom, bool proposed = false);
  void TryAgain(const ItemPtr& item);
  // A finished item's file under its new name: false, with nothing changed, when the user keeps a file of that
  // name or the rename fails.
  bool RenameFile(TDownloadItem& item, const QString& name);
  // A new item as the list's last row; the texts of its row, which the caller shows.
  QStringList NewItem(const QString& name, std::string address, const QString& getFrom, bool proposed = false);
  // Before a row's job starts: whether its file may be replaced (the user said so, or it is the row's own
  // unfinished file), after asking when another file has its name; "Keep both" gives the row
  // the next free name. Empty when the user chose not to start it.
  std::optional<bool> MayReplace(TDownloadItem& item);
  // The row's name and file: name, in the file's folder with its extension.
  void RenameItem(TDownloadItem& item, const std::string& fileName);
  // The file a new item of that name is downloaded to, in the downloads folder.
  std::string FileNameOf(const QString& name, const std::string& nameBytes);
  // Adds the item of one line of a list file without its row; the row's texts, or none when the line adds
  // no item.
  std::optional<QStringList> TakeLine(const QString& line);
  QString ImportName(const std::string& address);
  bool NameTaken(const QString& name) const;
  // A name was taken (or freed) in the list: keeps the count of the import's numbered names.
  void NoteNumberedName(std::string_view name, bool taken);
  QString GetFromText(const QString& address, int getFromAs) const;
  void NoteEnd(const TRunningJob& job, TItemEnd end);
  void Changed() {
    if (OnChanged) OnChanged();
  }
  // Deletes the rows (ascending, each once) in one pass over the list.
  void RemoveRows(const std::vector<int>& rows);
  void Index(const TDownloadItem& item, int delta);
  void ApplyProgress(TRunningJob& job);
  void HandleEvent(TRunningJob& job, const std::function<void()>& handler);
  void SettleEndedJobs();
  bool HasLiveJob(const TDownloadItem* item) const;
  // The words for how the item at row ended: its last outcome, or what its code says.
  OutcomeTexts EndTexts(int row) const;
  QString SizeText(std::int64_t total, int decimals) const;

  IListView& list_;
  IGauge& gauge_;
  IDownloadButton& button_;
  IMessageBoxes& boxes_;
  const TOptionsState& options_;

  std::vector<ItemPtr> items_;
  // Beside items_, row for row: how each item ended and the counts its video had reached by then.
  struct TEndNote {
    TItemEnd end = TItemEnd::None;
    int shownPercent = -1;  // the percent the Status cell shows; -1 before any
    std::int64_t received = 0;
    std::int64_t total = 0;
    std::shared_ptr<const JobOutcome> outcome;  // the last job's, once it has ended
  };
  std::vector<TEndNote> ends_;
  // Each item's row, so that a job's events find their row without walking the list. Only jobs ask, so once
  // many rows have come or gone it is made again when next asked for.
  mutable std::unordered_map<const TDownloadItem*, int> rows_;
  mutable bool rowsKnown_ = true;
  void ForgetRows() {
    rows_.clear();
    rowsKnown_ = false;
  }
  // Makes room for `more` rows at once rather than growing step by step, before many rows come.
  void PrepareForRows(std::size_t more);
  // Rows reach the view some thousands at a time: one change of the view each, and few texts held.
  static constexpr std::size_t kRowsAtOnce = 4096;
  // Takes the item as the last row of the list; its row in the view is the caller's.
  void PushItem(ItemPtr item, TEndNote note);
  // Names and addresses with their counts, so the duplicate test does not walk the list.
  TFoldedIndex names_;
  TFoldedIndex addresses_;
  // Where the search for a free numbered import name goes on, per folded base; reset when rows go.
  std::unordered_map<std::string, int> nextSuffix_;
  // Per import prefix: which of its numbers name a row (up to a bound far past any import), how many of
  // the drawn ones do, and the number above the drawn range below which every one does (0 until needed).
  struct TNumberedNames {
    std::vector<bool> taken;
    int drawnTaken = 0;
    int nextFree = 0;
  };
  std::array<TNumberedNames, 10> numbered_{};
  // The downloads folder as last used for a new item's file, and its bytes.
  QString savePath_;
  std::string savePathBytes_;

  int statusAs_ = 0;
  int sizeAs_ = 0;
  int lastPercent_ = 0;

  std::vector<std::shared_ptr<TRunningJob>> jobs_;
  // Stopped jobs until they have ended.
  std::vector<std::shared_ptr<TRunningJob>> stopping_;
  std::shared_ptr<TJobHandOver> handOver_;
  TJobRunner runner_;
  QTimer progressTimer_;
};
