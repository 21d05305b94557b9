// Command line of the slabfall binary: parses flags and runs the windowed
// game, the headless driver or the autoplay bot.
#pragma once

namespace slabfall {
int RunMain(int argc, char** argv);
}
