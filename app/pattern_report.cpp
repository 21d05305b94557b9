/*
 * Runs the bot over composed levels and reports the lane figures of each sub-level it looks at.
 * Both analyses set up a fresh headless config, hand RunAutoplay an onLook callback that writes
 * the figures, and send the bot's own output to a stream that drops it. AnalysePattern prints
 * prose through PrintLook and compares the look with the pattern file; AnalyseLevels writes CSV
 * rows. Each closes the preferences store once its GameApp is gone.
 */
#include "app/pattern_report.h"

#include <cstdio>
#include <iostream>
#include <sstream>

#include "engine/store/prefs.h"
#include "services/prefs_keys.h"
#include "tower/pattern_file.h"

namespace slabfall {

namespace {

// {10, 20} becomes "10, 20", and an empty vector gives an empty text.
std::string Join(const std::vector<int32_t>& v) {
  std::string s;
  for (size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + std::to_string(v[i]);
  return s;
}

// A stream that drops everything (the bot's level lines in an analysis).
struct NullBuffer : std::streambuf {
  // The buffer has no room of its own, so characters arrive here. Handing the character back
  // reports success; returning end-of-file would put the stream into a failed state.
  int overflow(int c) override { return c; }
};

}  // namespace

const char* TierName(int tier) {
  switch (tier) {
    case 1:
      return "easy";
    case 2:
      return "medium";
    case 3:
      return "hard";
    case 4:
      return "expert";
    default:
      return "initial";
  }
}

void PrintLook(std::ostream& out, const SubLevelLook& look, const PatternSpec* file) {
  // The first ring's tier speaks for the whole sub-level, and 0 is used when there are no rings.
  const int tier = look.tiers.empty() ? 0 : look.tiers[0];
  out << "  sub-level " << look.subLevel + 1 << " of " << look.subLevels << ": tier " << tier << " ("
      << TierName(tier) << "), base durations " << Join(look.durations) << " (hundredths of a second)\n";
  // The two comparisons are separate, so a look can differ from the file in tiers, in durations,
  // in both or in neither. With a null file both are skipped.
  if (file) {
    std::vector<int32_t> fileTiers, fileDurations;
    for (const Parts& p : file->RingList) {
      fileTiers.push_back(p.rotationType);
      fileDurations.push_back(p.rotationDuration);
    }
    if (fileTiers != look.tiers)
      out << "    the level composer plays every ring at tier " << tier << " here; the file's tiers ("
          << Join(fileTiers) << ") apply only in the editor's preview\n";
    if (fileDurations != look.durations)
      out << "    the composer made this slot from an easier one: durations " << Join(fileDurations)
          << " scaled to " << Join(look.durations) << "\n";
  }
  if (look.level < 2)
    out << "    on level 1 every ring turns plainly (type 11) whatever its tier\n";
  else if (look.level == 2)
    out << "    on level 2 the rings only draw types 11, 21 and 22 whatever their tier\n";
  out << "    drawn:";
  for (size_t i = 0; i < look.drawn.size(); ++i)
    out << (i ? ", " : " ") << "ring " << i << " " << DescribeMotion(look.drawn[i]);
  out << "\n    exact (these draws): " << DescribeLane(look.exact) << "\n";
  // With no spread draws tried there is nothing to describe, so the line is left out.
  if (look.spread.tried > 0) {
    out << "    spread (the tier's motions, both directions): " << DescribeSpread(look.spread) << "\n";
  }
}

int AnalysePattern(const std::string& reference, int level, std::ostream& out) {
  PatternSpec spec;
  std::string error;
  // Loaded here for the name, the ring count and the comparison in PrintLook, and before the app
  // exists, so a bad reference ends the run early.
  if (!LoadPatternReference(reference, &spec, &error)) {
    std::fprintf(stderr, "slabfall: --analyse-pattern: %s\n", error.c_str());
    return 1;
  }
  RunConfig cfg = FreshHeadlessConfig();
  cfg.playPattern = reference;
  int looks = 0;
  {
    // The inner block destroys the app before PlayerPrefs::Close below.
    GameApp app(cfg);
    app.OpenStore();
    // The level is stored after OpenStore and before the bot starts, as the run takes its level
    // from the store.
    SavedKeys::CurrentLevel.Set(level);
    out << "pattern " << spec.name << " (" << spec.RingList.size()
        << (spec.RingList.size() == 1 ? " ring" : " rings") << ") at level " << level
        << ", in every sub-level:\n";
    AutoplayOptions options;
    options.lookAtLanes = true;
    options.clearRings = true;
    options.onLook = [&](const SubLevelLook& look) {
      PrintLook(out, look, &spec);
      ++looks;
    };
    NullBuffer nothing;
    std::ostream quiet(&nothing);
    AutoplayLimits limits;
    limits.maxSecondsWithoutProgress = 120;
    RunAutoplay(app, 1, quiet, limits, options);
  }
  // looks is raised by the callback, so 0 means no sub-level was reported. That is printed as a
  // remark and the run still returns 0.
  if (looks == 0) out << "  no rings were built (a pattern without rings, or a boss sub-level only)\n";
  sf::PlayerPrefs::Close(nullptr);
  return 0;
}

int AnalyseLevels(int levels, std::ostream& out) {
  RunConfig cfg = FreshHeadlessConfig();
  out << "level,sub_level,sub_levels,tier,rings,open_fraction,longest_closed_s,shortest_open_s,window_s,"
         "window_is_period\n";
  {
    GameApp app(cfg);
    AutoplayOptions options;
    options.lookAtLanes = true;
    // The rows hold only figures of the exact draws, so no spread is asked for.
    options.spreadDraws = 0;
    options.clearRings = true;
    options.onLook = [&](const SubLevelLook& look) {
      // snprintf never writes past the 256 bytes. A look without rings gives tier 0 and ring count
      // 0, and the window is turned from frames into seconds.
      char row[256];
      std::snprintf(row, sizeof row, "%d,%d,%d,%d,%zu,%.6f,%.4f,%.4f,%.4f,%d\n", look.level, look.subLevel,
                    look.subLevels, look.tiers.empty() ? 0 : look.tiers[0], look.drawn.size(),
                    look.exact.openFraction, look.exact.longestClosedSeconds, look.exact.shortestOpenSeconds,
                    static_cast<double>(look.exact.window) * kLaneFrameSeconds,
                    look.exact.windowIsPeriod ? 1 : 0);
      out << row;
    };
    NullBuffer nothing;
    std::ostream quiet(&nothing);
    AutoplayLimits limits;
    limits.maxSecondsWithoutProgress = 120;
    RunAutoplay(app, levels, quiet, limits, options);
  }
  sf::PlayerPrefs::Close(nullptr);
  return 0;
}

}  // namespace slabfall
