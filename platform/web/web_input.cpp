#include "platform/web/web_input.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace sf {

namespace {

EM_BOOL TouchCallback(int eventType, const EmscriptenTouchEvent* e, void* user) {
  auto* input = static_cast<WebInput*>(user);
  WebInput::TouchStage stage = eventType == EMSCRIPTEN_EVENT_TOUCHSTART  ? WebInput::TouchStage::Start
                               : eventType == EMSCRIPTEN_EVENT_TOUCHMOVE ? WebInput::TouchStage::Move
                               : eventType == EMSCRIPTEN_EVENT_TOUCHEND  ? WebInput::TouchStage::End
                                                                         : WebInput::TouchStage::Cancel;
  std::vector<WebInput::TouchPoint> changed;
  for (int i = 0; i < e->numTouches; ++i) {
    const EmscriptenTouchPoint& t = e->touches[i];
    if (t.isChanged)
      changed.push_back({t.identifier, static_cast<double>(t.targetX), static_cast<double>(t.targetY)});
  }
  input->OnTouches(stage, changed, emscripten_get_now());
  return EM_TRUE;  // no scrolling, no zooming, no compatibility mouse events
}

EM_BOOL MouseCallback(int eventType, const EmscriptenMouseEvent* e, void* user) {
  auto* input = static_cast<WebInput*>(user);
  WebInput::MouseStage stage = eventType == EMSCRIPTEN_EVENT_MOUSEDOWN   ? WebInput::MouseStage::Down
                               : eventType == EMSCRIPTEN_EVENT_MOUSEMOVE ? WebInput::MouseStage::Move
                                                                         : WebInput::MouseStage::Up;
  input->OnMouse(stage, e->button, static_cast<double>(e->clientX), static_cast<double>(e->clientY),
                 emscripten_get_now());
  return stage == WebInput::MouseStage::Down ? EM_TRUE : EM_FALSE;  // no text selection on press
}

EM_BOOL KeyCallback(int, const EmscriptenKeyboardEvent* e, void* user) {
  if (std::strcmp(e->key, "Escape") == 0 && !e->repeat) {
    static_cast<WebInput*>(user)->OnBack();
    return EM_TRUE;
  }
  return EM_FALSE;
}

}  // namespace

bool WebInput::Attach(const char* canvasSelector) {
  if (emscripten_set_touchstart_callback(canvasSelector, this, EM_TRUE, TouchCallback) !=
      EMSCRIPTEN_RESULT_SUCCESS)
    return false;
  emscripten_set_touchmove_callback(canvasSelector, this, EM_TRUE, TouchCallback);
  emscripten_set_touchend_callback(canvasSelector, this, EM_TRUE, TouchCallback);
  emscripten_set_touchcancel_callback(canvasSelector, this, EM_TRUE, TouchCallback);
  // Presses start on the canvas; moves and the release are followed anywhere
  // in the window so a drag that leaves the canvas still ends.
  emscripten_set_mousedown_callback(canvasSelector, this, EM_TRUE, MouseCallback);
  emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, MouseCallback);
  emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, MouseCallback);
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, KeyCallback);
  attached_ = this;
  return true;
}

void WebInput::SetCanvasGeometry(double scaleX, double scaleY, double left, double top) {
  scaleX_ = scaleX;
  scaleY_ = scaleY;
  left_ = left;
  top_ = top;
}

int WebInput::FreeFinger() const {
  std::set<int> used;
  for (const auto& [id, finger] : touchFinger_) used.insert(finger);
  if (mouseDown_) used.insert(0);
  int f = 0;
  while (used.count(f)) ++f;
  return f;
}

void WebInput::Push(PointerInput::Kind kind, int finger, double x, double y, double nowMs) {
  // The stamp holds the event's page time in ms until Deliver maps it.
  pending_.push_back(
      {kind, finger, {static_cast<float>(x * scaleX_), static_cast<float>(y * scaleY_)}, nowMs});
}

void WebInput::OnTouches(TouchStage stage, const std::vector<TouchPoint>& changed, double nowMs) {
  lastTouchMs_ = nowMs;
  if (stage == TouchStage::Start && mouseDown_) {
    // A touch while the mouse holds finger 0: the touch wins.
    Push(PointerInput::Kind::Cancel, 0, mouseX_, mouseY_, nowMs);
    mouseDown_ = false;
  }
  for (const TouchPoint& t : changed) {
    auto it = touchFinger_.find(t.identifier);
    switch (stage) {
      case TouchStage::Start:
        if (it != touchFinger_.end()) break;  // already down: a repeated start changes nothing
        touchFinger_[t.identifier] = FreeFinger();
        ++counts_.touchStarts;
        Push(PointerInput::Kind::Down, touchFinger_[t.identifier], t.x, t.y, nowMs);
        break;
      case TouchStage::Move:
        if (it != touchFinger_.end()) Push(PointerInput::Kind::Move, it->second, t.x, t.y, nowMs);
        break;
      case TouchStage::End:
      case TouchStage::Cancel:
        if (it == touchFinger_.end()) break;
        ++counts_.touchEnds;
        Push(stage == TouchStage::End ? PointerInput::Kind::Up : PointerInput::Kind::Cancel, it->second, t.x,
             t.y, nowMs);
        touchFinger_.erase(it);
        break;
    }
  }
}

void WebInput::OnMouse(MouseStage stage, int button, double clientX, double clientY, double nowMs) {
  if (!touchFinger_.empty() || nowMs - lastTouchMs_ < kTouchMouseGuardMs) {
    ++counts_.mouseIgnored;
    return;
  }
  double x = clientX - left_, y = clientY - top_;
  mouseX_ = x;
  mouseY_ = y;
  switch (stage) {
    case MouseStage::Down:
      if (button != 0 || mouseDown_) return;
      mouseDown_ = true;
      ++counts_.mouseDowns;
      Push(PointerInput::Kind::Down, 0, x, y, nowMs);
      break;
    case MouseStage::Move:
      if (mouseDown_) Push(PointerInput::Kind::Move, 0, x, y, nowMs);
      break;
    case MouseStage::Up:
      if (button != 0 || !mouseDown_) return;
      mouseDown_ = false;
      Push(PointerInput::Kind::Up, 0, x, y, nowMs);
      break;
  }
}

void WebInput::Deliver(double clockNow, double lastFrameMs, double nowMs) {
  // Onto the engine's display clock, which stands at lastFrameMs now and will
  // stand at nowMs once this frame is counted; the engine gives each event to
  // the game step it happened in, and splits a quick tap over two steps.
  for (PointerInput e : pending_) {
    if (e.kind == PointerInput::Kind::Down)
      ++counts_.pointerDowns;
    else if (e.kind != PointerInput::Kind::Move)
      ++counts_.pointerUps;
    e.stamp = clockNow + std::clamp(e.stamp - lastFrameMs, 0.0, std::max(0.0, nowMs - lastFrameMs)) / 1000.0;
    Input::Queue(e);
  }
  pending_.clear();
  if (backQueued_) Input::QueueBack();
  backQueued_ = false;
}

}  // namespace sf

// The browser's back button: the page keeps one history entry of its own and
// calls this when the player goes back from it (shell.html).
extern "C" EMSCRIPTEN_KEEPALIVE void slabfall_back() {
  if (sf::WebInput* input = sf::WebInput::Attached()) input->OnBack();
}
