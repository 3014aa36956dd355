#pragma once
// The open and save dialogs of the Player page.
#include <QPointer>
#include <QWidget>

#include "player/player_slots.h"

class TQtFileDialogs : public IFileDialogs {
 public:
  explicit TQtFileDialogs(QWidget* parent) : parent_(parent) {}
  QString ChooseFileToOpen(const QString& filter) override;
  QString ChooseFileToSave(const QString& filter) override;

 private:
  QPointer<QWidget> parent_;
};
