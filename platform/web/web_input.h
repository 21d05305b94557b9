// Pointer input in the browser: touches through Emscripten's html5 touch
// API, the mouse (desktop browsers) as finger 0 through its html5 mouse API,
// Escape as the back button. Emscripten's GLFW also turns touches into mouse
// presses of its own; that path is never read, so every input reaches the
// game by exactly one path.
//
// Touches are numbered 0, 1, 2 … in the order they land, a lifted finger's
// number going to the next new touch, so the first finger on the glass is
// finger 0, the one the game treats as the mouse. Browsers send compatibility
// mouse events after a touch; the touch handlers suppress them and, in case a
// browser sends them anyway, mouse events within kTouchMouseGuardMs of a touch
// are dropped.
//
// Events are collected as they arrive, stamped with their page time, and
// handed to the engine once per displayed frame (Deliver); the engine gives
// each to the game step it happened in, and a quick tap still reads as Began
// in one step and Ended in the next.
#pragma once

#include <map>
#include <vector>

#include "engine/input/input.h"

namespace sf {

struct WebInputCounts {
  int touchStarts = 0;   // touches that landed (one per finger)
  int touchEnds = 0;     // touches lifted or cancelled
  int mouseDowns = 0;    // mouse presses taken as finger 0
  int mouseIgnored = 0;  // mouse events dropped as echoes of touches
  int pointerDowns = 0;  // Down events handed to the engine, all sources
  int pointerUps = 0;    // Up and Cancel events handed to the engine
};

class WebInput {
 public:
  static constexpr double kTouchMouseGuardMs = 1000;

  // Registers the callbacks on the canvas (CSS selector, e.g. "#canvas").
  // False when the page has no such element.
  bool Attach(const char* canvasSelector);
  // Framebuffer pixels per CSS pixel, and the canvas's top-left corner in the
  // page's client coordinates (mouse events outside the canvas are tracked
  // while a button is held).
  void SetCanvasGeometry(double scaleX, double scaleY, double left, double top);

  // Hands the events collected since the last call to Input::Queue, stamped
  // on the engine's display clock (clockNow at page time lastFrameMs, this
  // frame ending at nowMs); the back button to Input::QueueBack.
  void Deliver(double clockNow, double lastFrameMs, double nowMs);

  const WebInputCounts& counts() const { return counts_; }

  // Event handling, public for the C callbacks.
  enum class TouchStage { Start, Move, End, Cancel };
  struct TouchPoint {
    long identifier;
    double x, y;  // CSS pixels from the canvas's top-left corner
  };
  void OnTouches(TouchStage stage, const std::vector<TouchPoint>& changed, double nowMs);
  enum class MouseStage { Down, Move, Up };
  void OnMouse(MouseStage stage, int button, double clientX, double clientY, double nowMs);
  void OnBack() { backQueued_ = true; }
  // The input attached last (the page's), for the page's back-button hook.
  static WebInput* Attached() { return attached_; }

 private:
  static inline WebInput* attached_ = nullptr;
  int FreeFinger() const;
  void Push(PointerInput::Kind kind, int finger, double x, double y, double nowMs);

  std::map<long, int> touchFinger_;  // browser touch identifier -> finger number
  bool mouseDown_ = false;
  double mouseX_ = 0, mouseY_ = 0;  // CSS pixels from the canvas's corner
  double lastTouchMs_ = -1e12;
  double scaleX_ = 1, scaleY_ = 1, left_ = 0, top_ = 0;
  std::vector<PointerInput> pending_;
  bool backQueued_ = false;
  WebInputCounts counts_;
};

}  // namespace sf
