#include "downloads/downloader_panel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "downloads/add_dialog.h"
#include "downloads/download_list.h"
#include "downloads/list_widgets.h"

TDownloaderPanel::TDownloaderPanel(IMessageBoxes& boxes, const TOptionsState& options, QWidget* parent)
    : QWidget(parent), boxes_(boxes) {
  BuildList();
  ProgressBar = new QProgressBar(this);
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  ProgressBar->setFormat(QStringLiteral("%p%"));
  BuildButtons();

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lvDownloader, 1);
  layout->addWidget(ProgressBar);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {btnAdd, btnDelete, btnDownload, btnConvert, btnPlay}) buttons->addWidget(b);
  buttons->addStretch(1);
  layout->addLayout(buttons);

  listView_ = std::make_unique<TTreeListView>(lvDownloader);
  gauge_ = std::make_unique<TProgressGauge>(ProgressBar);
  caption_ = std::make_unique<TButtonCaption>(btnDownload);
  list_ = std::make_unique<TDownloadList>(*listView_, *gauge_, *caption_, boxes, options);
  AddFrm = new TAddFrm(boxes, options, this);
  BuildPopup();

  connect(lvDownloader, &QTreeWidget::itemSelectionChanged, this, [this] { list_->SelectionChanged(); });
  lvDownloader->installEventFilter(this);
  lvDownloader->viewport()->installEventFilter(this);
  connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
  connect(btnDelete, &QPushButton::clicked, this, [this] { list_->DeleteAction(); });
  connect(btnDownload, &QPushButton::clicked, this, [this] { list_->DownloadAction(); });
}

TDownloaderPanel::~TDownloaderPanel() = default;

void TDownloaderPanel::BuildList() {
  lvDownloader = new QTreeWidget(this);
  lvDownloader->setColumnCount(5);
  lvDownloader->setHeaderLabels({QStringLiteral("Video Name"), QStringLiteral("Type"), QStringLiteral("Get From"),
                                 QStringLiteral("Status (%)"), QStringLiteral("Size (KB)")});
  const int widths[] = {140, 40, 120, 75, 75};
  for (int column = 0; column < 5; ++column) lvDownloader->setColumnWidth(column, widths[column]);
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
  // Grid lines between the cells, as a report view draws them.
  lvDownloader->setStyleSheet(QStringLiteral(
      "QTreeWidget::item { border-right: 1px solid palette(midlight); border-bottom: 1px solid palette(midlight); }"
      "QTreeWidget::item:selected { background: palette(highlight); color: palette(highlighted-text); }"));
}

void TDownloaderPanel::BuildButtons() {
  btnAdd = new QPushButton(QStringLiteral("&Add"), this);
  btnAdd->setToolTip(QStringLiteral("Add And Download Video "));
  btnDelete = new QPushButton(QStringLiteral("&Delete"), this);
  btnDelete->setToolTip(QStringLiteral("Delete Item From List"));
  btnDownload = new QPushButton(QStringLiteral("Down&load"), this);
  btnDownload->setToolTip(QStringLiteral("Start or Pause the downloading process"));
  btnConvert = new QPushButton(QStringLiteral("&Convert"), this);
  btnPlay = new QPushButton(QStringLiteral("&Play"), this);
  FixDownloadWidth();
  btnDownload->installEventFilter(this);
}

// One width for all the Download button's captions, so the buttons beside it stay where they are.
void TDownloaderPanel::FixDownloadWidth() {
  const QString shown = btnDownload->text();
  int widest = 0;
  for (const char* caption : {"Download", "Stop", "Downloaded", "Down&load"}) {
    btnDownload->setText(QString::fromLatin1(caption));
    widest = std::max(widest, btnDownload->sizeHint().width());
  }
  btnDownload->setText(shown);
  btnDownload->setFixedWidth(widest);
}

void TDownloaderPanel::BuildPopup() {
  popDownloader = new QMenu(this);
  popStartStop = popDownloader->addAction(QStringLiteral("Start/Stop"), this, [this] { list_->DownloadAction(); });
  popDownloader->addSeparator();
  popAdd = popDownloader->addAction(QStringLiteral("Add..."), this, [this] { btnAddClick(); });
  popAdd->setShortcut(QKeySequence(Qt::Key_Insert));
  popDelete = popDownloader->addAction(QStringLiteral("Delete"), this, [this] { list_->DeleteAction(); });
  popDelete->setShortcut(QKeySequence(Qt::Key_Delete));
  popDownloader->addSeparator();
  popSelectAll = popDownloader->addAction(QStringLiteral("Select All"), this, [this] { list_->SelectAll(); });
  popSelectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
  popDownloader->addSeparator();
  popProperties = popDownloader->addAction(QStringLiteral("Properties"), this, [this] { popPropertiesClick(); });
  // The keys themselves are the File menu's and the list's; the popup only shows them.
  for (QAction* a : {popAdd, popDelete, popSelectAll}) {
    a->setShortcutContext(Qt::WidgetShortcut);
    a->setShortcutVisibleInContextMenu(true);
  }
  connect(lvDownloader, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { popDownloader->popup(lvDownloader->viewport()->mapToGlobal(at)); });
}

bool TDownloaderPanel::eventFilter(QObject* watched, QEvent* event) {
  // A skin may change the button's font or padding.
  if (watched == btnDownload && (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)) {
    FixDownloadWidth();
    return false;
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
  AddFrm->edtVideoName->clear();
  AddFrm->edtVideoURL->clear();
  AddFrm->exec();
  if (AddFrm->Accepted)
    list_->AddItem(AddFrm->edtVideoName->text(), AddFrm->edtVideoURL->text(), AddFrm->NameProposed());
}

void TDownloaderPanel::popPropertiesClick() {
  const auto item = list_->ItemForProperties();
  if (!item) return;
  AddFrm->setWindowTitle(QStringLiteral("Zelvo - Item Properties"));
  AddFrm->btnAdd->setText(QStringLiteral("Apply"));
  AddFrm->edtVideoName->setText(QString::fromStdString(item->Name));
  AddFrm->edtVideoURL->setText(QString::fromStdString(item->URL));
  AddFrm->edtVideoURL->setReadOnly(true);
  AddFrm->exec();
  AddFrm->btnAdd->setText(QStringLiteral("Add"));
  AddFrm->setWindowTitle(QStringLiteral("Zelvo - Add"));
  if (AddFrm->Accepted) list_->ApplyProperties(AddFrm->edtVideoName->text(), AddFrm->edtVideoURL->text());
}

void TDownloaderPanel::mnuLoadlistClick() { list_->LoadListAction(openDialog_); }
