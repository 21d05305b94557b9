#include "app/web_loop.h"

#include <GLFW/glfw3.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/frame_render.h"
#include "app/replay.h"
#include "engine/audio/audio_device.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/render/gl.h"
#include "engine/render/render_stats.h"
#include "engine/render/renderer.h"
#include "engine/store/integrity_prefs.h"
#include "engine/store/prefs.h"
#include "platform/services/services.h"
#include "platform/web/web_input.h"

using namespace sf;

namespace slabfall {

namespace {

constexpr const char* kCanvas = "#canvas";

EM_JS(char*, sf_navigator_language, (), {
  var tag = (typeof navigator != 'undefined' && (navigator.language || (navigator.languages || [])[0])) || "";
  var size = lengthBytesUTF8(tag) + 1;
  var p = _malloc(size);
  stringToUTF8(tag, p, size);
  return p;
});

// The canvas's top-left corner in client coordinates.
EM_JS(void, sf_canvas_origin, (double* left, double* top), {
  var c = document.querySelector('#canvas');
  var r = c ? c.getBoundingClientRect() : {left : 0, top : 0};
  HEAPF64[left >> 3] = r.left;
  HEAPF64[top >> 3] = r.top;
});

// The play session's replay as a file download (the settings panel's button).
EM_JS(void, sf_download_text, (const char* text, const char* name), {
  var blob = new Blob([UTF8ToString(text)], {
    type:
      'text/plain'
  });
  var a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = UTF8ToString(name);
  document.body.appendChild(a);
  a.click();
  setTimeout(
      function() {
        URL.revokeObjectURL(a.href);
        a.remove();
      },
      1000);
});

EM_JS(void, sf_first_frame_drawn, (), {
  if (Module['slabfallFirstFrame']) Module['slabfallFirstFrame']();
});

struct WebLoop {
  std::unique_ptr<GameApp> app;
  Renderer renderer;
  std::unique_ptr<AudioDevice> audio;
  WebInput input;
  GLFWwindow* window = nullptr;
  int width = 0, height = 0;  // framebuffer pixels
  double lastMs = 0;
  double firstFrameMs = -1;  // performance.now() when the first frame was drawn
  long frames = 0;           // browser frames drawn
  std::string language;
  std::string stateJson;
};

// The page's one game, alive until the page goes.
WebLoop*& PageLoop() {
  static WebLoop* loop = nullptr;
  return loop;
}

// The canvas's CSS box times devicePixelRatio, at least 16 pixels a side.
void CanvasPixelSize(int* width, int* height, double* cssWidth, double* cssHeight) {
  double w = 0, h = 0;
  emscripten_get_element_css_size(kCanvas, &w, &h);
  if (w < 1 || h < 1) {
    w = 360;
    h = 780;
  }
  double ratio = emscripten_get_device_pixel_ratio();
  *width = std::max(16, static_cast<int>(std::lround(w * ratio)));
  *height = std::max(16, static_cast<int>(std::lround(h * ratio)));
  *cssWidth = w;
  *cssHeight = h;
}

// Follows the canvas's CSS box (page resize, rotation, zoom).
void FitCanvas(WebLoop& loop) {
  int w = 0, h = 0;
  double cssW = 0, cssH = 0;
  CanvasPixelSize(&w, &h, &cssW, &cssH);
  if (w != loop.width || h != loop.height) {
    emscripten_set_canvas_element_size(kCanvas, w, h);
    loop.width = w;
    loop.height = h;
  }
  double left = 0, top = 0;
  sf_canvas_origin(&left, &top);
  loop.input.SetCanvasGeometry(w / cssW, h / cssH, left, top);
  Engine::Device& d = loop.app->engine().device;
  d.screenWidth = w;
  d.screenHeight = h;
  d.dpi = static_cast<float>(96.0 * emscripten_get_device_pixel_ratio());
}

// A hidden tab pauses the game (no game time, no input, no sound); showing it
// resumes the same attempt.
EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void* user) {
  WebLoop& loop = *static_cast<WebLoop*>(user);
  loop.app->SetPaused(e->hidden != 0);
  loop.lastMs = emscripten_get_now();
  return EM_FALSE;
}

void Frame(void* user) {
  WebLoop& loop = *static_cast<WebLoop*>(user);
  FitCanvas(loop);
  const double now = emscripten_get_now();
  Engine& engine = loop.app->engine();
  // Real time drives the fixed 1/120 s game steps; events are stamped on the
  // engine's display clock, which advances by exactly this frame's time.
  loop.input.Deliver(engine.clock.now(), loop.lastMs, now);
  loop.app->Frame((now - loop.lastMs) / 1000.0);
  loop.lastMs = now;
  if (!loop.app->FirstStateReached()) return;  // nothing shown before the scene's first step
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  DrawFrame(loop.renderer, loop.width, loop.height);
  ++loop.frames;
  if (loop.frames == 1) {
    loop.firstFrameMs = emscripten_get_now();
    Log::Info("Web: first frame drawn at " + std::to_string(static_cast<long>(loop.firstFrameMs)) + " ms, " +
              std::to_string(loop.width) + "x" + std::to_string(loop.height));
    sf_first_frame_drawn();
  }
}

}  // namespace

std::string LanguageFromBrowserTag(const std::string& tag) {
  // To the POSIX form LanguageFromEnvironment reads ("zh_TW"), with the
  // script subtag of Chinese deciding between the two written forms.
  std::string lower;
  for (char c : tag) lower += static_cast<char>(c == '-' ? '_' : std::tolower(static_cast<unsigned char>(c)));
  std::string code = lower.substr(0, lower.find('_'));
  std::string locale = code;
  if (code == "zh") {
    bool traditional = lower.find("hant") != std::string::npos || lower.find("_tw") != std::string::npos ||
                       lower.find("_hk") != std::string::npos || lower.find("_mo") != std::string::npos;
    if (lower.find("hans") != std::string::npos) traditional = false;
    locale = traditional ? "zh_TW" : "zh_CN";
  }
  const char* saved = std::getenv("LC_ALL");
  std::string previous = saved ? saved : "";
  setenv("LC_ALL", (locale + ".UTF-8").c_str(), 1);
  std::string name = LanguageFromEnvironment();
  if (saved)
    setenv("LC_ALL", previous.c_str(), 1);
  else
    unsetenv("LC_ALL");
  return name;
}

int RunWeb(RunConfig config) {
  auto* loop = new WebLoop();  // never freed: the page's frames use it until the tab closes
  PageLoop() = loop;

  char* tag = sf_navigator_language();
  std::string browserTag = tag ? tag : "";
  std::free(tag);
  if (config.language.empty()) config.language = LanguageFromBrowserTag(browserTag);
  loop->language = config.language;
  config.headless = false;
  config.verbose = true;  // the log goes to the browser console

  double cssW = 0, cssH = 0;
  CanvasPixelSize(&loop->width, &loop->height, &cssW, &cssH);
  if (!glfwInit()) {
    std::fprintf(stderr, "slabfall: GLFW did not start\n");
    return 1;
  }
  glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_ES_API);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  glfwWindowHint(GLFW_ALPHA_BITS, 0);  // an opaque canvas: the page never shows through
  glfwWindowHint(GLFW_DEPTH_BITS, 24);
  glfwWindowHint(GLFW_STENCIL_BITS, 8);
  glfwWindowHint(GLFW_SAMPLES, 4);
  loop->window = glfwCreateWindow(loop->width, loop->height, "Slabfall", nullptr, nullptr);
  if (!loop->window) {
    std::fprintf(stderr, "slabfall: this browser gives no WebGL2 context\n");
    return 1;
  }
  glfwMakeContextCurrent(loop->window);
  std::string error;
  if (!loop->renderer.Init(&error)) {
    std::fprintf(stderr, "slabfall: renderer: %s\n", error.c_str());
    return 1;
  }
  loop->audio = std::make_unique<AudioDevice>();  // Web Audio; resumes on the first touch

  config.width = loop->width;
  config.height = loop->height;
  loop->app = std::make_unique<GameApp>(config);
  Services::Get().bugReport.SetReplaySaver([loop] {
    if (ReplayRecorder* r = loop->app->recorder()) {
      const std::string text = r->ReplayText();
      const std::time_t now = std::time(nullptr);
      char name[64];
      std::strftime(name, sizeof name, "slabfall-%Y%m%d-%H%M%S.replay", std::gmtime(&now));
      sf_download_text(text.c_str(), name);
      Log::Info(std::string("Web: replay saved as ") + name + " (" + std::to_string(text.size()) + " bytes)");
    }
  });
  loop->app->Start();
  if (!loop->input.Attach(kCanvas)) Log::Warning("Web: no #canvas element for touch input");
  emscripten_set_visibilitychange_callback(loop, EM_FALSE, OnVisibility);
  Log::Info("Web: language " + config.language + " (navigator.language \"" + browserTag + "\")");

  loop->lastMs = emscripten_get_now();
  emscripten_set_main_loop_arg(Frame, loop, 0, 1);  // does not return
  return 0;
}

}  // namespace slabfall

extern "C" {

// The page's view of the game, for the page shell and the browser tests.
EMSCRIPTEN_KEEPALIVE const char* slabfall_state_json() {
  slabfall::WebLoop* loop = slabfall::PageLoop();
  if (!loop || !loop->app) return "{\"ready\":false,\"frameCount\":0}";
  slabfall::WebLoop& l = *loop;
  const WebInputCounts& c = l.input.counts();
  const InputModule& seen = l.app->engine().Module<InputModule>();  // as the game saw them
  char buf[768];
  std::snprintf(buf, sizeof buf,
                "{\"ready\":true,\"frameCount\":%ld,\"gameFrame\":%d,\"paused\":%s,\"firstFrameMs\":%.1f,"
                "\"width\":%d,\"height\":%d,\"language\":\"%s\","
                "\"touchStarts\":%d,\"touchEnds\":%d,\"mouseDowns\":%d,\"mouseIgnored\":%d,"
                "\"pointerDowns\":%d,\"pointerUps\":%d,\"touchesBegan\":%d,\"touchesEnded\":%d,"
                "\"lastBeganX\":%.1f,\"lastBeganY\":%.1f,\"drawCalls\":%d,\"triangles\":%d}",
                l.frames, l.app->engine().time.frameCount, l.app->paused() ? "true" : "false", l.firstFrameMs,
                l.width, l.height, l.language.c_str(), c.touchStarts, c.touchEnds, c.mouseDowns,
                c.mouseIgnored, c.pointerDowns, c.pointerUps, seen.touchesBegan, seen.touchesEnded,
                seen.lastBegan.x, seen.lastBegan.y, RenderStats::drawCalls, RenderStats::triangles);
  l.stateJson = buf;
  return l.stateJson.c_str();
}

// The saved settings as {"key": {"type": "int", "value": "42"}, ...}, for tests.
EMSCRIPTEN_KEEPALIVE const char* slabfall_prefs_json() {
  static std::string text;
  nlohmann::json out = nlohmann::json::object();
  for (const PrefsEntry& e : PlayerPrefs::Entries())
    out[e.key] = {{"type", PrefsTypeName(e.type)}, {"value", e.value}};
  text = out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return text.c_str();
}

// The current play session's replay, as the settings panel's button saves it (tests).
EMSCRIPTEN_KEEPALIVE const char* slabfall_replay_text() {
  static std::string text;
  slabfall::WebLoop* loop = slabfall::PageLoop();
  slabfall::ReplayRecorder* r = loop && loop->app ? loop->app->recorder() : nullptr;
  text = r ? r->ReplayText() : std::string();
  return text.c_str();
}

// Reads an integrity-checked setting (the default when absent or tampered), for tests.
EMSCRIPTEN_KEEPALIVE int slabfall_integrity_get_int(const char* key, int defaultValue) {
  return IntegrityPrefs::GetInt(key, defaultValue);
}

// Stores an int setting through the game's store, for tests.
EMSCRIPTEN_KEEPALIVE void slabfall_prefs_set_int(const char* key, int value) {
  PlayerPrefs::SetInt(key, value);
}
}
