// The game runs the same at any display rate: game steps are 1/120 s however
// long the displayed frames are, and input lands on the step it happened in.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "app/inspect.h"
#include "engine/core/node.h"
#include "engine/input/input.h"
#include "services/fps_checker.h"
#include "shooting/balls_manager.h"
#include "tests/support/test_game.h"

using namespace sf;

namespace {

// Notes the game step of every ball fired (BallsManager.counter moving on).
class FireLog : public Behaviour<FireLog> {
 public:
  const char* TypeName() const override { return "FireLog"; }
  void Update() override {
    BallsManager* bm = BallsManager::instance;
    if (!bm) return;
    for (; last < bm->counter; ++last) fired.push_back({Time::frameCount(), last});
  }
  int last = 0;
  std::vector<std::pair<int, int>> fired;  // (game step, ball index)
};

struct Played {
  std::vector<std::pair<int, int>> fired;
  uint64_t hash = 0;
  int frameCount = 0;
};

// Two holds and a tap, timed in seconds, shown at `fps` displayed frames a second.
Played PlayAt(int fps) {
  TestGame game;
  game.StartAndInitiate();
  // The frame-rate monitor rightly gives a 30 fps display the low quality
  // level; that is the device's setting, not the game, so it is kept out.
  if (FPSChecker* monitor = FPSChecker::_instance) monitor->CancelInvoke("StartChecking");
  game.Wait(0.2);
  game.Call("Menu.PlayBtn");
  FireLog* log = Node::Create("FireLog")->AddComponent<FireLog>();
  log->last = BallsManager::instance->counter;
  const Vector2 centre{540, 1140};
  const double frame = 1.0 / fps;
  auto show = [&](double seconds) {
    for (long i = 0, n = std::lround(seconds * fps); i < n; ++i) game.DisplayFrame(frame);
  };
  show(0.5);
  Input::Queue({PointerInput::Kind::Down, 0, centre});
  show(1.5);
  Input::Queue({PointerInput::Kind::Up, 0, centre});
  show(0.5);
  Input::Queue({PointerInput::Kind::Down, 0, centre});
  show(1.0);
  Input::Queue({PointerInput::Kind::Up, 0, centre});
  show(0.5);
  // A tap shorter than the shortest displayed frame, inside the frame to come.
  const double now = game.engine().clock.now();
  Input::Queue({PointerInput::Kind::Down, 0, centre, now + 0.002});
  Input::Queue({PointerInput::Kind::Up, 0, centre, now + 0.005});
  show(1.0);
  return {log->fired, slabfall::StateHash(), game.engine().time.frameCount};
}

}  // namespace

TEST(FixedStep, SameInputAtThirtySixtyAnd144FpsPlaysTheSameGame) {
  const Played at60 = PlayAt(60);
  ASSERT_GT(at60.fired.size(), 20u) << "the holds should fire a stream of balls";
  for (int fps : {30, 144}) {
    SCOPED_TRACE(fps);
    const Played r = PlayAt(fps);
    EXPECT_EQ(r.frameCount, at60.frameCount);
    EXPECT_EQ(r.fired, at60.fired);
    EXPECT_EQ(r.hash, at60.hash);
  }
}

TEST(FixedStep, HiddenWindowStopsGameTimeAndResumesTheSameAttempt) {
  TestGame game;
  game.StartAndInitiate();
  game.Wait(0.2);
  game.Call("Menu.PlayBtn");
  const Vector2 centre{540, 1140};
  Input::Queue({PointerInput::Kind::Down, 0, centre});
  for (int i = 0; i < 180; ++i) game.DisplayFrame(1.0 / 60);
  const int fired = BallsManager::instance->counter;
  ASSERT_GT(fired, 0);
  const int frame = game.engine().time.frameCount;
  const double time = game.engine().time.time;
  const std::string attempt = game.Get("GameManager.canAcceptCall") + game.Get("LevelManager.subLevelCount");

  game.app().SetPaused(true);
  Input::Queue({PointerInput::Kind::Down, 1, centre});  // not taken while hidden
  for (int i = 0; i < 120; ++i) game.DisplayFrame(1.0 / 60);
  EXPECT_EQ(game.engine().time.frameCount, frame);
  EXPECT_EQ(game.engine().time.time, time);
  EXPECT_EQ(BallsManager::instance->counter, fired);

  game.app().SetPaused(false);
  for (int i = 0; i < 60; ++i) game.DisplayFrame(1.0 / 60);
  // The finger held when the window went away was lifted; nothing fires on.
  EXPECT_EQ(game.engine().time.frameCount, frame + 120);
  EXPECT_EQ(BallsManager::instance->counter, fired);
  EXPECT_EQ(Input::touchCount(), 0);
  EXPECT_EQ(game.Get("GameManager.canAcceptCall") + game.Get("LevelManager.subLevelCount"), attempt);
}
