#pragma once
// The application object: any exception that reaches the event loop is shown in the error box and the
// program goes on.
#include <QApplication>
#include <functional>

class TZelvoApplication : public QApplication {
 public:
  TZelvoApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
  // Shows the error text; the main window points it at its message boxes.
  std::function<void(const QString&)> ShowError;
};
