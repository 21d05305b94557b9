// Touch and pointer input. Platforms queue raw pointer events at any time,
// stamped on the engine's display clock (FrameClock::now); at the input stage
// of each game step the events stamped before that step's end become its
// touch list, so a displayed frame that runs several steps hands each event
// to the step it happened in. Positions are screen pixels from the top-left
// corner of the framebuffer.
//
// Phases follow the usual touch model: Began in the frame the finger went
// down, Moved / Stationary while it stays, Ended in the frame it lifted (the
// touch is still listed in that frame and gone in the next). A finger that
// goes down and up within one step is Began in it and Ended in the next.
// While the engine's clock is paused no event is taken, and pausing cancels
// the touches that were down.
#pragma once

#include <vector>

#include "engine/core/engine.h"
#include "engine/core/math.h"

namespace sf {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  Vector2 position;       // pixels, from the top left
  Vector2 deltaPosition;  // since the previous frame
  TouchPhase phase = TouchPhase::Began;
};

struct PointerInput {
  enum class Kind { Down, Move, Up, Cancel } kind = Kind::Down;
  int fingerId = 0;
  Vector2 position;
  double stamp = kNow;  // display-clock seconds; kNow: when queued
  static constexpr double kNow = -1;
};

// Told of every event a game step takes, in the order taken, and of the end
// of every step (recording and checking play sessions). Called on the game
// thread inside the step; must not allocate or touch the input.
class InputTap {
 public:
  virtual ~InputTap() = default;
  virtual void Took(const PointerInput& e) = 0;
  virtual void TookBack() = 0;
  // The step has run to its end (after the destruction flush); `tookEdge`
  // when it took a finger going down, up or cancelled, or a back press.
  virtual void StepEnded(bool tookEdge) = 0;
};

class InputModule : public EngineModule {
 public:
  void Step(FrameStage stage) override;
  void Reset() override;
  void Queue(PointerInput e);
  const std::vector<Touch>& touches() const { return touches_; }
  bool backPressed = false;  // this frame (Escape / browser back)
  void QueueBack();
  // Drops what is queued and ends every touch at the next step (Canceled).
  void CancelAll();
  size_t queuedCount() const { return queue_.size(); }
  // nullptr: nobody is told. Kept across scene reloads.
  void SetTap(InputTap* tap) { tap_ = tap; }
  // Touches the game has seen begin and end since the scene started (every
  // step counts, however many a displayed frame runs), and where the last began.
  int touchesBegan = 0, touchesEnded = 0;
  Vector2 lastBegan;

 private:
  std::vector<PointerInput> queue_;  // stamp order
  std::vector<Touch> touches_;
  bool backQueued_ = false;
  InputTap* tap_ = nullptr;
  bool tookEdge_ = false;  // this step
};

namespace Input {
int touchCount();
Touch GetTouch(int index);
// Primary pointer (first finger) as mouse button 0.
bool GetMouseButton(int button);
bool GetMouseButtonDown(int button);
bool GetMouseButtonUp(int button);
Vector2 mousePosition();
bool backPressed();
// Platforms and the driver feed events through here.
void Queue(const PointerInput& e);
void QueueBack();
}  // namespace Input

}  // namespace sf
