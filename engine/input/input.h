// Touch and pointer input. Platforms queue raw pointer events at any time; at
// the input stage of each frame the queue becomes this frame's touch list.
// Positions are screen pixels from the top-left corner of the framebuffer.
//
// Phases follow the usual touch model: Began in the frame the finger went
// down, Moved / Stationary while it stays, Ended in the frame it lifted (the
// touch is still listed in that frame and gone in the next).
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
};

class InputModule : public EngineModule {
 public:
  void Step(FrameStage stage) override;
  void Reset() override;
  void Queue(const PointerInput& e) { queue_.push_back(e); }
  const std::vector<Touch>& touches() const { return touches_; }
  bool backPressed = false;  // this frame (Escape / browser back)
  void QueueBack() { backQueued_ = true; }

 private:
  std::vector<PointerInput> queue_;
  std::vector<Touch> touches_;
  bool backQueued_ = false;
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
