/*
 * Joins the player to the main window: stages a movie at start, then passes the Play command to
 * the slots.
 */
#include "player/player_page.h"

#include "shell/window_interface.h"

TPlayerPage::TPlayerPage(IMainWindow& window, QWidget* parent)
    : TPlayerWidget(window.Boxes(), window.WorkspaceDir(), parent) {
  Slots().StageAtStart();
  Slots().ShowPlayerPage = [&window] { window.ShowPage(TPage::Player); };
  window.Notices().Command(TCommand::Play).Listen(this, [this, &window] {
    Slots().btnPlayClick(window.CurrentItem());
  });
}
