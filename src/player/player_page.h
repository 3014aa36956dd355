#pragma once
// The " Flash Video Player " page in the main window: the player content put into tsPlayer, Play from
// the download list, the File menu's Play item and the release of the player at exit.
#include "player/player_widget.h"

class TMainFrm;

class TPlayerPage : public TPlayerWidget {
  Q_OBJECT

 public:
  explicit TPlayerPage(TMainFrm& mainFrm);
};
