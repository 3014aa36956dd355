#pragma once
// The main window with its three pages: each page built on the window's interface and put into its tab, the
// pages' meeting points wired, and the program's end in one written order.
#include <QString>

class TMainFrm;
class TDownloaderPage;
class TConverterPage;
class TPlayerPage;
class TExitSignals;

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
