#pragma once
// The " Flash Video Player " page as the main window's: the player staged at start, the Play command with the
// download list's current item, and the page shown when a video is loaded.
#include "player/player_widget.h"

class IMainWindow;

class TPlayerPage : public TPlayerWidget {
  Q_OBJECT

 public:
  explicit TPlayerPage(IMainWindow& window, QWidget* parent = nullptr);
};
