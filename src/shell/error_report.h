#pragma once
// The application-wide error box: its text, and running an action whose exceptions end up in it.
#include <QCoreApplication>
#include <QString>
#include <exception>
#include <functional>

#include "shell/message_boxes.h"

inline QString UnexpectedErrorText(const QString& message) {
  return QCoreApplication::translate("ErrorReport", "Sorry! Error occured! Please contact the developers.\n\rError: %1")
      .arg(message);
}

inline void ReportUnexpectedError(IMessageBoxes& boxes, const QString& message) {
  boxes.Show(IMessageBoxes::Kind::Error, UnexpectedErrorText(message), IMessageBoxes::Buttons::Ok);
}

// Runs `action`; an exception it throws is shown in the error box.
inline void RunReportingErrors(IMessageBoxes& boxes, const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    ReportUnexpectedError(boxes, QString::fromLocal8Bit(e.what()));
  }
}
