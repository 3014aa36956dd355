/*
 * Takes a video's name and address in a modal dialog and proposes the page's title as the name. A
 * change of address restarts a timer; when it fires, a detached thread looks the title up and
 * posts the answer to the UI thread, where it may fill the name. The threads share a TTitleLookups
 * with the dialog, whose mutex guards the way back to it, and a generation number drops answers
 * that were overtaken. Enter and Escape act on release, matched to their own press, whether the
 * event filter or the dialog itself sees them.
 */
#include "downloads/add_dialog.h"

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <mutex>
#include <system_error>
#include <thread>

#include "downloads/engine_words.h"
#include "downloads/list_texts.h"
#include "engine/stop_signal.h"
#include "engine/title_lookup.h"
#include "engine/web_address.h"
#include "shell/dropped_links.h"
#include "sites/catalogue.h"

// What the dialog shares with its lookups' threads, which may outlive it.
struct TTitleLookups {
  // Guards both fields below. A thread holds it from checking dialog until its call is queued, so
  // the destructor cannot finish in between.
  std::mutex mutex;
  TAddFrm* dialog = nullptr;  // none once the dialog is gone: no answer is sent
  // The newest lookup's signal. It is also that lookup's identity: a thread whose own pointer
  // differs has been replaced.
  std::shared_ptr<StopSignal> current;
};

namespace {

bool IsEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

}  // namespace

QString GetClipboardText() {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return {};
  QString text = clipboard->text();
  const qsizetype nul = text.indexOf(QChar(0));
  if (nul >= 0) text.truncate(nul);
  return WebAddressOf(text);  // only an address is proposed, not whatever text was copied last
}

TAddFrm::TAddFrm(IMessageBoxes& boxes, const TOptionsState& options, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      boxes_(boxes),
      options_(options),
      lookupTimer_(new QTimer(this)),
      lookups_(std::make_shared<TTitleLookups>()) {
  lookups_->dialog = this;
  lookupTimer_->setSingleShot(true);
  // Each change restarts the 300 ms, so keys typed 200 ms apart lead to one lookup, 300 ms after
  // the last.
  lookupTimer_->setInterval(300);
  connect(lookupTimer_, &QTimer::timeout, this, [this] { StartTitleLookup(); });
  setWindowTitle(tr("ZElvo - Add "));
  setFixedSize(455, 179);
  setModal(true);

  lblVideoName = new QLabel(tr("Video Name - will be used for downloaded filename"), this);
  edtVideoName = new QLineEdit(this);
  lblVideoURL = new QLabel(tr("Video URL - URL of video to be downloaded"), this);
  edtVideoURL = new QLineEdit(this);
  lblSiteDetected = new QLabel(tr("Zelvo detected next site:  "), this);
  lblSite = new QLabel(this);
  lblSite->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
  btnHelp = new QPushButton(tr("Help"), this);
  btnAdd = new QPushButton(tr("Add"), this);
  btnCancel = new QPushButton(tr("Cancel"), this);
  // Enter and Escape act on release, by the table of keys, not through a default button.
  for (QPushButton* b : {btnHelp, btnAdd, btnCancel}) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }

  auto* site = new QHBoxLayout;
  site->addWidget(lblSiteDetected);
  site->addWidget(lblSite, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnHelp);
  buttons->addStretch(1);
  buttons->addWidget(btnAdd);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lblVideoName);
  layout->addWidget(edtVideoName);
  layout->addWidget(lblVideoURL);
  layout->addWidget(edtVideoURL);
  layout->addLayout(site);
  layout->addStretch(1);
  layout->addLayout(buttons);

  for (QWidget* w : std::initializer_list<QWidget*>{edtVideoName, edtVideoURL, btnAdd, btnCancel})
    w->installEventFilter(this);
  setTabOrder(edtVideoName, edtVideoURL);
  setTabOrder(edtVideoURL, btnAdd);
  setTabOrder(btnAdd, btnCancel);
  setTabOrder(btnCancel, btnHelp);

  // textChanged also fires for setText, so an address filled in by FormShow is looked up like a
  // typed one.
  connect(edtVideoURL, &QLineEdit::textChanged, this, [this](const QString& text) { edtVideoURLChange(text); });
  connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
  connect(btnHelp, &QPushButton::clicked, this, [this] {
    if (OnHelp) OnHelp();
  });
}

TAddFrm::~TAddFrm() {
  // Once this lock is released, a thread still running finds no dialog and posts nothing. A call
  // already queued is discarded by Qt together with its receiver.
  std::lock_guard lock(lookups_->mutex);
  lookups_->dialog = nullptr;
  if (lookups_->current) lookups_->current->Raise();
}

// The test for an empty proposal matters: without it an empty name field would count as proposed.
bool TAddFrm::NameProposed() const { return !proposed_.isEmpty() && edtVideoName->text() == proposed_; }

void TAddFrm::StartTitleLookup() {
  const std::string address = edtVideoURL->text().trimmed().toStdString();
  // Raised before the early return below, so a text that is no web address also invalidates the
  // answers to earlier ones.
  const unsigned generation = ++generation_;
  std::lock_guard lock(lookups_->mutex);
  if (lookups_->current) lookups_->current->Raise();
  lookups_->current.reset();
  if (InPropertiesMode() || !IsWebAddress(address)) return;
  auto stop = std::make_shared<StopSignal>();
  lookups_->current = stop;
  // The thread holds what it shares; the dialog, once gone, is neither waited for nor told. Without a thread
  // to be had, nothing is proposed: the user names the video.
  try {
    std::thread([shared = lookups_, stop, address, generation] {
      // Runs without the mutex, so typing or closing the dialog does not wait for the lookup.
      const std::string title = LookUpTitle(address, *stop);
      std::lock_guard lock(shared->mutex);
      // An address no longer shown is not answered for.
      if (!shared->dialog || shared->current != stop) return;
      TAddFrm* dialog = shared->dialog;
      // Queued, because widgets may be touched only on the UI thread. The generation travels along
      // since the address can still change between posting and delivery.
      QMetaObject::invokeMethod(
          dialog, [dialog, generation, title] { dialog->TitleFound(generation, title); }, Qt::QueuedConnection);
    }).detach();
  } catch (const std::system_error&) {
    lookups_->current.reset();
  }
}

void TAddFrm::TitleFound(unsigned generation, const std::string& title) {
  // If a lookup began as generation 5 and an edit has since made it 6, its answer is dropped here.
  if (generation != generation_ || InPropertiesMode()) return;
  const QString found = QString::fromStdString(title);
  // A name the user gave stays.
  if (!found.isEmpty() && (edtVideoName->text().isEmpty() || edtVideoName->text() == proposed_)) {
    proposed_ = found;
    edtVideoName->setText(proposed_);
  }
  if (OnTitleAnswered) OnTitleAnswered(found);
}

// The mode is stored nowhere but in the button's caption, so that has to read "Apply" before the
// dialog is shown, as FormShow already depends on it.
bool TAddFrm::InPropertiesMode() const { return btnAdd->text().compare(tr("Apply"), Qt::CaseInsensitive) == 0; }

void TAddFrm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A spontaneous show comes from the window system, such as a restore after minimizing, and must
  // not reset what the user has entered.
  if (!event->spontaneous()) FormShow();
}

void TAddFrm::hideEvent(QHideEvent* event) {
  // Three stages are covered: the timer for a lookup not begun, the generation for an answer
  // already queued, and the signal for a thread still running.
  lookupTimer_->stop();
  ++generation_;
  {
    std::lock_guard lock(lookups_->mutex);
    if (lookups_->current) lookups_->current->Raise();
    lookups_->current.reset();
  }
  QDialog::hideEvent(event);
}

void TAddFrm::FormShow() {
  Accepted = false;
  pressedKey_ = 0;
  proposed_.clear();
  if (!InPropertiesMode()) {
    edtVideoURL->setReadOnly(false);
    // This runs edtVideoURLChange if the text differs from what is shown, which names the site and
    // starts the timer. A clipboard without an address empties the field.
    if (options_.AutoAddUrl) edtVideoURL->setText(GetClipboardText());
  }
  edtVideoName->setFocus();
}

void TAddFrm::edtVideoURLChange(const QString& text) {
  SiteName = SiteWords(GetSiteName(text.toStdString()));
  lblSite->setText(SiteName);
  // The title of an address no longer shown is no name for the new one.
  if (NameProposed()) edtVideoName->clear();
  // Cleared only after NameProposed has compared it with the field.
  proposed_.clear();
  // Counting up here, and not just when the next lookup starts, also drops an answer that arrives
  // during the timer's wait.
  ++generation_;
  if (!InPropertiesMode()) lookupTimer_->start();
}

void TAddFrm::btnAddClick() {
  const QString name = edtVideoName->text();
  const QString address = edtVideoURL->text();
  if (IsBlank(name) || IsBlank(address)) {
    boxes_.Show(IMessageBoxes::Kind::Information, tr("Please fill all the fields!"), IMessageBoxes::Buttons::Ok);
    return;
  }
  SiteName = SiteWords(GetSiteName(address.toStdString()));
  if (!IsValidFileName(name)) {
    boxes_.Show(IMessageBoxes::Kind::Information,
                tr("The video name will be your video filename - so try to avoid incorrect symbols for files!"),
                IMessageBoxes::Buttons::Ok);
    return;
  }
  // Set before accept(), which hides the dialog and so cancels a pending lookup. Closing in other
  // ways leaves the false that FormShow set.
  Accepted = true;
  accept();
}

void TAddFrm::btnCancelClick() {
  Accepted = false;
  reject();
}

void TAddFrm::keyPressEvent(QKeyEvent* event) {
  if (IsEnter(event->key()) || event->key() == Qt::Key_Escape) {
    if (!event->isAutoRepeat()) pressedKey_ = event->key();
    // Accepted even on auto-repeat, because QDialog would otherwise close on the press of Escape,
    // ahead of its release.
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TAddFrm::keyReleaseEvent(QKeyEvent* event) {
  // The dialog names itself as the place, so of the two keys only Escape can act from here.
  if (!event->isAutoRepeat() && KeyUp(this, event->key()))
    event->accept();
  else
    QDialog::keyReleaseEvent(event);
}

// The edits and buttons take key releases themselves; their keys of the table are caught here first.
bool TAddFrm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (event->type() == QEvent::KeyPress && !key->isAutoRepeat() &&
        (IsEnter(key->key()) || key->key() == Qt::Key_Escape))
      pressedKey_ = key->key();
    // A release that was acted on stops here; presses are only noted and still reach the widget.
    if (event->type() == QEvent::KeyRelease && !key->isAutoRepeat() && KeyUp(watched, key->key())) return true;
  }
  return QDialog::eventFilter(watched, event);
}

// Clears pressedKey_ before acting, so one press acts at most once.
bool TAddFrm::KeyUp(QObject* where, int key) {
  if (key != pressedKey_) return false;
  if (key == Qt::Key_Escape) {
    pressedKey_ = 0;
    reject();
    return true;
  }
  if (!IsEnter(key)) return false;
  if (where == edtVideoName) {
    pressedKey_ = 0;
    edtVideoURL->setFocus();
    return true;
  }
  if (where == edtVideoURL) {
    pressedKey_ = 0;  // before the refusal box, whose own Enter must not count here
    btnAddClick();
    return true;
  }
  // Enter released anywhere else, such as on a button, is left to that widget.
  return false;
}
