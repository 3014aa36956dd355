#include "player/file_dialogs.h"

#include <QFileDialog>

QString TQtFileDialogs::ChooseFileToOpen(const QString& filter) {
  QFileDialog dialog(parent_, QString(), QString(), filter);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // A typed name need not exist: loading it then only moves the slots on.
  dialog.setFileMode(QFileDialog::AnyFile);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst();
}

QString TQtFileDialogs::ChooseFileToSave(const QString& filter) {
  QFileDialog dialog(parent_, QString(), QString(), filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setFilter(dialog.filter() | QDir::Hidden);
  // A name typed without an extension is asked about as the file it becomes: the filter's extension.
  const qsizetype star = filter.indexOf(QStringLiteral("*."));
  const qsizetype end = filter.indexOf(QLatin1Char(')'), star);
  dialog.setDefaultSuffix(star >= 0 && end > star ? filter.mid(star + 2, end - star - 2) : QStringLiteral("flv"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst();
}
