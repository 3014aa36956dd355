// The yardstick for Zelvo's start-up: a bare Qt window of the same size, shown as soon as it can be.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle("Bare Window Bench");
  window.setFixedSize(602, 484);
  window.show();
  return app.exec();
}
