#pragma once
// A person choosing a file in a dialog, behind an interface so the page can be tested with scripted picks.
#include <QString>
#include <QStringList>
#include <optional>

class IFilePicker {
 public:
  struct SavePick {
    QString file;
    QString filter;  // the filter that was chosen
  };

  virtual ~IFilePicker() = default;
  // An existing file; nothing when the dialog was cancelled. The dialog opens in startFolder.
  virtual std::optional<QString> OpenFile(const QString& filters, const QString& startFolder) = 0;
  // A file to write, asking before an existing one is overwritten; nothing when cancelled. The dialog
  // opens at startPath (a folder, or a file proposed in its folder) with selectedFilter chosen.
  virtual std::optional<SavePick> SaveFile(const QStringList& filters, const QString& startPath,
                                           const QString& selectedFilter) = 0;
};
