#pragma once
// The Player page's content: the video area with its controls, and the "Load Video ..." and "Copy To ..."
// buttons. The player engine and its OpenGL view are made when the page first plays, so the window starts
// fast and works where OpenGL does not.
#include <QLayout>
#include <QMargins>
#include <QPointer>
#include <QSlider>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "player/mpv_player.h"
#include "player/player_slots.h"
#include "shell/qt_file_picker.h"

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class TMpvView;

// The seek bar: a click in the groove goes to the clicked place (not a page step); dragging is as usual.
class TSeekBar : public QSlider {
 public:
  using QSlider::QSlider;
  std::function<void()> OnClickSeek;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};

// Play or pause drawn in `color` (the page's text colour), so the control reads under every skin.
QIcon PlayPauseIcon(bool pause, const QColor& color);

class TPlayerWidget : public QWidget, private IPlayerComponent {
  Q_OBJECT

 public:
  // picker: null for the page's own file dialogs.
  TPlayerWidget(IMessageBoxes& boxes, const QString& workspaceDir, QWidget* parent = nullptr,
                IFilePicker* picker = nullptr);
  ~TPlayerWidget() override;

  TPlayerSlots& Slots() { return slots_; }
  // Null until the first play.
  TMpvPlayer* Player() { return player_.get(); }
  TMpvView* View() { return view_; }

  // Stops playback and releases the slot files, then deletes them.
  void ShutDown();

  // What the page's keys do (PlayerKeyOf); a key for a player not made yet does nothing but full screen.
  void ApplyKey(TPlayerKey key);
  // The picture alone on the whole screen, or back in the page.
  void SetFullScreen(bool on);
  bool IsFullScreen() const { return fullScreen_; }
  QWidget* Screen() const { return screen_; }

  QPushButton* btnLoadVideo = nullptr;
  QPushButton* btnCopyTo = nullptr;
  QToolButton* btnPlayPause = nullptr;
  TSeekBar* sbSeek = nullptr;
  QLabel* lblElapsed = nullptr;
  QLabel* lblTotal = nullptr;
  // The libmpv to open at the first play; empty for the installed one.
  std::string MpvLibraryFile;

 private:
  void SetMovie(const QString& moviePath) override;
  void Play() override;

  // Makes the player and its view; false, after telling the user, when libmpv cannot be started.
  bool EnsurePlayer();
  void ReleasePlayer();
  void ShowState(TMpvPlayer::State state);
  void ShowPlayIcon();
  void ShowPosition(double seconds);
  void ShowDuration(double seconds);
  void SeekToSlider();

 protected:
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // A video file dropped on the page loads as if picked with "Load Video ...".
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  TMpvPlayer::State state_ = TMpvPlayer::State::Idle;

  IMessageBoxes& boxes_;
  bool playing_ = false;
  TQtFilePicker ownPicker_{this};
  TPlayerSlots slots_;
  std::unique_ptr<TMpvPlayer> player_;
  TMpvView* view_ = nullptr;
  QWidget* screen_ = nullptr;
  QVBoxLayout* screenLayout_ = nullptr;
  QString movie_;
  bool opened_ = false;
  bool playWhenReady_ = false;
  bool fullScreen_ = false;
  bool wasMaximized_ = false;
  QRect normalGeometry_;
  // What full screen hid and the margins it took away, given back when it ends.
  std::vector<QPointer<QWidget>> hiddenForFullScreen_;
  std::vector<std::pair<QPointer<QLayout>, QMargins>> marginsForFullScreen_;
};
