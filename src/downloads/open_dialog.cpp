/*
 * Turns the list's "Text|*.ext" filter into Qt's ";;" form, opens the picker with it and passes on
 * the picked file, or nothing when no pick comes back.
 */
#include "downloads/open_dialog.h"

#include <QStringList>

std::optional<QString> TPickerOpenDialog::PickFile() {
  const std::optional<IFilePicker::Pick> picked = picker_->Open({.Filters = QtFileFilter(filter_)});
  if (!picked) return std::nullopt;
  return picked->File;
}

QString QtFileFilter(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList entries;
  // Parts go in pairs, text then pattern; a last part without a partner is dropped.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString entry = parts[i];
    // "*.*" would ask for a dot in the name here; every file is meant.
    if (parts[i + 1] == QStringLiteral("*.*")) entry.replace(QStringLiteral("(*.*)"), QStringLiteral("(*)"));
    entries << entry;
  }
  return entries.join(QStringLiteral(";;"));
}
