/*
 * Builds the download page's widgets and turns what the user does there into calls on the list
 * logic. Buttons, popup entries, keys, drops and double clicks mostly end in a method of list_,
 * which talks back through the view, gauge and caption adapters made in the constructor. Keys and
 * mouse events of the tree pass through eventFilter first, where the order of the checks decides
 * who gets a key. One dialog, AddFrm, serves both adding and editing, so its title and button
 * words are swapped around each edit.
 */
#include "downloads/downloader_panel.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "downloads/add_dialog.h"
#include "downloads/download_list.h"
#include "downloads/list_widgets.h"
#include "shell/dropped_links.h"

namespace {

// In column order, one entry for each of the five columns BuildList makes. The last is only a
// starting value, since the header stretches that column over the room left.
constexpr int kColumnWidths[] = {140, 40, 120, 75, 75};
// The list's width in the window's first size, a little more for the style's frames.
constexpr int kFirstListWidth = 600;

}  // namespace

TDownloaderPanel::TDownloaderPanel(IMessageBoxes& boxes, const TOptionsState& options, QWidget* parent)
    : QWidget(parent), boxes_(boxes), options_(options) {
  OpenExternally = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  setAcceptDrops(true);
  // The tree has to exist before BuildButtons: that puts the event filter on btnDownload, and
  // eventFilter compares the watched object with lvDownloader and its viewport even for the
  // button's events.
  BuildList();
  ProgressBar = new QProgressBar(this);
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  ProgressBar->setFormat(QStringLiteral("%p%"));
  lblTransfer = new QLabel(this);
  lblTransfer->setObjectName(QStringLiteral("lblTransfer"));
  // Room for a usual line, so the gauge keeps its width while the numbers change.
  lblTransfer->setMinimumWidth(lblTransfer->fontMetrics().horizontalAdvance(
      QStringLiteral("99.9 MB/s \u00b7 59 min 59 s left \u00b7 999.9 of 999.9 MB")));
  lblTransfer->hide();
  lblTransfer->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  BuildButtons();

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lvDownloader, 1);
  auto* gaugeRow = new QHBoxLayout;
  gaugeRow->addWidget(ProgressBar, 1);
  gaugeRow->addWidget(lblTransfer);
  layout->addLayout(gaugeRow);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {btnAdd, btnDelete, btnDownload, btnConvert, btnPlay}) buttons->addWidget(b);
  buttons->addStretch(1);
  layout->addLayout(buttons);

  // The three adapters come before the list, which is handed references to them, and the widgets
  // they wrap are already built. The handlers below capture only `this` and look list_ up when
  // they run.
  listView_ = std::make_unique<TTreeListView>(lvDownloader);
  gauge_ = std::make_unique<TProgressGauge>(ProgressBar, lblTransfer);
  caption_ = std::make_unique<TButtonCaption>(btnDownload);
  list_ = std::make_unique<TDownloadList>(*listView_, *gauge_, *caption_, boxes, options);
  // The cast relies on BuildList having set a TCutCellTips as the delegate; another delegate there
  // would make it invalid.
  static_cast<TCutCellTips*>(lvDownloader->itemDelegate())->RowTip = [this](int row) { return list_->EndDetail(row); };
  AddFrm = new TAddFrm(boxes, options, this);
  BuildPopup();

  connect(lvDownloader, &QTreeWidget::itemSelectionChanged, this, [this] { list_->SelectionChanged(); });
  // Two filters are needed: key events arrive at the tree itself, while mouse, drag and resize
  // events of the rows' area arrive at its viewport.
  lvDownloader->installEventFilter(this);
  lvDownloader->viewport()->installEventFilter(this);
  connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
  connect(btnDelete, &QPushButton::clicked, this, [this] { list_->DeleteAction(); });
  connect(btnDownload, &QPushButton::clicked, this, [this] { list_->DownloadAction(); });
}

// Defaulted here and not in the header, where the types held by the unique_ptr members are only
// declared: deleting them needs their full definitions.
TDownloaderPanel::~TDownloaderPanel() = default;

void TDownloaderPanel::BuildList() {
  lvDownloader = new QTreeWidget(this);
  lvDownloader->setColumnCount(5);
  lvDownloader->setHeaderLabels(
      {tr("Video Name"), tr("Type"), tr("Get From"), TDownloadList::tr("Status (%)"), TDownloadList::tr("Size (KB)")});
  for (int column = 0; column < 5; ++column) lvDownloader->setColumnWidth(column, kColumnWidths[column]);
  lvDownloader->headerItem()->setTextAlignment(kColGetFrom, Qt::AlignHCenter | Qt::AlignVCenter);
  lvDownloader->headerItem()->setTextAlignment(kColSize, Qt::AlignRight | Qt::AlignVCenter);
  // The last column takes the room left, so a long address in it is not cut at the host.
  lvDownloader->header()->setStretchLastSection(true);
  lvDownloader->setItemDelegate(new TCutCellTips(lvDownloader));
  lvDownloader->setRootIsDecorated(false);
  lvDownloader->setItemsExpandable(false);
  lvDownloader->setUniformRowHeights(true);
  lvDownloader->setAllColumnsShowFocus(true);
  lvDownloader->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvDownloader->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvDownloader->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvDownloader->setContextMenuPolicy(Qt::CustomContextMenu);
  lvDownloader->setAcceptDrops(true);
  lvDownloader->viewport()->setAcceptDrops(true);
  lvDownloader->setDragDropMode(QAbstractItemView::DropOnly);
  // Grid lines between the cells, as a report view draws them.
  lvDownloader->setStyleSheet(QStringLiteral(
      "QTreeWidget::item { border-right: 1px solid palette(midlight); border-bottom: 1px solid palette(midlight); }"
      "QTreeWidget::item:selected { background: palette(highlight); color: palette(highlighted-text); }"));
}

// Called on each resize of the viewport and after the settings are applied, since the answer
// depends on both. With GetFromIndex 1 and a viewport of 800, grown is 200 and the address column
// gets 120 + 200 = 320; at 600 or less it stays at 120. With any other index it is 120 at every
// width.
void TDownloaderPanel::FitColumns() {
  // What the list is wider than in the window's first size goes to the addresses; the last column takes the
  // rest (stretchLastSection), as it does in the first size.
  const int grown = std::max(0, lvDownloader->viewport()->width() - kFirstListWidth);
  const int getFrom = kColumnWidths[kColGetFrom] + (options_.GetFromIndex == 1 ? grown : 0);
  if (lvDownloader->columnWidth(kColGetFrom) != getFrom) lvDownloader->setColumnWidth(kColGetFrom, getFrom);
}

void TDownloaderPanel::BuildButtons() {
  btnAdd = new QPushButton(tr("&Add"), this);
  btnAdd->setToolTip(tr("Add And Download Video "));
  btnDelete = new QPushButton(tr("&Delete"), this);
  btnDelete->setToolTip(tr("Delete Item From List"));
  btnDownload = new QPushButton(tr("Down&load"), this);
  btnDownload->setToolTip(tr("Start or Pause the downloading process"));
  btnConvert = new QPushButton(tr("&Convert"), this);
  btnPlay = new QPushButton(tr("&Play"), this);
  FixDownloadWidth();
  btnDownload->installEventFilter(this);
}

// One width for all the Download button's captions, so the buttons beside it stay where they are.
void TDownloaderPanel::FixDownloadWidth() {
  // Measures by putting each caption on the real button, so style, font and padding count, then
  // puts the shown one back. A caption missing from this list could be cut by the fixed width. The
  // words come from two translation contexts, the list's and the panel's, so each has to be looked
  // up in its own.
  const QString shown = btnDownload->text();
  int widest = 0;
  for (const QString& caption :
       {TDownloadList::tr("Download"), TDownloadList::tr("Stop"), TDownloadList::tr("Downloaded"), tr("Down&load")}) {
    btnDownload->setText(caption);
    widest = std::max(widest, btnDownload->sizeHint().width());
  }
  btnDownload->setText(shown);
  btnDownload->setFixedWidth(widest);
}

void TDownloaderPanel::BuildPopup() {
  popDownloader = new QMenu(this);
  // Adds one entry with its handler and returns it for the matching member. Without keys the
  // shortcut stays empty, as for Start/Stop.
  const auto add = [this](const QString& caption, auto handler, const QKeySequence& keys = {}) {
    QAction* action = popDownloader->addAction(caption, this, handler);
    action->setShortcut(keys);
    return action;
  };
  popStartStop = add(tr("Start/Stop"), [this] { list_->DownloadAction(); });
  popTryAgain = add(
      tr("Try again"), [this] { list_->TryAgainAction(); }, QKeySequence(Qt::CTRL | Qt::Key_R));
  popOpen = add(
      tr("Open"), [this] { OpenSelected(); }, QKeySequence(Qt::CTRL | Qt::Key_Return));
  popOpenFolder = add(
      tr("Open containing folder"), [this] { OpenSelectedFolder(); },
      QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return));
  popCopyAddress = add(
      tr("Copy address"), [this] { CopySelectedAddress(); }, QKeySequence(Qt::CTRL | Qt::Key_C));
  popDownloader->addSeparator();
  popAdd = add(
      tr("Add..."), [this] { btnAddClick(); }, QKeySequence(Qt::Key_Insert));
  popDelete = add(
      tr("Delete"), [this] { list_->DeleteAction(); }, QKeySequence(Qt::Key_Delete));
  popDownloader->addSeparator();
  popSelectAll = add(
      tr("Select All"), [this] { list_->SelectAll(); }, QKeySequence(Qt::CTRL | Qt::Key_A));
  popClearFinished = add(
      tr("Clear finished"), [this] { list_->ClearFinished(); }, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete));
  popDownloader->addSeparator();
  popProperties = add(
      tr("Properties"), [this] { popPropertiesClick(); }, QKeySequence(Qt::ALT | Qt::Key_Return));
  // The popup only shows the keys: Insert, Delete and Ctrl+A are the File menu's and the list's, the row
  // actions' keys are taken by the list (eventFilter).
  for (QAction* a : popDownloader->actions()) {
    a->setShortcutContext(Qt::WidgetShortcut);
    a->setShortcutVisibleInContextMenu(true);
  }
  // The position arrives in viewport coordinates, hence the mapping through the viewport and not
  // the tree, whose header would shift it. The entries are enabled just before showing, as nothing
  // here updates them when the selection or a download changes.
  connect(lvDownloader, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    ShowPopupState();
    popDownloader->popup(lvDownloader->viewport()->mapToGlobal(at));
  });
}

// Sets the entries that depend on the selection; the others, such as Add and Clear finished, are
// left alone. Also run before a row action's key is obeyed, so that key and menu follow the same
// conditions.
void TDownloaderPanel::ShowPopupState() {
  const auto item = list_->SelectedItem();
  const bool one = item && lvDownloader->selectionModel()->selectedRows().size() == 1;
  // Open needs exactly one selected row, completed and with its file still on disk. The folder
  // entry needs only the one row, so it also works for a download under way.
  const bool finished = one && item->Completed.load() && QFileInfo::exists(QString::fromStdString(item->FileName));
  popOpen->setEnabled(finished);
  popOpenFolder->setEnabled(one);
  popCopyAddress->setEnabled(item != nullptr);
  popProperties->setEnabled(one);
  popDelete->setEnabled(item != nullptr);
  bool again = false;
  for (const auto& index : lvDownloader->selectionModel()->selectedRows()) {
    const auto& items = list_->DownloadItems();
    // Row numbers index DownloadItems directly, so a row past its end is skipped. One selected row
    // that can be tried again is enough to enable the entry.
    if (index.row() < static_cast<int>(items.size()) &&
        list_->CanTryAgain(*items[static_cast<std::size_t>(index.row())]))
      again = true;
  }
  popTryAgain->setEnabled(again);
}

// Compares the key with all its modifiers, so Ctrl+Return finds Open, Alt+Return finds Properties
// and a plain Return finds nothing. A new popup entry with a key of its own has to be added to
// this list, or its key is shown but not obeyed here.
QAction* TDownloaderPanel::RowActionOf(const QKeyEvent& key) const {
  const QKeySequence pressed(key.keyCombination());
  for (QAction* a : {popOpen, popOpenFolder, popTryAgain, popCopyAddress, popClearFinished, popProperties})
    if (a->shortcut() == pressed) return a;
  return nullptr;
}

void TDownloaderPanel::OpenSelected() {
  const auto item = list_->SelectedItem();
  // An unfinished row is passed over silently, while a finished one whose file is gone gets a
  // message. The menu disables Open for both, but the file can vanish while the menu is up.
  if (!item || !item->Completed.load()) return;
  const QString file = QString::fromStdString(item->FileName);
  if (!QFileInfo::exists(file)) {
    boxes_.Show(IMessageBoxes::Kind::Error, tr("The file \"%1\" is not there any more.").arg(file),
                IMessageBoxes::Buttons::Ok);
    return;
  }
  // The kinds Zelvo's own player is made for play there; any other goes to the desktop's player.
  const unsigned type = item->VideoType.load();
  if (PlaySelected && (type == kVideoFLV || type == kVideoMP4 || type == kVideoWEBM))
    PlaySelected();
  else
    OpenExternally(QUrl::fromLocalFile(file));
}

void TDownloaderPanel::OpenSelectedFolder() {
  const auto item = list_->SelectedItem();
  if (!item) return;
  // The folder is worked out from the path alone, so the file need not exist yet.
  OpenExternally(QUrl::fromLocalFile(QFileInfo(QString::fromStdString(item->FileName)).absolutePath()));
}

void TDownloaderPanel::CopySelectedAddress() {
  QStringList addresses;
  const auto& items = list_->DownloadItems();
  for (const auto& index : lvDownloader->selectionModel()->selectedRows())
    if (index.row() < static_cast<int>(items.size()))
      addresses << QString::fromStdString(items[static_cast<std::size_t>(index.row())]->URL);
  // With nothing to copy the clipboard keeps what it had. Several addresses go in one per line.
  if (addresses.isEmpty()) return;
  QApplication::clipboard()->setText(addresses.join(QLatin1Char('\n')));
}

void TDownloaderPanel::PasteLinks() {
  if (const QMimeData* mime = QApplication::clipboard()->mimeData()) AddLinksFrom(*mime);
}

int TDownloaderPanel::AddLinksFrom(const QMimeData& mime) { return list_->AddLinks(WebAddressesIn(mime)); }

void TDownloaderPanel::dragEnterEvent(QDragEnterEvent* event) {
  if (!WebAddressesIn(*event->mimeData()).isEmpty()) event->acceptProposedAction();
}

// Qt asks again on each move, so the same test as on entry is repeated; both accept only data that
// carries at least one web address.
void TDownloaderPanel::dragMoveEvent(QDragMoveEvent* event) {
  if (!WebAddressesIn(*event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TDownloaderPanel::dropEvent(QDropEvent* event) {
  const QStringList addresses = WebAddressesIn(*event->mimeData());
  if (addresses.isEmpty()) return;
  list_->AddLinks(addresses);
  event->acceptProposedAction();
}

bool TDownloaderPanel::eventFilter(QObject* watched, QEvent* event) {
  // A skin may change the button's font or padding.
  if (watched == btnDownload && (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)) {
    FixDownloadWidth();
    return false;
  }
  // No return here: the viewport still needs its own resize event, so it runs on to the base class
  // at the end.
  if (watched == lvDownloader->viewport() && event->type() == QEvent::Resize) FitColumns();
  // Links dragged onto the list: the list itself takes no drops of its rows, the panel takes the links.
  if (watched == lvDownloader->viewport()) {
    // The panel's own drag handlers are reused, so a drop on the list and one beside it act alike.
    // Returning true keeps the event from the tree even when the handler did not accept it.
    switch (event->type()) {
      case QEvent::DragEnter:
        dragEnterEvent(static_cast<QDragEnterEvent*>(event));
        return true;
      case QEvent::DragMove:
        dragMoveEvent(static_cast<QDragMoveEvent*>(event));
        return true;
      case QEvent::Drop:
        dropEvent(static_cast<QDropEvent*>(event));
        return true;
      default:
        break;
    }
  }
  if (watched == lvDownloader && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Paste)) {
      PasteLinks();
      return true;
    }
    // Stands before the Enter handling below on purpose. Ctrl+Return is taken here and never sets
    // enterPressed_, so its release does not start the Download action as well. A row action's key
    // is swallowed even when the action is disabled.
    if (QAction* action = RowActionOf(*key)) {
      ShowPopupState();
      if (action->isEnabled()) action->trigger();
      return true;
    }
  }
  // A double click anywhere on the list is the Download action, also below the last row.
  if (watched == lvDownloader->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    list_->DownloadAction();
    return true;
  }
  // Enter acts on release, and only after it went down here: the release of an Enter that closed a
  // message box (or chose a menu entry) would otherwise start the action again.
  if (watched == lvDownloader && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // A held key sends repeated presses and releases; skipping those makes one long Enter count as
    // one. The first press is only noted and travels on to the tree, while the matching release is
    // consumed.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !key->isAutoRepeat()) {
      if (event->type() == QEvent::KeyPress) {
        enterPressed_ = true;
      } else if (enterPressed_) {
        enterPressed_ = false;
        list_->DownloadAction();
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TDownloaderPanel::btnAddClick() {
  // The dialog is kept between uses, so both fields may still hold the last entry's texts. exec
  // blocks until it closes, and only then is Accepted read.
  AddFrm->edtVideoName->clear();
  AddFrm->edtVideoURL->clear();
  AddFrm->exec();
  if (AddFrm->Accepted)
    list_->AddItem(AddFrm->edtVideoName->text(), AddFrm->edtVideoURL->text(), AddFrm->NameProposed());
}

void TDownloaderPanel::popPropertiesClick() {
  // ApplyProperties is given only the two texts and not the item, so it belongs with this earlier
  // call on the same list. A null item ends the action before the dialog is touched.
  const auto item = list_->ItemForProperties();
  if (!item) return;
  AddFrm->setWindowTitle(tr("Zelvo - Item Properties"));
  AddFrm->btnAdd->setText(TAddFrm::tr("Apply"));
  AddFrm->edtVideoName->setText(QString::fromStdString(item->Name));
  AddFrm->edtVideoURL->setText(QString::fromStdString(item->URL));
  AddFrm->edtVideoURL->setReadOnly(true);
  AddFrm->exec();
  // Put back whether or not the edit was accepted, because btnAddClick opens the same dialog
  // without setting these words.
  AddFrm->btnAdd->setText(TAddFrm::tr("Add"));
  AddFrm->setWindowTitle(tr("Zelvo - Add"));
  if (AddFrm->Accepted) (void)list_->ApplyProperties(AddFrm->edtVideoName->text(), AddFrm->edtVideoURL->text());
}

void TDownloaderPanel::mnuLoadlistClick() { list_->LoadListAction(openDialog_); }
