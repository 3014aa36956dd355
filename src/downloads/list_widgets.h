#pragma once
// The widgets behind the list logic's interfaces: the list, the gauge, the Download button.
#include <QString>
#include <QStyledItemDelegate>
#include <functional>

#include "downloads/list_interfaces.h"

class QLabel;
class QTreeWidget;
class QProgressBar;
class QPushButton;

// Draws cells as usual; a cell whose text is cut shows the whole text as its tooltip.
class TCutCellTips : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;
  // Whether the cell's text is wider than the room the cell gives it.
  static bool IsCut(const QAbstractItemView* view, const QModelIndex& index);
  // More to say about a row (what went wrong with it); shown whatever the cell.
  std::function<QString(int row)> RowTip;
};

class TTreeListView : public IListView {
 public:
  explicit TTreeListView(QTreeWidget* tree) : tree_(tree) {}
  void AppendRow(const QStringList& texts) override;
  void SetCell(int row, int column, const QString& text) override;
  void DeleteRow(int row) override;
  int RowCount() const override;
  int SelectedCount() const override;
  int FirstSelected() const override;
  bool IsSelected(int row) const override;
  void SelectAll() override;
  void SelectOnly(int row) override;
  void SetColumnCaption(int column, const QString& caption) override;
  void AppendRows(const std::vector<QStringList>& rows) override;
  void DeleteRows(const std::vector<int>& rows) override;
  std::vector<int> SelectedRows() const override;

  // Up to this many rows are deleted one by one; more, by taking all rows out and putting back those that stay.
  static constexpr std::size_t kRowByRow = 32;

 private:
  QTreeWidget* tree_;
};

// A progress bar shows int positions; byte counts beyond that range are scaled down together.
class TProgressGauge : public IGauge {
 public:
  TProgressGauge(QProgressBar* bar, QLabel* line) : bar_(bar), line_(line) {}
  void SetMin(std::int64_t value) override;
  void SetMax(std::int64_t value) override;
  void SetPosition(std::int64_t value) override;
  void SetTransferLine(const QString& line) override;

 private:
  void Apply();
  QProgressBar* bar_;
  QLabel* line_;
  std::int64_t min_ = 0;
  std::int64_t max_ = 100;
  std::int64_t position_ = 0;
};

class TButtonCaption : public IDownloadButton {
 public:
  explicit TButtonCaption(QPushButton* button) : button_(button) {}
  void SetCaption(const QString& caption) override;

 private:
  QPushButton* button_;
};
