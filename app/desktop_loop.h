// The windowed game: a GLFW window, the renderer, sound, and the shared frame.
#pragma once

#include "app/game_app.h"

namespace slabfall {

// config.editor: the pattern editor instead of the game.
int RunDesktop(RunConfig config);

}  // namespace slabfall
