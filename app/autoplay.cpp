#include "app/autoplay.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/input/input.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/ui/button.h"
#include "flow/game_manager.h"
#include "flow/level_manager.h"
#include "flow/prefs_keys.h"
#include "platform/services/services.h"
#include "presentation/hud_manager.h"
#include "rewards/cash_machine.h"
#include "screens/cannon_selection_screen.h"
#include "screens/countinue_screen.h"
#include "shooting/ball_element.h"
#include "shooting/ball_templates.h"
#include "shooting/balls_manager.h"
#include "shooting/tank_animation.h"
#include "tower/rings_manager.h"

using sf::Node;
using sf::Vector3;

namespace slabfall {

namespace {

constexpr float kFrame = 1.0f / 120.0f;  // seconds, the headless frame
// The sphere cast is this much wider than the ball, and the rings are also
// tried this many frames early and late, for the error of a turning speed
// measured over one frame.
constexpr float kCastMargin = 0.1f;
constexpr int kTimingSlackFrames = 3;
constexpr double kContinueAfter = 2.1;  // seconds after a fail: the continue screen is up
constexpr double kBuildTimeout = 5.0;   // seconds for a level to be built
const Vector3 kFlightEnd{0, 0, 11};     // the flight's end under the ball holder

GameManager* Flow() { return GameManager::instance; }

// Degrees from a to b the short way, in (−180, 180].
float DeltaAngle(float a, float b) {
  float d = std::fmod(b - a, 360.0f);
  if (d > 180.0f) d -= 360.0f;
  if (d <= -180.0f) d += 360.0f;
  return d;
}

// Distance along a ray (unit dir, in the xz plane) to where it first meets
// the circle of radius r about c; negative when it does not.
float RayCircle(Vector3 origin, Vector3 dir, Vector3 c, float r) {
  const float ox = origin.x - c.x, oz = origin.z - c.z;
  const float dx = dir.x, dz = dir.z;
  const float a = dx * dx + dz * dz;
  if (a < 1e-8f) return -1;
  const float b = 2 * (ox * dx + oz * dz);
  const float cc = ox * ox + oz * oz - r * r;
  const float disc = b * b - 4 * a * cc;
  if (disc < 0) return -1;
  const float root = std::sqrt(disc);
  const float near = (-b - root) / (2 * a);
  if (near >= 0) return near;
  const float far = (-b + root) / (2 * a);
  return far >= 0 ? far : -1;
}

class Bot {
 public:
  Bot(GameApp& app, const AutoplayLimits& limits) : app_(app), limits_(limits) {}

  struct Result {
    bool cleared = false;
    int subLevels = 0;
    int fails = 0;
    double seconds = 0;
    int64_t score = 0;
  };

  Result PlayLevel();

 private:
  double Now() const { return app_.engine().time.time; }
  void Frame();
  void Wait(double seconds);
  void FingerDown();
  void FingerUp();
  // Holds or lifts the finger for the shot the next frames may bring.
  void Steer();
  // Whether a ball fired leadFrames frames from now flies past every arc.
  bool PathClear(int leadFrames);
  bool CastHitsObstacle(Vector3 origin, Vector3 dir, float distance) const;
  // Turning speed of every ring, degrees per second, from the last frame.
  void ObserveRings();
  // True once the level is under way: play pressed, or input started without it.
  bool PressPlay();
  // Presses a continue option; false when none can be taken.
  bool Continue();
  void GiveUp();
  void NextLevel();
  bool LevelBuilt() const;

  GameApp& app_;
  AutoplayLimits limits_;
  bool down_ = false;  // the finger is (or will be, next frame) on the screen
  struct RingWatch {
    float yaw = 0;
    float speed = 0;  // degrees per second
    bool seen = false;
  };
  std::unordered_map<const Node*, RingWatch> rings_;
};

void Bot::Frame() {
  app_.Frame(kFrame);
  ObserveRings();
}

void Bot::Wait(double seconds) {
  const double until = Now() + seconds - 1e-9;
  while (Now() < until) Frame();
}

void Bot::FingerDown() {
  const auto& d = app_.engine().device;
  sf::Input::Queue({sf::PointerInput::Kind::Down, 0, {d.screenWidth * 0.5f, d.screenHeight * 0.5f}});
  down_ = true;
}

void Bot::FingerUp() {
  if (!down_) return;
  const auto& d = app_.engine().device;
  sf::Input::Queue({sf::PointerInput::Kind::Up, 0, {d.screenWidth * 0.5f, d.screenHeight * 0.5f}});
  down_ = false;
}

void Bot::ObserveRings() {
  RingsManager* rm = RingsManager::instance;
  if (!rm) return;
  std::unordered_map<const Node*, RingWatch> next;
  for (const auto& ring : rm->node()->children()) {
    RingWatch w;
    w.yaw = ring->localEulerAngles().y;
    auto it = rings_.find(ring.get());
    if (it != rings_.end()) {
      w.speed = DeltaAngle(it->second.yaw, w.yaw) / kFrame;
      w.seen = true;
    }
    next[ring.get()] = w;
  }
  rings_ = std::move(next);
}

bool Bot::CastHitsObstacle(Vector3 origin, Vector3 dir, float distance) const {
  const int mask = sf::LayerMask::GetMask({"Ignore Raycast"});
  const float radius = kBallRadius + kCastMargin;
  // Near-miss slots share the layer: step past each and cast on.
  for (int i = 0; i < 16 && distance > 0; ++i) {
    sf::RaycastHit hit;
    if (!sf::Physics::SphereCast(origin, radius, dir, &hit, distance, mask)) return false;
    Node* n = hit.node();
    if (n && n->CompareTag("Border")) return true;
    const float step = hit.distance + 0.02f;
    origin = origin + dir * step;
    distance -= step;
  }
  return false;
}

bool Bot::PathClear(int leadFrames) {
  BallsManager* bm = BallsManager::instance;
  TankAnimation* cannon = TankAnimation::instance;
  RingsManager* rm = RingsManager::instance;
  if (!bm || !cannon || !rm) return true;
  TankElement* tank = cannon->CurrentTank.get();
  const Vector3 muzzle = tank && tank->FirePos ? tank->FirePos->position() : cannon->node()->position();
  const Vector3 end = bm->node()->TransformPoint(kFlightEnd);
  Vector3 dir = end - muzzle;
  const float length = dir.magnitude();
  if (length < 1e-4f) return true;
  dir = dir * (1.0f / length);

  // Each ring is met when the ball has flown to its band: the time to that
  // point sets how far the ring turns meanwhile.
  struct Ahead {
    Node* ring;
    sf::Quaternion rotation;
    float seconds;
    float speed;
  };
  std::vector<Ahead> ahead;
  for (const auto& ring : rm->node()->children()) {
    auto it = rings_.find(ring.get());
    if (it == rings_.end() || !it->second.seen || !ring->activeInHierarchy()) continue;
    // The band's radius, from any obstacle trigger of the ring.
    float radius = -1;
    for (const auto& arc : ring->children()) {
      for (const auto& slot : arc->children())
        if (slot->childCount() > 0) {
          Vector3 p = slot->GetChild(0)->position() - ring->position();
          radius = std::sqrt(p.x * p.x + p.z * p.z);
          break;
        }
      if (radius > 0) break;
    }
    if (radius <= 0) continue;
    const float s = RayCircle(muzzle, dir, ring->position(), radius);
    if (s < 0) continue;
    ahead.push_back(
        {ring.get(), ring->localRotation(), s / BallElement::kSpeed + leadFrames * kFrame, it->second.speed});
  }

  bool blocked = false;
  for (int slack = -kTimingSlackFrames; slack <= kTimingSlackFrames && !blocked;
       slack += kTimingSlackFrames) {
    for (const Ahead& a : ahead) {
      const float turn = a.speed * (a.seconds + slack * kFrame);
      a.ring->SetLocalRotation(sf::Quaternion::Euler({0, turn, 0}) * a.rotation);
    }
    blocked = CastHitsObstacle(muzzle, dir, length);
    for (const Ahead& a : ahead) a.ring->SetLocalRotation(a.rotation);
  }
  return !blocked;
}

void Bot::Steer() {
  BallsManager* bm = BallsManager::instance;
  const bool shooting = bm && bm->HandlerName() == "GetInput";
  if (!shooting) {
    FingerUp();
    return;
  }
  const bool ballsLeft = bm->counter < static_cast<int32_t>(bm->BallsList.size());
  // GetInput takes 1 off the timer before it looks; a shot leaves at <= 0.
  const bool shotNextFrame = ballsLeft && bm->timer - 1 <= 0;
  const bool shotInTwoFrames = ballsLeft && bm->timer - 2 <= 0;
  if (!down_) {
    if (shotNextFrame && PathClear(0)) FingerDown();
    return;
  }
  // A shot next frame is committed already; a lift now prevents the one after.
  if (!shotNextFrame && shotInTwoFrames && !PathClear(1)) FingerUp();
}

bool Bot::LevelBuilt() const {
  GameManager* gm = Flow();
  LevelManager* lm = LevelManager::instance;
  return gm && gm->canAcceptCall && lm && lm->subLevelCount > 0;
}

// Clicks the button of the first active node of that name, as a tap on it
// would; false when no such button is shown or it takes no presses.
bool PressButton(const std::string& name) {
  std::vector<Node*> stack;
  const auto& roots = sf::Engine::Get().roots();
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back(it->get());
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (!n->activeSelf() || n->destroyQueued()) continue;
    if (n->name() == name)
      if (auto* b = n->GetComponent<sf::Button>(); b && b->IsInteractable()) return b->Click();
    for (auto it = n->children().rbegin(); it != n->children().rend(); ++it) stack.push_back(it->get());
  }
  return false;
}

bool Bot::PressPlay() {
  // The cannon selection (it opens after the first level) is left as it is.
  if (CannonSelectionScreen* selection = CannonSelectionScreen::Instance(); selection && selection->IsShown())
    PressButton("BackBtn");
  if (PressButton("PlayBtn")) return true;
  // No play button shown: start as it would once the tower and camera are
  // ready; while the world map still plays its animation nothing starts, and
  // the bot tries again on a later frame.
  if (GameManager* gm = Flow()) gm->StartGameFromMenu();
  return BallsManager::instance && !BallsManager::instance->HandlerName().empty();
}

bool Bot::Continue() {
  // A free video first; a saved life when no video can be shown.
  if (sf::Services::Get().sdk.IsRewardedVideoAvailable() && PressButton("CountinueBtn")) return true;
  return SavedKeys::Lives.Get() > 0 && PressButton("CountinueLivesBtn");
}

void Bot::GiveUp() {
  // The continue screen's give-up: the run's score goes, the same level is
  // built again. Without the screen up (the bot gave up mid-play), the same
  // operation its button calls.
  if (PressButton("CloseBtn")) return;
  if (CountinueScreen::instance) CountinueScreen::instance->CloseBtn();
}

void Bot::NextLevel() {
  // The level-clear screen is up from the moment the level number is raised.
  // (A skip-level clear shows no screen and has started the next level already.)
  PressButton("NextLevelBtn");
}

Bot::Result Bot::PlayLevel() {
  Result result;
  const int level = SavedKeys::CurrentLevel.Get();
  const double start = Now();
  while (!LevelBuilt() && Now() - start < kBuildTimeout) Frame();

  int failsSeen = SavedKeys::GetDestroyedCounter.Get();
  bool playPressed = false;
  int lastHits = -1, lastSubLevel = -1;
  double lastProgress = Now();
  while (Now() - start < limits_.maxLevelSeconds) {
    if (SavedKeys::CurrentLevel.Get() != level) {
      FingerUp();
      result.cleared = true;
      result.seconds = Now() - start;
      result.subLevels = LevelManager::instance ? LevelManager::instance->subLevelCount : 0;
      result.score = Flow() ? Flow()->score : 0;
      NextLevel();
      return result;
    }
    if (SavedKeys::GetDestroyedCounter.Get() != failsSeen) {
      failsSeen = SavedKeys::GetDestroyedCounter.Get();
      result.fails += 1;
      FingerUp();
      Wait(kContinueAfter);
      if (result.fails > limits_.maxFailsPerLevel || !Continue()) break;
      continue;
    }
    if (!playPressed && LevelBuilt()) playPressed = PressPlay();
    // After a boss the slot machine waits for one tap of its own.
    if (CashMachine::instance && CashMachine::instance->thisUpdate) {
      FingerUp();
      Frame();
      FingerDown();
      Frame();
      FingerUp();
      continue;
    }
    Steer();
    Frame();
    // No hit and no new sub-level for a long while: the level cannot be won
    // from here (every ball spent, or the reward out of reach).
    const int hits = HUD_Manager::instance ? HUD_Manager::instance->hitCount : 0;
    const int sub = LevelManager::instance ? LevelManager::instance->currentPatternNo : 0;
    if (hits != lastHits || sub != lastSubLevel) {
      lastHits = hits;
      lastSubLevel = sub;
      lastProgress = Now();
    } else if (Now() - lastProgress > limits_.maxSecondsWithoutProgress) {
      break;
    }
  }
  FingerUp();
  Frame();
  GiveUp();
  return result;
}

std::string FormatResult(int level, const Bot::Result& r) {
  if (!r.cleared) return "level " + std::to_string(level) + ": given up";
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", r.seconds);
  return "level " + std::to_string(level) + ": cleared, " + std::to_string(r.subLevels) +
         (r.subLevels == 1 ? " sub-level, " : " sub-levels, ") + std::to_string(r.fails) +
         (r.fails == 1 ? " fail, " : " fails, ") + seconds + " s game time, score " + std::to_string(r.score);
}

}  // namespace

int RunAutoplay(GameApp& app, int levels) { return RunAutoplay(app, levels, std::cout); }

int RunAutoplay(GameApp& app, int levels, std::ostream& out, const AutoplayLimits& limits) {
  app.Start();
  Bot bot(app, limits);
  int status = 0;
  for (int n = 0; n < levels; ++n) {
    const int level = SavedKeys::CurrentLevel.Get();
    const Bot::Result r = bot.PlayLevel();
    out << FormatResult(level, r) << std::endl;
    if (!r.cleared) status = 1;
  }
  return status;
}

}  // namespace slabfall
