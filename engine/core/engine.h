// The engine context: live scene, template store, time, timers, the shared
// random generator, deferred destruction and the frame loop. One instance per
// run (or per test); modules such as tweens and physics plug into the frame
// stages through EngineModule.
//
// Frame order: 1 input → 2 Update of every active component (creation order)
// → 3 due timers (due-time order) → 4 tweens → 5 physics contact pass →
// 6 destruction flush → 7 render.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/core/frame_clock.h"
#include "engine/core/node.h"
#include "engine/core/random.h"

namespace sf {

enum class FrameStage { Input = 1, Update = 2, Timers = 3, Tweens = 4, Physics = 5, Destroy = 6, Render = 7 };

// What the engine has learnt about one component class by running it: a
// class whose Start or Update is the do-nothing default is not visited for it.
// It also lists the live components of exactly that class, in creation
// order (null once destroyed), so a lookup of a final class walks only those.
struct ComponentKind {
  const std::type_info* type;
  bool noStart = false;
  bool noUpdate = false;
  std::vector<Component*> live;
  size_t nullLive = 0;
};

class EngineModule {
 public:
  virtual ~EngineModule() = default;
  // Called for the stages this module takes part in (input, tweens, physics, render).
  virtual void Step(FrameStage /*stage*/) {}
  // A node is about to be destroyed (its subtree is already marked).
  virtual void OnNodeDestroyed(Node* /*node*/) {}
  // Clear everything between runs or scene rebuilds.
  virtual void Reset() {}
};

struct TimeState {
  float deltaTime = 0;        // seconds of the current frame
  float smoothDeltaTime = 0;  // deltaTime smoothed over recent frames
  double time = 0;            // seconds since start, up to and including this frame
  int frameCount = 0;         // the number of the frame being run: 1 for the first frame after start
  float maximumDeltaTime = 1.0f / 15.0f;  // live frames are clamped to this
  float unscaledDeltaTime = 0;
};

class Engine {
 public:
  Engine();
  ~Engine();
  static Engine& Get() { return *instance; }
  static Engine* instance;

  // Runs one game frame of dt seconds, exactly as given.
  void Frame(float dt);
  bool inFrame() const { return inFrame_; }
  // One displayed frame of displayDt seconds of real time: runs the fixed
  // game steps it owes (FrameClock::kStep each, beforeStep called before
  // each, *afterStep after each) and returns how many ran.
  int DisplayFrame(double displayDt, void (*beforeStep)() = nullptr,
                   const std::function<void()>* afterStep = nullptr);
  // Display-clock time at which the running game step ends: input stamped
  // earlier belongs to it. Infinite outside DisplayFrame (a bare Frame takes
  // every queued event).
  double stepEnd() const { return stepEnd_; }
  FrameClock clock;

  // Scene roots in creation order.
  const std::vector<std::unique_ptr<Node>>& roots() const { return roots_; }
  // First node of that name, depth-first over the live scene (inactive ones too).
  Node* FindNode(std::string_view name) const;
  // First component of that class name in creation order (live scene only).
  Component* FindComponentByType(std::string_view typeName) const;
  template <class T>
  T* FindObjectOfType() const {
    if constexpr (std::is_final_v<T>) {
      for (Component* c : ComponentsOfExactType(typeid(T)))
        if (c && !c->destroyQueued()) return dynamic_cast<T*>(c);
      return nullptr;
    }
    for (Component* c : components_)
      if (c && !c->destroyQueued())
        if (auto* t = dynamic_cast<T*>(c)) return t;
    return nullptr;
  }
  // Every live component in creation order (entries may be null after destruction).
  const std::vector<Component*>& components() const { return components_; }
  // The live components whose class is exactly `type`, in creation order
  // (entries may be null after destruction; destroy nothing while walking).
  const std::vector<Component*>& ComponentsOfExactType(const std::type_info& type) const;

  // Destroys every scene node and template now (between tests / on reload).
  void ClearScene();
  // Scene reload ("load the first scene again"): asked for at any time,
  // carried out by the application after the current frame, which clears the
  // scene and builds it anew in this engine.
  void RequestSceneReload() { sceneReloadRequested_ = true; }
  bool sceneReloadRequested() const { return sceneReloadRequested_; }
  // True once per request; the caller then reloads.
  bool TakeSceneReloadRequest() {
    const bool r = sceneReloadRequested_;
    sceneReloadRequested_ = false;
    return r;
  }

  // Modules.
  template <class T>
  T& Module() {
    for (auto& m : modules_)
      if (auto* t = dynamic_cast<T*>(m.get())) return *t;
    auto m = std::make_unique<T>();
    T& ref = *m;
    modules_.push_back(std::move(m));
    return ref;
  }
  template <class T>
  T* FindModule() const {
    for (auto& m : modules_)
      if (auto* t = dynamic_cast<T*>(m.get())) return t;
    return nullptr;
  }

  TimeState time;
  RandomGenerator random;

  // What the platform tells the game about the device.
  struct Device {
    int screenWidth = 1080;  // framebuffer pixels
    int screenHeight = 2280;
    float dpi = 440;
    std::string language = "English";  // English name, as in --lang
    bool clockSeedFixed = false;       // --clock-seed given
    // Fixed: the seed itself. Otherwise the base the clock-seeded draws are
    // made from (the wall clock at launch unless a replay gives it), so a
    // recorded run draws the same seeds again.
    uint32_t clockSeed = 0;
    int targetFrameRate = -1;
    int qualityLevel = 2;  // rendering quality: 1 low (weak devices), 2 high
  } device;
  // Seed for generators the game seeds from the clock: the fixed one when
  // set, else the next of a sequence drawn from device.clockSeed (each draw
  // differs, as reading a clock would).
  uint32_t ClockSeed() const;
  // The date and time of day as the game reads it. With a fixed clock seed
  // (runs that must repeat exactly) it is a fixed moment plus game time;
  // else clockStart plus game time once the application sets it (so a
  // recorded session reads the same dates when it is replayed), else the
  // wall clock. Tests may also pin it with wallClockOverride.
  std::chrono::system_clock::time_point Now() const;
  std::optional<std::chrono::system_clock::time_point> wallClockOverride;
  std::optional<std::chrono::system_clock::time_point> clockStart;

  // Timers (Component::Invoke). Due times are in TimeState::time seconds.
  void AddTimer(Component* owner, std::string_view name, double seconds);
  void CancelTimers(const Component* owner, std::string_view name);  // empty name: all
  bool HasTimer(const Component* owner, std::string_view name) const;
  size_t pendingTimerCount() const;

  // Destruction (see Destroy()).
  void QueueDestroy(Node* node, float delay);
  void QueueDestroy(Component* component, float delay);
  // Destroys now; only outside the frame's Update / tween / physics stages.
  void DestroyImmediate(Node* node);

  // Internal to node creation: take ownership of a new scene root; register a
  // component of the live scene; run Awake / OnEnable over a subtree that has
  // just become active in the scene.
  void AdoptRoot(std::unique_ptr<Node> node) { roots_.push_back(std::move(node)); }
  void RegisterComponent(Component* c);
  void UnregisterComponent(Component* c);
  // Internal to Instantiate: lists kept from call to call (original → copy,
  // and a spare for the new components), so instantiating allocates only the
  // copies themselves.
  struct CloneScratch {
    std::vector<std::pair<const Object*, Object*>> map;
    std::vector<Component*> spareComponents;
  } cloneScratch;
  void AwakeAndEnable(Node* node);

 private:
  friend class Node;
  void RunFrame(float dt, double exactDt);
  void RunUpdates();
  void RunTimers();
  void FlushDestroyed();
  void DestroyNow(Node* node);
  void MarkDestroyed(Node* node);
  void MarkQueued(Node* node);
  void DestroyComponentNow(Component* c);
  void StepModules(FrameStage stage);

  std::vector<std::unique_ptr<Node>> roots_;
  std::vector<std::unique_ptr<Node>> templates_;
  uint64_t nodeClock_ = 0;              // last change stamp drawn (Node::changeStamp)
  std::vector<Component*> components_;  // creation order; null once destroyed
  size_t nullComponents_ = 0;
  // The components the Update stage still has to visit, in creation order:
  // every one except those whose class is known to have no Update and that
  // need no Start either (null entries are compacted after the stage). The
  // stage's cost follows the components that do something each frame, not
  // the thousands of slabs, meshes and UI pieces that never do.
  std::vector<Component*> updaters_;
  size_t nullUpdaters_ = 0;
  std::vector<std::unique_ptr<ComponentKind>> kinds_;         // stable addresses: components point at them
  ComponentKind* FindKind(const std::type_info& type) const;  // null if none seen yet
  ComponentKind* KindOf(const Component& c);
  const std::vector<Component*> noComponents_;
  void DropUpdater(Component* c);
  std::vector<std::unique_ptr<EngineModule>> modules_;

  struct Timer {
    double due;
    uint64_t seq;
    Ref<Component> owner;
    const std::string* name;  // interned: a steady Invoke allocates nothing
    bool cancelled = false;
  };
  const std::string* InternTimerName(std::string_view name);
  std::vector<std::unique_ptr<std::string>> timerNames_;

  std::vector<Timer> timers_;
  uint64_t timerSeq_ = 0;

  struct PendingDestroy {
    double due;
    Ref<Node> node;
    Ref<Component> component;
  };
  std::vector<PendingDestroy> pendingDestroy_;
  std::vector<PendingDestroy> dueScratch_;  // reused by FlushDestroyed
  std::vector<Node*> subtreeScratch_;
  std::vector<Node*> wakeStack_;          // AwakeAndEnable's walk
  std::vector<Component*> wokenScratch_;  // AwakeAndEnable's components, stacked when nested       //
                                          // DestroyNow's subtree lists, stacked when nested
  bool inFrame_ = false;
  bool sceneReloadRequested_ = false;
  mutable uint32_t clockSeedDraws_ = 0;
  double stepEnd_ = kNoStepEnd;
  static constexpr double kNoStepEnd = 1e300;
};

// Frame time as game code reads it.
namespace Time {
inline float deltaTime() { return Engine::Get().time.deltaTime; }
inline float smoothDeltaTime() { return Engine::Get().time.smoothDeltaTime; }
inline float time() { return static_cast<float>(Engine::Get().time.time); }
inline double timeAsDouble() { return Engine::Get().time.time; }
inline int frameCount() { return Engine::Get().time.frameCount; }
// Frames the display has shown (paused ones too), for frame-rate monitors:
// game frames are fixed steps, so frameCount says nothing about the display.
inline int64_t displayedFrameCount() { return Engine::Get().clock.displayedFrames(); }
}  // namespace Time

}  // namespace sf
