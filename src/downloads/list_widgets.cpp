#include "downloads/list_widgets.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QToolTip>
#include <QTreeWidget>
#include <algorithm>
#include <climits>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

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
    qsizetype length = kColumns - 1;
    for (int column = 0; column < kColumns && column < texts.size(); ++column) length += texts[column].size();
    texts_.reserve(length);
    for (int column = 0; column < kColumns; ++column) {
      if (column > 0) texts_ += kEnd;
      if (column < texts.size()) AppendUtf8(texts[column]);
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
    if (SetText(column, value.toString())) emitDataChanged();
  }

  // Changes the cell's text without telling the view; false when it already had that text.
  bool SetText(int column, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    const QByteArrayView cell = Cell(column);
    if (cell == bytes) return false;
    texts_.replace(cell.data() - texts_.constData(), cell.size(), bytes);
    texts_.squeeze();
    return true;
  }

  static constexpr int kColumns = kColSize + 1;

 private:
  // Ends each cell's text but the last: a byte that UTF-8 never holds.
  static constexpr char kEnd = '\xff';

  // ASCII, which most cells are, byte for byte without the encoder.
  void AppendUtf8(const QString& text) {
    for (const QChar c : text)
      if (c.unicode() >= 0x80) {
        texts_ += text.toUtf8();
        return;
      }
    for (const QChar c : text) texts_ += static_cast<char>(c.unicode());
  }

  QByteArrayView Cell(int column) const {
    qsizetype start = 0;
    for (int c = 0; c < column; ++c) start = texts_.indexOf(kEnd, start) + 1;
    const qsizetype end = texts_.indexOf(kEnd, start);
    return QByteArrayView(texts_.constData() + start, (end < 0 ? texts_.size() : end) - start);
  }

  QByteArray texts_;
};

// The rows selected whole, as ascending spans of rows that neither overlap nor touch, read from the selection's
// ranges; none when a range holds only some of its rows' columns. Qt's own list of selected rows tests each
// row against every range, which takes time that grows with the square of many separate ranges.
std::optional<std::vector<std::pair<int, int>>> WholeRowSpans(const QTreeWidget& tree) {
  const QItemSelection selection = tree.selectionModel()->selection();
  const int lastColumn = tree.columnCount() - 1;
  std::vector<std::pair<int, int>> ranges;
  ranges.reserve(static_cast<std::size_t>(selection.size()));
  for (const QItemSelectionRange& range : selection) {
    if (range.parent().isValid() || range.left() != 0 || range.right() != lastColumn) return std::nullopt;
    ranges.emplace_back(range.top(), range.bottom());
  }
  std::sort(ranges.begin(), ranges.end());
  std::vector<std::pair<int, int>> spans;
  for (const auto& [first, last] : ranges) {
    if (!spans.empty() && first <= spans.back().second + 1)
      spans.back().second = std::max(spans.back().second, last);
    else
      spans.emplace_back(first, last);
  }
  return spans;
}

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
  QStringList tip;
  if (IsCut(view, index)) tip << index.data(Qt::DisplayRole).toString();
  if (RowTip) {
    const QString more = RowTip(index.row());
    if (!more.isEmpty() && !tip.contains(more)) tip << more;
  }
  if (!tip.isEmpty()) {
    QToolTip::showText(event->globalPos(), tip.join(QLatin1Char('\n')), view->viewport(), view->visualRect(index));
  } else {
    QToolTip::hideText();
  }
  return true;
}

void TTreeListView::AppendRow(const QStringList& texts) { tree_->addTopLevelItem(new TListRow(texts)); }

void TTreeListView::AppendRows(const std::vector<QStringList>& rows) {
  QList<QTreeWidgetItem*> items;
  items.reserve(static_cast<qsizetype>(rows.size()));
  for (const QStringList& texts : rows) items.append(new TListRow(texts));
  tree_->addTopLevelItems(items);
}

void TTreeListView::SetCell(int row, int column, const QString& text) {
  QTreeWidgetItem* item = tree_->topLevelItem(row);
  if (!item) return;
  if (item->type() != QTreeWidgetItem::UserType || column < 0 || column >= TListRow::kColumns)
    return item->setText(column, text);
  // The item would tell the view itself, and the tree would then look for its row from the end of the list:
  // once rows have been added or deleted before it, a search of the whole list for every cell. The row is
  // known here.
  if (!static_cast<TListRow*>(item)->SetText(column, text)) return;
  QAbstractItemModel* model = tree_->model();
  const QModelIndex index = model->index(row, column);
  emit model->dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
}

void TTreeListView::DeleteRow(int row) { delete tree_->takeTopLevelItem(row); }

void TTreeListView::DeleteRows(const std::vector<int>& rows) {
  if (rows.size() <= kRowByRow) {
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) DeleteRow(*row);
    return;
  }
  // Row by row, each deletion moves the rows below it and every selected range the view keeps: many rows
  // would take time that grows with their square. All rows are taken out once and those that stay put back.
  QItemSelectionModel& selection = *tree_->selectionModel();
  QAbstractItemModel& model = *tree_->model();
  const QModelIndex current = selection.currentIndex();
  const int scrolled = tree_->verticalScrollBar()->value();
  // The selected cells of rows that stay, by their rows before the deletion.
  struct TSelectedCells {
    int row, left, right;
  };
  std::vector<TSelectedCells> selectedThatStay;
  for (const QItemSelectionRange& range : selection.selection())
    for (int row = range.top(); row <= range.bottom(); ++row)
      if (!std::binary_search(rows.begin(), rows.end(), row))
        selectedThatStay.push_back({row, range.left(), range.right()});
  // The selection goes with the rows. Told of it, the views would walk every selected range and cell once
  // more; they are told once at the end.
  const bool hadSelection = selection.hasSelection();
  {
    const QSignalBlocker quiet(selection);
    selection.clear();
  }
  if (static_cast<int>(rows.size()) == RowCount()) {
    tree_->clear();
    if (hadSelection) emit tree_->itemSelectionChanged();
    return;
  }

  const QList<QTreeWidgetItem*> taken = tree_->invisibleRootItem()->takeChildren();
  QList<QTreeWidgetItem*> staying;
  staying.reserve(taken.size() - static_cast<qsizetype>(rows.size()));
  // Where the current row goes: the row itself when it stays; else, as a deletion row by row would move it,
  // the nearest staying row above it, or below it when none is above.
  int currentStays = -1, above = -1, below = -1;
  std::vector<int> newRow(static_cast<std::size_t>(taken.size()), -1);
  auto next = rows.begin();
  for (int row = 0; row < static_cast<int>(taken.size()); ++row) {
    QTreeWidgetItem* item = taken[row];
    if (next != rows.end() && *next == row) {
      ++next;
      delete item;
      continue;
    }
    const int at = static_cast<int>(staying.size());
    newRow[static_cast<std::size_t>(row)] = at;
    staying.append(item);
    if (!current.isValid()) continue;
    if (row < current.row())
      above = at;
    else if (row == current.row())
      currentStays = at;
    else if (below < 0)
      below = at;
  }
  tree_->invisibleRootItem()->addChildren(staying);

  if (!selectedThatStay.empty()) {
    QItemSelection again;
    for (const TSelectedCells& cells : selectedThatStay) {
      const int at = newRow[static_cast<std::size_t>(cells.row)];
      again.select(model.index(at, cells.left), model.index(at, cells.right));
    }
    selection.select(again, QItemSelectionModel::Select);
  } else if (hadSelection) {
    emit tree_->itemSelectionChanged();
  }
  tree_->doItemsLayout();
  tree_->verticalScrollBar()->setValue(scrolled);
  const int currentRow = currentStays >= 0 ? currentStays : above >= 0 ? above : below;
  if (currentRow >= 0) {
    // A current row that stays keeps the view where it was; one that moved is scrolled to, as it would be.
    const bool autoScroll = tree_->hasAutoScroll();
    if (currentStays >= 0) tree_->setAutoScroll(false);
    selection.setCurrentIndex(model.index(currentRow, current.column()), QItemSelectionModel::NoUpdate);
    tree_->setAutoScroll(autoScroll);
  }
}

std::vector<int> TTreeListView::SelectedRows() const {
  std::vector<int> rows;
  for (const QItemSelectionRange& range : tree_->selectionModel()->selection())
    for (int row = range.top(); row <= range.bottom(); ++row)
      if (IsSelected(row)) rows.push_back(row);
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

int TTreeListView::RowCount() const { return tree_->topLevelItemCount(); }

int TTreeListView::SelectedCount() const {
  if (const auto spans = WholeRowSpans(*tree_)) {
    int count = 0;
    for (const auto& [first, last] : *spans) count += last - first + 1;
    return count;
  }
  return static_cast<int>(tree_->selectionModel()->selectedRows().size());
}

int TTreeListView::FirstSelected() const {
  if (const auto spans = WholeRowSpans(*tree_)) return spans->empty() ? -1 : spans->front().first;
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

void TProgressGauge::SetTransferLine(const QString& line) {
  if (line_->text() != line) line_->setText(line);
  // Shown only while there is something to say: the gauge has the whole width otherwise.
  line_->setVisible(!line.isEmpty());
}

void TButtonCaption::SetCaption(const QString& caption) { button_->setText(caption); }
