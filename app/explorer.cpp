// Section index: the pending table · runs (a session: one game, its driver
// and its checker) · what the explorer does (the generator) · shrinking ·
// exploring · printing.
#include "app/explorer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include "app/driver.h"
#include "app/game_app.h"
#include "engine/core/log.h"
#include "engine/store/prefs.h"
#include "flow/game_manager.h"
#include "platform/services/services.h"
#include "presentation/display_settings.h"
#include "shooting/balls_manager.h"
#include "tower/rings_manager.h"

namespace slabfall {

// ---- the pending table ---------------------------------------------------------------------

// PENDING A FIX: invariants that known faults still break, so the suite's
// explorer test leaves them out. Each row is the shrunk script that shows its
// fault (run it with slabfall --headless --fresh --clock-seed 1 --script -,
// or print it with FormatScript). When a fix lands, delete its row:
// the invariant is checked in the suite again, and tests/app/explorer_test.cpp
// fails while a row's script no longer breaks its invariant.
const std::vector<PendingFix> kPendingFix = {
    {"one-full-screen",
     "The tower preview opened before the world map first shows (InitiateGame, 0.1 s after launch) "
     "has the map shown over it",
     "start\npress SkinsBtnAB\nstep 30\n"},
    {"one-full-screen",
     "The tower preview opened while the map plays its level-clear animation: when the animation "
     "ends the menu comes back over the preview",
     "start\nwait 1\npress PlayBtn\npress SkipLevelBtn\nstep 1\nback\nwait 0.5\npress SkinsBtnAB\nwait 3\n"},
    {"top-screen-takes-input",
     "The same: when the map's clear animation ends under the tower preview, shooting is switched on "
     "under it",
     "start\nwait 1\npress PlayBtn\npress SkipLevelBtn\nstep 1\nback\nwait 0.5\npress SkinsBtnAB\nwait 3\n"},
    {"shake-ends-with-attempt",
     "A shake started while the camera rig is switched off (here a fail of a hold taken under the "
     "menu after the preview closed during the map's clear animation) freezes for the next attempt",
     "start\ndt 0.0333333\nstep 5\npress PlayBtn\npress SkipLevelBtn\nstep 7\npress SelectBtn\n"
     "press SkinsBtnAB\nstep 60\nback\nwait 1\nhold 49 540 1140\n"},
    {"shake-ends-with-attempt",
     "With reduce motion on (settings), the Tap variant's gather leaves the camera's shake held "
     "unlimited after its attempt ends",
     "start\nset GameManager.isV112_NoFever false\nset GameManager.isV17_FeverMode_Trigger false\n"
     "set GameManager.isV18_SingleFireTrigger_Tap true\npress SettingsBtn\nhold 71 540 1140\n"
     "press MotionBtn\nstep 120\npress PlayBtn\nstep 45\nhold 39 540 1140\ntouch down 540 1140\n"
     "step 39\nhold 38 540 1140\nhold 321 156 914\n"},
    {"fever-ends-with-attempt",
     "A Trigger fever stream that clears the level leaves \"FEVER!\", the fever particles and the "
     "boost colours up on the level-clear screen",
     "start\nset GameManager.isV112_NoFever false\nset GameManager.isV17_FeverMode_Trigger true\n"
     "hold 13 272 1077\npress PlayBtn\nwait 2\ncall RingsManager.ClearRings\nhold 357 540 1140\n"
     "step 67\nwait 2\nwait 1\nhold 129 540 1140\nhold 35 540 1140\nhold 26 540 1140\n"
     "press FireBallBtn\nwait 5\nstep 116\nstep 45\n"},
    {"held-finger-fires",
     "PLAY on a menu shown over an attempt whose input is already on (here after back on the map, "
     "then the preview and back) restarts input in the middle of a gather: the fever switch stays "
     "on and nothing fires once the bar is full",
     "start\nset GameManager.isV112_NoFever false\nset GameManager.isV17_FeverMode_Trigger false\n"
     "set GameManager.isV17_FeverMode_Auto true\npress PlayBtn\nstep 20\nwait 0.5\nback\nstep 5\n"
     "press SkinsBtnAB\nstep 60\nhold 47 540 1140\nback\nwait 1\n"
     "set BallsManager.barCounter 0.98\npress PlayBtn\nhold 262 540 1140\n"},
    {"back-closes-top",
     "The cannon selection opened over the tower preview while the preview returns to the menu "
     "(the menu back early after the map's clear animation): back closes both",
     "start\nstep 15\nsdk rewarded late\npress PlayBtn\npress SkipLevelBtn\n"
     "sdk rewarded answer success\nback\nwait 0.1\npress SkinsBtnAB\nwait 5\npress BackBtn\n"
     "press TowerSkinBtnNew\nback\nwait 1\n"},
    {"skip-ends-its-own-level",
     "Two taps on the skip button before its video answers skip two levels (the second video's "
     "reward lands on the next level's attempt)",
     "start\nwait 0.1\npress PlayBtn\npress SkipLevelBtn\npress SkipLevelBtn\nstep 1\n"},
};

const std::vector<PendingFix>& PendingFixes() { return kPendingFix; }

// Several rows may show different faults of one invariant, as the two for "one-full-screen" do;
// the set keeps each name once. A name therefore stays pending until its last row is deleted.
std::set<std::string> PendingInvariants() {
  std::set<std::string> out;
  for (const PendingFix& p : kPendingFix) out.insert(p.invariant);
  return out;
}

namespace {

using Clock = std::chrono::steady_clock;

// Measured on the steady clock, so a change of the system time cannot stretch or cut short a time
// limit.
double SecondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// ---- runs ----------------------------------------------------------------------------------

// One game from a fresh start, its driver (output dropped) and its checker.
class Session {
 public:
  // The static state, display settings and log, is put back before the game is built, so nothing
  // from the previous run in this process shows up in this one. The app comes before the driver
  // and the checker because both are built on it. The observer captures this, so a Session has to
  // stay where it was constructed.
  explicit Session(const std::set<std::string>& off) {
    // What a new process would start from.
    DisplaySettings::Reset();
    sf::Log::Clear();
    RunConfig config = FreshHeadlessConfig();
    config.language = "English";
    app_ = std::make_unique<GameApp>(config);
    driver_ = std::make_unique<Driver>(*app_);
    driver_->SetOutput(nullptr);
    checker_ = std::make_unique<Checker>(*app_, off);
    app_->SetStepObserver([this] {
      ++steps_;
      checker_->AfterStep();
    });
  }
  // The driver acts on the app and so goes first. The checker is left to the member destructors,
  // which run after this body, so it is still there if the app steps while closing. The
  // preferences store is replaced last: whatever the app writes on its way out lands in the old
  // store and not in the one the next run finds.
  ~Session() {
    driver_.reset();
    app_.reset();
    sf::PlayerPrefs::SetStore(sf::MakeMemoryStore());
  }

  // False once the run cannot go on: a violation, or a line the driver
  // refused (then *error says which and why).
  bool Run(const std::string& line, std::string* error) {
    // A press stands for a finger's tap: the control must be one a finger
    // could tap now, or the script would show what no player can do.
    if (line.starts_with("press ") && app_->started() &&
        (app_->paused() || !PressReachesTappable(line.substr(6)))) {
      *error = "'" + line + "': no control of that name can be tapped now";
      return false;
    }
    // The checker sees a line in three parts: before it, after every game step it causes (through
    // the step observer), and after it. A refused line never gets its AfterLine, which does no
    // harm because the caller stops there. *error is written only on a refusal, so false with an
    // empty error means a violation.
    checker_->BeforeLine(line);
    std::string why;
    if (driver_->Run(line, &why) == Driver::Status::kError) {
      *error = "'" + line + "': " + why;
      return false;
    }
    checker_->AfterLine(line);
    return !checker_->violation();
  }

  GameApp& app() { return *app_; }
  const std::optional<Violation>& violation() const { return checker_->violation(); }
  unsigned reached() const { return checker_->reached(); }
  long steps() const { return steps_; }

 private:
  std::unique_ptr<GameApp> app_;
  std::unique_ptr<Driver> driver_;
  std::unique_ptr<Checker> checker_;
  // Counts game steps, not lines: one "step 30" line can add many.
  long steps_ = 0;
};

using Action = std::vector<std::string>;

// Loses the borders between actions, so anything that must stay together while shrinking has to be
// grouped before this is called.
std::vector<std::string> Flatten(const std::vector<Action>& actions) {
  std::vector<std::string> lines;
  for (const Action& a : actions) lines.insert(lines.end(), a.begin(), a.end());
  return lines;
}

// ---- what the explorer does -----------------------------------------------------------------

// SplitMix64: the same numbers from a seed on every platform (the standard
// library's distributions are not).
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  // A draw depends only on the seed and on how many draws came before it. Adding, removing or
  // reordering a draw in the Generator therefore changes everything later in the run, and a seed
  // noted earlier no longer plays what it did.
  uint64_t Next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1. For n of 0 or less it gives 0 without drawing, so the sequence does not move
  // on.
  int Below(int n) { return n <= 0 ? 0 : static_cast<int>(Next() % static_cast<uint64_t>(n)); }
  int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }  // both included
  // The top 53 bits, scaled by 2^-53, make a double from 0 up to but not including 1. Chance(0) is
  // thus never true and Chance(1) always is.
  bool Chance(double p) { return static_cast<double>(Next() >> 11) * 0x1.0p-53 < p; }
  // v must not be empty, since index 0 is read even then. The result refers into v: with a braced
  // list, as in Pick<int>({1, 2}), it lives only to the end of the full expression and has to be
  // used there or copied.
  template <class T>
  const T& Pick(const std::vector<T>& v) {
    return v[static_cast<size_t>(Below(static_cast<int>(v.size())))];
  }

 private:
  uint64_t state_;
};

// A fever variant is its flag; the forced trigger variant and the forced
// "no fever" go off first, as tests/shooting/fever_test.cpp switches them.
const std::vector<std::string> kFeverFlags = {
    "isV16_FeverMode",
    "isV17_FeverMode_Auto",
    "isV17_FeverMode_AutoExtended",
    "isV17_FeverMode_Trigger",
    "isV18_SingleFireTrigger_Tap_Btn",
    "isV18_SingleFireTrigger_Instant",
    "isV18_SingleFireTrigger_Tap",
    "isV18_SingleFireTrigger_Instant_Auto",
    "isV110_FeverMode_GoldenBall",
    "isV110_FeverMode_GoldenBallFixedCount",
    "isV112_SwallowFever",
};

// Gives the short form a script line wants: 0.1 becomes "0.1" and 120.0 becomes "120". Six
// significant digits are kept, so whole numbers below a million come out exact and without an
// exponent.
std::string Num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// Writes a run's actions from its seed. Prelude is called once, before the game has started; Next
// is then called after each action has been played, because it reads the live game to decide what
// makes sense. The finger and the page's visibility are not read back but tracked in finger_ and
// hidden_ as actions are handed out, so every action returned must really be played.
class Generator {
 public:
  explicit Generator(uint64_t seed) : rng_(seed) {}

  // Store, services, device, start and the fever flags.
  std::vector<Action> Prelude() {
    std::vector<Action> out;
    // The second chance is drawn only when the first fails, so German comes up in 8% of runs,
    // Japanese in 0.92 * 0.08, about 7.4%, and the rest keep the session's English.
    if (rng_.Chance(0.08))
      out.push_back({"lang German"});
    else if (rng_.Chance(0.08))
      out.push_back({"lang Japanese"});
    if (rng_.Chance(0.12)) {
      out.push_back({"size 1600x900"});
      // Has to follow the size line, since Point works out its positions from these two fields and
      // would otherwise aim by the wrong screen.
      width_ = 1600;
      height_ = 900;
    }
    if (rng_.Chance(0.45)) {
      // A prepared store: the boss (7) and slot-machine (14) levels often.
      static const std::vector<int> kLevels = {1,  2,  3,  6,  7,  7,  7,  8,  13, 14,
                                               14, 14, 15, 20, 21, 27, 28, 35, 42, 49};
      // Repeated entries are the weights: 7 fills 3 of the 20 places, so it is chosen with 0.8 *
      // 3/20 plus 0.2 * 1/60, about 12% of the prepared stores.
      const int level = rng_.Chance(0.8) ? rng_.Pick(kLevels) : rng_.Between(1, 60);
      out.push_back({"prefs set CurrentLevel int " + std::to_string(level)});
      static const std::vector<int> kGems = {0, 25, 49, 50, 120, 300, 1000, 5000};
      if (rng_.Chance(0.5)) out.push_back({"prefs set Gem int " + std::to_string(rng_.Pick(kGems))});
      if (rng_.Chance(0.3))
        out.push_back({"prefs set Lives int " + std::to_string(rng_.Pick<int>({0, 1, 2, 5}))});
      if (rng_.Chance(0.3)) out.push_back({"prefs set FirstTimeGameOpen int 1"});
      if (rng_.Chance(0.15)) out.push_back({"prefs set Haptic int 0"});
      for (const char* toggle :
           {"HomeBtnToggle", "AsMainMenuToggle", "CloudAnimToggle", "FirstWorldToggle", "NewSkinsToggle"})
        if (rng_.Chance(0.08))
          out.push_back({std::string("prefs set ") + toggle + " int " + std::to_string(rng_.Below(2))});
    }
    if (rng_.Chance(0.12)) out.push_back({"sdk rewarded fail"});
    if (rng_.Chance(0.08)) out.push_back({"sdk rewarded unavailable"});
    if (rng_.Chance(0.12)) out.push_back({"sdk rewarded late"});
    if (rng_.Chance(0.08)) out.push_back({"sdk interstitial unavailable"});
    if (rng_.Chance(0.1)) out.push_back({"dt 0.0166667"});
    out.push_back({"start"});
    if (rng_.Chance(0.6)) {
      const std::string& flag = rng_.Pick(kFeverFlags);
      // Kept in a field as well as returned, because a restart repeats these lines, and a run
      // without them never gets the charge action. The trigger variant takes two lines and the
      // others three, as only they have to switch the trigger flag off.
      fever_ = {"set GameManager.isV112_NoFever false"};
      if (flag != "isV17_FeverMode_Trigger")
        fever_.push_back("set GameManager.isV17_FeverMode_Trigger false");
      fever_.push_back("set GameManager." + flag + " true");
      out.push_back(fever_);
    }
    return out;
  }

  // One action from what the game shows now.
  Action Next() {
    GameManager* gm = GameManager::instance;
    BallsManager* balls = BallsManager::instance;
    const bool live = gm && gm->canAcceptCall;
    // True only while the balls manager's current update function is GetInput, that is, while a
    // finger on the screen can do something. Holds and touches weigh more then.
    const bool input = live && balls && balls->thisUpdate == &BallsManager::GetInput;
    const ScreensUp screens = ReadScreens();
    // Nothing can be tapped while the game is hidden, so the list is left empty, which also brings
    // the press weight to zero.
    const std::vector<Control> controls = hidden_ ? std::vector<Control>{} : TappableControls();
    const size_t videos = sf::Services::Get().sdk.OpenRewardedVideos();
    const bool rings = RingsManager::instance && RingsManager::instance->node()->childCount() > 0;
    const bool covered = screens.FullCount() > 0 || screens.popup || screens.comingSoon;
    const ScreenId top = screens.TopFull();
    const bool closable = top == ScreenId::kSkin || top == ScreenId::kCannon || top == ScreenId::kABTest;

    enum Kind {
      kPress,
      kHold,
      kDown,
      kUp,
      kWait,
      kBack,
      kSdk,
      kAnswer,
      kHide,
      kShow,
      kDt,
      kRestart,
      kAim,
      kCharge,
      kTap
    };
    struct Weighted {
      Kind kind;
      double weight;
    };
    // Zero rules an action out in the present state; the other weights matter only relative to
    // their sum. While hidden with no video open, showing has 10 of 15.55, so the game comes back
    // about 64% of the time. In open play with rings, controls, no finger down, no video and no
    // fever variant, a hold has 10 of 27.05, about 37%.
    const std::vector<Weighted> table = {
        {kPress, hidden_ || controls.empty() ? 0.0
                 : covered                   ? 9.0
                                             : 3.0},
        {kHold, hidden_ || finger_ ? 0.0
                : input            ? 10.0
                                   : 2.0},
        {kDown, hidden_ || finger_ ? 0.0
                : input            ? 3.0
                                   : 1.0},
        {kUp, finger_ ? 5.0 : 0.0},
        {kWait, 4},
        {kBack, hidden_ ? 0 : 1.5 + (closable || screens.popup ? 2 : 0)},
        {kSdk, 1},
        {kAnswer, videos > 0 ? 4.0 : 0.0},
        {kHide, hidden_ ? 0 : 0.8},
        {kShow, hidden_ ? 10.0 : 0.0},
        {kDt, 0.3},
        {kRestart, 0.25},
        {kAim, !hidden_ && live && rings ? 2.5 : 0},
        {kCharge, !hidden_ && input && !fever_.empty() ? 1.0 : 0.0},
        {kTap, hidden_ || finger_ ? 0 : 0.7},
    };
    double total = 0;
    for (const Weighted& w : table) total += w.weight;
    // A point is drawn along the summed weights, and the loop walks the table until the point
    // falls inside an entry. The point never goes below zero, so an entry of weight zero cannot be
    // chosen.
    double x = static_cast<double>(rng_.Next() >> 11) * 0x1.0p-53 * total;
    // Stands if rounding carries the point past the last entry; waiting is possible in every
    // state.
    Kind kind = kWait;
    for (const Weighted& w : table) {
      if (x < w.weight) {
        kind = w.kind;
        break;
      }
      x -= w.weight;
    }
    switch (kind) {
      case kPress: {
        // controls has something in it here, because the press weight is zero for an empty list.
        const Control& c = PickControl(controls);
        Action a;
        if (c.pressable) {
          a.push_back("press " + c.name);
        } else if (!finger_) {
          // A control that the press command cannot work is tapped by position instead. That needs
          // the finger to be up; with one already down the action turns into a wait, so a script
          // never holds a second touch down inside the first.
          a = {"touch down " + Num(std::round(c.at.x)) + " " + Num(std::round(c.at.y)), "touch up"};
        } else {
          return Wait();
        }
        a.push_back("step " + std::to_string(rng_.Pick<int>({1, 1, 2, 10, 60, 120})));
        return a;
      }
      case kHold: {
        // A quarter of holds last 1 to 10 frames, 37.5% last 10 to 60 and 37.5% last 60 to 360, so
        // short taps, partial holds and long streams all come up.
        const int frames = rng_.Chance(0.25)  ? rng_.Between(1, 10)
                           : rng_.Chance(0.5) ? rng_.Between(10, 60)
                                              : rng_.Between(60, 360);
        return {"hold " + std::to_string(frames) + " " + Point()};
      }
      case kDown:
        finger_ = true;
        return {"touch down " + Point(), "step " + std::to_string(rng_.Between(1, 120))};
      case kUp:
        finger_ = false;
        return {"touch up", "step " + std::to_string(rng_.Between(1, 30))};
      case kWait:
        return Wait();
      case kBack:
        // Mostly lets the screen change finish; otherwise the next action arrives within a few
        // frames, in the middle of it.
        if (rng_.Chance(0.7)) return {"back", "wait 1"};
        return {"back", "step " + std::to_string(rng_.Between(1, 5))};
      case kSdk: {
        static const std::vector<std::string> kSettings = {
            "sdk rewarded success",       "sdk rewarded fail",           "sdk rewarded available",
            "sdk rewarded unavailable",   "sdk rewarded late",           "sdk rewarded prompt",
            "sdk interstitial available", "sdk interstitial unavailable"};
        return {rng_.Pick(kSettings)};
      }
      case kAnswer:
        return {rng_.Chance(0.7) ? "sdk rewarded answer success" : "sdk rewarded answer fail",
                "step " + std::to_string(rng_.Pick<int>({1, 2, 30}))};
      case kHide:
        hidden_ = true;
        finger_ = false;  // hiding lifts every finger
        return {"visibility hidden", "step " + std::to_string(rng_.Between(1, 240))};
      case kShow:
        hidden_ = false;
        return {"visibility visible", "step " + std::to_string(rng_.Pick<int>({1, 2, 60}))};
      case kDt:
        return {"dt " + rng_.Pick<std::string>({"0.00833333", "0.0166667", "0.0333333", "0.00694444"})};
      case kRestart: {
        hidden_ = false;
        finger_ = false;
        Action a = {"restart"};
        // The run's fever lines are given again so that play after the restart goes on with the
        // same variant. They come after the restart line, an order Pieces relies on.
        a.insert(a.end(), fever_.begin(), fever_.end());
        return a;
      }
      case kAim:
        return {"call RingsManager.ClearRings"};
      case kCharge:
        return {"set BallsManager.barCounter 0.98"};
      case kTap:
        // No frame is stepped between down and up, so the whole tap falls between two game steps.
        return {"touch down " + Point(), "touch up", "step 1"};
    }
    return Wait();
  }

 private:
  // Any control a finger could tap; the skip button less often, or levels
  // would mostly be skipped before anything else happens in them.
  const Control& PickControl(const std::vector<Control>& controls) {
    // The same weighted walk as for the kind of action. With the skip button and three others on
    // show, skip gets 0.25 of 3.25, about 8% instead of a quarter.
    std::vector<double> weights;
    double total = 0;
    for (const Control& c : controls) total += weights.emplace_back(c.name == "SkipLevelBtn" ? 0.25 : 1.0);
    double x = static_cast<double>(rng_.Next() >> 11) * 0x1.0p-53 * total;
    for (size_t i = 0; i < controls.size(); ++i) {
      if (x < weights[i]) return controls[i];
      x -= weights[i];
    }
    // Reached only when rounding leaves the point at the very end. The list must not be empty.
    return controls.back();
  }

  Action Wait() {
    // Four times in ten an exact, small number of frames, to land the next action inside an
    // animation; otherwise a time in seconds, long enough for many of them to end.
    if (rng_.Chance(0.4)) return {"step " + std::to_string(rng_.Pick<int>({1, 2, 3, 7, 15, 40}))};
    return {"wait " + rng_.Pick<std::string>({"0.1", "0.3", "0.5", "1", "2", "3", "5"})};
  }
  // Where a finger goes down: mostly the centre of the play area.
  std::string Point() {
    // On the default 1080 by 2280 screen the centre is "540 1140". The other points keep clear of
    // the edges: x from 108 to 972 and y from 285 to 2052.
    if (rng_.Chance(0.7)) return std::to_string(width_ / 2) + " " + std::to_string(height_ / 2);
    return std::to_string(rng_.Between(width_ / 10, width_ - width_ / 10)) + " " +
           std::to_string(rng_.Between(height_ / 8, height_ - height_ / 10));
  }

  Random rng_;
  std::vector<std::string> fever_;  // the lines that switch this run's fever variant on
  // The screen assumed when the prelude writes no size line.
  int width_ = 1080, height_ = 2280;
  bool finger_ = false;  // a finger is down (touch down without its up)
  bool hidden_ = false;
};

struct RunResult {
  std::vector<Action> actions;
  std::optional<Violation> violation;
  std::string error;
  long steps = 0;
  unsigned reached = 0;
};

// Plays the prelude and then up to `actions` generated actions, stopping at the first violation or
// refused line. The session is made first and outlives the generator, whose Next looks at the game
// through its static instances. Prelude actions are recorded too but do not count towards
// `actions`.
RunResult PlayRun(uint64_t seed, int actions, const std::set<std::string>& off) {
  RunResult r;
  Session s(off);
  Generator g(seed);
  auto play = [&](const Action& a) {
    // Recorded before it is played, so the action that breaks an invariant is part of the result.
    // It is recorded whole, even if the break came before its last line.
    r.actions.push_back(a);
    for (const std::string& line : a)
      if (!s.Run(line, &r.error)) return false;
    return true;
  };
  bool going = true;
  for (const Action& a : g.Prelude())
    if (going) going = play(a);
  // The test of going comes first, so no action is generated from a game that has already stopped.
  for (int i = 0; going && i < actions; ++i) going = play(g.Next());
  r.violation = s.violation();
  r.steps = s.steps();
  r.reached = s.reached();
  return r;
}

// ---- shrinking ----------------------------------------------------------------------------

// Delta debugging (complements first): a sub-list of items that still fails,
// from which no single chunk of the last granularity can be taken away.
template <class T>
std::vector<T> DeltaDebug(std::vector<T> items, const std::function<bool(const std::vector<T>&)>& fails,
                          const std::function<bool()>& outOfTime) {
  // The list is cut into n chunks and each is left out in turn. With 8 items, chunks of 4 are
  // tried, then 2, then 1. A list of fewer than two items comes back as it is, and the empty list
  // is never tried.
  size_t n = 2;
  while (items.size() >= 2 && !outOfTime()) {
    // Rounded up, so the chunks cover the whole list: 5 items with n = 2 give a chunk of 3 and a
    // last one of 2.
    const size_t chunk = (items.size() + n - 1) / n;
    bool reduced = false;
    for (size_t start = 0; start < items.size() && !outOfTime(); start += chunk) {
      std::vector<T> rest(items.begin(), items.begin() + static_cast<long>(start));
      rest.insert(rest.end(), items.begin() + static_cast<long>(std::min(items.size(), start + chunk)),
                  items.end());
      if (fails(rest)) {
        items = std::move(rest);
        // One chunk is gone, so one fewer keeps the chunk size about the same. The scan then
        // starts again from the front, since a chunk that was needed before may no longer be.
        n = std::max<size_t>(n - 1, 2);
        reduced = true;
        break;
      }
    }
    if (!reduced) {
      // At this point chunks of a single item have been tried without success, so no finer cut is
      // left.
      if (n >= items.size()) break;
      n = std::min(items.size(), n * 2);
    }
  }
  return items;
}

// Smaller numbers in the lines that take one (step N, hold N, wait S), each
// tried while the script still fails.
std::vector<std::string> ShrinkNumbers(std::vector<std::string> lines,
                                       const std::function<bool(const std::vector<std::string>&)>& fails,
                                       const std::function<bool()>& outOfTime) {
  for (size_t i = 0; i < lines.size() && !outOfTime(); ++i) {
    std::istringstream words(lines[i]);
    std::string cmd, value, tail;
    words >> cmd >> value;
    // Keeps the rest of the line with its leading space, so for "hold 120 540 1140" the tail is "
    // 540 1140" and the rebuilt line still has its position.
    std::getline(words, tail);
    if (cmd != "step" && cmd != "hold" && cmd != "wait") continue;
    double v = std::strtod(value.c_str(), nullptr);
    const bool whole = cmd != "wait";
    // For "step 120" the tries are 1, 30, 60 and 90; for "wait 5" they are 0.1, 1, 2 and 3. The
    // list is fixed from the first value. Once 30 is accepted v is 30, so 60 and 90 are passed
    // over as no smaller, and a floor of 0 is passed over too.
    for (double smaller : {whole ? 1.0 : 0.1, std::floor(v / 4), std::floor(v / 2), std::floor(v * 3 / 4)}) {
      if (outOfTime()) break;
      if (smaller <= 0 || smaller >= v) continue;
      std::vector<std::string> candidate = lines;
      candidate[i] = cmd + " " + Num(smaller) + tail;
      if (fails(candidate)) {
        lines = std::move(candidate);
        v = smaller;
      }
    }
  }
  return lines;
}

// The lines of the actions as the smallest pieces shrinking may take away:
// single lines, except a fever variant's flag lines, which stay together
// (half a variant is no variant the game has).
std::vector<Action> Pieces(const std::vector<Action>& actions) {
  std::vector<Action> out;
  for (const Action& a : actions) {
    Action flags;
    for (const std::string& line : a) {
      if (line.starts_with("set GameManager.is")) {
        flags.push_back(line);
        continue;
      }
      out.push_back({line});
    }
    // Flag lines come out after the action's other lines. This keeps the order of play only
    // because the actions made here have their flags last, as in a restart.
    if (!flags.empty()) out.push_back(std::move(flags));
  }
  return out;
}

// The shortest script found in `seconds` that breaks v's invariant the same
// way: actions first, then their pieces, then the numbers in the lines.
Finding Shrink(const std::vector<Action>& actions, const Violation& v, double seconds) {
  // Starts as the unshrunk script, so if the final replay does not show the same break, the caller
  // still gets a script that was seen to fail, with shrunk left as it was.
  Finding f;
  f.violation = v;
  f.actions = static_cast<int>(actions.size());
  f.script = Flatten(actions);
  // Only the broken invariant is checked (another one breaking first must
  // not hide it in a candidate), and a candidate counts when it breaks it
  // the same way (Violation::kind): not some other fault of the invariant.
  std::set<std::string> off;
  for (const InvariantInfo& i : Invariants())
    if (v.invariant != i.name) off.insert(i.name);
  const Clock::time_point began = Clock::now();
  // One deadline covers all three stages. It is looked at between replays, so a replay already
  // under way runs to its end and the total can go somewhat past the limit.
  auto outOfTime = [&] { return SecondsSince(began) > seconds; };
  auto fails = [&](const std::vector<std::string>& lines) {
    ++f.replays;
    // Each candidate is replayed in a fresh session. One with a refused line, such as a press
    // whose screen is no longer opened, yields no violation and so is rejected.
    const std::optional<Violation> c = CheckScript(lines, off);
    return c && c->invariant == v.invariant && c->kind == v.kind;
  };
  const std::function<bool(const std::vector<Action>&)> actionsFail = [&](const std::vector<Action>& a) {
    return fails(Flatten(a));
  };
  // Whole actions go first because each success there removes several lines at once, which leaves
  // fewer and shorter replays for the finer stages.
  const std::vector<Action> fewer = DeltaDebug<Action>(actions, actionsFail, outOfTime);
  std::vector<std::string> lines = Flatten(DeltaDebug<Action>(Pieces(fewer), actionsFail, outOfTime));
  lines = ShrinkNumbers(std::move(lines), fails, outOfTime);
  // The violation as the shrunk script shows it, for its evidence.
  if (std::optional<Violation> c = CheckScript(lines, off);
      c && c->invariant == v.invariant && c->kind == v.kind) {
    f.violation = *c;
    f.script = std::move(lines);
    f.shrunk = true;
  }
  return f;
}

}  // namespace

// ---- replaying and exploring ---------------------------------------------------------------------

std::optional<Violation> CheckScript(const std::vector<std::string>& lines, const std::set<std::string>& off,
                                     std::string* error) {
  Session s(off);
  std::string why;
  for (const std::string& line : lines) {
    if (!s.Run(line, &why)) break;
  }
  if (error) *error = why;
  // A refusal counts as no result. Without an error pointer the caller cannot tell it from a
  // script that breaks nothing; with one, an empty string means every line was accepted.
  if (!why.empty()) return std::nullopt;
  return s.violation();
}

PlayedRun PlaySeed(uint64_t seed, int actions, const std::set<std::string>& off) {
  // The lines include the action that stopped the run, so they can be fed to CheckScript as they
  // are.
  RunResult run = PlayRun(seed, actions, off);
  return {Flatten(run.actions), std::move(run.violation), std::move(run.error), run.steps, run.reached};
}

Finding ShrinkScript(const std::vector<std::string>& lines, const Violation& violation, double seconds) {
  // One action a line, except that a run of flag lines is one fever variant.
  std::vector<Action> actions;
  // Whether the line before was a flag line. When it was, actions already holds its group, so
  // back() is valid. Any other line between two flag lines, even a blank one, starts a new group.
  bool flags = false;
  for (const std::string& line : lines) {
    const bool flag = line.starts_with("set GameManager.is");
    if (flag && flags)
      actions.back().push_back(line);
    else
      actions.push_back({line});
    flags = flag;
  }
  return Shrink(Pieces(actions), violation, seconds);
}

ExploreReport Explore(const ExploreOptions& o, std::ostream* log) {
  ExploreReport report;
  const Clock::time_point began = Clock::now();
  double shrinking = 0;
  for (int r = 0;; ++r) {
    // Both limits have to be met: with 3 runs and 10 seconds at least 3 are played, then more
    // until the time is up; with no seconds the count alone decides. Time spent shrinking counts
    // towards the limit, and a run that has begun is finished.
    if (r >= o.runs && (o.seconds <= 0 || SecondsSince(began) >= o.seconds)) break;
    const uint64_t seed = o.seed + static_cast<uint64_t>(r);
    RunResult run = PlayRun(seed, o.actionsPerRun, o.off);
    ++report.runs;
    report.actions += static_cast<long>(run.actions.size());
    report.steps += run.steps;
    for (unsigned i = 0; i < kReachedCount; ++i)
      if (run.reached & (1u << i)) ++report.reached[i];
    if (!run.error.empty()) {
      // A refused line is reported apart from violations and is not shrunk, since there is no
      // broken invariant to shrink towards.
      report.errors.push_back("seed " + std::to_string(seed) + ": " + run.error);
      if (log) *log << "explorer: seed " << seed << ": the driver refused " << run.error << "\n";
      continue;
    }
    if (!run.violation) continue;
    const std::string& name = run.violation->invariant;
    // The count before this run. With shrinkPerInvariant at 1, the first break of an invariant has
    // seen = 0 and becomes a finding; later ones are only counted and logged.
    const int seen = report.violations[name]++;
    if (log)
      *log << "explorer: seed " << seed << ": " << name << " broken after " << run.actions.size()
           << " actions: " << run.violation->detail << "\n";
    if (seen >= o.shrinkPerInvariant) continue;
    const Clock::time_point shrinkBegan = Clock::now();
    Finding f;
    if (o.shrink) {
      f = Shrink(run.actions, *run.violation, o.shrinkSeconds);
    } else {
      // With shrinking off a finding is still made, holding the full script of the run.
      f.violation = *run.violation;
      f.actions = static_cast<int>(run.actions.size());
      f.script = Flatten(run.actions);
    }
    f.seed = seed;
    shrinking += SecondsSince(shrinkBegan);
    if (log)
      *log << "explorer: seed " << seed << ": " << name << ": " << (f.shrunk ? "shrunk" : "not shrunk")
           << " from " << Flatten(run.actions).size() << " lines to " << f.script.size() << " in "
           << f.replays << " replays:\n"
           << FormatScript(f.script, f.violation) << std::flush;
    report.findings.push_back(std::move(f));
  }
  // Leaves the shrinking time out, so the speeds worked out from it describe play alone.
  report.wallSeconds = SecondsSince(began) - shrinking;
  return report;
}

// ---- printing -------------------------------------------------------------------------------

std::string FormatScript(const std::vector<std::string>& lines, const Violation& violation) {
  // The quoted EOF keeps the shell from expanding anything in the script lines, so they reach the
  // program exactly as played.
  std::string out = "build/release/slabfall --headless --fresh --script - <<'EOF'\n";
  // The explorer's device: English unless the script picks a language, and
  // the clock seeded with 1 (FreshHeadlessConfig), as --clock-seed 1 would.
  if (std::none_of(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("lang "); }))
    out += "lang English\n";
  out += "clock 1 fixed\n";
  for (const std::string& l : lines) out += l + "\n";
  // The violation goes in as a # comment, which the driver skips. The evidence lines are added as
  // they stand and run after the script, so each must be a line the driver accepts.
  out += "# " + violation.invariant + ": " + violation.detail + "\n";
  for (const std::string& e : violation.evidence) out += e + "\n";
  out += "EOF\n";
  return out;
}

std::vector<std::string> ScriptLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // Lets a script saved with Windows line ends through: a \r left on would become part of the
    // line's last word. Blank lines are kept, and a final newline adds no extra line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

}  // namespace slabfall
