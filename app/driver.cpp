/*
 * Carries out a text protocol, one command a line, against a single GameApp. Driver::Run drops
 * blank and comment lines and hands the others to Impl::Run, which splits a line into words, finds
 * its entry in kCommands, checks the word count and the phase, then calls the handler. Parse
 * helpers and handlers refuse a line by throwing DriverError, which Driver::Run turns into an
 * error status and a message. Handlers that let time pass do so through Frame, so the frame length
 * set by one line governs the lines after it. RunDriver feeds the protocol from a stream and stops
 * at the first error.
 */
#include "app/driver.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string_view>
#include <vector>

#include "app/inspect.h"
#include "app/lane_probe.h"
#include "app/replay.h"
#include "app/replay_format.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/store/prefs.h"
#include "engine/ui/graphic.h"
#include "engine/ui/ui_module.h"
#include "platform/services/services.h"
#include "presentation/hud_manager.h"
#include "services/prefs_keys.h"
#include "shooting/balls_manager.h"

using namespace sf;

namespace slabfall {

// Splits at blanks and tabs outside quotes; runs of them make no empty words. `call A.B "x y" 3`
// gives four words, the third being `"x y"`. A quote that is never closed takes in the rest of the
// line.
std::vector<std::string> ScriptWords(const std::string& line) {
  std::vector<std::string> t;
  std::string cur;
  bool quoted = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      // The quote mark stays in the word, so an empty argument written `""` is still a word of two
      // characters and is not dropped; ScriptUnquote takes the marks off later.
      cur += c;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (!cur.empty()) t.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  // The last word has no blank behind it to push it out.
  if (!cur.empty()) t.push_back(cur);
  return t;
}

// Takes off one pair of quotes, and only when they stand at both ends: `""` becomes empty, while a
// lone `"` and `a"b c"` stay as they are.
std::string ScriptUnquote(std::string s) {
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  return s;
}

namespace {

// Thrown for a line that cannot be carried out. Driver::Run catches it and passes `what` on as the
// error text; ContinueAfterFail catches it to try its next button.
struct DriverError {
  std::string what;
};

constexpr double kMinFrameTime = 1e-4;  // seconds: 10,000 displayed frames a second

// The whole word must be the number. from_chars accepts no leading blank or plus sign and reports
// overflow through ec, so "12x", "+5" and an empty word are all refused.
long ParseLong(const std::string& s, const char* what) {
  long v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size())
    throw DriverError{"bad " + std::string(what) + " '" + s + "'"};
  return v;
}

double ParseDouble(const std::string& s, const char* what) {
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  // The empty test is needed because strtod leaves `end` at the start, which for an empty string
  // is also its end. The finite test refuses "inf" and "nan" as well as overflow such as 1e999.
  if (s.empty() || end != s.c_str() + s.size() || !std::isfinite(v))
    throw DriverError{"bad " + std::string(what) + " '" + s + "'"};
  return v;
}

// A saved integer is 32-bit: a wider number is refused, not wrapped.
int ParseInt32(const std::string& s, const char* what) {
  long v = ParseLong(s, what);
  if (v < INT32_MIN || v > INT32_MAX)
    throw DriverError{"bad " + std::string(what) + " '" + s + "' (outside the 32-bit range)"};
  return static_cast<int>(v);
}

// A saved float must stay finite once narrowed.
float ParseFloat(const std::string& s, const char* what) {
  double v = ParseDouble(s, what);
  // Compared while still a double, since converting a value outside float's range is undefined:
  // 1e39 is refused here. The next test refuses 1e-50, which would turn into 0, but lets a written
  // 0 through.
  if (std::fabs(v) > FLT_MAX) throw DriverError{"bad " + std::string(what) + " '" + s + "' (too large)"};
  if (v != 0 && static_cast<float>(v) == 0)
    throw DriverError{"bad " + std::string(what) + " '" + s + "' (too small: it would be saved as 0)"};
  return static_cast<float>(v);
}

// Compares as numbers when both sides are wholly numeric, as 1 and 0 when both are true or false,
// and otherwise as text without the outer quotes. So 10 < 9 is false and 1.0 == 1 holds, yet
// `"10"` < `"9"` in quotes is true, because the quote mark stops strtod and the texts are
// compared.
bool Compare(const std::string& lhs, const std::string& op, const std::string& rhs) {
  char* e1 = nullptr;
  char* e2 = nullptr;
  double a = std::strtod(lhs.c_str(), &e1), b = std::strtod(rhs.c_str(), &e2);
  bool numeric = !lhs.empty() && !rhs.empty() && *e1 == 0 && *e2 == 0;
  if (!numeric) {
    // strtod gave 0 for these words, so a and b are set afresh. With a boolean on one side only,
    // `numeric` stays false and the text comparison decides.
    if (lhs == "true" || lhs == "false") {
      numeric = rhs == "true" || rhs == "false";
      a = lhs == "true";
      b = rhs == "true";
    }
  }
  // An unknown operator matches nothing here, falls through the text comparisons too and ends at
  // the throw.
  if (numeric) {
    if (op == "==") return a == b;
    if (op == "!=") return a != b;
    if (op == "<") return a < b;
    if (op == "<=") return a <= b;
    if (op == ">") return a > b;
    if (op == ">=") return a >= b;
  }
  std::string l = ScriptUnquote(lhs), r = ScriptUnquote(rhs);
  if (op == "==") return l == r;
  if (op == "!=") return l != r;
  if (op == "<") return l < r;
  if (op == "<=") return l <= r;
  if (op == ">") return l > r;
  if (op == ">=") return l >= r;
  throw DriverError{"unknown comparison '" + op + "'"};
}

}  // namespace

// Holds what lasts from one line to the next: the frame length, the last touch position, the lane
// model and the quit flag. The app is held by reference and must outlive the driver.
class Driver::Impl {
 public:
  explicit Impl(GameApp& app) : app_(app) {}

  // Returns false on quit; throws DriverError for a line that cannot be carried out.
  bool Run(const std::string& line);

  // Null silences Print and skips the flushes; the commands still run.
  std::FILE* out_ = stdout;

 private:
  using Words = std::vector<std::string>;

  // Where a command stands against 'start'.
  enum class Phase { kAny, kStarted, kBeforeStart };

  // One protocol command. Run checks the word count, then the phase, before
  // calling the handler, which gets the line's words (the command first) and
  // the text after the command.
  struct Command {
    std::string_view name;
    size_t minWords;    // the command itself counts
    const char* usage;  // follows "usage: " when there are fewer words
    Phase phase;
    void (Impl::*run)(const Words& t, const std::string& rest);
  };
  // Run takes the first entry whose name matches, so names must be unique, but their order does
  // not matter.
  static const Command kCommands[];

  // Only raises the flag: Run returns false once the handler is back, and Driver::Run reports that
  // as kQuit.
  void Quit(const Words&, const std::string&) { quit_ = true; }
  void Start(const Words&, const std::string&) { app_.Start(); }
  void Restart(const Words&, const std::string&) { app_.Restart(); }

  // Zero runs no frame and a negative count is refused. At the starting frame length of 1/120 s,
  // `step 120` hands the app one second.
  void Step(const Words& t, const std::string&) {
    long n = ParseLong(t[1], "frame count");
    if (n < 0) throw DriverError{"bad frame count '" + t[1] + "'"};
    for (long i = 0; i < n; ++i) Frame();
  }

  void FrameTime(const Words& t, const std::string&) {
    double d = ParseDouble(t[1], "frame time");
    // The floor keeps `wait` and `until` to a bounded number of frames.
    if (d < kMinFrameTime || d > 1) throw DriverError{"frame time must be from 0.0001 to 1 seconds"};
    dt_ = static_cast<float>(d);
  }

  void Wait(const Words& t, const std::string&) {
    double s = ParseDouble(t[1], "seconds");
    // The small margin keeps rounding in the clock from costing an extra frame. Zero or negative
    // seconds run no frame at all.
    double until = Clock() + s - 1e-9;
    while (Clock() < until) Frame();
  }

  // The words are read from the end, so a path may hold blanks: in `until A B == 3 5` the limit is
  // 5, the value 3, the operator == and the path "A B".
  void Until(const Words& t, const std::string&) {
    size_t n = t.size();
    double secs = ParseDouble(t[n - 1], "seconds");
    std::string value = t[n - 2], op = t[n - 3];
    std::string path = JoinTokens(t, 1, n - 3);
    double limit = Clock() + secs;
    int frames = 0;
    for (;;) {
      std::string cur, err;
      // Looked up before any frame runs, so a condition that already holds reports 0 frames. A
      // path that cannot be read is an error at once and is not waited for.
      if (!GetPath(path, &cur, &err)) throw DriverError{err};
      if (Compare(cur, op, value)) {
        Print("until: ok after %d frames\n", frames);
        break;
      }
      // Checked after the comparison, so a value reached on the last frame still counts as ok. A
      // timeout is printed, not thrown, and the script goes on.
      if (Clock() >= limit - 1e-9) {
        Print("until: timeout\n");
        break;
      }
      Frame();
      ++frames;
    }
  }

  // Only queues input; the script must run a frame after it. The table asks for just two words
  // because `up` needs no position: it lifts at lastTouch_, while `down` and `move` check for
  // theirs here. The finger id is 0 throughout, so the protocol has a single finger.
  void Touch(const Words& t, const std::string&) {
    if (t[1] == "up") {
      if (t.size() >= 4)  // where the finger lifts, when not where it last was
        lastTouch_ = {static_cast<float>(ParseDouble(t[2], "x")), static_cast<float>(ParseDouble(t[3], "y"))};
      Input::Queue({PointerInput::Kind::Up, 0, lastTouch_});
    } else if (t[1] == "down" || t[1] == "move") {
      if (t.size() < 4) throw DriverError{"usage: touch down X Y"};
      lastTouch_ = {static_cast<float>(ParseDouble(t[2], "x")), static_cast<float>(ParseDouble(t[3], "y"))};
      Input::Queue({t[1] == "down" ? PointerInput::Kind::Down : PointerInput::Kind::Move, 0, lastTouch_});
    } else {
      throw DriverError{"unknown touch action '" + t[1] + "'"};
    }
  }

  // The UI element a touch at (X, Y) would land on: the topmost graphic that
  // takes pointer hits there, by node path, or "none" (the touch reaches the
  // play area).
  void Pick(const Words& t, const std::string&) {
    const sf::Vector2 p{static_cast<float>(ParseDouble(t[1], "x")),
                        static_cast<float>(ParseDouble(t[2], "y"))};
    const sf::Graphic* g = sf::UI::Module().Raycast(p);
    std::string path = "none";
    if (g) {
      path.clear();
      // Climbs to the root, putting each parent's name in front: "C", then "B/C", then "A/B/C".
      for (const Node* n = g->node(); n; n = n->parent()) path = n->name() + (path.empty() ? "" : "/" + path);
    }
    Print("pick %s %s = %s\n", t[1].c_str(), t[2].c_str(), path.c_str());
  }

  // Presses, runs N frames and lifts, at the middle of the screen unless a position is given. The
  // lift is only queued, so it takes a frame from a later command to deliver it.
  void Hold(const Words& t, const std::string&) {
    long n = ParseLong(t[1], "frame count");
    Vector2 p{app_.engine().device.screenWidth * 0.5f, app_.engine().device.screenHeight * 0.5f};
    if (t.size() >= 4)
      p = {static_cast<float>(ParseDouble(t[2], "x")), static_cast<float>(ParseDouble(t[3], "y"))};
    lastTouch_ = p;
    Input::Queue({PointerInput::Kind::Down, 0, p});
    for (long i = 0; i < n; ++i) Frame();
    Input::Queue({PointerInput::Kind::Up, 0, p});
  }

  // Uses the same pause as a minimised window in RunDesktop. While it lasts, Clock measures
  // display time, so `wait` and `until` still come to an end.
  void Visibility(const Words& t, const std::string&) {
    if (t[1] != "hidden" && t[1] != "visible")
      throw DriverError{"visibility must be hidden or visible, not '" + t[1] + "'"};
    app_.SetPaused(t[1] == "hidden");
  }

  // Escape / the browser's back, seen by the next frame.
  void Back(const Words&, const std::string&) { Input::QueueBack(); }

  void Press(const Words&, const std::string& rest) { PressButton(rest); }

  void Call(const Words& t, const std::string&) {
    CallArgs args;
    // Each word is one argument, so one holding blanks must be quoted in the script; the quotes
    // come off here.
    for (size_t i = 2; i < t.size(); ++i) args.values.push_back(ScriptUnquote(t[i]));
    std::string err;
    if (!CallOperation(t[1], args, &err)) throw DriverError{err};
  }

  // Takes the text after the command rather than the words, so blanks inside the path stay as
  // written.
  void Get(const Words&, const std::string& rest) {
    std::string v, err;
    if (!GetPath(rest, &v, &err)) throw DriverError{err};
    Print("%s = %s\n", rest.c_str(), v.c_str());
  }

  // The last word is the value and all between it and the command is the path. The value goes to
  // SetPath with its quotes still on, unlike the arguments of `call`.
  void Set(const Words& t, const std::string&) {
    std::string path = JoinTokens(t, 1, t.size() - 1);
    std::string err;
    if (!SetPath(path, t.back(), &err)) throw DriverError{err};
  }

  void Tree(const Words& t, const std::string& rest) {
    int depth = -1;
    std::string path = rest;
    // The last word is a depth only if it is wholly an integer and a path stands before it: `tree
    // A/B 2` has depth 2, `tree A B` names the path "A B", and `tree 5` names the path "5". With
    // no depth given, -1 is passed.
    if (t.size() >= 3) {
      long d = 0;
      auto r = std::from_chars(t.back().data(), t.back().data() + t.back().size(), d);
      if (r.ec == std::errc() && r.ptr == t.back().data() + t.back().size()) {
        depth = static_cast<int>(d);
        path = JoinTokens(t, 1, t.size() - 1);
      }
    }
    std::string out, err;
    if (!DumpTree(path, depth, &out, &err)) throw DriverError{err};
    Print("%s", out.c_str());
  }

  void Prefs(const Words& t, const std::string&) {
    // The command is allowed before `start`, so the store is opened here first.
    app_.OpenStore();
    if (t.size() >= 5 && t[1] == "set") {
      const std::string& key = t[2];
      std::string value = ScriptUnquote(t[4]);
      if (t[3] == "int") {
        PlayerPrefs::SetInt(key, ParseInt32(value, "integer"));
      } else if (t[3] == "string") {
        PlayerPrefs::SetString(key, value);
      } else if (t[3] == "float") {
        PlayerPrefs::SetFloat(key, ParseFloat(value, "float"));
      } else {
        throw DriverError{"prefs type must be int or string, not '" + t[3] + "'"};
      }
    } else if (t.size() >= 5 && t[1] == "get") {
      const std::string& key = t[2];
      std::string def = ScriptUnquote(t[4]);
      if (t[3] == "int") {
        // The default is parsed before the lookup, so a malformed one is refused even when the key
        // has a value.
        Print("%s = %d\n", key.c_str(), PlayerPrefs::GetInt(key, ParseInt32(def, "integer")));
      } else if (t[3] == "string") {
        Print("%s = \"%s\"\n", key.c_str(), PlayerPrefs::GetString(key, def).c_str());
      } else if (t[3] == "float") {
        Print("%s = %s\n", key.c_str(),
              FormatFloat(PlayerPrefs::GetFloat(key, ParseFloat(def, "float"))).c_str());
      } else {
        throw DriverError{"prefs type must be int or string, not '" + t[3] + "'"};
      }
    } else if (t.size() >= 3 && t[1] == "delete") {
      PlayerPrefs::DeleteKey(t[2]);
    } else {
      throw DriverError{
          "usage: prefs set KEY int|string VALUE | prefs get KEY int|string DEFAULT | prefs delete KEY"};
    }
  }

  void Sdk(const Words& t, const std::string&) {
    if (t.size() < 3) throw DriverError{"usage: sdk rewarded|interstitial|cohort|gdpr ..."};
    std::string err;
    if (!Services::Configure(t[1], JoinTokens(t, 2, t.size()), &err)) throw DriverError{err};
  }

  void Events(const Words&, const std::string&) {
    for (const std::string& e : Services::DrainEvents()) Print("%s\n", e.c_str());
  }

  void EngineLog(const Words&, const std::string&) {
    for (const std::string& l : Log::Drain()) Print("%s\n", l.c_str());
  }

  void Screenshot(const Words&, const std::string& rest) {
    std::string err;
    if (!app_.Screenshot(rest, &err)) throw DriverError{"screenshot " + rest + ": " + err};
  }

  void Hash(const Words&, const std::string&) {
    // Padded to 16 hex digits, so hashes have equal length and compare as text.
    Print("%016llx\n", static_cast<unsigned long long>(StateHash()));
  }

  // The lane model of the rings in play (app/lane_probe.h).
  void Lane(const Words& t, const std::string&) {
    if (t.size() >= 2 && t[1] == "shoot") {
      if (t.size() < 4 || (t[2] != "open" && t[2] != "closed"))
        throw DriverError{"usage: lane shoot open|closed SECONDS"};
      LaneShoot(t[2] == "open", ParseDouble(t[3], "seconds"));
      return;
    }
    // No answer from the model is reported as unknown; lane_.model is read further down only when
    // there was one.
    const std::optional<bool> next = LiveLanePasses(lane_, 1);
    if (!next) {
      Print("lane: unknown\n");
      return;
    }
    std::vector<int64_t> frames;
    LiveRingFrames(lane_, &frames);
    std::string list;
    for (int64_t f : frames) {
      list += ' ';
      list += std::to_string(f);
    }
    Print("lane: next shot %s, ring frames%s\n", *next ? "open" : "closed", list.c_str());
    Print("lane: %s\n", DescribeLane(lane_.model->Figures()).c_str());
  }

  // Waits for the next shot the model calls open (closed), fires exactly
  // that ball and follows it: "ball passed" once it is used up on the tower
  // or the reward, "ball hit an arc" when the attempt fails (which is then
  // continued, so the script goes on).
  void LaneShoot(bool open, double seconds) {
    const double limit = Clock() + seconds;
    BallsManager* bm = nullptr;
    for (;;) {
      // Fetched anew after every frame, as there may be no manager at that moment.
      bm = BallsManager::instance;
      // Ready means the manager is in its input state, a ball is left and its timer is at 1 or
      // less. The model is asked only then, for the very shot that would be fired.
      const bool ready = bm && bm->HandlerName() == "GetInput" &&
                         bm->counter < static_cast<int32_t>(bm->BallsList.size()) && bm->timer - 1 <= 0;
      if (ready) {
        const std::optional<bool> pass = LiveLanePasses(lane_, 1);
        if (pass && *pass == open) break;
      }
      if (Clock() >= limit - 1e-9) {
        Print("lane shoot: timeout\n");
        return;
      }
      Frame();
    }
    // The index, the ball and the fail count are noted before the touch: the counter then shows
    // whether one ball left, and the other two show what became of it.
    const int32_t index = bm->counter;
    const Ref<Node> ball = bm->BallsList[static_cast<size_t>(index)];
    const int fails = SavedKeys::GetDestroyedCounter.Get();
    const Vector2 at{app_.engine().device.screenWidth * 0.5f, app_.engine().device.screenHeight * 0.7f};
    Input::Queue({PointerInput::Kind::Down, 0, at});
    Frame();
    // Queued before the check below, so the finger does not stay down if that throws. With index 3
    // the counter must now be 4: no shot and two shots are both errors.
    Input::Queue({PointerInput::Kind::Up, 0, at});
    if (!BallsManager::instance || BallsManager::instance->counter != index + 1)
      throw DriverError{"lane shoot: the ball did not leave"};
    const char* model = open ? "open" : "closed";
    // 240 frames are 2 seconds at the starting frame length, more or less after `dt`. The fail
    // count is tested before the ball, so a frame in which both change counts as a hit.
    for (int f = 0; f < 240; ++f) {
      Frame();
      if (SavedKeys::GetDestroyedCounter.Get() != fails) {
        Print("lane shoot: model %s, ball hit an arc\n", model);
        ContinueAfterFail();
        return;
      }
      if (!ball) {
        Print("lane shoot: model %s, ball passed\n", model);
        return;
      }
    }
    Print("lane shoot: model %s, ball still flying\n", model);
  }

  void ContinueAfterFail() {
    const double until = Clock() + 2.1;  // the continue screen is up
    while (Clock() < until) Frame();
    // The buttons are tried in this order. PressButton throws when one cannot be pressed, and the
    // catch moves on to the next; only when both fail does the command fail.
    for (const char* button : {"CountinueBtn", "CountinueLivesBtn"}) {
      try {
        PressButton(button);
        return;
      } catch (const DriverError&) {
      }
    }
    throw DriverError{"lane shoot: no continue could be taken after the fail"};
  }

  void Language(const Words& t, const std::string&) { app_.engine().device.language = t[1]; }

  // The clock a recorded session ran on: `clock SEED fixed` as --clock-seed
  // does, or `clock SEED START` (the seeds' base and the game clock's start).
  void RunClock(const Words& t, const std::string&) {
    const long long seed = ParseLong(t[1], "clock seed");
    if (seed < 0 || seed > static_cast<long long>(UINT32_MAX))
      throw DriverError{"bad clock seed '" + t[1] + "'"};
    Engine& e = app_.engine();
    e.device.clockSeed = static_cast<uint32_t>(seed);
    // With `fixed` the clock's start is left as it was; otherwise the third word must be a UTC
    // time, which sets it.
    e.device.clockSeedFixed = t[2] == "fixed";
    if (!e.device.clockSeedFixed) {
      int64_t ms = 0;
      if (!ParseUtcMillis(t[2], &ms))
        throw DriverError{"clock start must be fixed or like 2026-01-01T12:00:00.000Z, not '" + t[2] + "'"};
      e.clockStart = std::chrono::system_clock::time_point{std::chrono::milliseconds{ms}};
    }
  }

  // Both copies of the size, the app's configuration and the engine's device, are set together,
  // and only after the text has parsed. Unlike RunDesktop, this does not reload the scene.
  void Size(const Words& t, const std::string&) {
    int w = 0, h = 0;
    if (!ParseScreenSize(t[1], &w, &h)) throw DriverError{"bad size '" + t[1] + "' (WxH, each 16 to 8192)"};
    app_.config().width = w;
    app_.config().height = h;
    app_.engine().device.screenWidth = w;
    app_.engine().device.screenHeight = h;
  }

  void Frame() { app_.Frame(dt_); }

  // The attribute counts the hidden `this` as argument 1, so the format is 2 and its values start
  // at 3.
  void Print(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    if (!out_) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(out_, format, args);
    va_end(args);
  }
  // What wait and until measure: game time, or while the game is paused
  // (nothing would ever pass) the display's time.
  double Clock() { return app_.paused() ? app_.engine().clock.now() : app_.engine().time.time; }

  // Joins the words from `from` up to but not including `to` with single blanks, so runs of blanks
  // in the line shrink to one. Equal bounds give an empty string.
  static std::string JoinTokens(const std::vector<std::string>& t, size_t from, size_t to) {
    std::string s;
    for (size_t i = from; i < to; ++i) {
      if (i > from) s += ' ';
      s += t[i];
    }
    return s;
  }

  void PressButton(const std::string& name) {
    // The first active node of that name holding a button or switch (a
    // switch: press flips it), found as the replay recorder finds it.
    if (Node* n = PressTarget(name)) {
      // A button is preferred to a switch on the same node. PressTarget has to return a node
      // holding one of them, as b is used untested; a Click that reports false ends in the same
      // error as a missing node.
      Component* b = n->GetComponentByName("Button");
      if (!b) b = n->GetComponentByName("Toggle");
      if (b->CallMethod("Click")) return;
    }
    throw DriverError{"no active button or switch named '" + name + "' is shown"};
  }

  GameApp& app_;
  LiveLane lane_;
  float dt_ = 1.0f / 120.0f;
  // Set by `touch` and `hold`, but not by `lane shoot`, which uses a position of its own.
  Vector2 lastTouch_;
  bool quit_ = false;
};

// Every command of the protocol (docs/driver.md); any other first word is an unknown command.
constexpr Driver::Impl::Command Driver::Impl::kCommands[] = {
    {"quit", 1, "", Phase::kAny, &Impl::Quit},
    {"start", 1, "", Phase::kAny, &Impl::Start},
    {"restart", 1, "", Phase::kStarted, &Impl::Restart},
    {"step", 2, "step N", Phase::kStarted, &Impl::Step},
    {"dt", 2, "dt SECONDS", Phase::kAny, &Impl::FrameTime},
    {"wait", 2, "wait SECONDS", Phase::kStarted, &Impl::Wait},
    {"until", 5, "until PATH OP VALUE SECONDS", Phase::kStarted, &Impl::Until},
    {"touch", 2, "touch down X Y | touch move X Y | touch up", Phase::kStarted, &Impl::Touch},
    {"hold", 2, "hold N [X Y]", Phase::kStarted, &Impl::Hold},
    {"pick", 3, "pick X Y", Phase::kStarted, &Impl::Pick},
    {"visibility", 2, "visibility hidden|visible", Phase::kStarted, &Impl::Visibility},
    {"back", 1, "", Phase::kStarted, &Impl::Back},
    {"press", 2, "press NAME", Phase::kStarted, &Impl::Press},
    {"call", 2, "call CLASS.OPERATION [ARG ...]", Phase::kStarted, &Impl::Call},
    {"get", 2, "get PATH", Phase::kAny, &Impl::Get},
    {"set", 3, "set PATH VALUE", Phase::kAny, &Impl::Set},
    {"tree", 2, "tree PATH [DEPTH]", Phase::kAny, &Impl::Tree},
    {"prefs", 1, "", Phase::kAny, &Impl::Prefs},
    {"sdk", 1, "", Phase::kAny, &Impl::Sdk},
    {"events", 1, "", Phase::kAny, &Impl::Events},
    {"log", 1, "", Phase::kAny, &Impl::EngineLog},
    {"screenshot", 2, "screenshot FILE", Phase::kStarted, &Impl::Screenshot},
    {"hash", 1, "", Phase::kStarted, &Impl::Hash},
    {"lane", 1, "", Phase::kStarted, &Impl::Lane},
    {"lang", 2, "lang LANGUAGE", Phase::kBeforeStart, &Impl::Language},
    {"size", 2, "size WxH", Phase::kAny, &Impl::Size},
    {"clock", 3, "clock SEED fixed|START", Phase::kBeforeStart, &Impl::RunClock},
};

// The count and phase are checked before the handler runs, so handlers may index the words their
// table entry requires and check only optional ones themselves.
bool Driver::Impl::Run(const std::string& line) {
  const Words t = ScriptWords(line);
  if (t.empty()) return true;
  const std::string& cmd = t[0];
  const Command* c = std::find_if(std::begin(kCommands), std::end(kCommands),
                                  [&](const Command& k) { return k.name == cmd; });
  if (c == std::end(kCommands)) throw DriverError{"unknown command '" + cmd + "'"};
  if (t.size() < c->minWords) throw DriverError{std::string("usage: ") + c->usage};
  if (c->phase == Phase::kStarted && !app_.started()) throw DriverError{"'" + cmd + "' needs 'start' first"};
  if (c->phase == Phase::kBeforeStart && app_.started())
    throw DriverError{"'" + cmd + "' must come before 'start'"};
  // Driver::Run has cut the leading blanks, so the command is found at position 0. `press  Play
  // Btn ` leaves "Play Btn". When nothing follows, the search gives npos, and npos + 1 is 0, which
  // clears the string.
  std::string rest = line.substr(line.find(cmd) + cmd.size());
  rest.erase(0, rest.find_first_not_of(" \t"));
  rest.erase(rest.find_last_not_of(" \t\r") + 1);
  (this->*c->run)(t, rest);
  // Comes after the handler, so a line that threw is not noted. Asking started() only now lets the
  // `start` line itself be noted, but not the lines before it.
  if (app_.started()) app_.NoteLine(line);
  if (quit_) return false;
  // Flushed after each line, so a program reading through a pipe gets the answer before it sends
  // the next command.
  if (out_) std::fflush(out_);
  return true;
}

Driver::Driver(GameApp& app) : impl_(std::make_unique<Impl>(app)) {}
// Defined here, where Impl is a complete type, as unique_ptr needs in order to delete it.
Driver::~Driver() = default;

// The driver never closes the stream; the caller keeps it open for as long as it is set.
void Driver::SetOutput(std::FILE* out) { impl_->out_ = out; }

// Accepts lines with Windows endings. Blank lines and those starting with '#' count as done.
// `error` may be null and is written only on failure, so after success it still holds its old
// text.
Driver::Status Driver::Run(std::string_view line, std::string* error) {
  std::string text(line);
  if (!text.empty() && text.back() == '\r') text.pop_back();
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos || text[first] == '#') return Status::kOk;
  try {
    return impl_->Run(text.substr(first)) ? Status::kOk : Status::kQuit;
  } catch (const DriverError& e) {
    // Sends out what the command printed before it failed, ahead of any report the caller makes.
    if (impl_->out_) std::fflush(impl_->out_);
    if (error) *error = e.what;
    return Status::kError;
  }
}

// Splits at the first 'x': "1080x1920" gives 1080 and 1920, while "1080x" and "100x200x300" are
// refused because each part must be a whole number. The outputs may be partly written on failure,
// so use them only when this returns true.
bool ParseScreenSize(std::string_view text, int* width, int* height) {
  const size_t x = text.find('x');
  if (x == std::string_view::npos) return false;
  auto whole = [](std::string_view s, int* out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), *out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && *out >= 16 && *out <= 8192;
  };
  return whole(text.substr(0, x), width) && whole(text.substr(x + 1), height);
}

// Returns 0 at the end of the input or on `quit`, and 2 at the first error, leaving the remaining
// lines unread.
int RunDriver(std::istream& in, GameApp& app) {
  Driver d(app);
  std::string line, error;
  int lineNo = 0;
  while (std::getline(in, line)) {
    // Counts blank and comment lines too, so the reported number matches the script as an editor
    // shows it.
    ++lineNo;
    const Driver::Status status = d.Run(line, &error);
    if (status == Driver::Status::kQuit) break;
    if (status == Driver::Status::kError) {
      std::fprintf(stderr, "error: line %d: %s\n", lineNo, error.c_str());
      return 2;
    }
  }
  // Needed after `quit`, for which Impl::Run returns before its own flush.
  std::fflush(stdout);
  return 0;
}

}  // namespace slabfall
