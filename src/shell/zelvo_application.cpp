/*
 * Wraps event delivery in a catch, so that an exception thrown by a handler becomes a text for
 * ShowError, a plain message box until another function is set.
 */
#include "shell/zelvo_application.h"

#include <QMessageBox>
#include <exception>

#include "shell/error_report.h"
#include "shell/web_links.h"

TZelvoApplication::TZelvoApplication(int& argc, char** argv) : QApplication(argc, argv) {
  ShowError = [](const QString& text) { QMessageBox::critical(nullptr, QString::fromLatin1(kApplicationTitle), text); };
}

bool TZelvoApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    if (ShowError) ShowError(UnexpectedErrorText(QString::fromLocal8Bit(e.what())));
  } catch (...) {
    if (ShowError) ShowError(UnexpectedErrorText(QCoreApplication::translate("ErrorReport", "unknown error")));
  }
  // After an exception the event counts as not handled.
  return false;
}
