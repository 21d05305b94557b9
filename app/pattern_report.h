// What a designer is told about a pattern: the lane figures of each
// sub-level as the game composes it, from the bot's look at the rings
// (app/autoplay.h), and the analysis runs of the command line.
//
//   slabfall --analyse-pattern FILE[#NAME] [--level N]
//       the level composed with the pattern in every sub-level (as
//       --play-pattern does), each sub-level's rings looked at and taken away
//       so that every sub-level is reached with the draws of a play without
//       a fail; the figures printed, nothing played, nothing stored.
//   slabfall --analyse-levels N
//       the same for the shipped content over levels 1 … N, one CSV row per
//       sub-level, for scripts/balance.
#pragma once

#include <iosfwd>
#include <string>

#include "app/autoplay.h"
#include "tower/pattern_loader.h"

namespace slabfall {

// "easy", "medium", … for tiers 1 … 4; "initial" for 0 and anything else.
const char* TierName(int tier);

// The lines for one sub-level; `file`, when given, is the pattern as the
// designer wrote it, whose tiers the composer replaces.
void PrintLook(std::ostream& out, const SubLevelLook& look, const PatternSpec* file);

// The runs of the command line; 0 on success, 1 when the run could not be
// made (the reason on standard error). reference as --play-pattern takes it.
int AnalysePattern(const std::string& reference, int level, std::ostream& out);
int AnalyseLevels(int levels, std::ostream& out);

}  // namespace slabfall
