#pragma once
// The open dialog the list's import asks for, over the file picker every page uses. It keeps its filter in
// the "Text|*.ext|..." form the list sets and puts back.
#include <QString>
#include <optional>

#include "downloads/list_interfaces.h"
#include "shell/file_picker.h"

class TPickerOpenDialog : public IOpenDialog {
 public:
  explicit TPickerOpenDialog(IFilePicker& picker) : picker_(&picker) {}
  void SetPicker(IFilePicker& picker) { picker_ = &picker; }

  QString Filter() const override { return filter_; }
  void SetFilter(const QString& filter) override { filter_ = filter; }
  std::optional<QString> PickFile() override;

 private:
  IFilePicker* picker_;
  QString filter_ = QStringLiteral("FLV files (*.flv)|*.flv");
};

// "TXT files (*.txt)|*.txt|All files (*.*)|*.*" -> "TXT files (*.txt);;All files (*)"
QString QtFileFilter(const QString& filter);
