// The windowed game: a GLFW window, the renderer, sound, and the shared frame.
#pragma once

#include "app/game_app.h"

namespace slabfall {

int RunDesktop(RunConfig config, bool editor);

}  // namespace slabfall
