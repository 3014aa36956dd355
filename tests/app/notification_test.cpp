// Desktop notifications, on a private session bus (this test runs under dbus-run-session) with a notification
// server of its own: an ended download or conversion is told while the window is out of sight, as the
// setting allows, and nothing is told while the window is in front or the setting is off.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <memory>

#include "app/desktop_notifier.h"
#include "app/program_window.h"
#include "common/recording_boxes.h"
#include "common/test_server.h"
#include "converter/converter_core.h"
#include "converter/converter_page.h"
#include "downloads/download_list.h"
#include "downloads/downloader_page.h"
#include "shell/install_layout.h"
#include "shell/main_window.h"
#include "shell/zelvo_application.h"

// What a desktop's notification service receives, recorded.
class RecordingNotificationServer : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  struct Call {
    QString app, icon, title, body;
    QVariantMap hints;
  };
  QList<Call> calls;

 public slots:
  uint Notify(const QString& app, uint, const QString& icon, const QString& title, const QString& body,
              const QStringList&, const QVariantMap& hints, int) {
    calls.append({app, icon, title, body, hints});
    return static_cast<uint>(calls.size());
  }
};

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The server on a connection of its own, as another program's would be.
class NotificationService {
 public:
  NotificationService() : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "notification-server")) {
    EXPECT_TRUE(bus_.isConnected()) << "no session bus: run under dbus-run-session";
    EXPECT_TRUE(bus_.registerObject(TDesktopNotifier::kPath, &server, QDBusConnection::ExportAllSlots));
    EXPECT_TRUE(bus_.registerService(TDesktopNotifier::kService));
  }
  ~NotificationService() {
    bus_.unregisterService(TDesktopNotifier::kService);
    bus_.unregisterObject(TDesktopNotifier::kPath);
    QDBusConnection::disconnectFromBus("notification-server");
  }
  RecordingNotificationServer server;

 private:
  QDBusConnection bus_;
};

class NotifyingWindow : public testing::Test {
 protected:
  NotifyingWindow() : cache("XDG_CACHE_HOME", tmp.File("cache")), runtimeDir("XDG_RUNTIME_DIR", "") {
    Store().clear();
    window = std::make_unique<TMainFrm>(boxes);
    pages = BuildPages(*window, Q(tmp.File("kept/DownloadList.json")));
    window->Activated();
    notifier = WireNotifications(*window, pages);
  }
  ~NotifyingWindow() override {
    window.reset();
    Store().clear();
  }
  static QSettings Store() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, "TarvaneSolutions", "Zelvo");
  }

  // Adds a row of its own for a video the server has, or not, and downloads it to its end. Call under
  // ASSERT_NO_FATAL_FAILURE.
  void Download(const std::string& name, bool found) {
    const std::string path = "/" + name + ".flv";
    if (found) {
      server.Route(path, {.body = "FLV" + std::string(5000, 'v'), .contentType = "video/x-flv"});
    } else {
      server.Route(path, {.status = 404, .body = "gone"});
    }
    TDownloadList& list = pages.Downloader->List();
    const std::size_t rows = list.DownloadItems().size();
    list.AddItem(Q(name), Q(server.Url(path)));
    ASSERT_EQ(list.DownloadItems().size(), rows + 1);
    list.StartDownload(list.DownloadItems().back());
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.AllJobsEnded(); }, 30000));
  }

  // Makes the window visible and active, or hides it.
  void InFront(bool front) {
    if (front) {
      window->show();
      window->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    } else {
      window->hide();
    }
  }

  // Waits until the server has `count` calls; the last notice of a case is one that must arrive, so a notice
  // wrongly sent before it would be seen in the count.
  bool AwaitCalls(NotificationService& service, qsizetype count) {
    return QTest::qWaitFor([&] { return service.server.calls.size() >= count; }, 10000) &&
           service.server.calls.size() == count;
  }

  TempDir tmp;
  ScopedEnv cache, runtimeDir;
  TestServer server;
  RecordingMessageBoxes boxes;
  std::unique_ptr<TMainFrm> window;
  TPages pages;
  TDesktopNotifier* notifier = nullptr;
};

TEST_F(NotifyingWindow, EndedDownloadsAreToldOnlyOutOfSightAndWithTheSettingOn) {
  NotificationService service;
  struct Case {
    const char* name;
    bool found;
    bool setting;
    bool front;
    const char* title;  // nullptr: nothing is told
    const char* body;
  };
  const Case cases[] = {
      {"whole", true, true, false, "Download finished", "whole"},
      {"missing", false, true, false, "Download failed", "missing\n"},
      {"quiet", true, false, false, nullptr, nullptr},
      {"seen", true, true, true, nullptr, nullptr},
      {"seen-failing", false, true, true, nullptr, nullptr},
      {"minimised", true, true, true, "Download finished", "minimised"},
  };
  qsizetype expected = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window->Options().Notify = c.setting;
    ASSERT_NO_FATAL_FAILURE(InFront(c.front));
    if (std::string(c.name) == "minimised") window->showMinimized();
    ASSERT_NO_FATAL_FAILURE(Download(c.name, c.found));
    if (!c.title) {
      EXPECT_EQ(notifier->LastRoute(), TDesktopNotifier::Route::None);
      continue;
    }
    ++expected;
    ASSERT_TRUE(AwaitCalls(service, expected)) << service.server.calls.size();
    const RecordingNotificationServer::Call& call = service.server.calls.back();
    EXPECT_EQ(call.title, c.title);
    EXPECT_TRUE(call.body.startsWith(c.body)) << call.body.toStdString();
    EXPECT_EQ(call.app, "Zelvo");
    EXPECT_EQ(call.icon, kApplicationId);
    EXPECT_EQ(call.hints.value("desktop-entry").toString(), kApplicationId);
  }
}

TEST_F(NotifyingWindow, EndedConversionsAreToldWithTheConvertersReason) {
  NotificationService service;
  const QString clip = Q(tmp.File("clip.flv"));
  ASSERT_EQ(
      QProcess::execute("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=duration=1:size=96x64:rate=10",
                                   "-f", "lavfi", "-i", "sine=duration=1", "-c:v", "flv1", "-c:a", "libmp3lame", clip}),
      0);
  const QString broken = Q(tmp.File("broken.flv"));
  WriteFileBytes(broken.toStdString(), "not a video");
  struct Case {
    QString input;
    const char* output;
    const char* title;
    const char* body;
  };
  const Case cases[] = {
      {clip, "clip.mp4", "Conversion finished", "clip.mp4"},
      {broken, "broken.mp4", "Conversion failed", "broken.mp4\n"},
  };
  ASSERT_NO_FATAL_FAILURE(InFront(false));
  TConverterCore& converter = pages.Converter->Core();
  qsizetype expected = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    converter.FlashVideoPath = c.input;
    converter.VideoType = kTargetMP4;
    converter.ConvertPath = Q(tmp.File(c.output));
    converter.btnConvertClick();
    ASSERT_TRUE(converter.Converting());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !converter.Converting(); }, 60000));
    ++expected;
    ASSERT_TRUE(AwaitCalls(service, expected));
    const RecordingNotificationServer::Call& call = service.server.calls.back();
    EXPECT_EQ(call.title, c.title);
    EXPECT_TRUE(call.body.startsWith(c.body)) << call.body.toStdString();
    if (QString(c.title) == "Conversion failed") {
      EXPECT_GT(call.body.size(), QString(c.body).size());  // a reason
    }
  }
}

// Without a notification service on the bus the notice falls back to the tray's balloon; without a tray (as
// here) it is dropped, and the window carries on.
TEST_F(NotifyingWindow, WithoutAServiceTheNoticeFallsBackAndIsDropped) {
  ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(TDesktopNotifier::kService));
  ASSERT_NO_FATAL_FAILURE(InFront(false));
  EXPECT_TRUE(notifier->Tell("Download finished", "clip"));
  EXPECT_EQ(notifier->LastRoute(), TDesktopNotifier::Route::Service);
  EXPECT_TRUE(QTest::qWaitFor([&] { return notifier->LastRoute() == TDesktopNotifier::Route::None; }, 10000));
}

TEST(NotificationTexts, TitleAndBody) {
  const TNotification done = DownloadNotice(true, "clip", "ignored");
  EXPECT_EQ(done.Title, "Download finished");
  EXPECT_EQ(done.Body, "clip");
  const TNotification failed = DownloadNotice(false, "clip", "the server answered 404");
  EXPECT_EQ(failed.Title, "Download failed");
  EXPECT_EQ(failed.Body, "clip\nthe server answered 404");
  EXPECT_EQ(ConversionNotice(true, "clip.mp4", {}).Title, "Conversion finished");
  const TNotification broken = ConversionNotice(false, "clip.mp4", {});
  EXPECT_EQ(broken.Title, "Conversion failed");
  EXPECT_EQ(broken.Body, "clip.mp4");
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TempDir home;
  qputenv("HOME", QByteArray::fromStdString(home.Path()));
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(home.Path() + "/.config"));
  qputenv("XDG_DATA_HOME", QByteArray::fromStdString(home.Path() + "/.local/share"));
  TZelvoApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

#include "notification_test.moc"
