// slabfall_explore: the explorer (app/explorer.h) from the command line, for
// runs longer than the suite's; scripts/explore runs several at once.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "app/explorer.h"

namespace {

// Goes to stdout with status 0 for --help, and to stderr with status 2 through Bad. The default it
// gives for --runs is set in main, so change the two together.
constexpr const char* kUsage = R"(Usage: slabfall_explore [--seconds N] [--seed S] [--runs R] [--actions A]
                        [--off NAME,...] [--pending-off] [--no-shrink]
       slabfall_explore --check|--shrink FILE|- [--off NAME,...]
       slabfall_explore --print SEED [--actions A]
       slabfall_explore --list

Plays seeded random runs of the game headless and checks its invariants after
every frame; a broken one is shrunk to the shortest script that still breaks
it and printed. Run r plays seed S + r; at least R runs (default 1), more
until N seconds have passed. Every invariant is checked unless --off names it
(--pending-off: the ones the pending table lists, as the suite does).
--check checks a script's lines, --shrink also shrinks it; --print writes the lines run SEED plays
(invariants unchecked) as a script. Exit status: 0 nothing broken, 1 an
invariant broken (or a script line refused), 2 bad arguments.
)";

// Returns the status for bad arguments, so a caller can print the reason and leave main with a
// single return statement.
int Bad(const std::string& what) {
  std::fprintf(stderr, "slabfall_explore: %s\n%s", what.c_str(), kUsage);
  return 2;
}

// Accepts a number only when strtod uses up the whole word and the value is not negative: "12x"
// stops at the x and is refused, an empty word is refused, and "1e3" gives 1000. *out is written
// even on refusal, so callers must look at the result first.
bool Number(const char* s, double* out) {
  char* end = nullptr;
  *out = std::strtod(s, &end);
  return *s && !*end && *out >= 0;
}

int List() {
  std::printf("invariants:\n");
  const std::set<std::string> pending = slabfall::PendingInvariants();
  for (const slabfall::InvariantInfo& i : slabfall::Invariants())
    std::printf("  %-28s %s%s\n", i.name, i.summary, pending.count(i.name) ? "  [pending a fix]" : "");
  return 0;
}

// Replays the script once and turns the outcome into an exit status: 2 if the file cannot be
// opened, 1 for a refused line or a broken invariant, 0 otherwise. Shrinking does not change the
// status.
int CheckScriptFile(const std::string& file, const std::set<std::string>& off, bool shrink) {
  std::stringstream text;
  if (file == "-") {
    text << std::cin.rdbuf();
  } else {
    std::ifstream in(file);
    if (!in) return Bad("cannot open '" + file + "'");
    text << in.rdbuf();
  }
  std::string error;
  const std::vector<std::string> lines = slabfall::ScriptLines(text.str());
  const std::optional<slabfall::Violation> v = slabfall::CheckScript(lines, off, &error);
  // Must come before the test of v: a refused script also yields no violation, and would otherwise
  // be reported as breaking nothing.
  if (!error.empty()) {
    std::printf("refused: %s\n", error.c_str());
    return 1;
  }
  if (!v) {
    std::printf("no invariant broken\n");
    return 0;
  }
  std::printf("%s broken at frame %d: %s\n", v->invariant.c_str(), v->frame, v->detail.c_str());
  if (shrink) {
    // Shrinking gets at most about 300 seconds. It needs no off set, because it checks only the
    // invariant that v names.
    const slabfall::Finding f = slabfall::ShrinkScript(lines, *v, 300);
    std::printf("shrunk from %zu lines to %zu in %d replays:\n%s", lines.size(), f.script.size(), f.replays,
                slabfall::FormatScript(f.script, f.violation).c_str());
  }
  return 1;
}

}  // namespace

// Reads all the arguments before doing any work, so --off counts wherever it stands. A script to
// check then goes before --print, and exploring is what remains when neither was given.
int main(int argc, char** argv) {
  slabfall::ExploreOptions o;
  o.runs = 1;
  // Number refuses negative values, so -1 can only mean that --print was not given, and seed 0
  // stays usable.
  double print = -1;
  std::string script;
  bool shrinkScript = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    double n = 0;
    if (a == "--list") return List();
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--no-shrink") {
      o.shrink = false;
      continue;
    }
    if (a == "--pending-off") {
      for (const std::string& p : slabfall::PendingInvariants()) o.off.insert(p);
      continue;
    }
    // Options that take no value must be handled above this point. Below it the next argument
    // belongs to the option, and the increment keeps the loop from reading it as an option itself.
    if (!v) return Bad(a + " needs a value");
    ++i;
    if (a == "--check" || a == "--shrink") {
      script = v;
      shrinkScript = a == "--shrink";
      continue;
    }
    if (a == "--print") {
      if (!Number(v, &print)) return Bad("bad --print '" + std::string(v) + "'");
      continue;
    }
    if (a == "--off") {
      std::stringstream names(v);
      std::string name;
      while (std::getline(names, name, ',')) {
        if (!slabfall::IsInvariant(name)) return Bad("no invariant named '" + name + "' (see --list)");
        o.off.insert(name);
      }
      continue;
    }
    // The options left all take a number. The casts below cut off a fraction, so --runs 2.7 plays
    // at least 2 runs.
    if (!Number(v, &n)) return Bad("bad " + a + " '" + v + "'");
    if (a == "--seconds")
      o.seconds = n;
    else if (a == "--seed")
      o.seed = static_cast<uint64_t>(n);
    else if (a == "--runs")
      o.runs = static_cast<int>(n);
    else if (a == "--actions")
      o.actionsPerRun = static_cast<int>(n);
    else
      return Bad("unknown option '" + a + "'");
  }
  if (!script.empty()) return CheckScriptFile(script, o.off, shrinkScript);
  if (print >= 0) {
    // With every invariant off nothing can be broken, so the printed run goes on to its last
    // action unless the driver refuses a line.
    std::set<std::string> off;
    for (const slabfall::InvariantInfo& i : slabfall::Invariants()) off.insert(i.name);
    for (const std::string& line :
         slabfall::PlaySeed(static_cast<uint64_t>(print), o.actionsPerRun, off).lines)
      std::printf("%s\n", line.c_str());
    return 0;
  }
  const slabfall::ExploreReport r = slabfall::Explore(o, &std::cout);
  std::printf(
      "explored: seed %llu, %d runs, %ld actions, %ld game steps in %.1f s: %.0f actions/s, %.0f steps/s\n",
      static_cast<unsigned long long>(o.seed), r.runs, r.actions, r.steps, r.wallSeconds,
      r.ActionsPerSecond(), r.wallSeconds > 0 ? static_cast<double>(r.steps) / r.wallSeconds : 0.0);
  std::printf("runs that reached:");
  // reached[i] counts the runs that had bit i set, while ReachedName takes the bit itself, hence
  // the shift.
  for (unsigned i = 0; i < slabfall::kReachedCount; ++i)
    std::printf("%s %s %d", i ? "," : "", slabfall::ReachedName(1u << i), r.reached[i]);
  std::printf("\n");
  for (const auto& [name, count] : r.violations) std::printf("broken: %s %d time(s)\n", name.c_str(), count);
  for (const std::string& e : r.errors) std::printf("refused: %s\n", e.c_str());
  return r.violations.empty() && r.errors.empty() ? 0 : 1;
}
