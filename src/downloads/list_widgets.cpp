#include "downloads/list_widgets.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QToolTip>
#include <QTreeWidget>
#include <climits>
#include <utility>

namespace {

Qt::Alignment ColumnAlignment(int column) {
  if (column == kColGetFrom) return Qt::AlignHCenter | Qt::AlignVCenter;
  if (column == kColSize) return Qt::AlignRight | Qt::AlignVCenter;
  return Qt::AlignLeft | Qt::AlignVCenter;
}

// One row of the list. A QTreeWidgetItem keeps each cell's text in a QVariant and a string of its own and an
// alignment per cell; a list of many thousand rows keeps here its five texts in one UTF-8 string, read out
// when a cell is shown, and takes the alignment from the column.
class TListRow : public QTreeWidgetItem {
 public:
  explicit TListRow(const QStringList& texts) : QTreeWidgetItem(UserType) {
    for (int column = 0; column < kColumns; ++column) {
      if (column > 0) texts_ += kEnd;
      if (column < texts.size()) texts_ += texts[column].toUtf8();
    }
    texts_.squeeze();
  }

  QVariant data(int column, int role) const override {
    if (column < 0 || column >= kColumns) return QTreeWidgetItem::data(column, role);
    if (role == Qt::DisplayRole || role == Qt::EditRole) return QString::fromUtf8(Cell(column));
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(ColumnAlignment(column));
    return QTreeWidgetItem::data(column, role);
  }

  void setData(int column, int role, const QVariant& value) override {
    if (column < 0 || column >= kColumns || (role != Qt::DisplayRole && role != Qt::EditRole))
      return QTreeWidgetItem::setData(column, role, value);
    const QByteArray text = value.toString().toUtf8();
    const QByteArrayView cell = Cell(column);
    if (cell == text) return;
    texts_.replace(cell.data() - texts_.constData(), cell.size(), text);
    texts_.squeeze();
    emitDataChanged();
  }

 private:
  static constexpr int kColumns = kColSize + 1;
  // Ends each cell's text but the last: a byte that UTF-8 never holds.
  static constexpr char kEnd = '\xff';

  QByteArrayView Cell(int column) const {
    qsizetype start = 0;
    for (int c = 0; c < column; ++c) start = texts_.indexOf(kEnd, start) + 1;
    const qsizetype end = texts_.indexOf(kEnd, start);
    return QByteArrayView(texts_.constData() + start, (end < 0 ? texts_.size() : end) - start);
  }

  QByteArray texts_;
};

}  // namespace

bool TCutCellTips::IsCut(const QAbstractItemView* view, const QModelIndex& index) {
  const auto* tree = qobject_cast<const QTreeView*>(view);
  if (!tree || !index.isValid()) return false;
  QStyleOptionViewItem option;
  option.initFrom(view);
  option.rect = tree->visualRect(index);
  option.features |= QStyleOptionViewItem::HasDisplay;
  option.text = index.data(Qt::DisplayRole).toString();
  option.font = view->font();
  option.fontMetrics = view->fontMetrics();
  const QRect room = view->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, view);
  // The style keeps a small margin on both sides of the text.
  const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
  return option.fontMetrics.horizontalAdvance(option.text) > room.width() - 2 * margin;
}

bool TCutCellTips::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                             const QModelIndex& index) {
  if (event->type() != QEvent::ToolTip) return QStyledItemDelegate::helpEvent(event, view, option, index);
  if (IsCut(view, index)) {
    QToolTip::showText(event->globalPos(), index.data(Qt::DisplayRole).toString(), view->viewport(),
                       view->visualRect(index));
  } else {
    QToolTip::hideText();
  }
  return true;
}

void TTreeListView::AppendRow(const QStringList& texts) { tree_->addTopLevelItem(new TListRow(texts)); }

void TTreeListView::SetCell(int row, int column, const QString& text) {
  if (QTreeWidgetItem* item = tree_->topLevelItem(row)) item->setText(column, text);
}

void TTreeListView::DeleteRow(int row) { delete tree_->takeTopLevelItem(row); }

int TTreeListView::RowCount() const { return tree_->topLevelItemCount(); }

int TTreeListView::SelectedCount() const { return static_cast<int>(tree_->selectionModel()->selectedRows().size()); }

int TTreeListView::FirstSelected() const {
  int first = -1;
  for (const QModelIndex& index : tree_->selectionModel()->selectedRows())
    if (first < 0 || index.row() < first) first = index.row();
  return first;
}

bool TTreeListView::IsSelected(int row) const {
  const QTreeWidgetItem* item = tree_->topLevelItem(row);
  return item && item->isSelected();
}

void TTreeListView::SelectAll() { tree_->selectAll(); }

void TTreeListView::SelectOnly(int row) {
  if (QTreeWidgetItem* item = tree_->topLevelItem(row)) {
    tree_->setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    tree_->scrollToItem(item);
  }
}

void TTreeListView::SetColumnCaption(int column, const QString& caption) {
  tree_->headerItem()->setText(column, caption);
}

void TProgressGauge::SetMin(std::int64_t value) {
  min_ = value;
  Apply();
}

void TProgressGauge::SetMax(std::int64_t value) {
  max_ = value;
  Apply();
}

void TProgressGauge::SetPosition(std::int64_t value) {
  position_ = value;
  Apply();
}

void TProgressGauge::Apply() {
  std::int64_t scale = 1;
  while (std::max({max_, min_, position_}) / scale > INT_MAX) scale *= 1024;
  bar_->setRange(static_cast<int>(min_ / scale), static_cast<int>(std::max(min_, max_) / scale));
  bar_->setValue(static_cast<int>(std::clamp(position_, min_, std::max(min_, max_)) / scale));
}

void TButtonCaption::SetCaption(const QString& caption) { button_->setText(caption); }
