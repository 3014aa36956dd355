#pragma once
// The file picker as Qt's file dialog, modal over the page that asks.
#include <QPointer>
#include <QWidget>

#include "shell/file_picker.h"

class TQtFilePicker : public IFilePicker {
 public:
  explicit TQtFilePicker(QWidget* parent) : parent_(parent) {}
  std::optional<Pick> Open(const Request& request) override;
  std::optional<Pick> Save(const Request& request) override;

 private:
  QPointer<QWidget> parent_;
};
