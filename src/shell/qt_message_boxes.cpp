/*
 * Shows a message in a modal QMessageBox and turns the button pressed into an Answer. The text is
 * first brought to one kind of line break, and closing the box without a choice gives an answer
 * that declines, or Ok where that is the only button.
 */
#include "shell/qt_message_boxes.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

#include "shell/web_links.h"

QString OneBreakPerLine(const QString& text) {
  QString shown = text;
  // The two-character breaks go before the lone CR, which would otherwise turn one break into two.
  // CR LF CR LF becomes CR LF LF here and LF LF after the next step: still two breaks.
  shown.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList lines = shown.split(QLatin1Char('\n'));
  for (QString& line : lines) line = line.trimmed();
  return lines.join(QLatin1Char('\n'));
}

IMessageBoxes::Answer QtMessageBoxes::Show(Kind kind, const QString& text, Buttons buttons) {
  const QMessageBox::Icon icon = kind == Kind::Information ? QMessageBox::Information
                                 : kind == Kind::Warning   ? QMessageBox::Warning
                                                           : QMessageBox::Critical;
  QMessageBox::StandardButtons named = buttons == Buttons::Ok      ? QMessageBox::Ok
                                       : buttons == Buttons::YesNo ? QMessageBox::Yes | QMessageBox::No
                                                                   : QMessageBox::Yes | QMessageBox::Cancel;
  // The choice above gives YesNoKeepBoth a Cancel button, so its set is replaced here.
  if (buttons == Buttons::YesNoKeepBoth) named = QMessageBox::Yes | QMessageBox::No;
  QMessageBox box(icon, QString::fromLatin1(kApplicationTitle), OneBreakPerLine(text), named, parent_);
  const QPushButton* keepBoth =
      buttons == Buttons::YesNoKeepBoth
          ? box.addButton(QCoreApplication::translate("QtMessageBoxes", "Keep both"), QMessageBox::AcceptRole)
          : nullptr;
  const int chosen = box.exec();
  // For a button added by hand, exec() returns no StandardButton value to switch on, so the
  // clicked button itself is compared first.
  if (keepBoth && box.clickedButton() == keepBoth) return Answer::KeepBoth;
  switch (chosen) {
    case QMessageBox::Yes:
      return Answer::Yes;
    case QMessageBox::No:
      return Answer::No;
    case QMessageBox::Cancel:
      return Answer::Cancel;
    default:
      return buttons == Buttons::Ok                                           ? Answer::Ok
             : buttons == Buttons::YesNo || buttons == Buttons::YesNoKeepBoth ? Answer::No
                                                                              : Answer::Cancel;
  }
}
