#pragma once
// The main window as its pages see it: the services they use and the notices they listen to. The window
// implements it; the program (src/app) builds the pages on it and wires them together, so the window includes
// no page and no page includes the window.
#include <QString>
#include <QStringList>
#include <array>
#include <memory>

#include "shell/message_boxes.h"
#include "shell/notice.h"
#include "shell/options_state.h"

struct TDownloadItem;

// The window's pages, in the order of their tabs.
enum class TPage { Downloader, Converter, Player };

// The File menu's commands, each carried out by the page it belongs to.
enum class TCommand { AddVideo, LoadList, Delete, Download, Convert, Play };
inline constexpr std::size_t kCommandCount = 6;

// Opening the help page and web addresses, in the desktop's browser.
class ILinkOpener {
 public:
  virtual ~ILinkOpener() = default;
  virtual void OpenLink(const QString& address) = 0;
  virtual void OpenHelp() = 0;
};

// What the window asks of the download list.
class IDownloads {
 public:
  virtual ~IDownloads() = default;
  // The item of the first selected row; null when no row is selected.
  virtual std::shared_ptr<TDownloadItem> SelectedItem() = 0;
  virtual bool IsAnyDownloading() = 0;
  // Web addresses dropped on the window become rows, as Load list adds lines; how many were added.
  virtual int AddLinks(const QStringList& addresses) = 0;
};

struct TWindowNotices {
  // After every load of the settings (each activation of the window) and on the tick after OK in Options.
  TNotice SettingsApplied;
  // Every 100 ms the window's timer tells Tick, takes the Options dialog's step, then tells TickEnd.
  TNotice Tick;
  TNotice TickEnd;
  // The window goes, and the program with it: the last saves and releases, before the workspace is deleted.
  TNotice AboutToQuit;
  // A command was given, from the File menu or from a page's button that does the same.
  std::array<TNotice, kCommandCount> Commands;
  TNotice& Command(TCommand command) { return Commands[static_cast<std::size_t>(command)]; }
};

class IMainWindow : public ILinkOpener {
 public:
  virtual IMessageBoxes& Boxes() = 0;
  // The live settings.
  virtual TOptionsState& Options() = 0;
  // The private workspace with a trailing "/"; empty when it was refused.
  virtual QString WorkspaceDir() const = 0;
  virtual void ShowPage(TPage page) = 0;
  // The download item of the list's first selected row; null when none is selected.
  virtual std::shared_ptr<TDownloadItem> CurrentItem() = 0;
  virtual TWindowNotices& Notices() = 0;

  // Carries out a File menu command, as if it were chosen there.
  void Run(TCommand command) { Notices().Command(command).Tell(); }
};
