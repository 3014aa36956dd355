#pragma once
// What the download list's logic needs of the page's widgets. The page implements these over a
// QTreeWidget, a QProgressBar and a QPushButton; tests use plain recording implementations.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

// The list of rows: column 0 is the row caption, columns 1-4 its cells.
class IListView {
 public:
  virtual ~IListView() = default;
  virtual void AppendRow(const QStringList& texts) = 0;
  virtual void SetCell(int row, int column, const QString& text) = 0;
  virtual void DeleteRow(int row) = 0;
  virtual int RowCount() const = 0;
  virtual int SelectedCount() const = 0;
  virtual int FirstSelected() const = 0;  // -1 when no row is selected
  virtual bool IsSelected(int row) const = 0;
  virtual void SelectAll() = 0;
  virtual void SelectOnly(int row) = 0;  // that row becomes the one selected and current row
  virtual void SetColumnCaption(int column, const QString& caption) = 0;

  // Many rows at once, each as AppendRow takes it, in order: a view may then change once instead of once
  // a row.
  virtual void AppendRows(const std::vector<QStringList>& rows) {
    for (const QStringList& texts : rows) AppendRow(texts);
  }
  // Deletes the rows (ascending, each once) at once; the rows selected that stay remain selected.
  virtual void DeleteRows(const std::vector<int>& rows) {
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) DeleteRow(*row);
  }
  // The rows IsSelected tells of, ascending.
  virtual std::vector<int> SelectedRows() const {
    std::vector<int> rows;
    for (int row = 0; row < RowCount(); ++row)
      if (IsSelected(row)) rows.push_back(row);
    return rows;
  }
};

// The progress gauge under the list.
class IGauge {
 public:
  virtual ~IGauge() = default;
  virtual void SetMin(std::int64_t value) = 0;
  virtual void SetMax(std::int64_t value) = 0;
  virtual void SetPosition(std::int64_t value) = 0;
  // The line beside the gauge: the selected download's speed, time left and bytes; empty when none runs.
  virtual void SetTransferLine(const QString& line) = 0;
};

// The Download button, whose caption follows the selected item.
class IDownloadButton {
 public:
  virtual ~IDownloadButton() = default;
  virtual void SetCaption(const QString& caption) = 0;
};

// The open-file dialog shared by the pages: a filter in "Text|*.ext|..." form and a person picking a file.
class IOpenDialog {
 public:
  virtual ~IOpenDialog() = default;
  virtual QString Filter() const = 0;
  virtual void SetFilter(const QString& filter) = 0;
  virtual std::optional<QString> PickFile() = 0;  // empty when cancelled
};

enum ListColumn : int { kColName = 0, kColType = 1, kColGetFrom = 2, kColStatus = 3, kColSize = 4 };
