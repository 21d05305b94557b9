// The headless script protocol: one command a line, output one value a line,
// `error: line N: WHAT` on stderr and exit status 2 for a line that cannot be
// carried out.
#pragma once

#include <istream>
#include <string>

#include "app/game_app.h"

namespace slabfall {

// Runs the script to its end (or `quit`); returns the process exit status.
int RunDriver(std::istream& in, GameApp& app);

}  // namespace slabfall
