// Review tools run from the command line instead of the game.
#pragma once

#include <string>

// `slabfall --headless --shapes-sheet FILE`: every slab shape, labelled with
// its name and number, rendered offscreen into one PNG. 0 on success, 1 (with
// the reason on stderr) when no offscreen context can be made or the file
// cannot be written.
int RenderShapesSheet(const std::string& path);
