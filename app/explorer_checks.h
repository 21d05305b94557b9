// What the explorer (app/explorer.h) checks while it plays: the invariants,
// each read from the running game after every game step or after every
// driver line, and the view of the screen it chooses actions from (which
// screens are up, which controls a finger could tap).
//
// Each invariant is named once, in explorer_checks.cpp's table (Invariants()
// lists them), and defined in the comment over the check that reads it, with
// the state it reads. A check that finds its invariant broken records one
// Violation and the run stops there.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace sf {
class Node;
}

namespace slabfall {

class GameApp;

struct InvariantInfo {
  const char* name;
  const char* summary;  // one line, for the explorer's report
};
// Every invariant, in the order they are reported.
const std::vector<InvariantInfo>& Invariants();
bool IsInvariant(std::string_view name);

struct Violation {
  std::string invariant;
  std::string detail;  // what was seen, in the game's own terms
  // The detail without its numbers: two violations of one kind are the same
  // fault seen twice (shrinking keeps to one kind).
  std::string kind;
  int frame = 0;  // Time.frameCount when it was seen
  // Driver lines that show the broken state when appended to the script.
  std::vector<std::string> evidence;
};

// The screens the invariants and the explorer's choices tell apart.
enum class ScreenId {
  kNone,
  kMain,  // the menu, the world map, or the menu over the map
  kSkin,  // the tower preview
  kCannon,
  kABTest,
  kLevelClear,
  kCountinue,
  kPopup,  // the overlays: pop-ups and the coming-soon notice
  kComingSoon,
  kCashMachine,
  kHud,
};
const char* ScreenName(ScreenId id);

struct ScreensUp {
  bool menu = false, map = false, skin = false, cannon = false, abTest = false, levelClear = false,
       countinue = false, popup = false, comingSoon = false, cashMachine = false, settings = false;
  // Full-screen screens up; the menu and the map under it count as one.
  int FullCount() const;
  // The full-screen screen drawn over the others (the highest sorting order), kNone if none.
  ScreenId TopFull() const;
  bool Shown(ScreenId id) const;
  std::string Describe() const;  // "map+menu, cannon"
};
ScreensUp ReadScreens();

// A control a finger could tap now: an active, interactable button or
// switch whose centre the UI would hand to it (nothing drawn over it).
struct Control {
  sf::Node* node = nullptr;
  std::string name;
  sf::Vector2 at;          // its centre, screen pixels from the top left
  bool pressable = false;  // `press NAME` reaches this very node (the first of its name)
  ScreenId owner = ScreenId::kNone;
};
std::vector<Control> TappableControls();
// True when `press NAME` would reach a control a finger could tap now.
bool PressReachesTappable(std::string_view name);

// States a run has reached, for the explorer's report of what it covered.
enum Reached : unsigned {
  kReachedFeverStream = 1u << 0,
  kReachedGather = 1u << 1,
  kReachedSwallow = 1u << 2,
  kReachedBoss = 1u << 3,
  kReachedSlotMachine = 1u << 4,
  kReachedSubLevelClear = 1u << 5,
  kReachedLevelClear = 1u << 6,
  kReachedSkip = 1u << 7,
  kReachedFail = 1u << 8,
  kReachedContinue = 1u << 9,
  kReachedCannonSelection = 1u << 10,
  kReachedTowerPreview = 1u << 11,
  kReachedTestScreen = 1u << 12,
  kReachedPopup = 1u << 13,
  kReachedHidden = 1u << 14,
  kReachedRestart = 1u << 15,
  kReachedCount = 16,
};
// Its name in the report ("fever stream").
const char* ReachedName(unsigned bit);

class Checker {
 public:
  // Invariants named in `off` are not checked.
  Checker(GameApp& app, std::set<std::string> off);

  // Around every driver line the explorer runs; AfterLine runs the checks of
  // whole actions (the controls, the back key, what is drawn over the HUD).
  void BeforeLine(std::string_view line);
  void AfterLine(std::string_view line);
  // After every game step (GameApp::SetStepObserver).
  void AfterStep();

  const std::optional<Violation>& violation() const { return violation_; }
  unsigned reached() const { return reached_; }

 private:
  void Reset();
  bool On(const char* invariant) const;
  void Fail(const char* invariant, std::string detail, std::vector<std::string> evidence = {});
  double Now() const;

  void NoteSkipVideos();
  void CheckEndings();
  void CheckLiveness();
  void CheckShots();
  void CheckFeverLeftovers();
  void CheckRewards();
  void CheckScreens();
  void CheckLabels();
  void CheckControls();
  void CheckBack();
  void CheckOverlap();

  GameApp& app_;
  std::set<std::string> off_;
  std::optional<Violation> violation_;
  unsigned reached_ = 0;

  // ---- what the frame checks carry from frame to frame ----
  int sceneLoads_ = -1;
  bool started_ = false;
  bool wasLive_ = false;             // GameManager.canAcceptCall at the end of the previous step
  int attempt_ = 0;                  // attempts begun since the start
  int feverAttempt_ = -1;            // the attempt whose fever is running; −1 none
  size_t events_ = 0;                // events of the service log already read
  size_t videoEvents_ = 0;           // the same, for the rewarded videos asked for
  int level_ = 0;                    // "CurrentLevel" after the previous step
  std::vector<double> levelUpsDue_;  // game seconds by which a cleared level must have advanced
  std::vector<int> skipsAsked_;      // levels skip videos were asked for on, not yet used
  size_t begins_ = 0;                // events read for continues
  double lastEnding_ = -1;           // game seconds of the latest ending; −1 none
  int endedAttempt_ = -1;            // the attempt that ending ended
  bool feverWindow_ = false;         // between an ending's grace and input opening again
  int prevCounter_ = 0;
  size_t prevBalls_ = 0;
  bool prevFever_ = false;
  int heldFrames_ = 0;      // game steps with a finger held, input open and no shot
  int heldSinceStep_ = 0;   // Time.frameCount when that stretch began
  double stuckSince_ = -1;  // game seconds since the attempt has had no way on
  double gemWrongSince_ = -1, levelWrongSince_ = -1;
  ScreenId topScreen_ = ScreenId::kNone;  // the full-screen screen on top at the last line
  double topSince_ = 0;                   // game seconds since it has been

  // ---- the back key ----
  bool backPending_ = false;
  double backAt_ = 0;                      // game seconds (display seconds while hidden) of the back
  ScreenId backTarget_ = ScreenId::kNone;  // what the back must close
  ScreensUp backBefore_;
};

}  // namespace slabfall
