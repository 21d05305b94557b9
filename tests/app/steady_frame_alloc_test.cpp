// A steady game frame allocates nothing: firing, aiming, hits, particle
// bursts and tweens all run from pools and reused buffers. Counted with a
// replacement of the global allocation functions in the test binary
// (SLABFALL_ALLOC_TRACE=1 prints a backtrace for each allocation counted).
#include <execinfo.h>
#include <gtest/gtest.h>
#include <unistd.h>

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
#include "flow/level_manager.h"
#include "platform/headless/headless_gl.h"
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
