/*
 * Keeps the autostart setting as one desktop entry file in the user's configuration folder, with
 * no copy of it in memory. SetAutoStart writes or removes the file, taking the command from
 * AutostartExec, and GetAutoStart reads the same path back.
 */
#include "shell/autostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>
#include <stdexcept>

#include "shell/install_paths.h"

QString AutostartEntryPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/autostart/Zelvo.desktop";
}

QString DesktopEntryExec(const QString& path) {
  // Inside a quoted argument ", `, $ and \ take a backslash; the string-value escape then doubles every
  // backslash, and % must be doubled because it introduces field codes.
  QString quoted;
  // The passes must run in this order. The path /a$b becomes /a\$b here and /a\\$b in the second
  // pass; a single backslash ends up as four, and 50% as 50%%.
  for (QChar c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  QString value;
  for (QChar c : "\"" + quoted + "\"") {
    if (c == '\\')
      value += "\\\\";
    else if (c == '\n')
      value += "\\n";
    else if (c == '\t')
      value += "\\t";
    else if (c == '\r')
      value += "\\r";
    else
      value += c;
  }
  return value;
}

QString AutostartExec(const QString& executablePath) {
  // Installed, the entry starts Zelvo the way the menu does, so it survives an upgrade that moves files.
  return RunsInstalled(executablePath) ? QString(kInstalledExec) : DesktopEntryExec(executablePath);
}

bool GetAutoStart() {
  QFile file(AutostartEntryPath());
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
  QTextStream in(&file);
  while (!in.atEnd()) {
    const QString line = in.readLine();
    // An entry whose Exec= holds only blanks counts as off, like a file that cannot be opened.
    if (line.startsWith("Exec=") && !line.mid(5).trimmed().isEmpty()) return true;
  }
  return false;
}

void SetAutoStart(bool on, const QString& executablePath) {
  const QString entry = AutostartEntryPath();
  if (!on) {
    QFile::remove(entry);
    return;
  }
  if (!QDir().mkpath(QFileInfo(entry).absolutePath()))
    throw std::runtime_error(
        QCoreApplication::translate("Autostart", "Cannot create the autostart folder for %1").arg(entry).toStdString());
  // QSaveFile writes to a temporary file and puts it in place at commit(), so a failure leaves an
  // older entry as it was.
  QSaveFile file(entry);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
    throw std::runtime_error(
        QCoreApplication::translate("Autostart", "Cannot write the autostart entry %1").arg(entry).toStdString());
  const QByteArray text =
      "[Desktop Entry]\nType=Application\nName=Zelvo\nComment=Flash Video To Desktop Software\n"
      "Exec=" +
      AutostartExec(executablePath).toUtf8() + "\nTerminal=false\n";
  // The result needs no check here: after a failed write commit() returns false, and that throws
  // below.
  file.write(text);
  if (!file.commit())
    throw std::runtime_error(
        QCoreApplication::translate("Autostart", "Cannot write the autostart entry %1").arg(entry).toStdString());
}
