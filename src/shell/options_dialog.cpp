/*
 * Shows the live options in three tabs of controls and writes each edit straight back into them,
 * without waiting for OK. Bind ties a control to one field of TOptionsState: it adds a function to
 * shows_ that copies field to control, and, for controls the user can edit directly, a signal
 * handler that copies the other way. ShowState runs those functions with showing_state_ set, so
 * filling the controls does not count as editing. Closing goes through done(), which saves the
 * options after OK; otherwise it only marks the skin for reverting, and the edited values stay in
 * options_. Marks carries the outcome out of the dialog.
 */
#include "shell/options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "shell/autostart.h"
#include "shell/error_report.h"
#include "shell/settings_store.h"
#include "shell/window_interface.h"

namespace {
// The picker answers without a trailing "/", except for the root folder itself.
QString WithTrailingSlash(const QString& folder) { return folder.endsWith('/') ? folder : folder + "/"; }
}  // namespace

TOptionsFrm::TOptionsFrm(TOptionsState& options, ILinkOpener& links, IMessageBoxes& boxes, QWidget* parent)
    : QDialog(parent), options_(options), links_(links), boxes_(boxes) {
  setWindowTitle(tr("ZElvo - Options"));
  // CustomizeWindowHint drops the default title bar hints, so the bar has just the title, system
  // menu and close button asked for here.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setModal(true);
  // An empty start folder opens the picker on the desktop. A cancelled picker returns an empty
  // string, which both browse handlers take as no change.
  ChooseFolder = [this](const QString& start) {
    const QString from = start.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) : start;
    return QFileDialog::getExistingDirectory(this, tr("Browse for Folder"), from);
  };
  // Must run before the size is taken and before ShowState: sizeHint needs the finished layouts,
  // and ShowState has nothing to run until the Bind calls have filled shows_.
  BuildControls();
  // The first size, taller only as far as the pages' controls need to show whole.
  setFixedSize(375, std::max(431, sizeHint().height()));
  ShowState();
}

void TOptionsFrm::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  PageControl = new QTabWidget(this);
  layout->addWidget(PageControl, 1);

  // The cast relies on the page's layout being a QVBoxLayout, which newPage below makes for each
  // page.
  const auto group = [](QWidget* page, const QString& title) {
    auto* box = new QGroupBox(title, page);
    static_cast<QVBoxLayout*>(page->layout())->addWidget(box);
    return box;
  };
  const auto newPage = [this](const QString& caption) {
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(10, 10, 10, 10);
    pageLayout->setSpacing(10);
    PageControl->addTab(page, caption);
    return page;
  };

  tsGeneral = newPage(tr(" General "));
  {
    auto* box = group(tsGeneral, tr(" Skins "));
    auto* l = new QVBoxLayout(box);
    l->addWidget(new QLabel(tr("Choose Available Skin"), box));
    cbSkin = new QComboBox(box);
    l->addWidget(cbSkin);
    auto* autoBox = group(tsGeneral, tr(" AutoStartUp "));
    auto* al = new QVBoxLayout(autoBox);
    cbAutoStartup = new QCheckBox(tr("Start Zelvo when I log in"), autoBox);
    al->addWidget(cbAutoStartup);
    auto* listBox = group(tsGeneral, tr(" Download List "));
    auto* ll = new QVBoxLayout(listBox);
    cbKeepList = new QCheckBox(tr("Keep the download list between runs"), listBox);
    ll->addWidget(cbKeepList);
    auto* notifyBox = group(tsGeneral, tr(" Notifications "));
    auto* nl = new QVBoxLayout(notifyBox);
    cbNotify = new QCheckBox(tr("Tell me when a download or a conversion ends"), notifyBox);
    nl->addWidget(cbNotify);
    static_cast<QVBoxLayout*>(tsGeneral->layout())->addStretch(1);
  }

  // The field and button are handed back through pointer references, so the members passed in are
  // set by this call and can be used only after it. The returned row gets its owner when the
  // caller adds it to a layout.
  const auto folderRow = [](QWidget* box, QLineEdit*& edit, QToolButton*& button) {
    auto* row = new QHBoxLayout;
    edit = new QLineEdit(box);
    edit->setReadOnly(true);
    button = new QToolButton(box);
    button->setText(QStringLiteral("..."));
    row->addWidget(edit, 1);
    row->addWidget(button);
    return row;
  };

  tsDownloader = newPage(tr(" Downloader "));
  {
    auto* dirs = group(tsDownloader, tr(" Directories "));
    auto* dl = new QVBoxLayout(dirs);
    dl->addWidget(new QLabel(tr("Main Downloads Folder"), dirs));
    dl->addLayout(folderRow(dirs, edtSavePath, spdBtnBrowse));

    auto* process = group(tsDownloader, tr(" Downloading Process "));
    auto* grid = new QGridLayout(process);
    // The order of the items is the meaning of the stored number: choosing "MB - MegaBytes", the
    // third entry, puts 2 into StatusIndex. New entries belong at the end, or existing values
    // would point at other choices.
    const auto list = [&](int row, const QString& caption, QStringList items) {
      grid->addWidget(new QLabel(caption, process), row, 0);
      auto* combo = new QComboBox(process);
      combo->addItems(items);
      grid->addWidget(combo, row, 1);
      return combo;
    };
    cbStatus = list(0, tr("Show Status As"), {tr("%   - Percents"), tr("KB - KilloBytes"), tr("MB - MegaBytes")});
    cbSize = list(1, tr("Show Full Size As"), {tr("KilloBytes    - KB"), tr("MegaBytes - MB")});
    cbGetFrom = list(2, tr("Show Get From"), {tr("Host Name"), tr("Full URL"), tr("Video ID")});
    grid->setColumnStretch(1, 1);

    auto* clip = group(tsDownloader, tr(" Clipboard "));
    auto* cl = new QHBoxLayout(clip);
    cbAutoAddUrl = new QCheckBox(clip);
    lblAutoAddUrl = new QLabel(tr("Check for video link in the clipboard and  add it "), clip);
    lblAutoAddUrl->setWordWrap(true);
    // The caption is a separate label because a check box cannot wrap its text. The buddy does not
    // make the label clickable; the event filter installed below does that. The box has no text of
    // its own, so it takes the label's as its accessible name.
    lblAutoAddUrl->setBuddy(cbAutoAddUrl);
    cbAutoAddUrl->setAccessibleName(lblAutoAddUrl->text());
    lblAutoAddUrl->installEventFilter(this);
    cl->addWidget(cbAutoAddUrl, 0, Qt::AlignTop);
    cl->addWidget(lblAutoAddUrl, 1);

    auto* transfers = group(tsDownloader, tr(" Transfers "));
    auto* tl = new QGridLayout(transfers);
    cbContinue = new QCheckBox(tr("Continue partly downloaded videos"), transfers);
    tl->addWidget(cbContinue, 0, 0, 1, 2);
    tl->addWidget(new QLabel(tr("Retry failed transfers"), transfers), 1, 0);
    seRetries = new QSpinBox(transfers);
    // Highest is dereferenced, so a setting used for a range here must have an upper bound.
    seRetries->setRange(0, *Setting::RetryCount.Highest);
    tl->addWidget(seRetries, 1, 1);
    tl->addWidget(new QLabel(tr("Speed limit (0 = no limit)"), transfers), 2, 0);
    seRateLimit = new QSpinBox(transfers);
    seRateLimit->setRange(0, *Setting::RateLimitKB.Highest);
    seRateLimit->setSuffix(tr(" KB/s"));
    // Shown in place of the number at the range's minimum, so 0 reads "No limit" rather than "0
    // KB/s".
    seRateLimit->setSpecialValueText(tr("No limit"));
    seRateLimit->setAccelerated(true);
    tl->addWidget(seRateLimit, 2, 1);
    tl->addWidget(new QLabel(tr("Downloads at once"), transfers), 3, 0);
    seMaxDownloads = new QSpinBox(transfers);
    seMaxDownloads->setRange(1, *Setting::MaxDownloads.Highest);
    tl->addWidget(seMaxDownloads, 3, 1);
    cbSaveSubtitles = new QCheckBox(tr("Save subtitles beside the video"), transfers);
    tl->addWidget(cbSaveSubtitles, 5, 0, 1, 2);
    cbNameFromTitle = new QCheckBox(tr("Name videos after their title"), transfers);
    tl->addWidget(cbNameFromTitle, 6, 0, 1, 2);
    // Grid rows are given by number, so this row 4 stands above the two check boxes in rows 5 and
    // 6 although it is added after them.
    tl->addWidget(new QLabel(tr("Connections per download"), transfers), 4, 0);
    seConnections = new QSpinBox(transfers);
    seConnections->setRange(1, *Setting::Connections.Highest);
    tl->addWidget(seConnections, 4, 1);
    tl->setColumnStretch(1, 1);
    static_cast<QVBoxLayout*>(tsDownloader->layout())->addStretch(1);
  }

  tsConverter = newPage(tr(" Converter "));
  {
    auto* dirs = group(tsConverter, tr(" Directories "));
    auto* dl = new QVBoxLayout(dirs);
    dl->addWidget(new QLabel(tr("Main Folder Of Converted Video"), dirs));
    dl->addLayout(folderRow(dirs, edtConverterPath, btnConvertFolderBrowse));
    static_cast<QVBoxLayout*>(tsConverter->layout())->addStretch(1);
  }

  auto* buttons = new QHBoxLayout;
  btnHelp = new QPushButton(tr("Help"), this);
  btnOk = new QPushButton(tr("OK"), this);
  btnCancel = new QPushButton(tr("Cancel"), this);
  buttons->addWidget(btnHelp);
  buttons->addStretch(1);
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  layout->addLayout(buttons);
  // Enter belongs to the folder fields (it browses); no button takes it.
  for (QPushButton* b : {btnHelp, btnOk, btnCancel}) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }
  // The filter sees the fields' keys first: Enter to browse, and the release of Escape to close
  // the dialog.
  edtSavePath->installEventFilter(this);
  edtConverterPath->installEventFilter(this);

  // Each control beside its live setting, in the order ShowState shows them.
  Bind(cbSkin, &TOptionsState::SkinIndex, [this] { Marks.SkinTag = TOptionsMarks::kChanged; });
  Bind(cbAutoStartup, &TOptionsState::AutoStartup);
  Bind(edtSavePath, &TOptionsState::SavePath);
  Bind(edtConverterPath, &TOptionsState::ConverterPath);
  Bind(cbStatus, &TOptionsState::StatusIndex);
  Bind(cbSize, &TOptionsState::SizeIndex);
  Bind(cbGetFrom, &TOptionsState::GetFromIndex);
  Bind(cbAutoAddUrl, &TOptionsState::AutoAddUrl);
  Bind(cbKeepList, &TOptionsState::KeepList);
  Bind(cbNotify, &TOptionsState::Notify);
  Bind(cbContinue, &TOptionsState::ContinuePartial);
  Bind(seRetries, &TOptionsState::Retries);
  Bind(seRateLimit, &TOptionsState::RateLimitKB);
  Bind(seMaxDownloads, &TOptionsState::MaxDownloads);
  Bind(cbSaveSubtitles, &TOptionsState::SaveSubtitles);
  Bind(cbNameFromTitle, &TOptionsState::NameFromTitle);
  Bind(seConnections, &TOptionsState::Connections);
  connect(spdBtnBrowse, &QToolButton::clicked, this, [this] { spdBtnBrowseClick(); });
  connect(btnConvertFolderBrowse, &QToolButton::clicked, this, [this] { btnConvertFolderBrowseClick(); });
  connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
  connect(btnHelp, &QPushButton::clicked, this, [this] { links_.OpenHelp(); });
}

// Does nothing when the names are unchanged. Otherwise the list is refilled with showing_state_
// set: adding items to an empty combo box selects the first one, and without the flag that would
// overwrite SkinIndex with 0 and mark the skin as changed before the index is read back below.
void TOptionsFrm::SetSkinNames(const QStringList& names) {
  QStringList current;
  for (int i = 0; i < cbSkin->count(); ++i) current << cbSkin->itemText(i);
  if (current == names) return;
  showing_state_ = true;
  cbSkin->clear();
  cbSkin->addItems(names);
  cbSkin->setCurrentIndex(options_.SkinIndex);
  showing_state_ = false;
}

// Refreshes every bound control, not just one, so it can be called after any change to options_.
// The setters emit their change signals during the loop, and the flag makes the handlers ignore
// them.
void TOptionsFrm::ShowState() {
  showing_state_ = true;
  for (const auto& show : shows_) show();
  showing_state_ = false;
}

// The optional `changed` runs after the new index is stored, and only for a change made by the
// user, not for one made by ShowState or SetSkinNames.
void TOptionsFrm::Bind(QComboBox* list, int TOptionsState::*setting, std::function<void()> changed) {
  shows_.push_back([this, list, setting] { list->setCurrentIndex(options_.*setting); });
  connect(list, &QComboBox::currentIndexChanged, this, [this, setting, changed = std::move(changed)](int index) {
    // A list that is emptied to take new names has no position for a moment.
    if (showing_state_ || index < 0) return;
    options_.*setting = index;
    if (changed) changed();
  });
}

void TOptionsFrm::Bind(QCheckBox* box, bool TOptionsState::*setting) {
  shows_.push_back([this, box, setting] { box->setChecked(options_.*setting); });
  connect(box, &QCheckBox::toggled, this, [this, setting](bool on) {
    if (!showing_state_) options_.*setting = on;
  });
}

// Values are stored as they are typed: entering 250 may store 2, 25 and then 250, as far as the
// range allows. A setting outside the box's range is shown clamped, but options_ keeps its value,
// because the handler is silent while state is shown.
void TOptionsFrm::Bind(QSpinBox* box, int TOptionsState::*setting) {
  shows_.push_back([this, box, setting] { box->setValue(options_.*setting); });
  connect(box, &QSpinBox::valueChanged, this, [this, setting](int n) {
    if (!showing_state_) options_.*setting = n;
  });
}

void TOptionsFrm::Bind(QLineEdit* folder, QString TOptionsState::*setting) {
  // Read-only: the folder changes by browsing, which sets the live value and shows it again.
  shows_.push_back([this, folder, setting] { folder->setText(options_.*setting); });
}

// The same dialog can be shown again, so key state and acceptance left from the last time are
// cleared; a stale Accepted would make Escape save. The autostart setting is asked for afresh and
// must be stored before ShowState, which puts it into its check box.
void TOptionsFrm::showEvent(QShowEvent* event) {
  escapePressed_ = false;
  enterPressedIn_ = nullptr;
  Marks.Accepted = false;
  options_.AutoStartup = GetAutoStart();
  ShowState();
  QDialog::showEvent(event);
}

void TOptionsFrm::spdBtnBrowseClick() {
  const QString folder = ChooseFolder(edtSavePath->text());
  if (folder.isEmpty()) return;
  // Takes effect in the live options at once, before OK. "/home/a/Videos" is stored as
  // "/home/a/Videos/", while the root "/" stays as it is.
  options_.SavePath = WithTrailingSlash(folder);
  ShowState();
}

void TOptionsFrm::btnConvertFolderBrowseClick() {
  const QString folder = ChooseFolder(edtConverterPath->text());
  if (folder.isEmpty()) return;
  options_.ConverterPath = WithTrailingSlash(folder);
  ShowState();
}

// Accepted must be set before accept(), which calls done() directly, where the mark decides
// whether the options are saved.
void TOptionsFrm::btnOkClick() {
  Marks.Accepted = true;
  accept();
}

void TOptionsFrm::btnCancelClick() {
  Marks.Accepted = false;
  reject();
}

// Watches the clipboard label and the two folder fields. Returning true keeps an event from the
// field; whatever is not handled here goes on as usual.
bool TOptionsFrm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lblAutoAddUrl) {
    // The event itself is passed on after the toggle, which reaches the live option through the
    // check box's own handler.
    if (event->type() == QEvent::MouseButtonRelease) cbAutoAddUrl->toggle();
    return QDialog::eventFilter(watched, event);
  }
  const bool press = event->type() == QEvent::KeyPress, release = event->type() == QEvent::KeyRelease;
  if (press || release) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // A line edit keeps its key releases to itself; Escape's is the dialog's.
    if (release && key == Qt::Key_Escape) {
      keyReleaseEvent(static_cast<QKeyEvent*>(event));
      return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // Acted on when the key is released, like the other keys of the dialog, and only when the press was
      // here too: the Enter that confirms the folder picker is released in this field.
      if (static_cast<QKeyEvent*>(event)->isAutoRepeat()) return true;
      // The press is remembered by field, and the release browses only if it comes from the same
      // one. The exchange clears the memory before the picker opens, so an Enter released here
      // after confirming the picker finds null and does not open it again. A press in one field
      // released in the other does nothing.
      if (press) {
        enterPressedIn_ = watched;
      } else if (std::exchange(enterPressedIn_, nullptr) == watched) {
        if (watched == edtSavePath)
          spdBtnBrowseClick();
        else
          btnConvertFolderBrowseClick();
      }
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// QDialog would reject on the press itself. Here the press is only noted, and closing waits for
// the release.
void TOptionsFrm::keyPressEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Escape) return QDialog::keyPressEvent(event);
  escapePressed_ = true;
  event->accept();
}

// Closes only if Escape was also pressed in this dialog, so the release of an Escape that
// dismissed the folder picker does not close this one too. Repeats from a held key are left to
// QDialog.
void TOptionsFrm::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Escape || event->isAutoRepeat()) return QDialog::keyReleaseEvent(event);
  if (escapePressed_) close();
  escapePressed_ = false;
}

// Every way out of the dialog (OK, Cancel, Escape, the close button) ends here.
void TOptionsFrm::done(int result) {
  // The order matters: the marks are settled first, then the options are saved, and only then does
  // QDialog::done hide the dialog and signal its end, so whoever waits for it finds both finished.
  FormCloseQuery();
  RunReportingErrors(boxes_, [this] { FormClose(); });
  QDialog::done(result);
}

// Without OK, kRevert replaces the kChanged that choosing a skin may have set; after OK the mark
// stays as it was.
void TOptionsFrm::FormCloseQuery() {
  if (!Marks.Accepted) Marks.SkinTag = TOptionsMarks::kRevert;
}

// The tag is set after saving, so an exception from SaveSettings leaves it as it was.
void TOptionsFrm::FormClose() {
  if (!Marks.Accepted) return;
  SaveSettings(options_, QCoreApplication::applicationFilePath());
  Marks.Tag = TOptionsMarks::kChanged;
}
