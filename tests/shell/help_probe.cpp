// A program start that opens Help, Zelvo Help, as a person would, with no browser to hand it to: prints the
// file the help window shows and the page's title, one a line. Exit 1 when no help window came up.
#include <QAction>
#include <QTextBrowser>
#include <cstdio>

#include "common/recording_boxes.h"
#include "shell/main_window.h"
#include "shell/zelvo_application.h"

int main(int argc, char** argv) {
  TZelvoApplication app(argc, argv);
  RecordingMessageBoxes boxes;
  TMainFrm window(boxes);
  window.mnuZelvoHelp->trigger();
  if (!window.HelpWindow || !window.HelpWindow->isVisible()) return 1;
  std::printf("%s\n%s\n", window.HelpWindow->source().fileName().toUtf8().constData(),
              window.HelpWindow->documentTitle().toUtf8().constData());
  return 0;
}
