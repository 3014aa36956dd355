/*
 * Tell first decides whether a notice is wanted, then sends it by an asynchronous bus call; ToTray
 * takes over when there is no session bus or the reply is an error. That reply arrives through the
 * event loop, so lastRoute_ can still change after Tell has returned. DownloadNotice and
 * ConversionNotice only build a title and body.
 */
#include "app/desktop_notifier.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QSystemTrayIcon>
#include <QVariantMap>
#include <QWidget>
#include <utility>

#include "shell/install_layout.h"

namespace {

// How long a notice stays when the service lets us choose: -1 leaves it to the desktop.
constexpr int kServerDecides = -1;

// "clip.flv" with the reason "timeout" gives two lines; an empty reason leaves the name alone,
// without a trailing line break.
TNotification Notice(const QString& title, const QString& name, const QString& reason) {
  return {title, reason.isEmpty() ? name : name + QLatin1Char('\n') + reason};
}

}  // namespace

TDesktopNotifier::TDesktopNotifier(QWidget& window, std::function<bool()> enabled,
                                   std::function<QSystemTrayIcon*()> tray, QObject* parent)
    : QObject(parent), window_(window), enabled_(std::move(enabled)), tray_(std::move(tray)) {}

bool TDesktopNotifier::Tell(const QString& title, const QString& body) {
  lastRoute_ = Route::None;
  // An empty enabled_ counts as switched on.
  if (enabled_ && !enabled_()) return false;
  // A minimized window still reports itself visible, so that is asked separately; a window in view
  // but without the focus does get a notice.
  if (window_.isVisible() && !window_.isMinimized() && window_.isActiveWindow()) return false;

  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected()) {
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                       QString::fromLatin1(kService), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(kApplicationId));
    // Order and types must match the Notify signature: 0u goes out as an unsigned integer and
    // replaces no earlier notice.
    call << QStringLiteral("Zelvo") << 0u << QString::fromLatin1(kApplicationId) << title << body << QStringList()
         << hints << kServerDecides;
    // As a child of this object the watcher dies with it, so a late reply cannot reach a destroyed
    // notifier.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    lastRoute_ = Route::Service;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, title, body] {
      watcher->deleteLater();
      // No service on the bus (or one that failed): the tray's balloon says it instead.
      if (watcher->isError() && !ToTray(title, body)) lastRoute_ = Route::None;
    });
    return true;
  }
  return ToTray(title, body);
}

bool TDesktopNotifier::ToTray(const QString& title, const QString& body) {
  // Asked for at each call, so the icon may appear or vanish between notices.
  QSystemTrayIcon* tray = tray_ ? tray_() : nullptr;
  if (!tray || !tray->isVisible() || !QSystemTrayIcon::supportsMessages()) {
    lastRoute_ = Route::None;
    return false;
  }
  tray->showMessage(title, body, QSystemTrayIcon::Information);
  lastRoute_ = Route::Tray;
  return true;
}

// A reason passed along with success is dropped.
TNotification DownloadNotice(bool succeeded, const QString& name, const QString& reason) {
  return Notice(succeeded ? QCoreApplication::translate("Notifications", "Download finished")
                          : QCoreApplication::translate("Notifications", "Download failed"),
                name, succeeded ? QString() : reason);
}

TNotification ConversionNotice(bool succeeded, const QString& name, const QString& reason) {
  return Notice(succeeded ? QCoreApplication::translate("Notifications", "Conversion finished")
                          : QCoreApplication::translate("Notifications", "Conversion failed"),
                name, succeeded ? QString() : reason);
}
