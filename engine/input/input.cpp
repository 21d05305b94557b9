#include "engine/input/input.h"

#include <algorithm>

namespace sf {

void InputModule::Reset() {
  queue_.clear();
  touches_.clear();
  backQueued_ = false;
  backPressed = false;
}

void InputModule::Step(FrameStage stage) {
  if (stage != FrameStage::Input) return;
  // Drop touches that ended last frame; the rest are stationary until moved.
  touches_.erase(std::remove_if(touches_.begin(), touches_.end(),
                                [](const Touch& t) {
                                  return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
                                }),
                 touches_.end());
  for (Touch& t : touches_) {
    t.phase = TouchPhase::Stationary;
    t.deltaPosition = {};
  }
  std::vector<PointerInput> later;
  for (const PointerInput& e : queue_) {
    auto it = std::find_if(touches_.begin(), touches_.end(),
                           [&](const Touch& t) { return t.fingerId == e.fingerId; });
    switch (e.kind) {
      case PointerInput::Kind::Down:
        if (it == touches_.end()) {
          touches_.push_back({e.fingerId, e.position, {}, TouchPhase::Began});
        } else {
          it->position = e.position;
          it->phase = TouchPhase::Began;
        }
        break;
      case PointerInput::Kind::Move:
        if (it != touches_.end()) {
          it->deltaPosition += e.position - it->position;
          it->position = e.position;
          if (it->phase == TouchPhase::Stationary) it->phase = TouchPhase::Moved;
        }
        break;
      case PointerInput::Kind::Up:
      case PointerInput::Kind::Cancel:
        if (it != touches_.end() && it->phase == TouchPhase::Began) {
          // A tap shorter than a frame: the game sees Began now and Ended next frame.
          later.push_back(e);
        } else if (it != touches_.end()) {
          it->position = e.position;
          it->phase = e.kind == PointerInput::Kind::Up ? TouchPhase::Ended : TouchPhase::Canceled;
        }
        break;
    }
  }
  queue_ = std::move(later);
  backPressed = backQueued_;
  backQueued_ = false;
}

namespace Input {
namespace {
InputModule& M() { return Engine::Get().Module<InputModule>(); }
const Touch* Primary() {
  const auto& t = M().touches();
  for (const Touch& touch : t)
    if (touch.fingerId == 0) return &touch;
  return t.empty() ? nullptr : &t.front();
}
}  // namespace

int touchCount() { return static_cast<int>(M().touches().size()); }
Touch GetTouch(int index) {
  const auto& t = M().touches();
  if (index < 0 || index >= static_cast<int>(t.size())) return {};
  return t[static_cast<size_t>(index)];
}
bool GetMouseButton(int button) {
  const Touch* p = Primary();
  return button == 0 && p && p->phase != TouchPhase::Ended && p->phase != TouchPhase::Canceled;
}
bool GetMouseButtonDown(int button) {
  const Touch* p = Primary();
  return button == 0 && p && p->phase == TouchPhase::Began;
}
bool GetMouseButtonUp(int button) {
  const Touch* p = Primary();
  return button == 0 && p && (p->phase == TouchPhase::Ended || p->phase == TouchPhase::Canceled);
}
Vector2 mousePosition() {
  const Touch* p = Primary();
  return p ? p->position : Vector2{};
}
bool backPressed() { return M().backPressed; }
void Queue(const PointerInput& e) { M().Queue(e); }
void QueueBack() { M().QueueBack(); }
}  // namespace Input

}  // namespace sf
