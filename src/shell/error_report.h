#pragma once
// The text of the application-wide error box.
#include <QString>

inline QString UnexpectedErrorText(const QString& message) {
  return QStringLiteral("Sorry! Error occured! Please contact the developers.") + "\n\r" + "Error: " + message;
}
