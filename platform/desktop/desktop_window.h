// The desktop window: GLFW with an OpenGL ES 3.0 context, the mouse as
// finger 0, Escape as the back button and F10 as a screenshot request.
// Pointer events carry the time they happened, for fixed-step delivery.
// Positions are framebuffer pixels from the top-left corner, so they match
// what the renderer draws even on high-DPI screens where the framebuffer is
// larger than the window.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace sf {

enum class PointerPhase { kBegan, kMoved, kEnded };

struct PointerEvent {
  int fingerId = 0;
  PointerPhase phase = PointerPhase::kBegan;
  float x = 0, y = 0;  // framebuffer pixels, top-left origin
  double time = 0;     // seconds on Now()'s clock when it happened
};

struct WindowOptions {
  int width = 540;  // window size in screen coordinates
  int height = 1170;
  std::string title = "Slabfall";
  bool resizable = true;
  bool vsync = true;
  bool visible = true;  // tests open hidden windows
  // Multisampling of the window's surface; a software rasteriser always gets none.
  int samples = 4;
};

class DesktopWindow {
 public:
  DesktopWindow();
  ~DesktopWindow();
  DesktopWindow(const DesktopWindow&) = delete;
  DesktopWindow& operator=(const DesktopWindow&) = delete;

  // Creates the window and makes its GLES 3.0 context current; false with
  // *error when no display or no GLES 3.0 context is available.
  bool Open(const WindowOptions& options, std::string* error = nullptr);
  bool Open(int width, int height, const std::string& title, std::string* error = nullptr);
  void Close();
  bool isOpen() const;

  // Collects input since the last call; the queues below are refilled.
  void PollEvents();
  bool ShouldClose() const;
  void SwapBuffers();

  // Pointer events since the last PollEvents, oldest first.
  const std::vector<PointerEvent>& pointerEvents() const { return events_; }
  bool fingerDown() const { return fingerDown_; }
  float pointerX() const { return pointerX_; }
  float pointerY() const { return pointerY_; }
  // Escape / F10 pressed since the last PollEvents.
  bool backPressed() const { return backPressed_; }
  bool screenshotRequested() const { return screenshotRequested_; }
  // Keyboard text since the last PollEvents (UTF-8), Backspace presses and Enter.
  const std::string& typedText() const { return typed_; }
  int backspaces() const { return backspaces_; }
  bool enterPressed() const { return enterPressed_; }

  // Minimised (iconified): nothing is shown, the game should not run.
  bool iconified() const { return iconified_; }
  // Seconds on the clock pointer events are stamped with.
  double Now() const;
  // Sleeps until an event arrives or `seconds` pass (a minimised window).
  void WaitEvents(double seconds);

  int framebufferWidth() const { return fbWidth_; }
  int framebufferHeight() const { return fbHeight_; }
  int windowWidth() const { return winWidth_; }
  int windowHeight() const { return winHeight_; }

  // 0 or less: no pacing beyond vsync. Otherwise WaitForNextFrame sleeps so
  // frames start at most this often.
  void SetTargetFrameRate(int fps) { targetFps_ = fps; }
  int targetFrameRate() const { return targetFps_; }
  void WaitForNextFrame();

 private:
  struct Callbacks;
  void UpdateSizes();
  void ToFramebuffer(double wx, double wy, float* x, float* y) const;

  void* window_ = nullptr;  // GLFWwindow
  std::vector<PointerEvent> events_;
  bool fingerDown_ = false;
  float pointerX_ = 0, pointerY_ = 0;
  bool backPressed_ = false, screenshotRequested_ = false, iconified_ = false;
  std::string typed_;
  int backspaces_ = 0;
  bool enterPressed_ = false;
  int fbWidth_ = 0, fbHeight_ = 0, winWidth_ = 0, winHeight_ = 0;
  int targetFps_ = 60;
  std::chrono::steady_clock::time_point nextFrame_{};
};

}  // namespace sf
