#pragma once
// The main window with its three pages: each page built on the window's interface and put into its tab, the
// pages' meeting points wired, and the program's end in one written order.
#include <QString>
#include <QStringList>

class TMainFrm;
class TDownloaderPage;
class TConverterPage;
class TPlayerPage;
class TExitSignals;
class TDesktopNotifier;
class TInstanceChannel;
struct TStartArguments;

struct TPages {
  TDownloaderPage* Downloader = nullptr;
  TConverterPage* Converter = nullptr;
  TPlayerPage* Player = nullptr;
};

// Builds the pages into `window`, which owns them from then on, and wires them (WireShutdown included).
TPages BuildPages(TMainFrm& window, const QString& keptListPath);

// How the program ends, in this order:
//  1. Exit is confirmed (or asked for by a signal or the session's end, without a question) and the event
//     loop ends (aboutToQuit): running downloads are told to stop at once, not waited for one by one as the
//     list goes.
//  2. The window goes: its timer stops, so no page hears another tick; then its AboutToQuit notice:
//  3.   the kept download list is saved, while every row is still there;
//  4.   the player stops and lets go of its slot files;
//  5.   a conversion still running is stopped, its unfinished output and its files removed.
//  6. The window hides the tray icon and deletes the workspace (the converter link, the player slots, the
//     script); the pages go last, with the window.
void WireShutdown(TMainFrm& window, const TPages& pages);

// SIGTERM, SIGINT, SIGHUP and the session manager's request to save before the session ends: each ends the
// program as File > Exit does, without a question.
void WireExitRequests(TMainFrm& window, TExitSignals& exitSignals);

// Notices on the desktop when a download or a conversion ends while the window is out of sight (the
// Notifications setting); the notifier lives as long as the window.
TDesktopNotifier* WireNotifications(TMainFrm& window, const TPages& pages);

// What the command line asked for: the last video file opens on the Player page; each web address is added
// to the download list and started, unless the list has it already.
void OpenStartArguments(TMainFrm& window, const TPages& pages, const TStartArguments& arguments);

// A second start's arguments, from the channel: the window comes to the front and opens them.
void WireSecondStarts(TMainFrm& window, const TPages& pages, TInstanceChannel& channel);

// Brings the window to the front after a second start: shown again from the tray or the task bar, raised and
// activated; where the window manager refuses the focus, the window asks for attention instead.
void BringToFront(TMainFrm& window);
