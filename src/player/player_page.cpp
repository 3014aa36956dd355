#include "player/player_page.h"

#include <QAction>
#include <QLayout>
#include <QTabWidget>

#include "shell/main_window.h"

TPlayerPage::TPlayerPage(TMainFrm& mainFrm) : TPlayerWidget(mainFrm.Boxes(), mainFrm.WorkspaceDir, mainFrm.tsPlayer) {
  // The page gives the video area all its room.
  mainFrm.tsPlayer->layout()->setContentsMargins(0, 0, 0, 0);
  mainFrm.tsPlayer->layout()->addWidget(this);
  Slots().StageAtStart();
  Slots().ShowPlayerPage = [&mainFrm] { mainFrm.PageControl->setCurrentWidget(mainFrm.tsPlayer); };

  mainFrm.PlaySelected = [this, &mainFrm] {
    Slots().btnPlayClick(mainFrm.SelectedItem ? mainFrm.SelectedItem() : nullptr);
  };
  connect(mainFrm.mnuPlay, &QAction::triggered, this, [&mainFrm] {
    mainFrm.Guarded([&mainFrm] {
      if (mainFrm.PlaySelected) mainFrm.PlaySelected();
    });
  });

  // The player lets go of the slot files before the window deletes them.
  mainFrm.OnDestroy = [this, previous = std::move(mainFrm.OnDestroy)] {
    if (previous) previous();
    ShutDown();
  };
}
