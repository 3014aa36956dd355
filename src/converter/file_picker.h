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
  // An existing file; nothing when the dialog was cancelled.
  virtual std::optional<QString> OpenFile(const QString& filter) = 0;
  // A file to write, asking before an existing one is overwritten; nothing when cancelled.
  virtual std::optional<SavePick> SaveFile(const QStringList& filters) = 0;
};
