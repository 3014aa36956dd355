// A second program start for the single-instance tests: exit 0 when it got the key, 1 when refused.
// With "hold" it keeps the key until killed, printing "held" once it has it. An empty folder is the program's
// own choice.
#include <QCoreApplication>
#include <QThread>
#include <cstdio>

#include "shell/single_instance.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 3) return 2;
  TSingleInstance guard(args[1], args[2]);
  if (!guard.TryAcquire()) return 1;
  if (args.size() > 3 && args[3] == "hold") {
    std::puts("held");
    std::fflush(stdout);
    for (;;) QThread::sleep(1);
  }
  return 0;
}
