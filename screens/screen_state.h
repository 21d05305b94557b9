// Which full-screen screens are up, for the layers below the screens (the HUD
// hides its labels under them, the cannon keeps its haptics off the map).
// A leaf header: it includes nothing of the game.
#pragma once

namespace ScreenState {

bool MenuShown();
bool MapShown();
// The level-clear or the continue screen.
bool LevelEndShown();

}  // namespace ScreenState
