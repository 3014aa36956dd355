#pragma once
// Message boxes as modal QMessageBox dialogs with the kind's icon and the named buttons.
#include <QWidget>

#include "shell/message_boxes.h"

class QtMessageBoxes : public IMessageBoxes {
 public:
  explicit QtMessageBoxes(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }
  Answer Show(Kind kind, const QString& text, Buttons buttons) override;

 private:
  QWidget* parent_;
};

// A message as a box shows it: each of the texts' line breaks (LF CR, CR LF, CR or LF) one line break,
// without the spaces around it.
QString OneBreakPerLine(const QString& text);
