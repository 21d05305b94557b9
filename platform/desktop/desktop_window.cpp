#include "platform/desktop/desktop_window.h"

#define GLFW_INCLUDE_NONE
#include <EGL/egl.h>
#include <GLFW/glfw3.h>

#include <cstring>
#include <thread>

#include "engine/core/log.h"
#include "engine/render/gl.h"
#include "engine/render/utf8.h"

namespace sf {

namespace {
// GLFW is process-wide: glfwInit / glfwTerminate bracket the first and last window.
struct GlfwState {
  int openWindows = 0;
  std::string lastError;
};
GlfwState& Glfw() {
  static GlfwState state;
  return state;
}

void OnGlfwError(int code, const char* description) {
  Glfw().lastError = "GLFW error " + std::to_string(code) + ": " + (description ? description : "");
}

GLFWwindow* Win(void* w) { return static_cast<GLFWwindow*>(w); }

}  // namespace

// GLFW's native access (glfw3native.h pulls in X extension headers we do not
// otherwise need); the X11 one answers null with an error on other platforms.
struct _XDisplay;
extern "C" _XDisplay* glfwGetX11Display(void);
extern "C" EGLDisplay glfwGetEGLDisplay(void);

namespace {
// The name of the driver behind GLFW's EGL display, initialised here ahead of
// GLFW (which then finds it initialised and terminates it with the library).
// Empty when it cannot be asked (no X11, no EGL_MESA_query_driver).
std::string EglDriverName(EGLDisplay* initialised) {
  *initialised = EGL_NO_DISPLAY;
  _XDisplay* x = glfwGetX11Display();
  Glfw().lastError.clear();  // not being on X11 is no failure
  if (!x) return {};
  EGLDisplay display = eglGetDisplay(reinterpret_cast<EGLNativeDisplayType>(x));
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return {};
  *initialised = display;
  using DriverNameFn = const char* (*)(EGLDisplay);
  auto driverName = reinterpret_cast<DriverNameFn>(eglGetProcAddress("eglGetDisplayDriverName"));
  const char* name = driverName ? driverName(display) : nullptr;
  return name ? name : "";
}

// Mesa's software rasterisers (llvmpipe, softpipe) answer as "swrast" or
// "kms_swrast". There a multisampled window costs ~130 ms at start-up (the
// surface's first make-current and the first resolve at swap) and four times
// the fragment work in every frame, so they get a single-sampled window.
bool IsSoftwareDriver(const std::string& driver) { return driver == "swrast" || driver == "kms_swrast"; }
}  // namespace

struct DesktopWindow::Callbacks {
  static DesktopWindow* Self(GLFWwindow* w) {
    return static_cast<DesktopWindow*>(glfwGetWindowUserPointer(w));
  }

  static void MouseButton(GLFWwindow* w, int button, int action, int /*mods*/) {
    DesktopWindow* self = Self(w);
    if (!self || button != GLFW_MOUSE_BUTTON_LEFT) return;
    double cx = 0, cy = 0;
    glfwGetCursorPos(w, &cx, &cy);
    float x = 0, y = 0;
    self->ToFramebuffer(cx, cy, &x, &y);
    self->pointerX_ = x;
    self->pointerY_ = y;
    if (action == GLFW_PRESS && !self->fingerDown_) {
      self->fingerDown_ = true;
      self->events_.push_back({0, PointerPhase::kBegan, x, y, glfwGetTime()});
    } else if (action == GLFW_RELEASE && self->fingerDown_) {
      self->fingerDown_ = false;
      self->events_.push_back({0, PointerPhase::kEnded, x, y, glfwGetTime()});
    }
  }

  static void CursorPos(GLFWwindow* w, double cx, double cy) {
    DesktopWindow* self = Self(w);
    if (!self) return;
    float x = 0, y = 0;
    self->ToFramebuffer(cx, cy, &x, &y);
    self->pointerX_ = x;
    self->pointerY_ = y;
    if (self->fingerDown_) self->events_.push_back({0, PointerPhase::kMoved, x, y, glfwGetTime()});
  }

  static void Key(GLFWwindow* w, int key, int /*scancode*/, int action, int /*mods*/) {
    DesktopWindow* self = Self(w);
    if (!self || (action != GLFW_PRESS && action != GLFW_REPEAT)) return;
    if (key == GLFW_KEY_BACKSPACE) ++self->backspaces_;
    if (action != GLFW_PRESS) return;
    if (key == GLFW_KEY_ESCAPE) self->backPressed_ = true;
    if (key == GLFW_KEY_F10) self->screenshotRequested_ = true;
    if (key == GLFW_KEY_ENTER || key == GLFW_KEY_KP_ENTER) self->enterPressed_ = true;
  }

  static void Char(GLFWwindow* w, unsigned int cp) {
    DesktopWindow* self = Self(w);
    if (!self || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return;
    const char32_t c = cp;
    self->typed_ += EncodeUtf8(std::u32string_view(&c, 1));
  }

  static void Focus(GLFWwindow* w, int focused) {
    // A finger held while the window loses focus would never be lifted.
    DesktopWindow* self = Self(w);
    if (!self || focused || !self->fingerDown_) return;
    self->fingerDown_ = false;
    self->events_.push_back({0, PointerPhase::kEnded, self->pointerX_, self->pointerY_, glfwGetTime()});
  }

  static void Iconify(GLFWwindow* w, int iconified) {
    if (DesktopWindow* self = Self(w)) self->iconified_ = iconified == GLFW_TRUE;
  }
};

DesktopWindow::DesktopWindow() = default;
DesktopWindow::~DesktopWindow() { Close(); }

bool DesktopWindow::Open(int width, int height, const std::string& title, std::string* error) {
  WindowOptions o;
  o.width = width;
  o.height = height;
  o.title = title;
  return Open(o, error);
}

bool DesktopWindow::Open(const WindowOptions& options, std::string* error) {
  if (window_) return true;
  auto fail = [&](const std::string& what) {
    std::string msg = what + (Glfw().lastError.empty() ? "" : " (" + Glfw().lastError + ")");
    if (error) *error = msg;
    Log::Error("Window: " + msg);
    return false;
  };
  glfwSetErrorCallback(OnGlfwError);
  Glfw().lastError.clear();
  if (Glfw().openWindows == 0 && !glfwInit()) return fail("cannot initialise GLFW; is there a display?");
  ++Glfw().openWindows;

  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_ES_API);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  // EGL so GL calls go through the same libGLESv2 dispatch as the headless path.
  glfwWindowHint(GLFW_CONTEXT_CREATION_API, GLFW_EGL_CONTEXT_API);
  glfwWindowHint(GLFW_RESIZABLE, options.resizable ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHint(GLFW_VISIBLE, options.visible ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
  glfwWindowHint(GLFW_DEPTH_BITS, 24);
  EGLDisplay ownDisplay = EGL_NO_DISPLAY;
  const std::string driver = options.samples > 0 ? EglDriverName(&ownDisplay) : "";
  const int samples = IsSoftwareDriver(driver) ? 0 : options.samples;
  glfwWindowHint(GLFW_SAMPLES, samples);
  GLFWwindow* w = glfwCreateWindow(std::max(options.width, 1), std::max(options.height, 1),
                                   options.title.c_str(), nullptr, nullptr);
  if (!w && samples > 0) {
    // Some drivers refuse multisampling; try once more without it.
    glfwWindowHint(GLFW_SAMPLES, 0);
    w = glfwCreateWindow(std::max(options.width, 1), std::max(options.height, 1), options.title.c_str(),
                         nullptr, nullptr);
  }
  // A display GLFW did not take as its own would outlive the library.
  if (ownDisplay != EGL_NO_DISPLAY && (!w || glfwGetEGLDisplay() != ownDisplay)) eglTerminate(ownDisplay);
  if (!w) {
    if (--Glfw().openWindows == 0) glfwTerminate();
    return fail("cannot create a window with an OpenGL ES 3.0 context");
  }
  window_ = w;
  glfwSetWindowUserPointer(w, this);
  glfwMakeContextCurrent(w);
  glfwSwapInterval(options.vsync ? 1 : 0);
  glfwSetMouseButtonCallback(w, Callbacks::MouseButton);
  glfwSetCursorPosCallback(w, Callbacks::CursorPos);
  glfwSetKeyCallback(w, Callbacks::Key);
  glfwSetCharCallback(w, Callbacks::Char);
  glfwSetWindowFocusCallback(w, Callbacks::Focus);
  glfwSetWindowIconifyCallback(w, Callbacks::Iconify);
  UpdateSizes();
  nextFrame_ = std::chrono::steady_clock::now();
  GLint sampleCount = 0;
  glGetIntegerv(GL_SAMPLES, &sampleCount);
  Log::Info("Window: " + std::to_string(winWidth_) + "x" + std::to_string(winHeight_) + ", framebuffer " +
            std::to_string(fbWidth_) + "x" + std::to_string(fbHeight_) + ", " +
            (sampleCount > 1 ? std::to_string(sampleCount) + "x multisampling" : "no multisampling") +
            (driver.empty() ? "" : ", EGL driver " + driver));
  return true;
}

void DesktopWindow::Close() {
  if (!window_) return;
  glfwDestroyWindow(Win(window_));
  window_ = nullptr;
  if (--Glfw().openWindows == 0) glfwTerminate();
}

bool DesktopWindow::isOpen() const { return window_ != nullptr; }

void DesktopWindow::UpdateSizes() {
  glfwGetFramebufferSize(Win(window_), &fbWidth_, &fbHeight_);
  glfwGetWindowSize(Win(window_), &winWidth_, &winHeight_);
}

void DesktopWindow::ToFramebuffer(double wx, double wy, float* x, float* y) const {
  // Cursor positions come in window coordinates; scale them to framebuffer pixels.
  double sx = winWidth_ > 0 ? static_cast<double>(fbWidth_) / winWidth_ : 1.0;
  double sy = winHeight_ > 0 ? static_cast<double>(fbHeight_) / winHeight_ : 1.0;
  *x = static_cast<float>(wx * sx);
  *y = static_cast<float>(wy * sy);
}

void DesktopWindow::PollEvents() {
  events_.clear();
  backPressed_ = false;
  screenshotRequested_ = false;
  typed_.clear();
  backspaces_ = 0;
  enterPressed_ = false;
  if (!window_) return;
  UpdateSizes();
  glfwPollEvents();
  UpdateSizes();
}

double DesktopWindow::Now() const { return glfwGetTime(); }

void DesktopWindow::WaitEvents(double seconds) {
  events_.clear();
  backPressed_ = false;
  screenshotRequested_ = false;
  if (!window_) return;
  glfwWaitEventsTimeout(seconds);
  UpdateSizes();
}

bool DesktopWindow::ShouldClose() const { return !window_ || glfwWindowShouldClose(Win(window_)); }

void DesktopWindow::SwapBuffers() {
  if (window_) glfwSwapBuffers(Win(window_));
}

void DesktopWindow::WaitForNextFrame() {
  if (targetFps_ <= 0) return;
  using namespace std::chrono;
  const auto period = duration_cast<steady_clock::duration>(duration<double>(1.0 / targetFps_));
  auto now = steady_clock::now();
  if (now < nextFrame_) {
    std::this_thread::sleep_until(nextFrame_);
    nextFrame_ += period;
  } else {
    // Late (or first frame): start a fresh schedule instead of rushing to catch up.
    nextFrame_ = now + period;
  }
}

}  // namespace sf
