// The headless script protocol: one command a line, output one value a line,
// `error: line N: WHAT` on stderr and exit status 2 for a line that cannot be
// carried out.
#pragma once

#include <istream>
#include <string>
#include <string_view>

#include "app/game_app.h"

namespace slabfall {

// Runs the script to its end (or `quit`); returns the process exit status.
int RunDriver(std::istream& in, GameApp& app);

// "WxH" with each side a whole number from 16 to 8192 (`size` and --size).
bool ParseScreenSize(std::string_view text, int* width, int* height);

}  // namespace slabfall
