#include "app/cli.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "app/autoplay.h"
#include "app/driver.h"
#include "app/game_app.h"
#include "app/test_scene.h"
#include "app/tools.h"
#include "engine/store/prefs.h"
#include "services/prefs_keys.h"
#include "tower/pattern_file.h"
#ifdef __EMSCRIPTEN__
#include "app/web_loop.h"
#else
#include "app/desktop_loop.h"
#endif

namespace slabfall {

namespace {

constexpr const char* kHelp = R"(slabfall — hold to fire, break the tower, mind the rings.

Usage:
  slabfall [--size WxH] [--prefs FILE | --fresh] [--lang LANGUAGE] [--verbose]
      Play in a window (mouse = finger, Escape = back, F10 = screenshot).
  slabfall --headless [--script FILE|-] [--autoplay LEVELS] [--screenshot FILE]
                      [--prefs FILE | --fresh] [--lang LANGUAGE] [--size WxH] [--clock-seed N]
      Run without a window or sound in exact 1/120 s frames.
  slabfall --editor [--editor-out DIR] [--size WxH] [--lang LANGUAGE]
      The pattern editor in a window (headless with --headless --script).
  slabfall [--headless --autoplay LEVELS] --play-pattern FILE[#NAME]
      Every sub-level uses that pattern; the bot says whether it clears it.

Options:
  --headless          no window, no sound; fixed 1/120 s frames
  --script FILE|-     run the driver protocol from FILE (- for standard input)
  --autoplay LEVELS   let the bot play LEVELS levels from the stored level on, one line per level
  --screenshot FILE   write a PNG of the last frame (offscreen, no X server needed)
  --prefs FILE        use this saved-settings store file
  --fresh             start from an empty in-memory store; nothing is written
  --lang LANGUAGE     device language by English name (German, Korean, ChineseSimplified, ...)
  --size WxH          screen size in pixels (window default 540x1170, headless 1080x2280)
  --clock-seed N      seed the clock-seeded generators so runs repeat exactly
  --shapes-sheet FILE render all slab shapes, labelled, into one PNG and exit
  --test-scene FILE   render the renderer test scene (lit meshes, fog, text in three scripts) and exit
  --editor            open the pattern editor (cell and rotation editors) instead of the game
  --editor-out DIR    folder the editor saves patterns into (default: the user data folder's patterns/);
                      never the shipped content
  --play-pattern FILE[#NAME]
                      every sub-level uses that pattern (the first of FILE without #NAME); with
                      --headless --autoplay the bot plays it and says whether it cleared it
  --verbose           echo the engine log to standard error
  --frames N          in a window: quit after showing N frames (start-up timing)
  --help              this text

Saved settings live in $XDG_DATA_HOME/slabfall/prefs.db (else ~/.local/share/slabfall/prefs.db).
Exit status: 0 on success, 2 for a bad flag or a script line that cannot be carried out, 1 when
saved settings changed in the run could not be kept (the message says which and where they are).
)";

int Usage(const std::string& msg) {
  std::fprintf(stderr, "slabfall: %s\nTry 'slabfall --help'.\n", msg.c_str());
  return 2;
}

// Clean shutdown of the saved settings: a run whose changes could not be kept
// says so and does not end with status 0.
int FinishSaves(int status) {
  std::string error;
  if (sf::PlayerPrefs::Close(&error)) return status;
  std::fprintf(stderr, "slabfall: %s\n", error.c_str());
  return status == 0 ? 1 : status;
}

}  // namespace

int RunMain(int argc, char** argv) {
  RunConfig cfg;
  bool headless = false, sizeGiven = false;
  std::string script, screenshot, shapesSheet, testScene;
  long autoplay = -1;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    auto value = [&](const char* flag) -> const char* {
      if (i + 1 >= argc) return nullptr;
      (void)flag;
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (a == "--headless") {
      headless = true;
    } else if (a == "--fresh") {
      cfg.fresh = true;
    } else if (a == "--verbose") {
      cfg.verbose = true;
    } else if (a == "--editor") {
      cfg.editor = true;
    } else if (a == "--script" || a == "--prefs" || a == "--lang" || a == "--size" || a == "--clock-seed" ||
               a == "--autoplay" || a == "--screenshot" || a == "--shapes-sheet" || a == "--test-scene" ||
               a == "--editor-out" || a == "--play-pattern" || a == "--frames") {
      const char* v = value(argv[i]);
      if (!v) return Usage(std::string(a) + " needs a value");
      std::string s = v;
      if (a == "--script") script = s;
      if (a == "--prefs") cfg.prefsPath = s;
      if (a == "--lang") cfg.language = s;
      if (a == "--screenshot") screenshot = s;
      if (a == "--shapes-sheet") shapesSheet = s;
      if (a == "--test-scene") testScene = s;
      if (a == "--editor-out") cfg.editorOut = s;
      if (a == "--play-pattern") cfg.playPattern = s;
      if (a == "--size") {
        int w = 0, h = 0;
        if (!ParseScreenSize(s, &w, &h))
          return Usage("bad --size '" + s + "' (expected WxH, e.g. 1080x2280)");
        cfg.width = w;
        cfg.height = h;
        sizeGiven = true;
      }
      if (a == "--clock-seed" || a == "--autoplay" || a == "--frames") {
        char* end = nullptr;
        long n = std::strtol(s.c_str(), &end, 10);
        if (s.empty() || *end || n < 0) return Usage("bad " + std::string(a) + " '" + s + "'");
        if (a == "--clock-seed") {
          cfg.clockSeedSet = true;
          cfg.clockSeed = static_cast<uint32_t>(n);
        } else if (a == "--frames") {
          cfg.frames = n;
        } else {
          autoplay = n;
        }
      }
    } else {
      return Usage("unknown option '" + std::string(a) + "'");
    }
  }
  if (cfg.fresh && !cfg.prefsPath.empty()) return Usage("--fresh and --prefs exclude each other");
  if (cfg.editor && !cfg.playPattern.empty()) return Usage("--editor and --play-pattern exclude each other");
  if (!cfg.editorOut.empty() && !cfg.editor) return Usage("--editor-out needs --editor");
  if (!cfg.editorOut.empty() && IsInsideShippedContent(cfg.editorOut))
    return Usage("--editor-out '" + cfg.editorOut +
                 "' is inside the shipped content; choose a folder of your own");
  PatternSpec played;
  if (!cfg.playPattern.empty()) {
    std::string err;
    if (!LoadPatternReference(cfg.playPattern, &played, &err)) {
      std::fprintf(stderr, "slabfall: --play-pattern: %s\n", err.c_str());
      return 2;
    }
  }
  if (!headless && (!script.empty() || autoplay >= 0)) headless = true;

  if (!testScene.empty()) {
    std::string err;
    if (!sf::RenderTestSceneToPng(cfg.width, cfg.height, testScene, &err)) {
      std::fprintf(stderr, "slabfall: test scene %s: %s\n", testScene.c_str(), err.c_str());
      return 1;
    }
    return 0;
  }
  if (!shapesSheet.empty()) {
    return RenderShapesSheet(shapesSheet);
  }

  cfg.headless = headless;
  if (!headless) {
    if (!sizeGiven) {
      cfg.width = 540;
      cfg.height = 1170;
    }
#if defined(__EMSCRIPTEN__)
    return RunWeb(cfg);  // the page sizes the canvas
#else
    return FinishSaves(RunDesktop(cfg));
#endif
  }

  int status = 0;
  {
    GameApp app(cfg);
    if (!script.empty()) {
      if (script == "-") {
        status = RunDriver(std::cin, app);
      } else {
        std::ifstream in(script);
        if (!in) {
          std::fprintf(stderr, "slabfall: cannot open script '%s'\n", script.c_str());
          return 2;
        }
        status = RunDriver(in, app);
      }
    } else if (autoplay >= 0) {
      app.OpenStore();
      const int failsBefore = SavedKeys::GetDestroyedCounter.Get();
      status = RunAutoplay(app, static_cast<int>(autoplay));
      if (!cfg.playPattern.empty()) {
        const int fails = SavedKeys::GetDestroyedCounter.Get() - failsBefore;
        std::printf("pattern %s: %s by the bot, %d fail%s\n", played.name.c_str(),
                    status == 0 ? "cleared" : "not cleared", fails, fails == 1 ? "" : "s");
      }
    } else {
      app.Start();
      for (int i = 0; i < 240; ++i) app.Frame(1.0f / 120.0f);
    }
    if (status == 0 && !screenshot.empty()) {
      if (!app.started()) app.Start();
      std::string err;
      if (!app.Screenshot(screenshot, &err)) {
        std::fprintf(stderr, "slabfall: screenshot %s: %s\n", screenshot.c_str(), err.c_str());
        status = 1;
      }
    }
  }  // the scene is gone before the store closes: nothing can write after
  return FinishSaves(status);
}

}  // namespace slabfall
