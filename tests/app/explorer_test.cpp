// The state-space explorer (app/explorer.h): a bounded run of it over fixed
// seeds with every invariant checked that no known fault still breaks, the
// checks themselves against planted faults, the pending table's scripts,
// shrinking, and a run printed as a script replaying exactly through the
// command line.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/driver.h"
#include "app/explorer.h"
#include "app/game_app.h"
#include "tests/support/temp_dir.h"

namespace {

using slabfall::Invariants;
using slabfall::Violation;

// Every invariant but the one named.
std::set<std::string> AllBut(const std::string& invariant) {
  std::set<std::string> off;
  for (const slabfall::InvariantInfo& i : Invariants())
    if (invariant != i.name) off.insert(i.name);
  return off;
}

std::string Describe(const slabfall::ExploreReport& r) {
  std::ostringstream out;
  for (const auto& [name, count] : r.violations) out << name << " broken " << count << " time(s)\n";
  for (const slabfall::Finding& f : r.findings)
    out << "seed " << f.seed << ":\n" << slabfall::FormatScript(f.script, f.violation);
  for (const std::string& e : r.errors) out << "refused: " << e << "\n";
  return out.str();
}

// Runs per shard: about 5 s of a release build each (four shards, which
// ctest runs side by side); the sanitizer build is about four times slower
// and plays a sixth of them (about 11 s each).
#if defined(__SANITIZE_ADDRESS__)
#define SLABFALL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SLABFALL_ASAN 1
#endif
#endif
#ifdef SLABFALL_ASAN
constexpr int kRunsPerShard = 8;
#else
constexpr int kRunsPerShard = 45;
#endif

// Every CI run: fixed seeds, the pending table's invariants left out. A
// failure prints each broken invariant's shrunk script.
class ExplorerShard : public ::testing::TestWithParam<int> {};

TEST_P(ExplorerShard, HoldsEveryInvariantNotPendingAFix) {
  slabfall::ExploreOptions o;
  o.seed = 1 + 100000ull * static_cast<uint64_t>(GetParam());
  o.runs = kRunsPerShard;
  o.actionsPerRun = 150;
  o.off = slabfall::PendingInvariants();
  o.shrinkSeconds = 30;
  const slabfall::ExploreReport r = slabfall::Explore(o);
  EXPECT_EQ(r.runs, kRunsPerShard);
  EXPECT_GT(r.actions, kRunsPerShard * 20) << "runs end early only at a violation";
  EXPECT_TRUE(r.violations.empty() && r.errors.empty()) << Describe(r);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ExplorerShard, ::testing::Range(0, 4));

// Each check catches its invariant broken on purpose, and only that one is
// asked for: the script breaks it through a driver line no player has.
TEST(Explorer, EachCheckCatchesAPlantedFault) {
  const std::string play = "start\nwait 1\npress PlayBtn\nwait 2\n";
  struct Case {
    const char* invariant;
    std::string script;
  } cases[] = {
      {"one-ending-per-attempt",
       play + "call GameManager.LevelFail\nstep 1\ncall GameManager.LevelClear\nstep 1\n"},
      {"skip-ends-its-own-level", play + "call HUD_Manager.RewardedVideoSuccessSkipLevel true\nstep 1\n"},
      {"level-rises-once-per-clear", play + "prefs set CurrentLevel int 5\nstep 1\n"},
      {"attempt-can-end", play + "call BallsManager.StopInput\nwait 16\n"},
      {"fever-ends-with-attempt",
       play + "call GameManager.LevelFail\ncall HUD_Manager.ActivateFeverText true\nwait 2\n"},
      {"shake-ends-with-attempt",
       play + "call GameManager.LevelFail\nwait 2\ncall ShakeEffect.ShakeUnlimited\nwait 0.1\n"},
      {"held-finger-fires",
       play + "set GameManager.isV112_NoFever false\nset GameManager.isV17_FeverMode_Trigger false\n"
              "set GameManager.isV17_FeverMode_Auto true\nset BallsManager.isPrevEnable true\n"
              "set BallsManager.barCounter 2\ntouch down 540 1140\nstep 30\n"},
      {"no-ball-without-finger", play + "call BallsManager.TriggerFireBall\nstep 1\n"},
      {"one-full-screen",
       "start\nwait 1\ncall CannonSelectionScreen.ActivateCannonSelection true\n"
       "call LevelClearScreen.EnableObj true\nstep 1\n"},
      {"top-screen-takes-input", "start\nwait 1\ncall BallsManager.StartInput\nstep 1\n"},
      {"reward-stands-while-owed", play + "call BaseManager.ClearAllGems\nstep 1\n"},
      {"hit-counts-never-negative", play + "call HUD_Manager.BallHit 100\nstep 1\n"},
      {"gem-label-is-stored-gem", play + "prefs set Gem int 500\nwait 1\n"},
      {"level-label-is-stored-level", play + "prefs set CurrentLevel int 5\nwait 1\n"},
      {"nothing-stale-over-hud", play + "set node:CannonSelectionCanvas.active true\nstep 1\n"},
  };
  std::set<std::string> covered;
  for (const Case& c : cases) {
    std::string error;
    const std::optional<Violation> v =
        slabfall::CheckScript(slabfall::ScriptLines(c.script), AllBut(c.invariant), &error);
    EXPECT_EQ(error, "") << c.invariant;
    ASSERT_TRUE(v.has_value()) << c.invariant << " missed:\n" << c.script;
    EXPECT_EQ(v->invariant, c.invariant) << v->detail;
    EXPECT_FALSE(v->evidence.empty()) << c.invariant;
    covered.insert(c.invariant);
  }
  // The back key is judged after the back and its waits; the pending table
  // holds what breaks it today.
  for (const slabfall::InvariantInfo& i : Invariants()) {
    if (std::string(i.name) != "back-closes-top") {
      EXPECT_TRUE(covered.count(i.name)) << i.name << " has no case";
    }
  }
}

// PENDING A FIX rows: each script still breaks its invariant. When one no
// longer does, its fault is mended: delete the row (app/explorer.cpp,
// kPendingFix) and the invariant is checked by the suite again.
TEST(Explorer, EveryPendingFixtureStillShowsItsFault) {
  for (const slabfall::PendingFix& p : slabfall::PendingFixes()) {
    ASSERT_TRUE(slabfall::IsInvariant(p.invariant)) << p.invariant;
    std::string error;
    const std::optional<Violation> v =
        slabfall::CheckScript(slabfall::ScriptLines(p.script), AllBut(p.invariant), &error);
    EXPECT_EQ(error, "") << p.fault;
    EXPECT_TRUE(v && v->invariant == p.invariant)
        << "no longer broken (" << p.fault << "): delete its row from kPendingFix\n"
        << p.script;
  }
}

// A planted fault at the end of a long random run shrinks to the few lines
// the fault needs.
TEST(Explorer, ShrinkingKeepsOnlyWhatTheFaultNeeds) {
  slabfall::PlayedRun run = slabfall::PlaySeed(7, 60, AllBut("none"));
  ASSERT_EQ(run.error, "");
  ASSERT_FALSE(run.violation.has_value()) << "every invariant was off";
  // Visible, and a step certain to run whatever displayed frame time the run chose.
  for (const char* l : {"visibility visible", "wait 1", "call HUD_Manager.BallHit 100000", "wait 0.1"})
    run.lines.push_back(l);
  std::string error;
  const std::optional<Violation> v =
      slabfall::CheckScript(run.lines, AllBut("hit-counts-never-negative"), &error);
  ASSERT_TRUE(v.has_value()) << error << "\n" << ::testing::PrintToString(run.lines);
  const slabfall::Finding f = slabfall::ShrinkScript(run.lines, *v, 60);
  EXPECT_TRUE(f.shrunk);
  EXPECT_LE(f.script.size(), 4u) << slabfall::FormatScript(f.script, f.violation);
  EXPECT_NE(std::find(f.script.begin(), f.script.end(), "start"), f.script.end());
  EXPECT_NE(std::find(f.script.begin(), f.script.end(), "call HUD_Manager.BallHit 100000"), f.script.end());
}

std::string RunBinary(const std::string& args, const std::string& script) {
  sf::testing_support::TempDir tmp;
  const std::string in = tmp.File("in.txt"), out = tmp.File("out.txt");
  std::ofstream(in) << script;
  const std::string cmd = std::string(SLABFALL_BINARY) + " " + args + " < " + in + " > " + out + " 2>&1";
  const int raw = std::system(cmd.c_str());
  std::ifstream f(out);
  std::string text((std::istreambuf_iterator<char>(f)), {});
  return (WIFEXITED(raw) ? "status " + std::to_string(WEXITSTATUS(raw)) : std::string("killed")) + "\n" +
         text;
}

// A run is a script: played through the command line it reaches the same
// state, step for step, as the same lines run in this process.
TEST(Explorer, ARunReplaysExactlyThroughTheCommandLine) {
  const slabfall::PlayedRun run = slabfall::PlaySeed(3, 80, AllBut("none"));
  ASSERT_EQ(run.error, "");
  // As FormatScript prints it: the explorer's device first.
  std::vector<std::string> lines = {"clock 1 fixed"};
  if (run.lines.empty() || !run.lines.front().starts_with("lang ")) lines.push_back("lang English");
  lines.insert(lines.end(), run.lines.begin(), run.lines.end());
  for (const char* l : {"get Time.frameCount", "prefs get CurrentLevel int 0", "prefs get Gem int 0", "hash"})
    lines.push_back(l);
  std::string script;
  for (const std::string& l : lines) script += l + "\n";
  const std::string cli = RunBinary("--headless --fresh --script -", script);

  std::string here = "status 0\n";
  {
    sf::testing_support::TempDir tmp;
    const std::string path = tmp.File("out.txt");
    std::FILE* out = std::fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    slabfall::RunConfig config = slabfall::FreshHeadlessConfig();
    config.language = "English";
    {
      slabfall::GameApp app(config);
      slabfall::Driver driver(app);
      driver.SetOutput(out);
      std::string error;
      for (const std::string& l : lines)
        ASSERT_EQ(driver.Run(l, &error), slabfall::Driver::Status::kOk) << l << ": " << error;
    }
    std::fclose(out);
    std::ifstream f(path);
    here += std::string((std::istreambuf_iterator<char>(f)), {});
  }
  EXPECT_EQ(cli, here);
}

}  // namespace
