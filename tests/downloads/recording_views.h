/*
 * Keeps in public fields what the list logic would otherwise put on the screen, so a test can run
 * that logic and then compare the fields. The list holds its rows of texts and a set of selected
 * row numbers, which it renumbers when a row is deleted. Cell writes also go into a log in call
 * order, so a test can see intermediate texts that later writes replaced. The gauge and the button
 * keep just the last value given to them.
 */
#pragma once
// Plain recording implementations of the list, gauge and Download button, for tests of the list logic.
#include <QString>
#include <QStringList>
#include <set>
#include <vector>

#include "downloads/list_interfaces.h"

class RecordingList : public IListView {
 public:
  void AppendRow(const QStringList& texts) override { rows.push_back(texts); }
  // The row goes through at(), which throws past the end; a negative row turns into a huge index
  // and throws as well. Texts that arrive through AppendRow leave no entry in the log.
  void SetCell(int row, int column, const QString& text) override {
    rows.at(static_cast<std::size_t>(row))[column] = text;
    history.push_back({row, column, text});
  }
  // Selected rows below the deleted one move up with their contents: with {1, 3} selected,
  // deleting row 1 leaves {2}.
  void DeleteRow(int row) override {
    rows.erase(rows.begin() + row);
    std::set<int> shifted;
    for (int s : selected)
      if (s != row) shifted.insert(s > row ? s - 1 : s);
    selected = shifted;
  }
  int RowCount() const override { return static_cast<int>(rows.size()); }
  int SelectedCount() const override { return static_cast<int>(selected.size()); }
  // The set is ordered, so its first element is the topmost selected row.
  int FirstSelected() const override { return selected.empty() ? -1 : *selected.begin(); }
  bool IsSelected(int row) const override { return selected.count(row) > 0; }
  void SelectAll() override {
    for (int i = 0; i < RowCount(); ++i) selected.insert(i);
  }
  void SelectOnly(int row) override { selected = {row}; }
  void SetColumnCaption(int column, const QString& caption) override { captions[column] = caption; }

  QString Cell(int row, int column) const { return rows.at(static_cast<std::size_t>(row)).at(column); }
  void Select(std::set<int> rowsToSelect) { selected = std::move(rowsToSelect); }

  std::vector<QStringList> rows;
  std::set<int> selected;
  QStringList captions{"Video Name", "Type", "Get From", "Status (%)", "Size (KB)"};
  struct Write {
    int row;
    int column;
    QString text;
  };
  std::vector<Write> history;  // every cell write, in order
};

class RecordingGauge : public IGauge {
 public:
  void SetMin(std::int64_t value) override { min = value; }
  void SetMax(std::int64_t value) override { max = value; }
  void SetPosition(std::int64_t value) override { position = value; }
  void SetTransferLine(const QString& text) override { line = text; }
  std::int64_t min = 0;
  QString line;
  std::int64_t max = 100;
  std::int64_t position = 0;
};

class RecordingButton : public IDownloadButton {
 public:
  void SetCaption(const QString& text) override { caption = text; }
  QString caption = QStringLiteral("Down&load");
};
