#include "app/desktop_loop.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include "app/frame_render.h"
#include "app/replay.h"
#include "engine/audio/audio_device.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/render/image_io.h"
#include "engine/render/program_cache.h"
#include "engine/render/renderer.h"
#include "engine/store/prefs.h"
#include "engine/ui/ui_module.h"
#include "engine/ui/ui_render.h"
#include "platform/desktop/desktop_window.h"

using namespace sf;

namespace slabfall {

namespace {
// Milliseconds since this process started (from /proc: the kernel's start
// time of the process against the boot clock; 10 ms resolution), or -1.
double MillisecondsSinceProcessStart() {
  std::FILE* f = std::fopen("/proc/self/stat", "r");
  if (!f) return -1;
  char buf[1024];
  const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = 0;
  // Field 22 (start time, clock ticks since boot) counts from after the
  // command name, which may hold spaces but ends at the last ')'.
  const char* p = std::strrchr(buf, ')');
  if (!p) return -1;
  unsigned long long start = 0;
  int field = 2;
  for (const char* q = p + 1; *q && field < 22; ++q)
    if (*q == ' ' && ++field == 22) start = std::strtoull(q + 1, nullptr, 10);
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  return (static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9 - static_cast<double>(start) / ticks) * 1000.0;
}

// A thread joined when it goes out of scope (the web toolchain's library has
// no std::jthread, and this file is built there too). When no thread can be
// had, the work runs right here instead.
class JoinedThread {
 public:
  JoinedThread() = default;
  template <class F>
  explicit JoinedThread(F f) {
    try {
      thread_ = std::thread(f);
    } catch (const std::system_error&) {
      f();
    }
  }
  JoinedThread(JoinedThread&&) = default;
  JoinedThread& operator=(JoinedThread&& other) {
    Join();
    thread_ = std::move(other.thread_);
    return *this;
  }
  ~JoinedThread() { Join(); }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

std::string ScreenshotName() {
  std::time_t t = std::time(nullptr);
  char buf[64];
  std::strftime(buf, sizeof buf, "slabfall-%Y%m%d-%H%M%S.png", std::localtime(&t));
  return DefaultUserDataDir() + "/" + buf;
}
}  // namespace

int RunDesktop(RunConfig config) {
  config.headless = false;
  Log::SetEcho(config.verbose);
  auto mark = [](const std::string& what) {
    Log::Info("Startup: " + what + " " + std::to_string(std::lround(MillisecondsSinceProcessStart())) +
              " ms after process start");
  };
  mark("desktop loop entered");

  // Declared in this order so the game goes first at the end, then the sound
  // device, the renderer and last the window with its context.
  DesktopWindow window;
  Renderer renderer;
  std::unique_ptr<AudioDevice> audio;
  std::unique_ptr<GameApp> app;
  // The program cache lives beside the saves; a --fresh run, which writes
  // nothing, starts without one as a first run would.
  ProgramCache programs;
  const std::string programsPath = config.fresh ? "" : DefaultUserDataDir() + "/programs.bin";
  JoinedThread programsWriter;  // writes the program cache once, after the first frame
  {
    // Opening the window with its GL context is most of start-up (the GL
    // driver loads). Meanwhile a worker builds the game at the size asked
    // for and lays out the first frame's UI so its glyphs are rasterised:
    // none of that touches GL or GLFW. The join hands it all to this thread,
    // which alone runs the game from here on. The sound device opens on its
    // own worker once the window is up: probing the sound systems loads
    // libraries too, and two threads loading libraries wait on each other.
    audio = std::make_unique<AudioDevice>(AudioDeviceConfig{.deferOpen = true});
    JoinedThread startup([&app, &mark, config] {
      app = std::make_unique<GameApp>(config);
      app->Start();
      mark("game built (start-up worker)");
      UI::PrepareGlyphs();
      std::vector<Quad2D> warm;
      BuildUIQuads(config.width, config.height, warm);
      mark("first frame laid out (start-up worker)");
    });
    std::string error;
    if (!window.Open(config.width, config.height, config.editor ? "Slabfall pattern editor" : "Slabfall",
                     &error)) {
      std::fprintf(stderr, "slabfall: cannot open a window: %s\nTry 'slabfall --headless --autoplay 3'.\n",
                   error.c_str());
      return 1;
    }
    mark("window and GL context ready");
    audio->OpenInBackground();
    if (!programsPath.empty()) LoadProgramCacheFile(programs, programsPath);
    if (!renderer.Init(&error, &programs)) {
      std::fprintf(stderr, "slabfall: renderer: %s\n", error.c_str());
      return 1;
    }
    mark("renderer ready (" + std::to_string(programs.loaded()) + " programs from the cache, " +
         std::to_string(programs.compiled()) + " compiled)");
  }
  Engine& engine = app->engine();
  // A window that came out at another size than asked (a high-DPI screen, a
  // window manager's limits) gets a game built for it, as start-up decides
  // the camera by the screen's shape.
  // A replay keeps the recorded screen (the picture is scaled to the window).
  std::unique_ptr<ReplayPlayer> player;
  if (config.replay) player = std::make_unique<ReplayPlayer>(*app, *config.replay);
  if (!player && (window.framebufferWidth() != config.width || window.framebufferHeight() != config.height)) {
    config.width = app->config().width = window.framebufferWidth();
    config.height = app->config().height = window.framebufferHeight();
    engine.device.screenWidth = config.width;
    engine.device.screenHeight = config.height;
    app->ReloadScene();
  }

  // Real time drives the fixed game steps; pointer events are stamped on the
  // engine's display clock, which this loop advances by exactly the real time
  // between displayed frames.
  double last = window.Now();
  long displayed = 0;
  while (!window.ShouldClose()) {
    window.PollEvents();
    if (window.iconified()) {
      app->SetPaused(true);
      while (window.iconified() && !window.ShouldClose()) window.WaitEvents(0.25);
      last = window.Now();
      continue;
    }
    app->SetPaused(false);
    const double now = window.Now();
    if (player) {
      // The recorded session plays as it happened; the window's own input
      // waits until it is over, then the game goes on live.
      player->Advance(now - last);
      last = now;
      if (player->done()) {
        std::printf("%s\n", player->Verdict().c_str());
        std::fflush(stdout);
        Log::Info("Replay over: " + player->Verdict() + "; the game goes on live");
        player.reset();
      }
    } else {
      engine.device.screenWidth = window.framebufferWidth();
      engine.device.screenHeight = window.framebufferHeight();
      for (const auto& e : window.pointerEvents()) {
        PointerInput::Kind kind = e.phase == PointerPhase::kBegan   ? PointerInput::Kind::Down
                                  : e.phase == PointerPhase::kMoved ? PointerInput::Kind::Move
                                                                    : PointerInput::Kind::Up;
        const double stamp = engine.clock.now() + std::clamp(e.time - last, 0.0, now - last);
        Input::Queue({kind, e.fingerId, {e.x, e.y}, stamp});
      }
      // Typing reaches a focused text input; Escape ends its edit before it means "back".
      if (!window.typedText().empty()) UI::TypeText(window.typedText());
      for (int i = 0; i < window.backspaces(); ++i) UI::PressKey(UIKey::kBackspace);
      if (window.enterPressed()) UI::PressKey(UIKey::kEnter);
      if (window.backPressed() && !UI::PressKey(UIKey::kEscape)) Input::QueueBack();
      if (engine.device.targetFrameRate > 0) window.SetTargetFrameRate(engine.device.targetFrameRate);

      app->Frame(now - last);
      last = now;
    }
    // The launch's first frame may owe no step: nothing is shown until the
    // scene's first step has set its first state (one cannon skin, not all).
    if (!app->FirstStateReached()) {
      window.WaitForNextFrame();
      continue;
    }

    DrawFrame(renderer, window.framebufferWidth(), window.framebufferHeight());
    if (displayed == 0) mark("first frame drawn");
    if (window.screenshotRequested()) {
      std::string path = ScreenshotName(), err;
      if (WritePng(ReadFramebuffer(window.framebufferWidth(), window.framebufferHeight()), path, &err))
        Log::Info("Screenshot saved to " + path);
      else
        Log::Warning("Screenshot failed: " + err);
    }
    window.SwapBuffers();
    if (++displayed == 1) {
      Log::Info("Desktop: first frame shown " +
                std::to_string(static_cast<long>(MillisecondsSinceProcessStart())) +
                " ms after process start");
      // The binaries are read back here, once; a worker writes the file.
      if (!programsPath.empty() && programs.NeedsSave()) {
        std::string bytes = programs.Contents();
        if (!bytes.empty())
          programsWriter = JoinedThread([path = programsPath, bytes = std::move(bytes)] {
            std::string err;
            if (!WriteProgramCacheFile(path, bytes, &err)) Log::Warning("Shaders: program cache: " + err);
          });
      }
    }
    if (config.frames > 0 && displayed >= config.frames) break;
    window.WaitForNextFrame();
  }
  return 0;
}

}  // namespace slabfall
