#pragma once
// Tells the desktop that a download or a conversion has ended while the window is out of sight: through the
// desktop's notification service (org.freedesktop.Notifications on the session bus), else as the tray icon's
// balloon, else not at all.
#include <QObject>
#include <QString>
#include <functional>

class QSystemTrayIcon;
class QWidget;

class TDesktopNotifier : public QObject {
 public:
  enum class Route { None, Service, Tray };

  // `window`: whose being out of sight asks for a notification. `enabled`: the live setting. `tray`: the
  // balloon's icon, null when there is none.
  TDesktopNotifier(QWidget& window, std::function<bool()> enabled, std::function<QSystemTrayIcon*()> tray,
                   QObject* parent = nullptr);

  // Sends the notice unless the setting is off or the window is visible and active. True when it went out
  // (or is on its way to the service, which falls back to the tray should the service not answer).
  bool Tell(const QString& title, const QString& body);
  // How the last notice went out (None when it was not sent); for a notice on its way to the service, Service
  // until it answers.
  Route LastRoute() const { return lastRoute_; }

  // The service's name, path and interface (the test's own server registers the same).
  static constexpr const char* kService = "org.freedesktop.Notifications";
  static constexpr const char* kPath = "/org/freedesktop/Notifications";

 private:
  bool ToTray(const QString& title, const QString& body);

  QWidget& window_;
  std::function<bool()> enabled_;
  std::function<QSystemTrayIcon*()> tray_;
  Route lastRoute_ = Route::None;
};

// The texts of an ended download or conversion: its title, and a body of the video's name with the reason
// of a failure on a line of its own.
struct TNotification {
  QString Title;
  QString Body;
};
TNotification DownloadNotice(bool succeeded, const QString& name, const QString& reason);
TNotification ConversionNotice(bool succeeded, const QString& name, const QString& reason);
