#pragma once
// A person choosing a file in a dialog, as every page asks for one. The window's pages answer it with Qt's
// file dialog (qt_file_picker.h); tests play the person with scripted picks.
#include <QString>
#include <optional>

class IFilePicker {
 public:
  struct Request {
    QString Filters;         // as Qt writes them: "FLV files (*.flv);;All files (*)"
    QString SelectedFilter;  // the filter chosen at first; empty for the first one
    QString Start;           // the folder the dialog opens in, or a file proposed in its folder
    bool AnyName = false;    // open: a typed name that does not exist is taken too
    bool HiddenFiles = false;
    QString DefaultSuffix;  // save: added to a name typed without an extension
  };
  struct Pick {
    QString File;
    QString Filter;  // the filter chosen when the file was picked
  };

  virtual ~IFilePicker() = default;
  // A file to read; nothing when the dialog was cancelled.
  virtual std::optional<Pick> Open(const Request& request) = 0;
  // A file to write, asking before an existing one is overwritten; nothing when the dialog was cancelled.
  virtual std::optional<Pick> Save(const Request& request) = 0;
};
