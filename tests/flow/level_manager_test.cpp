// Level composition through the real scene: LevelManager composes the level
// the store names, seeded by the level number.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include "engine/content/json.h"
#include "engine/core/node.h"
#include "engine/core/random.h"
#include "flow/game_manager.h"
#include "flow/level_manager.h"
#include "services/prefs_keys.h"
#include "tests/support/test_game.h"
#include "tower/pattern_loader.h"
#include "tower/rings_manager.h"

namespace {

// A snapshot of one composed level, copied out because the next composition destroys the pattern
// copies it was read from. The defaulted comparison covers every field, so two levels can be
// compared in one expectation.
struct Composition {
  int count = 0;
  std::vector<std::string> names;
  // types is flat over all rings of all sub-levels, while hits and rewards hold one entry per
  // sub-level. With several rings in a pattern, types[i] is therefore not the type of sub-level i.
  std::vector<int> hits, rewards, types;
  // Grouped by sub-level, then by ring: durations[1][0] is the first ring of the second sub-level.
  std::vector<std::vector<int>> durations;
  bool operator==(const Composition&) const = default;
};

// Each test gets its own started game. The two manager pointers are borrowed from its scene and
// exist only once StartAndInitiate has run, so the assertions in SetUp stop a test before it can
// use a null manager.
class LevelComposition : public ::testing::Test {
 protected:
  void SetUp() override {
    game.StartAndInitiate();
    lm = LevelManager::instance;
    gm = GameManager::instance;
    ASSERT_NE(lm, nullptr);
    ASSERT_NE(gm, nullptr);
  }

  // Composes `level` as StartNewLevel does (isThemesLastLevel first).
  Composition Compose(int level) {
    // The stored level number has to be in place first, since CreateNewLevel reads it to choose
    // and seed the level.
    SavedKeys::CurrentLevel.Set(level);
    // Every seventh level closes a world: 7, 14 and 70 set the flag, 8 and 13 clear it. It must be
    // assigned both ways, or a boss level would leave it set for the next call.
    gm->isThemesLastLevel = level % 7 == 0;
    lm->CreateNewLevel();
    game.Step();  // the previous level's copies are destroyed at the end of the frame
    Composition c;
    c.count = lm->subLevelCount;
    for (const auto& p : lm->SelectedPatterns) {
      EXPECT_TRUE(p) << "level " << level;
      // EXPECT_TRUE records the failure but carries on, so an empty reference is skipped here
      // before it is dereferenced. The names then come out shorter than the count.
      if (!p) continue;
      c.names.push_back(p->node()->name());
      std::vector<int> d;
      for (const Parts& ring : p->RingList) {
        d.push_back(ring.rotationDuration);
        c.types.push_back(ring.rotationType);
      }
      c.durations.push_back(d);
    }
    c.hits.assign(lm->HitValuesArray.begin(), lm->HitValuesArray.end());
    c.rewards.assign(lm->RewardHitValuesArray.begin(), lm->RewardHitValuesArray.end());
    return c;
  }

  // Replaces the tier templates by one template each whose single ring has
  // the given duration, so a copy's duration tells which chain made it.
  void UseMarkerTemplates(int easy, int medium, int hard, int expert) {
    // Builds a template through the same CreatePatternTemplate call for each tier and hands back a
    // reference to its pattern component. The hit counter and rotation type are left unset, as
    // composition fills them in on the copies.
    auto make = [](const char* name, int duration) {
      PatternSpec s;
      s.name = name;
      Parts ring;
      ring.partArray[0] = 1;
      ring.rotationDuration = duration;
      s.RingList.push_back(ring);
      return sf::Ref<PresetPattern>(CreatePatternTemplate(s)->GetComponent<PresetPattern>());
    };
    // Ten entries that all refer to one template, so an easy pick by index still lands on the same
    // marker.
    lm->EasyPatterns.assign(10, make("E", easy));
    lm->MediumPatterns = {make("M", medium)};
    lm->HardPatterns = {make("H", hard)};
    lm->ExpertPatterns = {make("X", expert)};
  }

  TestGame game;
  LevelManager* lm = nullptr;
  GameManager* gm = nullptr;
};

int Scaled(int duration, float factor) { return static_cast<int>(static_cast<float>(duration) * factor); }

// Composing a different level in between shows that the result depends on the level number alone,
// not on generator state or patterns left by the previous composition.
TEST_F(LevelComposition, ComposingALevelTwiceGivesTheSameLevel) {
  for (int level : {1, 2, 3, 7, 12, 25, 33, 47, 55, 64, 120}) {
    SCOPED_TRACE(level);
    Composition first = Compose(level);
    Compose(level + 1);  // something else in between
    EXPECT_EQ(Compose(level), first);
  }
}

TEST_F(LevelComposition, SubLevelCountsFollowTheLevelRanges) {
  // Comparing sets checks both directions: a count outside the range fails, and so does a
  // permitted count that never turns up in the whole range.
  std::set<int> seen11to30, seenAbove30;
  for (int level = 1; level <= 10; ++level) EXPECT_EQ(Compose(level).count, 2) << level;
  for (int level = 11; level <= 30; ++level) seen11to30.insert(Compose(level).count);
  for (int level = 31; level <= 90; ++level) seenAbove30.insert(Compose(level).count);
  EXPECT_EQ(seen11to30, (std::set<int>{2, 3}));
  EXPECT_EQ(seenAbove30, (std::set<int>{2, 3, 4}));
}

TEST_F(LevelComposition, ArraysMatchTheCountAndTheIndexStartsAtZero) {
  // Levels 1, 11 and 31 open the three sub-level count ranges; 70 adds a boss level.
  for (int level : {1, 11, 31, 70}) {
    Composition c = Compose(level);
    EXPECT_EQ(lm->currentPatternNo, 0);
    EXPECT_EQ(c.names.size(), static_cast<size_t>(c.count));
    EXPECT_EQ(c.hits.size(), static_cast<size_t>(c.count));
    EXPECT_EQ(c.rewards.size(), static_cast<size_t>(c.count));
  }
}

// On a boss level the last slot has no slabs to hit and a reward of 8, and each slot before it has
// a reward of 1. On other levels the last slot pays 20 and still has slabs.
TEST_F(LevelComposition, LastLevelOfAWorldEndsWithTheBoss) {
  for (int level : {7, 14, 21, 70}) {
    SCOPED_TRACE(level);
    Composition c = Compose(level);
    EXPECT_EQ(c.hits.back(), 0);
    EXPECT_EQ(c.rewards.back(), 8);
    // Stops one short of the count, leaving out the boss slot checked above.
    for (int i = 0; i + 1 < c.count; ++i) {
      EXPECT_EQ(c.rewards[static_cast<size_t>(i)], 1);
      EXPECT_GT(c.hits[static_cast<size_t>(i)], 0);
    }
  }
  // Neighbours of boss levels, 8 and 22 just after one and 13 just before, so a flag off by one
  // level would show here.
  for (int level : {8, 13, 22}) {
    SCOPED_TRACE(level);
    Composition c = Compose(level);
    EXPECT_EQ(c.rewards.back(), 20);
    EXPECT_GT(c.hits.back(), 0);
  }
}

TEST_F(LevelComposition, FirstTwoLevelsUseTheGentleEasyTemplatesByIndex) {
  // Finds a template by node name, because the selected patterns are copies and cannot be compared
  // by identity. An unknown name gives -1, which fails each expectation that uses it.
  auto indexOf = [this](const std::string& name) {
    for (size_t k = 0; k < lm->EasyPatterns.size(); ++k)
      if (lm->EasyPatterns[k]->node()->name() == name) return static_cast<int>(k);
    return -1;
  };
  Composition one = Compose(1);
  ASSERT_EQ(one.count, 2);
  EXPECT_EQ(indexOf(one.names[0]), 0);
  EXPECT_EQ(indexOf(one.names[1]), 1);
  for (int h : one.hits) {
    EXPECT_GE(h, 47);
    EXPECT_LE(h, 61);
  }
  for (int t : one.types) EXPECT_EQ(t, 0);

  Composition two = Compose(2);
  ASSERT_EQ(two.count, 2);
  // Both bounds are inclusive: the first slot may take template 1 or 2, the second any of 2 to 9.
  EXPECT_GE(indexOf(two.names[0]), 1);
  EXPECT_LE(indexOf(two.names[0]), 2);
  EXPECT_GE(indexOf(two.names[1]), 2);
  EXPECT_LE(indexOf(two.names[1]), 9);
  for (int t : two.types) EXPECT_EQ(t, 0);
}

// Each slot's rotation type and slab range name its tier; with marker
// templates its duration shows the fallback chain, truncated after each step.
TEST_F(LevelComposition, TiersAndFallbackChainsScaleDurationsInFloat) {
  UseMarkerTemplates(450, 777, 666, 555);
  const int m1 = Scaled(450, 0.95f);  // 427: easy promoted to medium
  ASSERT_EQ(m1, 427);
  // The sets follow each promotion path: 427 becomes 412 in hard and 403 in expert, 777 becomes
  // 749 and then 734, and 666 becomes 652. All these numbers differ, so a duration identifies both
  // the tier and the path behind it.
  const std::set<int> medium{777, m1};
  const std::set<int> hard{666, Scaled(777, 0.965f), Scaled(m1, 0.965f)};
  const std::set<int> expert{555, Scaled(666, 0.98f), Scaled(Scaled(777, 0.965f), 0.98f),
                             Scaled(Scaled(m1, 0.965f), 0.98f)};
  struct Range {
    std::set<int> durations;
    int minSlabs, maxSlabs;
  };
  // Indexed by rotation type: 1 easy, 2 medium, 3 hard, 4 expert. Entry 0 only keeps the positions
  // aligned, since the loop rejects type 0.
  const Range byType[] = {
      {{450}, 47, 61}, {{450}, 47, 61}, {medium, 38, 52}, {hard, 29, 42}, {expert, 25, 36}};
  std::set<int> expertSeen;
  std::set<int> typesSeen;
  // A long run of levels is needed so that the rarer expert chains all come up at least once.
  for (int level = 3; level <= 600; ++level) {
    SCOPED_TRACE(level);
    Composition c = Compose(level);
    for (int i = 0; i < c.count; ++i) {
      int type = lm->SelectedPatterns[static_cast<size_t>(i)]->RingList[0].rotationType;
      // These are assertions rather than expectations because type indexes byType a few lines
      // down.
      ASSERT_GE(type, 1);
      ASSERT_LE(type, 4);
      typesSeen.insert(type);
      int d = c.durations[static_cast<size_t>(i)][0];
      EXPECT_TRUE(byType[type].durations.count(d)) << "type " << type << " duration " << d;
      if (type == 4) expertSeen.insert(d);
      int h = lm->SelectedPatterns[static_cast<size_t>(i)]->HitCounter;
      EXPECT_GE(h, byType[type].minSlabs);
      EXPECT_LE(h, byType[type].maxSlabs);
    }
    EXPECT_EQ(lm->SelectedPatterns[0]->RingList[0].rotationType, 1) << "sub-level 0 is always easy";
  }
  EXPECT_EQ(typesSeen, (std::set<int>{1, 2, 3, 4}));
  EXPECT_EQ(expertSeen, expert) << "every chain occurs";
}

TEST_F(LevelComposition, CopiesAreOwnedAndTemplatesStayUntouched) {
  Compose(40);
  // Copying the vector copies references, not patterns. They do not keep their targets alive, so
  // each one tests false once the frame step in Compose has destroyed its pattern.
  std::vector<sf::Ref<PresetPattern>> old = lm->SelectedPatterns;
  Compose(41);
  for (const auto& p : old) EXPECT_FALSE(p) << "a copy of the previous level survived";
  int copies = 0;
  // Destruction is deferred to the end of a frame, so children already queued for it do not count
  // as live copies.
  for (const auto& child : lm->node()->children())
    if (!child->destroyQueued() && child->GetComponent<PresetPattern>()) ++copies;
  EXPECT_EQ(copies, lm->subLevelCount);
  // Slab counts and rotation types are written during composition. Finding zeros here shows they
  // went to the copies and did not leak into templates that later levels share.
  for (const auto& t : lm->EasyPatterns) {
    EXPECT_EQ(t->HitCounter, 0);
    for (const Parts& r : t->RingList) EXPECT_EQ(r.rotationType, 0);
  }
}

// With three sub-levels the calls give false, false, true while the index goes 1, 2, 2. The final
// call must leave the index on the last sub-level, as one step more would run past the arrays.
TEST_F(LevelComposition, CheckLevelClearAdvancesUntilTheLastSubLevel) {
  Compose(31);
  int count = lm->subLevelCount;
  for (int i = 0; i + 1 < count; ++i) {
    EXPECT_FALSE(lm->CheckLevelClear());
    EXPECT_EQ(lm->currentPatternNo, i + 1);
  }
  EXPECT_TRUE(lm->CheckLevelClear());
  EXPECT_EQ(lm->currentPatternNo, count - 1);
}

// Which tier each slot of a level draws from, over many draws of the shared
// generator: slot 0 is always easy; slot 1 and the later slots follow the
// level ranges, with the tier shares of the three highest ranges.
TEST_F(LevelComposition, LevelRangesPickTheirTiers) {
  UseMarkerTemplates(450, 777, 666, 555);
  // Expected fraction of draws per tier, in the order of rotation types 1 to 4; each row adds up
  // to 1.
  struct Shares {
    double easy, medium, hard, expert;
  };
  struct Range {
    int level;
    Shares slot1, later;
  };
  const Shares E{1, 0, 0, 0}, M{0, 1, 0, 0}, H{0, 0, 1, 0}, EM{0.5, 0.5, 0, 0};
  // Rows come in pairs, the first and last level tried for a range, so a boundary moved by one
  // level changes a row.
  const Range ranges[] = {
      {3, E, E},
      {9, E, E},
      {10, E, M},
      {19, E, M},
      {20, EM, EM},
      {29, EM, EM},
      {30, M, H},
      {39, M, H},
      {40, M, {0, 0.5, 0.3, 0.2}},
      {49, M, {0, 0.5, 0.3, 0.2}},
      {50, M, {0, 0.4, 0.4, 0.2}},
      {59, M, {0, 0.4, 0.4, 0.2}},
      {60, M, {0, 0.4, 0.3, 0.3}},
      {400, M, {0, 0.4, 0.3, 0.3}},
  };
  // Five slots give three later slots per draw, hence 1800 samples for them against 600 for slot
  // 1.
  constexpr int kDraws = 600, kSlots = 5;
  for (const Range& r : ranges) {
    SCOPED_TRACE("level " + std::to_string(r.level));
    SavedKeys::CurrentLevel.Set(r.level);
    int slot1[5] = {}, later[5] = {};
    for (int seed = 1; seed <= kDraws; ++seed) {
      // SetPatterns is called directly with a forced count, so the draws follow this seed instead
      // of the one CreateNewLevel takes from the level number. Fixed seeds also make the measured
      // shares repeat from run to run.
      sf::Random::InitState(seed);
      lm->subLevelCount = kSlots;
      lm->SetPatterns();
      ASSERT_EQ(lm->SelectedPatterns[0]->RingList[0].rotationType, 1);
      ++slot1[lm->SelectedPatterns[1]->RingList[0].rotationType];
      for (int i = 2; i < kSlots; ++i)
        ++later[lm->SelectedPatterns[static_cast<size_t>(i)]->RingList[0].rotationType];
      game.Step();  // the copies of this draw go at the end of the frame
    }
    // Element 0 of the tally is not compared, but a stray type 0 would still lower the other
    // shares because the total stays fixed. Type 1 maps to shares[0].
    auto check = [](const int* seen, const Shares& want, int total, const char* slot) {
      const double shares[] = {want.easy, want.medium, want.hard, want.expert};
      for (int type = 1; type <= 4; ++type)
        EXPECT_NEAR(seen[type] / static_cast<double>(total), shares[type - 1], 0.05)
            << slot << " rotation type " << type;
    };
    check(slot1, r.slot1, kDraws, "slot 1");
    check(later, r.later, kDraws * (kSlots - 2), "slots 2+");
  }
}

// The tiers of levels 20-29 for given seeds of the shared generator, slot by
// slot (E easy, M medium, from the marker templates' rotation types): the
// shares above cannot tell a draw that picks medium on a 1 from one that
// picks it on a 0; the sequences of a few seeds can.
TEST_F(LevelComposition, LevelsTwentyToTwentyNineDrawTheirTiersInOrder) {
  UseMarkerTemplates(450, 777, 666, 555);
  constexpr int kSlots = 5;
  // One row per level and seed; k runs on across both levels, so level 29 starts at row 6.
  const std::string want[] = {
      "EMMME", "EEEME", "EEEME", "EEMEE", "EMEEM", "EEEEM",   // level 20, seeds 1-6
      "EMMME", "EEEME", "EEEME", "EEMEE", "EMEEM", "EEEEM"};  // level 29: the same draws;
  int k = 0;
  for (const int level : {20, 29}) {
    SavedKeys::CurrentLevel.Set(level);
    for (int seed = 1; seed <= 6; ++seed, ++k) {
      sf::Random::InitState(seed);
      lm->subLevelCount = kSlots;
      lm->SetPatterns();
      std::string got;
      // The rotation type picks the letter: 1 gives E, 2 gives M, and a type 0 would show up as a
      // question mark.
      for (int i = 0; i < kSlots; ++i)
        got += "?EMHX"[lm->SelectedPatterns[static_cast<size_t>(i)]->RingList[0].rotationType];
      EXPECT_EQ(got, want[k]) << "level " << level << ", seed " << seed;
      game.Step();
    }
  }
}

// The shipped tiers all load, and a tier file with broken entries still
// gives every level rings: the bad ones are left out, a tier with nothing
// left uses its neighbour's patterns, and the log names each problem.
TEST(LevelContent, EveryTierHasPatternsEvenWithBrokenEntries) {
  namespace fs = std::filesystem;
  {
    // The inner block ends this game before the content root changes, so the second game does its
    // own load from the edited files.
    TestGame shipped;
    shipped.StartAndInitiate();
    LevelManager* lm = LevelManager::instance;
    for (const auto* tier : {&lm->EasyPatterns, &lm->MediumPatterns, &lm->HardPatterns, &lm->ExpertPatterns})
      EXPECT_FALSE(tier->empty());
    for (const std::string& line : shipped.LogLines())
      EXPECT_EQ(line.find("patterns"), std::string::npos) << line;
  }
  // The process id keeps test processes running at the same time out of each other's directory.
  const fs::path dir = fs::temp_directory_path() / ("slabfall-tiers-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::copy(fs::path(SLABFALL_SOURCE_DIR) / "content", dir, fs::copy_options::recursive);
  // The text is read in full before the output stream truncates the same file. That stream is a
  // temporary, so it is flushed and closed at the end of its statement.
  auto rewrite = [&](const char* tier, auto edit) {
    const fs::path path = dir / "patterns" / (std::string(tier) + ".json");
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    edit(text);
    std::ofstream(path) << text;
  };
  // easy: its first ring has a negative duration; expert: every ring has a misspelt field.
  rewrite("easy", [](std::string& t) {
    // The searched text is 20 characters long, so at lands on the first character of the value.
    // Replacing up to the next closing brace relies on the duration being the last field of its
    // object.
    const size_t at = t.find("\"rotationDuration\": ") + 20;
    t.replace(at, t.find('}', at) - at, "-1");
  });
  rewrite("expert", [](std::string& t) {
    // Both spellings have 12 characters, so the file keeps its length while every occurrence is
    // changed.
    for (size_t at = 0; (at = t.find("rotationType", at)) != std::string::npos; at += 5)
      t.replace(at, 12, "rotationTipe");
  });
  sf::SetContentRoot(dir.string());
  {
    TestGame game;
    game.StartAndInitiate();
    LevelManager* lm = LevelManager::instance;
    // Levels 1 and 2 pick easy templates by index up to 9, so enough must remain after the bad
    // entry is dropped.
    EXPECT_GE(lm->EasyPatterns.size(), 11u);
    EXPECT_EQ(lm->ExpertPatterns.size(), lm->HardPatterns.size()) << "expert uses the hard patterns";
    // The easy message must give the path down to the faulty field, and the expert message must
    // name the tier that replaces it.
    bool namedEasy = false, namedFallback = false;
    for (const std::string& line : game.LogLines()) {
      namedEasy = namedEasy || line.find("easy.json: /patterns/0/RingList/0/rotationDuration (pattern") !=
                                   std::string::npos;
      namedFallback = namedFallback || line.find("the expert tier has no readable pattern; using the hard") !=
                                           std::string::npos;
    }
    EXPECT_TRUE(namedEasy);
    EXPECT_TRUE(namedFallback);
    for (int level : {1, 2, 10, 25, 45, 60, 95}) {
      SCOPED_TRACE(level);
      SavedKeys::CurrentLevel.Set(level);
      GameManager::instance->StartNewLevel();
      game.Step();
      for (const auto& p : lm->SelectedPatterns) EXPECT_FALSE(p->RingList.empty()) << p->node()->name();
      // Looks past the selection to the scene: the rings manager must have at least one child node
      // after the step.
      EXPECT_GE(game.engine().FindObjectOfType<RingsManager>()->node()->childCount(), 1);
    }
  }
  sf::SetContentRoot("");
  fs::remove_all(dir);
}

// Level 7 is the first boss level and has two sub-levels, so these values are fixed. The reads
// cover a plain field, a whole array, a length and a single element, all returned as text.
TEST_F(LevelComposition, DriverReadsTheComposition) {
  Compose(7);
  EXPECT_EQ(game.Get("LevelManager.subLevelCount"), "2");
  EXPECT_EQ(game.Get("LevelManager.RewardHitValuesArray"), "[1, 8]");
  EXPECT_EQ(game.Get("LevelManager.SelectedPatterns.length"), "2");
  EXPECT_EQ(game.Get("LevelManager.HitValuesArray[1]"), "0");
}

}  // namespace
