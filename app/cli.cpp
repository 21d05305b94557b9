/*
 * Turns the command line into one run of the program and its exit status. Flags are read through a
 * table into one Options value, clashing combinations are refused, and then the first mode that
 * applies takes over: replay, analysis, a rendered scene or sheet, a window, or a headless run by
 * script, bot or idle frames. The flag checks come before a GameApp is made, so a refused command
 * line starts no game. Desktop window runs and completed headless runs end in FinishSaves, which
 * closes the settings store and can turn success into status 1.
 */
#include "app/cli.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "app/autoplay.h"
#include "app/build_info.h"
#include "app/driver.h"
#include "app/game_app.h"
#include "app/pattern_report.h"
#include "app/replay.h"
#include "app/test_scene.h"
#include "app/tools.h"
#include "engine/content/json.h"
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

// Printed as it stands by --help. Nothing ties it to kFlags, so a new or changed flag has to be
// written in both places.
constexpr const char* kHelp = R"(slabfall — hold to fire, break the tower, mind the rings.

Usage:
  slabfall [--size WxH] [--prefs FILE | --fresh] [--lang LANGUAGE] [--verbose]
      Play in a window (mouse = finger, Escape = back, F10 = screenshot).
  slabfall --headless [--script FILE|-] [--autoplay LEVELS] [--screenshot FILE]
                      [--prefs FILE | --fresh] [--lang LANGUAGE] [--size WxH] [--clock-seed N]
      Run without a window or sound in exact 1/120 s frames.
  slabfall --editor [--editor-out DIR] [--size WxH] [--lang LANGUAGE]
      The pattern editor in a window (headless with --headless --script).
  slabfall [--headless --autoplay LEVELS] --play-pattern FILE[#NAME] [--level N] [--prefs FILE | --fresh]
      Every sub-level uses that pattern; the bot says whether it clears it, and at
      what figures. Progress goes to the designer's own store unless --prefs or --fresh.
  slabfall --analyse-pattern FILE[#NAME] [--level N]
      The pattern's open lane in every sub-level of level N (default 1), as the level
      composer plays it: exact for the motions drawn, and spread over the tier's motions.
  slabfall --analyse-levels N
      The shipped levels 1 to N the same way, one CSV row per sub-level (scripts/balance).
  slabfall [--headless] [--force] --replay FILE [--to-script]
      Play a recorded session again (headless: check it), or print it as a driver script.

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
                      every sub-level uses that pattern (the first of FILE without #NAME; a name
                      may hold '#'); with --headless --autoplay the bot plays it, prints each
                      sub-level's lane figures and says whether it cleared it
  --analyse-pattern FILE[#NAME]
                      print the pattern's lane figures sub-level by sub-level; plays nothing
  --analyse-levels N  the lane figures of the shipped levels 1 to N as CSV
  --level N           with --play-pattern or --analyse-pattern: the level judged (its tiers and
                      motions), instead of the stored level (1 when fresh)
  --record FILE       record this play session into FILE (a --fresh run records only so)
  --replay FILE       play a recorded session: in a window as it happened; with --headless as fast
                      as it goes, checking every checkpoint ("replay matches, N steps", or the
                      first step where the state differs and exit status 1)
  --force             play a replay recorded by another build or with other content
  --to-script         with --replay: print the session as a driver script
  --verbose           echo every engine log line to standard error (warnings and errors always go there)
  --frames N          in a window: quit after showing N frames (start-up timing)
  --version           the version and platform (a replay's build stamp)
  --help              this text

Saved settings live in $XDG_DATA_HOME/slabfall/prefs.db (else ~/.local/share/slabfall/prefs.db);
the editor and --play-pattern keep their own store beside it (editor.db), never the player's.
the last 20 play sessions are kept as replays in its replays/ folder: attach the newest to a bug report.
Exit status: 0 on success, 2 for a bad flag or a script line that cannot be carried out, 1 when
saved settings changed in the run could not be kept (the message says which and where they are).
)";

// Returns the status for a bad command line, so that a caller can report and leave in one
// statement.
int Usage(const std::string& msg) {
  // A flag or value typed with stray bytes is quoted as valid UTF-8.
  std::fprintf(stderr, "slabfall: %s\nTry 'slabfall --help'.\n", sf::MessageText(msg).c_str());
  return 2;
}

// Clean shutdown of the saved settings: a run whose changes could not be kept
// says so and does not end with status 0.
int FinishSaves(int status) {
  std::string error;
  if (sf::PlayerPrefs::Close(&error)) return status;
  std::fprintf(stderr, "slabfall: %s\n", error.c_str());
  // A lost save only replaces success: status 0 becomes 1, while a script's 2 stays 2.
  return status == 0 ? 1 : status;
}

// What the command line asks for; the run modes read it once every flag is taken.
struct Options {
  // The part handed on to the game; the other fields are used only to choose and run a mode here.
  RunConfig cfg;
  bool help = false;
  bool version = false;
  bool headless = false;
  bool sizeGiven = false;  // else a window run is 540x1170, not the headless default
  std::string script, screenshot, shapesSheet, testScene;
  // Zero is a given value too: it still selects the bot and a headless run, with no level to play.
  long autoplay = -1;  // levels the bot plays; negative: no bot
  std::string analysePattern;
  long analyseLevels = -1;  // negative: none
  long level = -1;          // --level; negative: not given
  std::string replay;       // a recorded play session to play (--force, --to-script go with it)
  bool force = false, toScript = false;
};

// A whole non-negative decimal number, as the counting flags take.
bool ParseCount(const std::string& s, long* n) {
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  // end stands at the first character that is not part of the number, so "12x" is refused at the
  // x. An empty string would leave end at its terminator and read as 0, hence the test of its own.
  if (s.empty() || *end || v < 0) return false;
  *n = v;
  return true;
}

// A flag's field lives in Options or in the RunConfig it hands on.
template <typename T>
T& Field(Options& o, T Options::*field) {
  // The type of the member pointer picks between this overload and the next, so one setter
  // template serves fields of both structs.
  return o.*field;
}
template <typename T>
T& Field(Options& o, T RunConfig::*field) {
  return o.cfg.*field;
}

// The field is a template argument, so each use in kFlags becomes a plain function that fits
// Flag::apply without any captured state.
template <auto field>
bool SetTrue(Options& o, const std::string&) {
  Field(o, field) = true;
  return true;
}
template <auto field>
bool SetText(Options& o, const std::string& v) {
  Field(o, field) = v;
  return true;
}
template <auto field>
bool SetCount(Options& o, const std::string& v) {
  // The field must be a long, since ParseCount writes through a long pointer. A refused value
  // leaves it as it was.
  return ParseCount(v, &Field(o, field));
}

// A level number or count: 1 … 1000000.
template <auto field>
bool SetLevels(Options& o, const std::string& v) {
  long n = 0;
  // The upper bound lets RunMain narrow the number to int without loss. Refusing 0 keeps every
  // given value positive, which is what the later tests for "> 0" rely on.
  if (!ParseCount(v, &n) || n < 1 || n > 1000000) return false;
  Field(o, field) = n;
  return true;
}

// WxH with nothing after it, each side 16..8192 pixels.
bool SetSize(Options& o, const std::string& v) {
  int w = 0, h = 0;
  char tail = 0;
  // The %c is there to catch leftovers: "540x1170" converts two items and passes, "540x1170px"
  // converts three and "540" only one, so both are refused.
  if (std::sscanf(v.c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w < 16 || h < 16 || w > 8192 || h > 8192)
    return false;
  o.cfg.width = w;
  o.cfg.height = h;
  o.sizeGiven = true;
  return true;
}

// Any count is a seed; the generators take its low 32 bits.
bool SetClockSeed(Options& o, const std::string& v) {
  long n = 0;
  if (!ParseCount(v, &n)) return false;
  // Any number, 0 included, can be a seed, so a separate field tells whether one was given.
  o.cfg.clockSeedSet = true;
  o.cfg.clockSeed = static_cast<uint32_t>(n);
  return true;
}

// One row of the command line table. A new flag needs a field, a row here with a setter, and its
// help text; ParseFlags itself stays as it is.
struct Flag {
  std::string_view name;
  bool takesValue;
  // False when the value is refused; a switch is given an empty value.
  bool (*apply)(Options& o, const std::string& value);
  // Follows "bad FLAG 'VALUE'" when the value is refused.
  const char* refusalHint = "";
};

constexpr Flag kFlags[] = {
    {"--help", false, SetTrue<&Options::help>},
    {"-h", false, SetTrue<&Options::help>},
    {"--version", false, SetTrue<&Options::version>},
    {"--headless", false, SetTrue<&Options::headless>},
    {"--fresh", false, SetTrue<&RunConfig::fresh>},
    {"--verbose", false, SetTrue<&RunConfig::verbose>},
    {"--editor", false, SetTrue<&RunConfig::editor>},
    {"--script", true, SetText<&Options::script>},
    {"--prefs", true, SetText<&RunConfig::prefsPath>},
    {"--lang", true, SetText<&RunConfig::language>},
    {"--size", true, SetSize, " (expected WxH, e.g. 1080x2280)"},
    {"--clock-seed", true, SetClockSeed},
    {"--autoplay", true, SetCount<&Options::autoplay>},
    {"--screenshot", true, SetText<&Options::screenshot>},
    {"--shapes-sheet", true, SetText<&Options::shapesSheet>},
    {"--test-scene", true, SetText<&Options::testScene>},
    {"--editor-out", true, SetText<&RunConfig::editorOut>},
    {"--play-pattern", true, SetText<&RunConfig::playPattern>},
    {"--analyse-pattern", true, SetText<&Options::analysePattern>},
    {"--analyse-levels", true, SetLevels<&Options::analyseLevels>,
     " (expected a number of levels, 1 or more)"},
    {"--level", true, SetLevels<&Options::level>, " (expected a level, 1 or more)"},
    {"--frames", true, SetCount<&RunConfig::frames>},
    {"--record", true, SetText<&RunConfig::recordPath>},
    {"--replay", true, SetText<&Options::replay>},
    {"--force", false, SetTrue<&Options::force>},
    {"--to-script", false, SetTrue<&Options::toScript>},
};

// Takes the flags in order up to the first refused one or --help; returns the
// refusal in Usage's words, empty when every flag was taken.
std::string ParseFlags(int argc, char** argv, Options* o) {
  // Whatever follows --help or --version is not looked at: "--help --nonsense" prints the help,
  // while "--nonsense --help" is refused. A flag given twice is applied twice, so the later value
  // wins.
  for (int i = 1; i < argc && !o->help && !o->version; ++i) {
    const std::string arg = argv[i];
    // Names are compared whole, so a value has to be the next argument; "--size=540x1170" is an
    // unknown option.
    const Flag* flag =
        std::find_if(std::begin(kFlags), std::end(kFlags), [&](const Flag& f) { return f.name == arg; });
    if (flag == std::end(kFlags)) return "unknown option '" + arg + "'";
    std::string value;
    if (flag->takesValue) {
      if (i + 1 >= argc) return arg + " needs a value";
      // The next argument is taken whatever it looks like, which lets "--script -" through.
      // Advancing i keeps it from being read as a flag as well.
      value = argv[++i];
    }
    // For "--size 540" this gives "bad --size '540' (expected WxH, e.g. 1080x2280)". Flags without
    // a hint end after the quoted value.
    if (!flag->apply(*o, value)) return "bad " + arg + " '" + value + "'" + flag->refusalHint;
  }
  return {};
}

// Flags that are each fine but not together; empty when none clash.
std::string Clash(const Options& o) {
  // Only the first clash found is reported. The tests look at values rather than at which flags
  // were typed, so an empty text or a negative count means not given.
  const RunConfig& cfg = o.cfg;
  if (cfg.fresh && !cfg.prefsPath.empty()) return "--fresh and --prefs exclude each other";
  if (cfg.editor && !cfg.playPattern.empty()) return "--editor and --play-pattern exclude each other";
  if (cfg.editor && o.autoplay >= 0)
    return "--editor and --autoplay exclude each other (the bot plays the game)";
  if (!cfg.editorOut.empty() && !cfg.editor) return "--editor-out needs --editor";
  if (!cfg.editorOut.empty() && IsInsideShippedContent(cfg.editorOut))
    return "--editor-out '" + cfg.editorOut + "' is inside the shipped content; choose a folder of your own";
  // Without --autoplay the count is -1 and passes, as the pattern is then played by hand or by a
  // script.
  if (!cfg.playPattern.empty() && o.autoplay == 0)
    return "--play-pattern with --autoplay 0 judges nothing; give the bot 1 level or more";
  // Also guards the mode choice in RunMain, where analysis returns before any game, script or bot
  // is reached.
  const bool analysing = !o.analysePattern.empty() || o.analyseLevels > 0;
  if (!o.analysePattern.empty() && o.analyseLevels > 0)
    return "--analyse-pattern and --analyse-levels exclude each other";
  if (analysing && (cfg.editor || !cfg.playPattern.empty() || !o.script.empty() || o.autoplay >= 0 ||
                    !cfg.prefsPath.empty()))
    return "--analyse-pattern and --analyse-levels run on their own (no --editor, --play-pattern, --script, "
           "--autoplay or --prefs): they play nothing and store nothing";
  // RunMain uses the level in just two places, as the analysed level and as the start level of a
  // played pattern; with neither it would have no effect.
  if (o.level > 0 && cfg.playPattern.empty() && o.analysePattern.empty())
    return "--level needs --play-pattern or --analyse-pattern";
  return {};
}

// An empty reference loads nothing and succeeds.
bool LoadPlayedPattern(const std::string& reference, PatternSpec* played) {
  // played then keeps its default value, which RunBot does not read when no pattern is set.
  if (reference.empty()) return true;
  std::string err, warnings;
  // Loading here stops a bad reference with status 2 before a window or game is made. The spec
  // itself serves the bot's report; the game is handed the reference in RunConfig. Warnings are
  // printed but do not stop the run.
  if (LoadPatternReference(reference, played, &err, &warnings)) {
    if (!warnings.empty()) std::fprintf(stderr, "slabfall: --play-pattern: warning: %s\n", warnings.c_str());
    return true;
  }
  std::fprintf(stderr, "slabfall: --play-pattern: %s\n", err.c_str());
  return false;
}

int RenderTestScene(const RunConfig& cfg, const std::string& file) {
  std::string err;
  if (sf::RenderTestSceneToPng(cfg.width, cfg.height, file, &err)) return 0;
  std::fprintf(stderr, "slabfall: test scene %s: %s\n", file.c_str(), err.c_str());
  return 1;
}

int RunWindowed(RunConfig cfg, bool sizeGiven) {
  // RunConfig's own default size is the headless one, so a window gets its smaller size here
  // unless --size was given. cfg is a copy, and the caller's stays untouched.
  if (!sizeGiven) {
    cfg.width = 540;
    cfg.height = 1170;
  }
#if defined(__EMSCRIPTEN__)
  return RunWeb(cfg);  // the page sizes the canvas
#else
  // RunDesktop has returned before FinishSaves is entered, so the store closes only after the loop
  // has ended.
  return FinishSaves(RunDesktop(cfg));
#endif
}

// The driver's status, or nothing when the script file cannot be opened (then
// no line ran and the store was never opened).
std::optional<int> RunScript(const std::string& script, GameApp& app) {
  // Standard input is read line by line by the driver like a file, and has no opening step that
  // could fail.
  if (script == "-") return RunDriver(std::cin, app);
  std::ifstream in(script);
  if (!in) {
    std::fprintf(stderr, "slabfall: cannot open script '%s'\n", script.c_str());
    // Kept apart from the driver's own statuses so that RunHeadless can leave at once with 2,
    // without closing a store or taking a screenshot.
    return std::nullopt;
  }
  return RunDriver(in, app);
}

int RunBot(GameApp& app, const Options& o, const PatternSpec& played) {
  app.OpenStore();
  // The plain run prints one line per level to standard output with the default limits and no
  // figures.
  if (o.cfg.playPattern.empty()) return RunAutoplay(app, static_cast<int>(o.autoplay));
  // A designer's run: each sub-level's figures as the bot meets it, then
  // the verdict on the level it judged.
  AutoplayOptions options;
  // clearRings stays off, so the bot looks at each sub-level's rings and then really plays them.
  options.lookAtLanes = true;
  // No real level is negative, so the first look prints a header. After that one is printed only
  // when the level changes: two levels cleared in a row give two headers, while a level given up
  // and played again goes on under the same one.
  int headerLevel = -1;
  // Both callbacks refer to locals of this function and to played. That holds because the bot that
  // keeps the options lives inside RunAutoplay and is gone when it returns.
  options.onLook = [&](const SubLevelLook& look) {
    if (look.level != headerLevel) {
      headerLevel = look.level;
      std::cout << "pattern " << played.name << " at level " << look.level << ":\n";
    }
    PrintLook(std::cout, look, &played);
  };
  // Called after the bot's own result line for the level. The number is the one read before play,
  // since clearing a level raises the stored one.
  options.onLevel = [&](int level, bool cleared, int fails) {
    std::cout << "pattern " << played.name << ": " << (cleared ? "cleared" : "not cleared")
              << " by the bot at level " << level << ", " << fails << (fails == 1 ? " fail" : " fails")
              << std::endl;
  };
  // The status is 1 as soon as one of the levels was not cleared, so a calling script can tell the
  // verdict without reading the output.
  return RunAutoplay(app, static_cast<int>(o.autoplay), std::cout, {}, options);
}

int WriteLastFrame(GameApp& app, const std::string& file) {
  // A script can end without having started the game; starting it here gives the picture a scene
  // to show.
  if (!app.started()) app.Start();
  std::string err;
  if (app.Screenshot(file, &err)) return 0;
  std::fprintf(stderr, "slabfall: screenshot %s: %s\n", file.c_str(), err.c_str());
  return 1;
}

// Neither a script nor the bot: the game runs on its own for this many fixed
// 1/120 s frames (2 s).
constexpr int kIdleFrames = 240;

int RunHeadless(const Options& o, const PatternSpec& played) {
  int status = 0;
  {
    GameApp app(o.cfg);
    // A script comes before the bot: when both are given, this branch runs the script and the
    // --autoplay branch is not reached.
    if (!o.script.empty()) {
      const std::optional<int> ran = RunScript(o.script, app);
      // Leaves past both the screenshot and FinishSaves, as nothing has been played or stored.
      if (!ran) return 2;
      status = *ran;
    } else if (o.autoplay >= 0) {
      status = RunBot(app, o, played);
    } else {
      app.Start();
      for (int i = 0; i < kIdleFrames; ++i) app.Frame(1.0f / 120.0f);
    }
    // Taken only after a good run, so a failed script or an uncleared level keeps its own status
    // and writes no picture. It must happen while app is still alive.
    if (status == 0 && !o.screenshot.empty()) status = WriteLastFrame(app, o.screenshot);
  }  // the scene is gone before the store closes: nothing can write after
  return FinishSaves(status);
}

}  // namespace

int RunMain(int argc, char** argv) {
  Options o;
  // ParseFlags has already worded the refusal; an empty string means that every flag it read was
  // accepted.
  if (const std::string refused = ParseFlags(argc, argv, &o); !refused.empty()) return Usage(refused);
  // Help and version are answered before the clash checks, so they work even after flags that
  // exclude each other.
  if (o.help) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (o.version) {
    std::printf("%s\n", BuildStamp().c_str());
    return 0;
  }
  if (const std::string clash = Clash(o); !clash.empty()) return Usage(clash);
  // Asked without --replay too, since --force and --to-script go only with a replay.
  if (const std::string clash = ReplayClash(o.replay, o.force, o.toScript, o.cfg); !clash.empty())
    return Usage(clash);
  // A replay gets just these five settings. It returns before the pattern, script and bot steps
  // below, so none of them touches the recorded session.
  if (!o.replay.empty())
    return RunReplay({.file = o.replay,
                      .headless = o.headless,
                      .force = o.force,
                      .toScript = o.toScript,
                      .verbose = o.cfg.verbose});
  // Level 1 stands in when --level is absent, as no store is opened to ask for the current one.
  // Any failure of the analysis becomes status 2.
  if (!o.analysePattern.empty())
    return AnalysePattern(o.analysePattern, o.level > 0 ? static_cast<int>(o.level) : 1, std::cout) == 0 ? 0
                                                                                                         : 2;
  if (o.analyseLevels > 0) return AnalyseLevels(static_cast<int>(o.analyseLevels), std::cout);
  // Only a played pattern gets this far with a level: Clash demands one of the two pattern flags,
  // and the analysis has returned above.
  if (o.level > 0) o.cfg.startLevel = static_cast<int>(o.level);
  PatternSpec played;
  if (!LoadPlayedPattern(o.cfg.playPattern, &played)) return 2;
  // A script or the bot drives the game in fixed frames, so either one implies --headless even
  // when it was not typed.
  if (!o.script.empty() || o.autoplay >= 0) o.headless = true;

  // These two render one picture and leave without making a GameApp here or closing the store
  // through FinishSaves.
  if (!o.testScene.empty()) return RenderTestScene(o.cfg, o.testScene);
  if (!o.shapesSheet.empty()) return RenderShapesSheet(o.shapesSheet);
  // Copied only now, after a script or the bot may have switched it on, so that GameApp sees the
  // final choice.
  o.cfg.headless = o.headless;
  if (!o.headless) return RunWindowed(o.cfg, o.sizeGiven);
  return RunHeadless(o, played);
}

}  // namespace slabfall
