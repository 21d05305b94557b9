#include "app/autoplay.h"

#include "app/lane_probe.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/replay.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/input/input.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/ui/button.h"
#include "flow/game_manager.h"
#include "flow/level_manager.h"
#include "platform/services/services.h"
#include "presentation/hud_manager.h"
#include "rewards/cash_machine.h"
#include "screens/cannon_selection_screen.h"
#include "screens/countinue_screen.h"
#include "services/prefs_keys.h"
#include "shooting/ball_element.h"
#include "shooting/ball_templates.h"
#include "shooting/balls_manager.h"
#include "shooting/tank_animation.h"
#include "tower/rings_manager.h"
#include "tower/rotate_ring_editor.h"

using sf::Node;
using sf::Vector3;

namespace slabfall {

namespace {

constexpr float kFrame = 1.0f / 120.0f;  // seconds, the headless frame
// The sphere cast is this much wider than the ball, and the rings are also
// tried this many frames early and late, for the error of a turning speed
// measured over one frame.
constexpr float kCastMargin = 0.1f;
constexpr float kExactCastMargin = 0.04f;  // rings turned to where they will be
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

// Distances along a ray (unit dir, in the xz plane) to where it enters and
// leaves the circle of radius r about c (negative: behind the origin);
// false when it misses the circle.
bool RayCircle(Vector3 origin, Vector3 dir, Vector3 c, float r, float* near, float* far) {
  const float ox = origin.x - c.x, oz = origin.z - c.z;
  const float dx = dir.x, dz = dir.z;
  const float a = dx * dx + dz * dz;
  if (a < 1e-8f) return false;
  const float b = 2 * (ox * dx + oz * dz);
  const float cc = ox * ox + oz * oz - r * r;
  const float disc = b * b - 4 * a * cc;
  if (disc < 0) return false;
  const float root = std::sqrt(disc);
  *near = (-b - root) / (2 * a);
  *far = (-b + root) / (2 * a);
  return true;
}

class Bot {
 public:
  Bot(GameApp& app, const AutoplayLimits& limits, const AutoplayOptions& options)
      : app_(app), limits_(limits), options_(options) {}

  struct Result {
    bool cleared = false;
    int subLevels = 0;
    int fails = 0;
    double seconds = 0;
    int64_t score = 0;
    std::string why = "out of time";  // when not cleared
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
  // Whether a ball fired `lead` frames from now (1: the next frame) passes:
  // by the lane model, else by the physics queries.
  bool Safe(int lead);
  // The physics queries' answer for a ball fired leadFrames frames after the
  // next one.
  bool PathClear(int leadFrames);
  // Once per sub-level, when its rings are built: the figures (options).
  void LookAtLane();
  enum class CastResult { kClear, kObstacle, kTarget };
  // A ball-sized sphere along the path: what it meets first that matters.
  CastResult Cast(Vector3 origin, Vector3 dir, float distance, float margin) const;
  // Every ring's yaw this frame, into its history.
  void ObserveRings();
  // True once the level is under way: play pressed, or input started without it.
  bool PressPlay();
  // Presses a continue option; false when none can be taken.
  bool Continue();
  void GiveUp();
  void NextLevel();
  bool LevelBuilt() const;
  // A button press or operation call of the bot, as a driver line would make
  // it, so that a recorded session of the bot replays.
  bool Press(const std::string& name);
  void Call(const std::string& line);

  GameApp& app_;
  AutoplayLimits limits_;
  AutoplayOptions options_;
  LiveLane lane_;
  std::vector<sf::Ref<Node>> looked_;  // the ring nodes last looked at
  bool down_ = false;                  // the finger is (or will be, next frame) on the screen
  // One ring's turning as seen frame by frame: its yaw, unwrapped (beyond
  // ±180), for the last kHistory frames, and the cycle after which its
  // turning repeats, so its yaw any time ahead is read off one cycle back.
  struct RingWatch {
    static constexpr int kHistory = 120 * 40;  // frames
    std::vector<float> yaw = std::vector<float>(kHistory);
    int64_t frames = 0;  // observed so far (the last is at index (frames - 1) % kHistory)
    float raw = 0;       // the last local yaw as read, degrees
    double unwrapped = 0;
    float speed = 0;      // degrees per second over the last frame
    int period = 0;       // frames of one cycle, once confirmed; 0 unknown
    float duration = -1;  // the motion's step duration and type when observed:
    int type = -1;        // a change starts the history afresh
    bool alive = false;   // seen this frame

    float At(double frame) const;  // unwrapped yaw at a past frame (fractional)
    void Observe(float localYaw, float stepDuration, int motionType, double cycleSeconds);
    // Degrees the ring turns in the next `ahead` frames; false when its
    // cycle is not known (or the ring is not keeping to it right now).
    bool Turn(double ahead, float* degrees) const;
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

float Bot::RingWatch::At(double frame) const {
  const double lo = std::floor(frame);
  const auto idx = [](int64_t f) { return static_cast<size_t>(f % kHistory); };
  const float a = yaw[idx(static_cast<int64_t>(lo))];
  const float b = yaw[idx(static_cast<int64_t>(lo) + 1)];
  return a + (b - a) * static_cast<float>(frame - lo);
}

void Bot::RingWatch::Observe(float localYaw, float stepDuration, int motionType, double cycleSeconds) {
  if (stepDuration != duration || motionType != type) {
    frames = 0;
    period = 0;
    duration = stepDuration;
    type = motionType;
  }
  if (frames == 0) {
    unwrapped = localYaw;
    speed = 0;
  } else {
    const float d = DeltaAngle(raw, localYaw);
    unwrapped += d;
    speed = d / kFrame;
  }
  raw = localYaw;
  yaw[static_cast<size_t>(frames % kHistory)] = static_cast<float>(unwrapped);
  ++frames;

  // The cycle: the nominal one in whole frames, give or take the frame a
  // chained step loses at each hand-over, confirmed by the last second of
  // turning matching the second one cycle earlier.
  const double nominal = cycleSeconds / kFrame;
  if (nominal < 2 || frames % 30 != 0 || frames < static_cast<int64_t>(nominal) + 130) return;
  const int window = 120;
  int best = 0;
  double bestError = 1e9;
  for (int p = static_cast<int>(nominal) - 3; p <= static_cast<int>(nominal) + 4; ++p) {
    if (p < 2 || frames < p + window + 2 || p + window + 2 > kHistory) continue;
    double error = 0;
    const int64_t now = frames - 1;
    for (int i = 0; i < window; ++i) {
      const double v = At(static_cast<double>(now - i)) - At(static_cast<double>(now - i - 1));
      const double w = At(static_cast<double>(now - i - p)) - At(static_cast<double>(now - i - p - 1));
      error += std::fabs(v - w);
    }
    if (error < bestError) {
      bestError = error;
      best = p;
    }
  }
  period = best > 0 && bestError < 0.02 * window ? best : 0;
}

bool Bot::RingWatch::Turn(double ahead, float* degrees) const {
  if (period <= 0) return false;
  const int64_t now = frames - 1;
  // Still keeping to the cycle: this frame turned as the frame a cycle ago did.
  const double v = At(static_cast<double>(now)) - At(static_cast<double>(now - 1));
  const double w = At(static_cast<double>(now - period)) - At(static_cast<double>(now - period - 1));
  if (std::fabs(v - w) > 0.05) return false;
  const int64_t cycles = static_cast<int64_t>(std::ceil(ahead / period));
  const double back = static_cast<double>(cycles * period);
  if (back + 1 > std::min<int64_t>(frames - 1, kHistory - 2)) return false;
  const double from = static_cast<double>(now) - back;
  *degrees = At(from + ahead) - At(from);
  return true;
}

void Bot::ObserveRings() {
  RingsManager* rm = RingsManager::instance;
  if (!rm) return;
  for (auto& [node, w] : rings_) w.alive = false;
  for (const auto& ring : rm->node()->children()) {
    RingWatch& w = rings_[ring.get()];
    const auto* motion = ring->GetComponent<RotateRing_Editor>();
    w.Observe(ring->localEulerAngles().y, motion ? motion->duration : 0, motion ? motion->myRotationType : 0,
              motion ? motion->CycleSeconds() : 0);
    w.alive = true;
  }
  for (auto it = rings_.begin(); it != rings_.end();)
    it = it->second.alive ? std::next(it) : rings_.erase(it);
}

Bot::CastResult Bot::Cast(Vector3 origin, Vector3 dir, float distance, float margin) const {
  const int mask = sf::LayerMask::GetMask({"Ignore Raycast", "Default"});
  const float radius = kBallRadius + margin;
  // Near-miss slots, gems and balls in flight let a ball by: step past each
  // and cast on. The tower, a boss pillar or a chest stop it.
  for (int i = 0; i < 32 && distance > 0; ++i) {
    sf::RaycastHit hit;
    if (!sf::Physics::SphereCast(origin, radius, dir, &hit, distance, mask)) return CastResult::kClear;
    if (Node* n = hit.node()) {
      if (n->CompareTag("Border")) return CastResult::kObstacle;
      if (n->CompareTag("Base") || n->CompareTag("BossPillar") || n->CompareTag("TreasureBox"))
        return CastResult::kTarget;
    }
    const float step = hit.distance + 0.02f;
    origin = origin + dir * step;
    distance -= step;
  }
  return CastResult::kClear;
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

  // Each ring is met where the ball crosses its band, on the way in and (past
  // a boss's pillars, say) on the way out; the time to each crossing sets how
  // far the ring turns meanwhile. The path is cast in pieces, one around
  // each crossing, with every ring turned to the moment of that crossing.
  struct Ring {
    Node* node;
    const RingWatch* watch;
    sf::Quaternion rotation;
  };
  struct Crossing {
    float distance;
    float seconds;  // from now until the ball is there
  };
  std::vector<Ring> rings;
  std::vector<Crossing> crossings;
  for (const auto& ring : rm->node()->children()) {
    auto it = rings_.find(ring.get());
    if (it == rings_.end() || it->second.frames < 2 || !ring->activeInHierarchy()) continue;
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
    float near = -1, far = -1;
    if (!RayCircle(muzzle, dir, ring->position(), radius, &near, &far)) continue;
    rings.push_back({ring.get(), &it->second, ring->localRotation()});
    for (float d : {near, far})
      if (d >= 0 && d <= length) crossings.push_back({d, d / BallElement::kSpeed + leadFrames * kFrame});
  }
  std::sort(crossings.begin(), crossings.end(),
            [](const Crossing& x, const Crossing& y) { return x.distance < y.distance; });
  if (crossings.empty()) crossings.push_back({0, leadFrames * kFrame});

  // Rings whose cycle is known are turned to where they will really be; the
  // others by their speed of the last frame, with slack either way and a
  // wider ball, since eased turning speeds up and slows.
  bool exact = true;
  for (const Ring& r : rings)
    for (const Crossing& c : crossings) {
      float unused = 0;
      exact = exact && r.watch->Turn(c.seconds / kFrame, &unused);
    }
  const int slackFrames = exact ? 1 : kTimingSlackFrames;
  const float margin = exact ? kExactCastMargin : kCastMargin;
  for (int slack = -slackFrames; slack <= slackFrames; slack += std::max(1, slackFrames)) {
    for (size_t k = 0; k < crossings.size(); ++k) {
      const float from = k == 0 ? 0 : (crossings[k - 1].distance + crossings[k].distance) * 0.5f;
      const float to =
          k + 1 == crossings.size() ? length : (crossings[k].distance + crossings[k + 1].distance) * 0.5f;
      const double frames = crossings[k].seconds / kFrame + slack;
      for (const Ring& r : rings) {
        float turn = 0;
        if (!r.watch->Turn(frames, &turn)) turn = r.watch->speed * static_cast<float>(frames * kFrame);
        r.node->SetLocalRotation(sf::Quaternion::Euler({0, turn, 0}) * r.rotation);
      }
      const CastResult hit = Cast(muzzle + dir * from, dir, to - from, margin);
      for (const Ring& r : rings) r.node->SetLocalRotation(r.rotation);
      if (hit == CastResult::kObstacle) return false;
      if (hit == CastResult::kTarget) break;  // the ball stops there
    }
  }
  return true;
}

bool Bot::Safe(int lead) {
  if (const std::optional<bool> open = LiveLanePasses(lane_, lead)) return *open;
  return PathClear(lead - 1);
}

void Bot::LookAtLane() {
  if (!options_.lookAtLanes && !options_.clearRings) return;
  // Looked at once shooting is on: the cannon stands as it shoots (on the
  // menu it looks about).
  BallsManager* bm = BallsManager::instance;
  if (!bm || bm->HandlerName() != "GetInput") return;
  if (!UpdateLiveLane(&lane_)) return;
  std::vector<sf::Ref<Node>> rings;
  for (const LiveLane::Ring& r : lane_.rings) {
    if (!r.moving) return;  // sinking: looked at while they turned
    rings.push_back(r.node);
  }
  if (rings.size() == looked_.size() && std::equal(rings.begin(), rings.end(), looked_.begin(),
                                                   [](const auto& a, const auto& b) { return a.Same(b); }))
    return;
  looked_ = rings;
  LevelManager* lm = LevelManager::instance;
  if (options_.lookAtLanes) {
    SubLevelLook look;
    look.level = SavedKeys::CurrentLevel.Get();
    look.subLevel = lm ? lm->currentPatternNo : 0;
    look.subLevels = lm ? lm->subLevelCount : 0;
    const PresetPattern* pattern =
        lm && look.subLevel >= 0 && look.subLevel < static_cast<int>(lm->SelectedPatterns.size())
            ? lm->SelectedPatterns[static_cast<size_t>(look.subLevel)].get()
            : nullptr;
    std::vector<LaneRingSpec> specs;
    for (size_t i = 0; i < lane_.rings.size(); ++i) {
      const Parts* part = pattern && i < pattern->RingList.size() ? &pattern->RingList[i] : nullptr;
      look.tiers.push_back(part ? part->rotationType : 0);
      look.durations.push_back(part ? part->rotationDuration : 0);
      look.drawn.push_back(lane_.rings[i].motion);
      specs.push_back({lane_.model->rings()[i], look.tiers.back(), look.durations.back()});
    }
    look.exact = lane_.model->Figures();
    look.spread = SpreadOverDraws(specs, look.level, lane_.shot, options_.spreadDraws);
    if (options_.onLook) options_.onLook(look);
  }
  if (options_.clearRings && RingsManager::instance) {
    RingsManager::instance->ClearRings();
    lane_ = {};
  }
}

void Bot::Steer() {
  LookAtLane();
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
    if (shotNextFrame && Safe(1)) FingerDown();
    return;
  }
  // A shot next frame is committed already (it was judged when it was two
  // frames off); a lift now prevents the one after it.
  if (!shotNextFrame && shotInTwoFrames && !Safe(2)) FingerUp();
}

bool Bot::LevelBuilt() const {
  GameManager* gm = Flow();
  LevelManager* lm = LevelManager::instance;
  return gm && gm->canAcceptCall && lm && lm->subLevelCount > 0;
}

// Clicks the button of the first active node of that name, as a tap on it
// would; false when no such button is shown or it takes no presses.
Node* PressButton(const std::string& name) {
  std::vector<Node*> stack;
  const auto& roots = sf::Engine::Get().roots();
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back(it->get());
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (!n->activeSelf() || n->destroyQueued()) continue;
    if (n->name() == name)
      if (auto* b = n->GetComponent<sf::Button>(); b && b->IsInteractable()) return b->Click() ? n : nullptr;
    for (auto it = n->children().rbegin(); it != n->children().rend(); ++it) stack.push_back(it->get());
  }
  return nullptr;
}

bool Bot::Press(const std::string& name) {
  // The driver's press picks the first shown button of the name even when
  // it takes no presses; asked before the click, while the screen is as the
  // bot found it.
  Node* asDriver = app_.recorder() ? PressTarget(name) : nullptr;
  Node* pressed = PressButton(name);
  if (!pressed) return false;
  if (!app_.recorder()) return true;
  if (pressed == asDriver)
    app_.NoteLine("press " + name);
  else
    sf::Log::Warning("Replay: the bot pressed a " + name +
                     " that the driver's press would not; the replay will differ");
  return true;
}

void Bot::Call(const std::string& line) { app_.NoteLine(line); }

bool Bot::PressPlay() {
  // The cannon selection (it opens after the first level) is left as it is.
  if (CannonSelectionScreen* selection = CannonSelectionScreen::Instance(); selection && selection->IsShown())
    Press("BackBtn");
  if (Press("PlayBtn")) return true;
  // No play button shown: start as it would once the tower and camera are
  // ready; while the world map still plays its animation nothing starts, and
  // the bot tries again on a later frame.
  if (GameManager* gm = Flow()) {
    gm->StartGameFromMenu();
    Call("call GameManager.StartGameFromMenu");
  }
  return BallsManager::instance && !BallsManager::instance->HandlerName().empty();
}

bool Bot::Continue() {
  // A free video first; a saved life when no video can be shown.
  if (sf::Services::Get().sdk.IsRewardedVideoAvailable() && Press("CountinueBtn")) return true;
  return SavedKeys::Lives.Get() > 0 && Press("CountinueLivesBtn");
}

void Bot::GiveUp() {
  // The continue screen's give-up: the run's score goes, the same level is
  // built again. Without the screen up (the bot gave up mid-play), the same
  // operation its button calls.
  if (Press("CloseBtn")) return;
  if (CountinueScreen::instance) {
    CountinueScreen::instance->CloseBtn();
    Call("call CountinueScreen.CloseBtn");
  }
}

void Bot::NextLevel() {
  // The level-clear screen is up from the moment the level number is raised.
  // (A skip-level clear shows no screen and has started the next level already.)
  Press("NextLevelBtn");
}

Bot::Result Bot::PlayLevel() {
  Result result;
  const int level = SavedKeys::CurrentLevel.Get();
  const double start = Now();
  while (!LevelBuilt() && Now() - start < kBuildTimeout) Frame();

  const int failsBefore = SavedKeys::GetDestroyedCounter.Get();
  int failsSeen = failsBefore;
  bool playPressed = false;
  int lastHits = -1, lastSubLevel = -1;
  double lastProgress = Now();
  while (Now() - start < limits_.maxLevelSeconds) {
    if (SavedKeys::CurrentLevel.Get() != level) {
      FingerUp();
      result.cleared = true;
      result.fails = SavedKeys::GetDestroyedCounter.Get() - failsBefore;
      result.seconds = Now() - start;
      result.subLevels = LevelManager::instance ? LevelManager::instance->subLevelCount : 0;
      result.score = Flow() ? Flow()->score : 0;
      NextLevel();
      return result;
    }
    if (SavedKeys::GetDestroyedCounter.Get() != failsSeen) {
      failsSeen = SavedKeys::GetDestroyedCounter.Get();
      result.fails = failsSeen - failsBefore;  // the game's own count
      FingerUp();
      Wait(kContinueAfter);
      if (result.fails > limits_.maxFailsPerLevel) {
        result.why = std::to_string(result.fails) + " fails";
        break;
      }
      if (!Continue()) {
        result.why = "no continue left after " + std::to_string(result.fails) +
                     (result.fails == 1 ? " fail" : " fails");
        break;
      }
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
      result.why =
          "no progress for " + std::to_string(static_cast<int>(limits_.maxSecondsWithoutProgress)) + " s";
      break;
    }
  }
  FingerUp();
  Frame();
  GiveUp();
  result.fails = SavedKeys::GetDestroyedCounter.Get() - failsBefore;
  return result;
}

std::string FormatResult(int level, const Bot::Result& r) {
  if (!r.cleared) return "level " + std::to_string(level) + ": given up (" + r.why + ")";
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", r.seconds);
  return "level " + std::to_string(level) + ": cleared, " + std::to_string(r.subLevels) +
         (r.subLevels == 1 ? " sub-level, " : " sub-levels, ") + std::to_string(r.fails) +
         (r.fails == 1 ? " fail, " : " fails, ") + seconds + " s game time, score " + std::to_string(r.score);
}

}  // namespace

int RunAutoplay(GameApp& app, int levels) { return RunAutoplay(app, levels, std::cout); }

int RunAutoplay(GameApp& app, int levels, std::ostream& out, const AutoplayLimits& limits,
                const AutoplayOptions& options) {
  app.Start();
  Bot bot(app, limits, options);
  int status = 0;
  for (int n = 0; n < levels; ++n) {
    const int level = SavedKeys::CurrentLevel.Get();
    const Bot::Result r = bot.PlayLevel();
    out << FormatResult(level, r) << std::endl;
    if (options.onLevel) options.onLevel(level, r.cleared, r.fails);
    if (!r.cleared) status = 1;
  }
  return status;
}

}  // namespace slabfall
