#include "engine/input/input.h"

#include <algorithm>

namespace sf {

void InputModule::Reset() {
  touchesBegan = touchesEnded = 0;
  queue_.clear();
  touches_.clear();
  backQueued_ = false;
  backPressed = false;
  tookEdge_ = false;
}

void InputModule::Queue(PointerInput e) {
  const FrameClock& clock = Engine::Get().clock;
  if (clock.paused()) return;
  if (e.stamp == PointerInput::kNow) e.stamp = clock.now();
  // Platforms stamp in arrival order; keep the queue sorted all the same so
  // one late stamp cannot hold back the events behind it.
  auto at = queue_.end();
  while (at != queue_.begin() && (at - 1)->stamp > e.stamp) --at;
  queue_.insert(at, e);
}

void InputModule::QueueBack() {
  if (!Engine::Get().clock.paused()) backQueued_ = true;
}

void InputModule::CancelAll() {
  queue_.clear();
  backQueued_ = false;
  for (const Touch& t : touches_)
    if (t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled)
      queue_.push_back({PointerInput::Kind::Cancel, t.fingerId, t.position, -1e300});
}

void InputModule::Step(FrameStage stage) {
  if (stage == FrameStage::Render) {
    if (tap_) tap_->StepEnded(tookEdge_);
    tookEdge_ = false;
    return;
  }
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
  // Events stamped within a few nanoseconds of the step's end belong to the
  // next step, so an event stamped exactly on a boundary lands on the same
  // step whatever the display's frame length.
  const double due = Engine::Get().stepEnd() - 1e-8;
  size_t taken = 0;
  for (; taken < queue_.size(); ++taken) {
    const PointerInput& e = queue_[taken];
    if (e.stamp >= due) break;
    auto it = std::find_if(touches_.begin(), touches_.end(),
                           [&](const Touch& t) { return t.fingerId == e.fingerId; });
    // One phase change per finger and step: a tap shorter than a step is
    // Began now and Ended next step; this event and those after it wait.
    if (it != touches_.end()) {
      const bool lifts = e.kind == PointerInput::Kind::Up || e.kind == PointerInput::Kind::Cancel;
      const bool changed = it->phase == TouchPhase::Began || it->phase == TouchPhase::Ended ||
                           it->phase == TouchPhase::Canceled;
      if ((lifts && it->phase == TouchPhase::Began) || (e.kind == PointerInput::Kind::Down && changed)) break;
    }
    if (tap_) tap_->Took(e);
    if (e.kind != PointerInput::Kind::Move) tookEdge_ = true;
    switch (e.kind) {
      case PointerInput::Kind::Down:
        if (it == touches_.end()) {
          touches_.push_back({e.fingerId, e.position, {}, TouchPhase::Began});
        } else {
          it->position = e.position;
          it->phase = TouchPhase::Began;
        }
        ++touchesBegan;
        lastBegan = e.position;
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
        if (it != touches_.end()) {
          it->position = e.position;
          it->phase = e.kind == PointerInput::Kind::Up ? TouchPhase::Ended : TouchPhase::Canceled;
          ++touchesEnded;
        }
        break;
    }
  }
  queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(taken));
  backPressed = backQueued_;
  backQueued_ = false;
  if (backPressed) {
    tookEdge_ = true;
    if (tap_) tap_->TookBack();
  }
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
