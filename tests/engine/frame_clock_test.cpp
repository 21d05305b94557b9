#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/frame_clock.h"
#include "engine/input/input.h"

using namespace sf;

namespace {

// Game steps owed by each of `frames` displayed frames of `seconds`.
std::vector<int> StepsPerFrame(double seconds, int frames) {
  FrameClock clock;
  std::vector<int> out;
  for (int i = 0; i < frames; ++i) out.push_back(clock.Advance(static_cast<float>(seconds)));
  return out;
}

int Sum(const std::vector<int>& v) {
  int s = 0;
  for (int x : v) s += x;
  return s;
}

// Notes the first finger's phase at every game step.
class PhaseProbe : public Behaviour<PhaseProbe> {
 public:
  const char* TypeName() const override { return "PhaseProbe"; }
  void Update() override {
    std::string s = std::to_string(Time::frameCount()) + ":";
    if (Input::touchCount() > 0) {
      switch (Input::GetTouch(0).phase) {
        case TouchPhase::Began:
          s += "B";
          break;
        case TouchPhase::Moved:
          s += "M";
          break;
        case TouchPhase::Stationary:
          s += "S";
          break;
        case TouchPhase::Ended:
          s += "E";
          break;
        case TouchPhase::Canceled:
          s += "C";
          break;
      }
    }
    seen.push_back(s);
  }
  std::vector<std::string> seen;
};

}  // namespace

TEST(FrameClock, DisplayRatesOweWholeStepsAndKeepRealTime) {
  struct Case {
    double seconds;
    int frames;
    std::vector<int> firstFrames;  // steps of the first few displayed frames
    int total;                     // steps after all frames
  };
  const Case cases[] = {
      {1.0 / 120, 240, {1, 1, 1, 1}, 240},
      {1.0 / 60, 120, {2, 2, 2}, 240},
      {1.0 / 30, 60, {4, 4, 4}, 240},
      {1.0 / 144, 288, {0, 1, 1, 1, 1, 1}, 240},  // 5 steps every 6 frames
      {1.0 / 40, 80, {3, 3, 3}, 240},
      {1.0 / 90, 180, {1, 1, 2, 1}, 240},  // 4 steps every 3 frames
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    std::vector<int> steps = StepsPerFrame(c.seconds, c.frames);
    EXPECT_EQ(std::vector<int>(steps.begin(), steps.begin() + static_cast<long>(c.firstFrames.size())),
              c.firstFrames);
    EXPECT_EQ(Sum(steps), c.total);
  }
}

TEST(FrameClock, AStallIsCappedAndItsSurplusDropped) {
  FrameClock clock;
  EXPECT_EQ(clock.Advance(2.0), FrameClock::kMaxStepsPerDisplay);
  EXPECT_EQ(clock.droppedSteps(), 240 - FrameClock::kMaxStepsPerDisplay);
  // The next frame runs at the normal pace instead of racing to catch up.
  EXPECT_EQ(clock.Advance(1.0 / 60), 2);
  // The last step of the stalled frame ends at the frame's end.
  clock.Advance(0.5);
  EXPECT_DOUBLE_EQ(clock.StepEnd(FrameClock::kMaxStepsPerDisplay - 1), clock.now());
}

TEST(FrameClock, PausedFramesCountButOweNothing) {
  FrameClock clock;
  clock.Advance(1.0 / 240);  // half a step owed
  clock.SetPaused(true);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(clock.Advance(1.0 / 60), 0);
  clock.SetPaused(false);
  // Resuming starts afresh: the half step from before the pause is gone.
  EXPECT_EQ(clock.Advance(1.0 / 240), 0);
  EXPECT_EQ(clock.Advance(1.0 / 240), 1);
  EXPECT_EQ(clock.displayedFrames(), 33);
  EXPECT_EQ(clock.steps(), 1);
}

TEST(FixedStepInput, EventsReachTheStepTheyHappenedIn) {
  Engine engine;
  engine.Module<InputModule>();
  Node* n = Node::Create("Probe");
  PhaseProbe* probe = n->AddComponent<PhaseProbe>();
  engine.DisplayFrame(1.0 / 120);  // step 1: nothing

  struct Event {
    double at;  // seconds after the displayed frame starts
    PointerInput::Kind kind;
  };
  struct Case {
    const char* name;
    double frame;  // displayed frame, seconds
    std::vector<Event> events;
    std::vector<std::string> phases;  // per step, across the displayed frame and the next one
  };
  using K = PointerInput::Kind;
  const Case cases[] = {
      // 1/30 s: four steps; down in the second, up in the fourth.
      {"hold inside one frame",
       1.0 / 30,
       {{0.010, K::Down}, {0.030, K::Up}},
       {"", "B", "S", "E", "", "", "", ""}},
      // Down and up within one step: Began there, Ended the next.
      {"tap shorter than a step",
       1.0 / 30,
       {{0.001, K::Down}, {0.002, K::Up}},
       {"B", "E", "", "", "", "", "", ""}},
      // Down, up and down again: each change gets its own step.
      {"two taps in one step",
       1.0 / 30,
       {{0.001, K::Down}, {0.002, K::Up}, {0.003, K::Down}, {0.004, K::Up}},
       {"B", "E", "B", "E", "", "", "", ""}},
      // An event on a step boundary belongs to the step after it.
      {"on a boundary", 1.0 / 60, {{1.0 / 120, K::Down}, {2.0 / 120, K::Up}}, {"", "B", "E", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double start = engine.clock.now();
    for (const Event& e : c.events) Input::Queue({e.kind, 0, {10, 20}, start + e.at});
    probe->seen.clear();
    const int first = engine.time.frameCount + 1;
    engine.DisplayFrame(c.frame);
    engine.DisplayFrame(c.frame);
    std::vector<std::string> want;
    for (size_t i = 0; i < c.phases.size(); ++i)
      want.push_back(std::to_string(first + i) + ":" + c.phases[i]);
    EXPECT_EQ(probe->seen, want);
  }
}

TEST(FixedStepInput, PausingCancelsHeldTouchesAndTakesNoInput) {
  Engine engine;
  InputModule& input = engine.Module<InputModule>();
  Input::Queue({PointerInput::Kind::Down, 0, {1, 1}});
  engine.DisplayFrame(1.0 / 120);
  ASSERT_EQ(Input::touchCount(), 1);
  input.CancelAll();
  engine.clock.SetPaused(true);
  Input::Queue({PointerInput::Kind::Down, 1, {2, 2}});
  Input::QueueBack();
  EXPECT_EQ(engine.DisplayFrame(1.0 / 30), 0);
  EXPECT_EQ(engine.time.frameCount, 1);
  engine.clock.SetPaused(false);
  engine.DisplayFrame(1.0 / 120);
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Canceled);
  EXPECT_FALSE(Input::backPressed());
  engine.DisplayFrame(1.0 / 120);
  EXPECT_EQ(Input::touchCount(), 0);
}
