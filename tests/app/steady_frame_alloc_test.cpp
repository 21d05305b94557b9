// A steady game frame allocates nothing: firing, aiming, hits, particle
// bursts and tweens all run from pools and reused buffers. Counted with a
// replacement of the global allocation functions in the test binary
// (SLABFALL_ALLOC_TRACE=1 prints a backtrace for each allocation counted).
#include <execinfo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/frame_render.h"
#include "app/replay.h"
#include "app/replay_format.h"
#include "engine/input/input.h"
#include "engine/render/renderer.h"
#include "engine/tween/tween.h"
#include "flow/game_manager.h"
#include "flow/level_manager.h"
#include "platform/headless/headless_gl.h"
#include "rewards/base_manager.h"
#include "rewards/gem.h"
#include "services/prefs_keys.h"
#include "shooting/balls_manager.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_game.h"
#include "tower/rings_manager.h"

namespace {
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};
const bool gTrace = std::getenv("SLABFALL_ALLOC_TRACE") != nullptr;

void Note() {
  if (!gCounting.load(std::memory_order_relaxed)) return;
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (gTrace) {
    gCounting = false;  // backtrace itself may allocate
    void* frames[24];
    const int n = backtrace(frames, 24);
    (void)!write(2, "--- allocation\n", 15);
    backtrace_symbols_fd(frames, n, 2);
    gCounting = true;
  }
}
}  // namespace

void* operator new(std::size_t size) {
  Note();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  Note();
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& t) noexcept { return operator new(size, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

// Firing with the finger held through whole levels, the obstacle rings taken
// away so the stream never fails. A frame is steady once its sub-level has
// been firing for a while and balls remain; building the next tower is a
// sub-level change, which has its own budget.
TEST(SteadyFrame, SixHundredFiringFramesAllocateNothing) {
  constexpr int kWarm = 60;  // frames into a sub-level's stream before frames count
  int steady = 0;
  long allocations = 0, worst = 0;
  int worstFrame = 0, worstLevel = 0;
  for (int level : {5, 6, 9, 12, 15}) {
    if (steady >= 600) break;
    TestGame game;
    SavedKeys::CurrentLevel.Set(level);
    game.StartAndInitiate();
    game.Wait(0.2);
    game.Call("Menu.PlayBtn");
    sf::Input::Queue({sf::PointerInput::Kind::Down, 0, {540, 1140}});
    int pattern = -1, sameFor = 0;
    for (int i = 0; i < 3000 && steady < 600; ++i) {
      if (LevelManager::instance->currentPatternNo != pattern) {
        pattern = LevelManager::instance->currentPatternNo;
        sameFor = 0;
      }
      if (RingsManager::instance && RingsManager::instance->node()->childCount() > 0)
        RingsManager::instance->ClearRings();
      const BallsManager* bm = BallsManager::instance;
      const bool firing = bm->counter > 0 && bm->counter < static_cast<int>(bm->BallsList.size());
      const bool counts = sameFor >= kWarm && firing;
      gAllocations = 0;
      gCounting = counts;
      game.Step(1);
      gCounting = false;
      ++sameFor;
      if (!counts) continue;
      ++steady;
      allocations += gAllocations;
      if (gAllocations > worst) {
        worst = gAllocations;
        worstFrame = game.engine().time.frameCount;
        worstLevel = level;
      }
    }
  }
  EXPECT_EQ(steady, 600) << "the levels should give 600 steady firing frames";
  EXPECT_EQ(allocations, 0) << "worst: level " << worstLevel << " frame " << worstFrame << " with " << worst
                            << " allocations";
}

// Recording the play session costs a steady frame nothing either: each
// consumed event is formatted into the recorder's ring (here a finger that
// drags every frame and taps again now and then, each tap fingerprinted),
// and a worker writes the file. The checkpoint every 2 s hashes the whole
// state through the reflected fields, which allocates; those frames are
// the recording's own and are left out.
TEST(SteadyFrame, RecordedFiringFramesAllocateNothing) {
  sf::testing_support::TempDir dir;
  const std::string replay = dir.path() + "/session.replay";
  int steady = 0;
  long allocations = 0;
  int worstFrame = 0;
  {
    TestGame::Options options;
    options.recordPath = replay;
    TestGame game(options);
    SavedKeys::CurrentLevel.Set(5);
    game.StartAndInitiate();
    game.Wait(0.2);
    game.Call("Menu.PlayBtn");
    sf::Input::Queue({sf::PointerInput::Kind::Down, 0, {540, 1140}});
    int pattern = -1, sameFor = 0;
    for (int i = 0; i < 2000 && steady < 300; ++i) {
      if (LevelManager::instance->currentPatternNo != pattern) {
        pattern = LevelManager::instance->currentPatternNo;
        sameFor = 0;
      }
      if (RingsManager::instance && RingsManager::instance->node()->childCount() > 0)
        RingsManager::instance->ClearRings();
      const BallsManager* bm = BallsManager::instance;
      const bool firing = bm->counter > 0 && bm->counter < static_cast<int>(bm->BallsList.size());
      const int frame = game.engine().time.frameCount + 1;
      const bool counts = sameFor >= 60 && firing && frame % slabfall::ReplayRecorder::kCheckSteps != 0;
      const float x = 540 + static_cast<float>(i % 7);
      if (i % 50 == 25) {
        sf::Input::Queue({sf::PointerInput::Kind::Up, 0, {x, 1140}});
      } else if (i % 50 == 26) {
        sf::Input::Queue({sf::PointerInput::Kind::Down, 0, {x, 1140}});
      } else {
        sf::Input::Queue({sf::PointerInput::Kind::Move, 0, {x, 1140}});
      }
      gAllocations = 0;
      gCounting = counts;
      game.Step(1);
      gCounting = false;
      ++sameFor;
      if (!counts) continue;
      ++steady;
      if (gAllocations > 0 && worstFrame == 0) worstFrame = frame;
      allocations += gAllocations;
    }
  }
  EXPECT_EQ(steady, 300);
  EXPECT_EQ(allocations, 0) << "first allocating frame: " << worstFrame;
  // And what was recorded is the play: it replays.
  std::ifstream in(replay);
  std::stringstream text;
  text << in.rdbuf();
  slabfall::Replay parsed;
  std::string error;
  ASSERT_TRUE(slabfall::ParseReplay(text.str(), &parsed, &error)) << error;
  EXPECT_TRUE(parsed.ended);
  int moves = 0;
  for (const slabfall::ReplayEvent& e : parsed.events) moves += e.kind == slabfall::ReplayKind::kMove;
  EXPECT_GT(moves, 300);
}

// Obstacle arcs that a ball passes through: their "Border" pieces retagged,
// so the rings keep turning, their near-miss slots keep scoring and a stream
// held through them never fails. Returns the pieces retagged.
int DisarmBorders(sf::Node* node) {
  int n = 0;
  if (node->tag == "Border" || node->tag == "TNT") {
    node->tag = "Untagged";
    ++n;
  }
  for (int i = 0; i < node->childCount(); ++i) n += DisarmBorders(node->GetChild(i));
  return n;
}

// Hits left on the level's chests (or on its other reward objects).
int RewardHitsLeft(bool chests) {
  int n = 0;
  if (BaseManager::instance)
    for (const auto& gem : BaseManager::instance->GemList)
      if (gem && (gem->gemType == GemType::Chest) == chests) n += gem->hitCount;
  return n;
}

// Firing through the rings: each near miss starts the score label's fades
// and moves, the arcs keep their colliders, the last balls of a sub-level
// fly on to its gem or chest, and a fail's continue refills the supply.
TEST(SteadyFrame, FiringThroughRingsWithNearMissesAllocatesNothing) {
  constexpr int kWarm = 60;
  int steady = 0, nearMisses = 0, refills = 0, chestHits = 0;
  long allocations = 0, worst = 0;
  int worstFrame = 0, worstLevel = 0;
  for (int level : {30, 62, 8}) {
    TestGame game;
    SavedKeys::CurrentLevel.Set(level);
    // A player who has grazed a ring before: the store holds the counter's
    // key, so a near miss rewrites a value rather than adding a key.
    SavedKeys::NearMissCounter.Set(1);
    game.StartAndInitiate();
    game.Wait(0.2);
    game.Call("Menu.PlayBtn");
    sf::Input::Queue({sf::PointerInput::Kind::Down, 0, {540, 1140}});
    const int nearBefore = SavedKeys::NearMissCounter.Get();
    int pattern = -1, sameFor = 0, levelSteady = 0;
    bool refilled = false;
    for (int i = 0; i < 2400 && levelSteady < 400; ++i) {
      if (levelSteady == 150 && !refilled) {
        // A fail, then the continue screen's free video: the supply is refilled.
        refilled = true;
        game.Call("GameManager.LevelFail");
        game.Wait(2.1);
        const auto left = [] {
          const BallsManager* b = BallsManager::instance;
          return static_cast<int>(b->BallsList.size()) - b->counter;
        };
        const int leftBefore = left();
        game.Call("CountinueScreen.CountinueBtnClick");
        game.Step(1);
        refills += left() > leftBefore ? 1 : 0;
        sf::Input::Queue({sf::PointerInput::Kind::Up, 0, {540, 1140}});
        game.Step(1);
        sf::Input::Queue({sf::PointerInput::Kind::Down, 0, {540, 1140}});
        sameFor = 0;
      }
      if (LevelManager::instance->currentPatternNo != pattern) {
        pattern = LevelManager::instance->currentPatternNo;
        sameFor = 0;
      }
      if (RingsManager::instance) DisarmBorders(RingsManager::instance->node());
      const BallsManager* bm = BallsManager::instance;
      // Firing, or the last balls still in flight (they reach the gem).
      const bool firing = bm->counter > 0 && GameManager::instance->canAcceptCall;
      const bool counts = sameFor >= kWarm && firing;
      const int chestLeft = RewardHitsLeft(true);
      gAllocations = 0;
      gCounting = counts;
      game.Step(1);
      gCounting = false;
      ++sameFor;
      // A step whose hit clears the sub-level (a one-hit gem pays out, the
      // last chest hit) or fails it starts a sub-level change, which has its
      // own budget.
      if (!counts || !GameManager::instance->canAcceptCall) continue;
      ++levelSteady;
      chestHits += std::max(0, chestLeft - RewardHitsLeft(true));
      allocations += gAllocations;
      if (gAllocations > worst) {
        worst = gAllocations;
        worstFrame = game.engine().time.frameCount;
        worstLevel = level;
      }
    }
    steady += levelSteady;
    nearMisses += SavedKeys::NearMissCounter.Get() - nearBefore;
  }
  EXPECT_GE(steady, 1000) << "the levels should give steady firing frames";
  EXPECT_GE(nearMisses, 20) << "the stream should graze the rings";
  EXPECT_GT(chestHits, 0) << "the stream should hit a chest";
  EXPECT_EQ(refills, 3) << "each level's continue should refill the supply";
  EXPECT_EQ(allocations, 0) << "worst: level " << worstLevel << " frame " << worstFrame << " with " << worst
                            << " allocations";
}

// The binding tweens (colour, alpha, fill, any float) keep their binding in
// the tween's record: once the pool has grown, starting and playing them
// allocates nothing. Their getters and setters capture a pointer, as the
// game's do.
TEST(SteadyFrame, BindingTweensAllocateNothingOnceThePoolHasGrown) {
  TestGame game;
  game.Start();
  game.Step(1);
  sf::Node* holder = sf::Node::Create("Holder");
  struct Values {
    sf::Color color = sf::Color::white();
    float fill = 0, value = 0;
  } v;
  Values* pv = &v;
  const auto startAll = [&] {
    sf::DOFade(
        holder, [pv] { return pv->color; }, [pv](sf::Color c) { pv->color = c; }, 0.0f, 0.1f);
    sf::DOColor(
        holder, [pv] { return pv->color; }, [pv](sf::Color c) { pv->color = c; }, sf::Color::black(), 0.1f);
    sf::DOFillAmount(
        holder, [pv] { return pv->fill; }, [pv](float f) { pv->fill = f; }, 1.0f, 0.1f);
    sf::DOFloat(
        holder, [pv] { return pv->value; }, [pv](float f) { pv->value = f; }, 5.0f, 0.1f)
        .SetEase(sf::Ease::OutQuad);
  };
  for (int round = 0; round < 3; ++round) {
    const bool counts = round > 0;  // the first round grows the pool
    gAllocations = 0;
    gCounting = counts;
    for (int i = 0; i < 8; ++i) startAll();
    for (int i = 0; i < 20; ++i) game.Step(1);
    gCounting = false;
    EXPECT_EQ(gAllocations, 0) << "round " << round;
  }
  EXPECT_FLOAT_EQ(v.fill, 1.0f);
  EXPECT_FLOAT_EQ(v.value, 5.0f);
  sf::Destroy(holder);
}

// Drawing a firing frame: the UI quads, the camera order, the draw items and
// the instance batches come from buffers kept between frames. Needs an
// offscreen GL context (EGL surfaceless); skips without one.
TEST(SteadyFrame, DrawnFiringFramesAllocateNothing) {
  constexpr int kWidth = 540, kHeight = 1170;
  std::string error;
  std::unique_ptr<sf::HeadlessGl> gl = sf::HeadlessGl::Create(kWidth, kHeight, &error, 0);
  if (!gl) GTEST_SKIP() << "no offscreen GL: " << error;
  sf::Renderer renderer;
  ASSERT_TRUE(renderer.Init(&error)) << error;
  long allocations = 0;
  {
    TestGame game;
    SavedKeys::CurrentLevel.Set(5);
    game.StartAndInitiate();
    game.Wait(0.2);
    game.Call("Menu.PlayBtn");
    sf::Input::Queue({sf::PointerInput::Kind::Down, 0, {kWidth * 0.5f, kHeight * 0.5f}});
    for (int i = 0; i < 180; ++i) {
      if (RingsManager::instance && RingsManager::instance->node()->childCount() > 0)
        RingsManager::instance->ClearRings();
      game.Step(1);
      const bool counts = i >= 120;  // buffers have grown to the scene by then
      gAllocations = 0;
      gCounting = counts;
      slabfall::DrawFrame(renderer, kWidth, kHeight);
      gCounting = false;
      allocations += gAllocations;
    }
  }
  gl->MakeCurrent();
  renderer.Shutdown();
  EXPECT_EQ(allocations, 0) << "over 60 drawn frames";
}
