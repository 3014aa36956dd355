/*
 * Builds the player page and runs playback on it. The slots prepare a movie and call back into
 * this widget, first with its path and then to play it; the mpv core and its OpenGL view are made
 * only at that first play. Playback may then have to wait until the view reports its render
 * context, after which the same call is made again. State, position and duration come back from
 * the player as signals and set the controls, while keys, clicks and slider moves go the other
 * way. The view must be deleted before the player it draws for.
 */
#include "player/player_widget.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include "player/mpv_library.h"
#include "player/mpv_view.h"
#include "player/player_movie.h"
#include "shell/dropped_links.h"

namespace {

constexpr int kVideoAreaWidth = 390;
constexpr int kControlsWidth = 180;

}  // namespace

QIcon PlayPauseIcon(bool pause, const QColor& color) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  if (pause) {
    painter.drawRect(QRectF(3, 2, 3.5, 12));
    painter.drawRect(QRectF(9.5, 2, 3.5, 12));
  } else {
    painter.drawPolygon(QPolygonF({QPointF(4, 2), QPointF(14, 8), QPointF(4, 14)}));
  }
  return QIcon(pixmap);
}

// A left press beside the handle jumps straight to that point instead of moving by a page step. A
// press on the handle goes to the base class, which starts the drag, and so does any press while
// the range is empty.
void TSeekBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && maximum() > minimum()) {
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    if (!handle.contains(event->position().toPoint())) {
      const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
      const int half = handle.width() / 2;
      // Half the handle's width is taken off so that the handle's centre lands under the pointer.
      // With a groove 200 wide at x 0, a handle 10 wide and a range of 60000, a click at x 100
      // gives 95 of 190, which is 30000. Clicks past either end are held to the range.
      const int value =
          QStyle::sliderValueFromPosition(minimum(), maximum(), event->position().toPoint().x() - groove.x() - half,
                                          groove.width() - handle.width(), option.upsideDown);
      // Setting the value raises neither sliderReleased nor actionTriggered, so the callback is
      // what turns this click into a seek.
      setValue(value);
      if (OnClickSeek) OnClickSeek();
      event->accept();
      return;
    }
  }
  QSlider::mousePressEvent(event);
}

// The widget passes itself to slots_ as the player component, so a load started there ends in
// SetMovie and Play here.
TPlayerWidget::TPlayerWidget(IMessageBoxes& boxes, const QString& workspaceDir, QWidget* parent, IFilePicker* picker)
    : QWidget(parent), boxes_(boxes), slots_(workspaceDir, boxes, *this, picker ? *picker : ownPicker_) {
  // The video area: the picture above, our own controls below.
  auto* videoArea = new QWidget(this);
  videoArea->setObjectName(QStringLiteral("Flash"));
  // 390 x 340 in the window's first size; it takes whatever room a larger window gives the page.
  videoArea->setMinimumWidth(kVideoAreaWidth);
  videoArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  auto* areaLayout = new QVBoxLayout(videoArea);
  areaLayout->setContentsMargins(0, 0, 0, 0);
  areaLayout->setSpacing(2);

  // The black screen_ stays for the widget's whole life; the mpv view is laid into it at the first
  // play and removed when the player is released.
  screen_ = new QWidget(videoArea);
  screen_->setAutoFillBackground(true);
  QPalette black = screen_->palette();
  black.setColor(QPalette::Window, Qt::black);
  screen_->setPalette(black);
  screen_->setFocusPolicy(Qt::StrongFocus);
  screen_->setWindowTitle(QStringLiteral("Zelvo"));
  screenLayout_ = new QVBoxLayout(screen_);
  screenLayout_->setContentsMargins(0, 0, 0, 0);
  areaLayout->addWidget(screen_, 1);

  auto* controls = new QHBoxLayout;
  controls->setContentsMargins(2, 0, 2, 0);
  btnPlayPause = new QToolButton(videoArea);
  btnPlayPause->setAutoRaise(true);
  lblElapsed = new QLabel(FormatPlayTime(0), videoArea);
  sbSeek = new TSeekBar(Qt::Horizontal, videoArea);
  // Groove and handle in the page's text colour: readable under every skin.
  sbSeek->setStyleSheet(QStringLiteral(
      "QSlider::groove:horizontal { height: 4px; border: 1px solid palette(window-text); border-radius: 2px;"
      " background: palette(window); }"
      "QSlider::sub-page:horizontal { background: palette(window-text); border-radius: 2px; }"
      "QSlider::handle:horizontal { width: 10px; margin: -5px 0; border-radius: 5px;"
      " background: palette(window-text); }"
      "QSlider::groove:horizontal:disabled, QSlider::handle:horizontal:disabled,"
      " QSlider::sub-page:horizontal:disabled { border-color: palette(mid); background: palette(mid); }"));
  sbSeek->setRange(0, 0);  // milliseconds
  sbSeek->setSingleStep(1000);
  sbSeek->setPageStep(10000);
  lblTotal = new QLabel(FormatPlayTime(0), videoArea);
  controls->addWidget(btnPlayPause);
  controls->addWidget(lblElapsed);
  controls->addWidget(sbSeek, 1);
  controls->addWidget(lblTotal);
  areaLayout->addLayout(controls);

  auto* gbControl = new QGroupBox(this);
  gbControl->setObjectName(QStringLiteral("gbControl"));
  // The buttons keep their width; a larger window goes to the picture.
  gbControl->setFixedWidth(kControlsWidth);
  auto* buttons = new QVBoxLayout(gbControl);
  btnLoadVideo = new QPushButton(tr("Load Video ..."), gbControl);
  btnCopyTo = new QPushButton(tr("Copy To ..."), gbControl);
  buttons->addWidget(btnLoadVideo);
  buttons->addStretch(1);
  buttons->addWidget(btnCopyTo);

  auto* page = new QHBoxLayout(this);
  page->setContentsMargins(4, 4, 4, 4);
  page->addWidget(videoArea, 1);
  page->addWidget(gbControl);

  // This writes to the button, the slider and both labels, so it has to come after they are made.
  ShowState(TMpvPlayer::State::Idle);

  // The player's keys wherever the focus is on the page, and on the picture when it has the whole screen.
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(true);
  // A key press goes to the focused child first, where the slider would use up the arrows and a
  // button the space bar. Filtering each of them gives the player's keys precedence.
  for (QWidget* w : std::initializer_list<QWidget*>{this, screen_, btnPlayPause, sbSeek, btnLoadVideo, btnCopyTo})
    w->installEventFilter(this);

  connect(btnLoadVideo, &QPushButton::clicked, this, [this] { slots_.btnLoadVideoClick(); });
  connect(btnCopyTo, &QPushButton::clicked, this, [this] { slots_.btnCopyToClick(); });
  connect(btnPlayPause, &QToolButton::clicked, this, [this] {
    if (player_) player_->TogglePlay();
  });
  // During a drag only the elapsed time follows the handle; playback moves when the handle is let
  // go.
  connect(sbSeek, &QSlider::sliderMoved, this, [this](int ms) { lblElapsed->setText(FormatPlayTime(ms / 1000.0)); });
  connect(sbSeek, &QSlider::sliderReleased, this, &TPlayerWidget::SeekToSlider);
  sbSeek->OnClickSeek = [this] {
    lblElapsed->setText(FormatPlayTime(sbSeek->value() / 1000.0));
    SeekToSlider();
  };
  connect(sbSeek, &QSlider::actionTriggered, this, [this](int action) {
    // A drag seeks when released; clicks in the groove and keys seek at once.
    if (action != QAbstractSlider::SliderMove) SeekToSlider();
  });
}

// Members are destroyed before QWidget deletes its children, so without this call player_ would go
// while view_ still refers to it.
TPlayerWidget::~TPlayerWidget() { ReleasePlayer(); }

// Can be called with no player or more than once. The movie path is kept and both flags are
// cleared, so a later Play builds a new player and opens the movie again.
void TPlayerWidget::ReleasePlayer() {
  // The view holds mpv's render context, which must go before the core.
  delete view_;
  view_ = nullptr;
  player_.reset();
  opened_ = false;
  playWhenReady_ = false;
}

// The player is released before the clean-up, so the slot files are not deleted under a running
// playback.
void TPlayerWidget::ShutDown() {
  ReleasePlayer();
  ShowState(TMpvPlayer::State::Idle);
  slots_.Cleanup();
}

// Only records the path; the next Play opens it. The flag is cleared even for an unchanged path,
// because a slot can come round again with another video in it: a load of a missing file also
// moves the count on, so the loads before and after it use the same slot.
void TPlayerWidget::SetMovie(const QString& moviePath) {
  movie_ = moviePath;
  opened_ = false;
}

// May run twice for one load: the first call creates the view and leaves playWhenReady_ set, and
// the view's Ready signal then calls it again to open the movie. Once the movie is open, further
// calls only resume it.
void TPlayerWidget::Play() {
  if (movie_.isEmpty()) return;
  if (!EnsurePlayer()) return;
  if (!view_->IsReady()) {
    // mpv can show a picture only once the view's render context exists; that comes with its first show.
    playWhenReady_ = true;
    return;
  }
  if (!opened_) {
    player_->OpenMovie(movie_);
    opened_ = true;
  }
  player_->Play();
}

// Makes the player and its view together, so a non-null player_ means view_ exists too, which Play
// relies on. A failure shows a message and leaves player_ null, so the next Play tries again.
bool TPlayerWidget::EnsurePlayer() {
  if (player_) return true;
  const std::string library = MpvLibraryFile.empty() ? kMpvLibraryFile : MpvLibraryFile;
  if (!LoadMpvLibrary(library)) {
    boxes_.Show(IMessageBoxes::Kind::Error,
                tr("Cannot start the video player (libmpv)! Please install the \"libmpv2\" package."),
                IMessageBoxes::Buttons::Ok);
    return false;
  }
  auto player = std::make_unique<TMpvPlayer>(QStringLiteral("libmpv"), nullptr, library);
  if (!player->IsValid()) {
    boxes_.Show(IMessageBoxes::Kind::Error, tr("Cannot start the video player (libmpv)!"), IMessageBoxes::Buttons::Ok);
    return false;
  }
  player_ = std::move(player);
  connect(player_.get(), &TMpvPlayer::StateChanged, this, &TPlayerWidget::ShowState);
  connect(player_.get(), &TMpvPlayer::PositionChanged, this, &TPlayerWidget::ShowPosition);
  connect(player_.get(), &TMpvPlayer::DurationChanged, this, &TPlayerWidget::ShowDuration);
  view_ = new TMpvView(*player_, screen_);
  view_->installEventFilter(this);
  screenLayout_->addWidget(view_);
  // Ready also comes when the view gets a new context after a move to another window; with the
  // flag down nothing is restarted. The flag is lowered before Play so that one request starts
  // playback once.
  connect(view_, &TMpvView::Ready, this, [this] {
    if (!playWhenReady_) return;
    playWhenReady_ = false;
    Play();
  });
  view_->show();
  return true;
}

void TPlayerWidget::dragEnterEvent(QDragEnterEvent* event) {
  if (!VideoFilesIn(*event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TPlayerWidget::dropEvent(QDropEvent* event) {
  const QStringList files = VideoFilesIn(*event->mimeData());
  if (files.isEmpty()) return;
  event->acceptProposedAction();
  // Only the first video of a drop is loaded. The drop landed on this page, so no page switch is
  // asked for.
  slots_.LoadVideo(files.front());
}

// Returning true keeps a handled key from the watched widget: space on a focused button plays or
// pauses instead of pressing it. This holds even when there is no player to act on the key.
bool TPlayerWidget::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const TPlayerKey action = PlayerKeyOf(key->key(), key->modifiers());
    // Escape outside full screen is left to the window.
    if (action != TPlayerKey::None && (action != TPlayerKey::LeaveFullScreen || fullScreen_)) {
      ApplyKey(action);
      return true;
    }
  }
  // Until the first play there is no view_, so the bare screen_ answers double clicks as well.
  if (event->type() == QEvent::MouseButtonDblClick && (watched == screen_ || (view_ && watched == view_))) {
    SetFullScreen(!fullScreen_);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// The full-screen keys are dealt with first because they work without a player; the rest need one
// and are dropped when it is missing.
void TPlayerWidget::ApplyKey(TPlayerKey key) {
  switch (key) {
    case TPlayerKey::ToggleFullScreen:
      return SetFullScreen(!fullScreen_);
    case TPlayerKey::LeaveFullScreen:
      return SetFullScreen(false);
    case TPlayerKey::None:
      return;
    default:
      break;
  }
  if (!player_) return;
  switch (key) {
    case TPlayerKey::TogglePlay:
      player_->TogglePlay();
      break;
    case TPlayerKey::SeekBack:
      player_->SeekBy(-kSeekStepSeconds);
      break;
    case TPlayerKey::SeekForward:
      player_->SeekBy(kSeekStepSeconds);
      break;
    case TPlayerKey::VolumeUp:
      player_->AddVolume(kVolumeStep);
      break;
    case TPlayerKey::VolumeDown:
      player_->AddVolume(-kVolumeStep);
      break;
    case TPlayerKey::ToggleMute:
      player_->ToggleMute();
      break;
    default:
      break;
  }
}

void TPlayerWidget::SetFullScreen(bool on) {
  // Entering twice would clear the lists of hidden widgets and margins, and the window could not
  // be put back.
  if (on == fullScreen_) return;
  fullScreen_ = on;
  // The picture's window itself goes full screen with everything but the picture hidden: moved to a window of its
  // own, the picture would lose its drawing context, and mpv its video with it.
  QWidget* top = window();
  if (on) {
    hiddenForFullScreen_.clear();
    marginsForFullScreen_.clear();
    // Climbs from the picture to the window, hiding the siblings at each level: first the controls
    // row, then the button group, then whatever surrounds the page. Layout margins are zeroed on
    // the way so that the picture reaches the screen's edges.
    for (QWidget* inner = screen_; inner != top; inner = inner->parentWidget()) {
      QWidget* outer = inner->parentWidget();
      for (QObject* child : outer->children()) {
        auto* sibling = qobject_cast<QWidget*>(child);
        // Widgets that are already hidden are not recorded, otherwise leaving full screen would
        // show them. Separate windows such as dialogs are left alone.
        if (!sibling || sibling == inner || sibling->isWindow() || sibling->isHidden()) continue;
        sibling->hide();
        hiddenForFullScreen_.emplace_back(sibling);
      }
      if (QLayout* layout = outer->layout()) {
        marginsForFullScreen_.emplace_back(layout, layout->contentsMargins());
        layout->setContentsMargins(0, 0, 0, 0);
      }
    }
    // Both must be read before the window is resized below, or the screen's own size would be
    // saved as the normal one.
    wasMaximized_ = top->isMaximized();
    normalGeometry_ = top->geometry();
    // Without a window manager nothing sizes a full-screen window: it takes the screen itself first.
    if (top->screen()) top->setGeometry(top->screen()->geometry());
    top->showFullScreen();
  } else {
    // A widget deleted during full screen has left a null QPointer, which is skipped.
    for (const QPointer<QWidget>& widget : hiddenForFullScreen_)
      if (widget) widget->show();
    for (const auto& [layout, margins] : marginsForFullScreen_)
      if (layout) layout->setContentsMargins(margins);
    hiddenForFullScreen_.clear();
    marginsForFullScreen_.clear();
    if (wasMaximized_) {
      top->showMaximized();
    } else {
      top->showNormal();
      // The window was resized by hand on the way in, so its old geometry is put back by hand,
      // after showNormal.
      top->setGeometry(normalGeometry_);
    }
  }
  // The control that had the focus may have just been hidden; with the focus on the picture,
  // Escape and the other keys still reach the event filter.
  screen_->setFocus();
}

// The icon is a pixmap painted in a fixed colour, so a new palette or style needs a new one.
void TPlayerWidget::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) ShowPlayIcon();
}

void TPlayerWidget::ShowState(TMpvPlayer::State state) {
  state_ = state;
  playing_ = state == TMpvPlayer::State::Playing;
  ShowPlayIcon();
  btnPlayPause->setToolTip(playing_ ? tr("Pause") : tr("Play"));
  const bool loaded = state != TMpvPlayer::State::Idle && state != TMpvPlayer::State::Loading;
  btnPlayPause->setEnabled(loaded);
  sbSeek->setEnabled(loaded);
  if (state == TMpvPlayer::State::Idle) {
    ShowDuration(0);
    ShowPosition(0);
  }
  // A stopped movie keeps its total time and slider range and only goes back to the start, whereas
  // Idle clears both.
  if (state == TMpvPlayer::State::Stopped) ShowPosition(0);
}

void TPlayerWidget::ShowPlayIcon() {
  // Drawn, not taken from the icon theme: no theme look-up holds up the start, and it follows the skin.
  btnPlayPause->setIcon(PlayPauseIcon(playing_, palette().color(QPalette::Active, QPalette::WindowText)));
}

// Updates are ignored while the handle is held, or playback would pull it out of the user's hand.
void TPlayerWidget::ShowPosition(double seconds) {
  if (sbSeek->isSliderDown()) return;
  lblElapsed->setText(FormatPlayTime(seconds));
  const QSignalBlocker quiet(sbSeek);
  sbSeek->setValue(static_cast<int>(seconds * 1000));
}

void TPlayerWidget::ShowDuration(double seconds) {
  lblTotal->setText(FormatPlayTime(seconds));
  // A shorter range also pulls the slider's value in, and the blocker keeps that change from being
  // signalled. Seconds become whole milliseconds: 12.5 gives 12500.
  const QSignalBlocker quiet(sbSeek);
  sbSeek->setRange(0, static_cast<int>(seconds * 1000));
}

// Reads sliderPosition, not value: when actionTriggered fires, the position has moved but the
// value has not. Page Up at 20000 gives position 30000 and a seek to 30 seconds, while value would
// still say 20.
void TPlayerWidget::SeekToSlider() {
  if (player_) player_->Seek(sbSeek->sliderPosition() / 1000.0);
}
