// The state-space explorer: plays random sequences of what a player and the
// device can do, headless and seeded, and checks the invariants of
// explorer_checks.h after every frame and every action.
//
// Every action is a few driver lines (app/driver.h) run through the same
// Driver the command line's --script uses, so a run is a script. A run starts
// from a fresh in-memory store (or one a few `prefs` lines prepare), may pick
// a fever variant by its flags, a boss or slot-machine level, another
// language or a landscape screen, and then taps, holds, waits, presses the
// controls a finger could tap, goes back, hides and shows the window, lets
// rewarded videos succeed, fail or answer late, and quits and relaunches
// from the saved store. The first broken invariant ends the run; the run is
// then shrunk (delta debugging over its actions, then its lines, then the
// numbers in them, each candidate replayed from scratch) to the shortest
// script that still breaks the same invariant, printed ready for
//   slabfall --headless --fresh --script -
// (it opens with `lang English` and `clock 1 fixed`, the explorer's device)
// A seed gives the same runs, frame for frame, on every machine.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/explorer_checks.h"

namespace slabfall {

// The known faults that still break an invariant, each with the shrunk
// script that shows it. The suite's explorer test leaves these invariants
// out; scripts/explore checks them all. Remove a row with the fault's fix.
struct PendingFix {
  const char* invariant;
  const char* fault;   // what a player meets
  const char* script;  // the shrunk script, lines separated by '\n'
};
const std::vector<PendingFix>& PendingFixes();
// The invariants of PendingFixes(), once each.
std::set<std::string> PendingInvariants();

struct ExploreOptions {
  uint64_t seed = 1;   // run r plays seed + r
  int runs = 1;        // at least this many runs ...
  double seconds = 0;  // ... and, when > 0, more until this much wall time has passed
  int actionsPerRun = 150;
  std::set<std::string> off;  // invariants not checked
  bool shrink = true;
  double shrinkSeconds = 90;   // wall-clock budget for shrinking one finding
  int shrinkPerInvariant = 2;  // findings of one invariant shrunk; later ones are counted only
};

struct Finding {
  uint64_t seed = 0;  // of the run (slabfall_explore --seed SEED --runs 1 plays it again)
  Violation violation;
  int actions = 0;                  // actions the run had played when it broke
  std::vector<std::string> script;  // the shrunk script (all the run's lines when not shrunk)
  int replays = 0;                  // scripts replayed to shrink it
  bool shrunk = false;
};

struct ExploreReport {
  int runs = 0;
  long actions = 0;
  long steps = 0;  // game steps of 1/120 s
  double wallSeconds = 0;
  std::vector<Finding> findings;          // the ones shrunk, at most shrinkPerInvariant per invariant
  std::map<std::string, int> violations;  // every violation seen, by invariant
  std::vector<std::string> errors;        // generated lines the driver refused: the explorer's own faults
  int reached[kReachedCount] = {};        // runs that reached each state (Reached bit i)
  double ActionsPerSecond() const { return wallSeconds > 0 ? static_cast<double>(actions) / wallSeconds : 0; }
};

// Plays runs as the options say; progress and findings go to *log when given.
ExploreReport Explore(const ExploreOptions& options, std::ostream* log = nullptr);

// One run of the explorer: its lines, and how it ended.
struct PlayedRun {
  std::vector<std::string> lines;
  std::optional<Violation> violation;
  std::string error;  // a line the driver refused
  long steps = 0;
  unsigned reached = 0;  // Reached bits
};
PlayedRun PlaySeed(uint64_t seed, int actions, const std::set<std::string>& off);

// The shortest script found within `seconds` that breaks the violation's
// invariant the same way (Violation::kind), from a script that does.
Finding ShrinkScript(const std::vector<std::string>& lines, const Violation& violation, double seconds);

// Runs a script from a fresh start with the invariants not in `off` checked.
// The first violation, or none; *error names a line the driver refused
// (then nothing after it ran).
std::optional<Violation> CheckScript(const std::vector<std::string>& lines, const std::set<std::string>& off,
                                     std::string* error = nullptr);

// The script's lines with the evidence of its violation, as a shell here-document.
std::string FormatScript(const std::vector<std::string>& lines, const Violation& violation);

// Splits text into lines (no '\n' kept; a trailing empty line dropped).
std::vector<std::string> ScriptLines(const std::string& text);

}  // namespace slabfall
