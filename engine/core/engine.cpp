#include "engine/core/engine.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "engine/core/log.h"

namespace sf {

Engine* Engine::instance = nullptr;

namespace {
constexpr double kTimeSlack = 1e-6;  // seconds; far below one frame

// Drops the cleared entries of a slotted list and renumbers the rest.
void CompactSlots(std::vector<Component*>& list, size_t Component::*slot) {
  list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
  for (size_t i = 0; i < list.size(); ++i) list[i]->*slot = i;
}
}  // namespace

Engine::Engine() {
  if (instance) {
    // Every module and singleton hangs off the one engine; two at once would
    // register objects with the wrong one.
    std::fprintf(stderr, "fatal: a second Engine was created while one is alive\n");
    std::abort();
  }
  instance = this;
  random.InitState(0);
  timers_.reserve(256);
  pendingDestroy_.reserve(256);
}

Engine::~Engine() {
  ClearScene();
  modules_.clear();
  if (instance == this) instance = nullptr;
}

uint32_t Engine::ClockSeed() const {
  if (device.clockSeedFixed) return device.clockSeed;
  // A 32-bit mix (the murmur finaliser) of the base and the draw number.
  uint32_t h = device.clockSeed ^ (++clockSeedDraws_ * 0x9E3779B9u);
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  return h;
}

std::chrono::system_clock::time_point Engine::Now() const {
  using namespace std::chrono;
  if (wallClockOverride) return *wallClockOverride;
  if (device.clockSeedFixed) {
    // 2026-01-01 12:00:00 UTC, then the game's own clock.
    const system_clock::time_point base{seconds{1767268800}};
    return base + duration_cast<system_clock::duration>(duration<double>(time.time));
  }
  if (clockStart) return *clockStart + duration_cast<system_clock::duration>(duration<double>(time.time));
  return system_clock::now();
}

ComponentKind* Engine::FindKind(const std::type_info& type) const {
  // Pointer equality first: type_info comparison may compare names.
  for (const auto& k : kinds_)
    if (k->type == &type) return k.get();
  for (const auto& k : kinds_)
    if (*k->type == type) return k.get();
  return nullptr;
}

ComponentKind* Engine::KindOf(const Component& c) {
  const std::type_info& type = typeid(c);
  if (ComponentKind* k = FindKind(type)) return k;
  kinds_.push_back(std::make_unique<ComponentKind>());
  kinds_.back()->type = &type;
  return kinds_.back().get();
}

void Engine::RegisterComponent(Component* c) {
  c->registrySlot_ = components_.size();
  components_.push_back(c);
  // Copies carry their original's kind: instantiating a tower looks up none.
  if (!c->kind_ || c->kind_->type != &typeid(*c)) c->kind_ = KindOf(*c);
  c->kindSlot_ = c->kind_->live.size();
  c->kind_->live.push_back(c);
  if (c->kind_->noUpdate && (c->started_ || c->kind_->noStart)) return;
  c->updateSlot_ = updaters_.size();
  updaters_.push_back(c);
}

void Engine::DropUpdater(Component* c) {
  const size_t slot = c->updateSlot_;
  if (slot < updaters_.size() && updaters_[slot] == c) {
    updaters_[slot] = nullptr;
    ++nullUpdaters_;
  }
  c->updateSlot_ = SIZE_MAX;
}

// Clears c's entry in components_ in constant time (destroying a tower of
// many slabs must stay linear in the number of slabs).
void Engine::UnregisterComponent(Component* c) {
  const size_t slot = c->registrySlot_;
  if (slot < components_.size() && components_[slot] == c) {
    components_[slot] = nullptr;
    ++nullComponents_;
  }
  c->registrySlot_ = SIZE_MAX;
  DropUpdater(c);
  if (ComponentKind* kind = c->kind_) {
    const size_t k = c->kindSlot_;
    if (k < kind->live.size() && kind->live[k] == c) {
      kind->live[k] = nullptr;
      ++kind->nullLive;
    }
    c->kindSlot_ = SIZE_MAX;
    if (kind->nullLive > 64 && kind->nullLive * 2 > kind->live.size()) {
      CompactSlots(kind->live, &Component::kindSlot_);
      kind->nullLive = 0;
    }
  }
}

const std::vector<Component*>& Engine::ComponentsOfExactType(const std::type_info& type) const {
  const ComponentKind* k = FindKind(type);
  return k ? k->live : noComponents_;
}

void Engine::AwakeAndEnable(Node* node) {
  // Awake for the whole subtree first, then OnEnable, so OnEnable can rely on
  // its siblings having woken. The walk and the component list live on
  // shared stacks from `base` on (hooks may wake other subtrees meanwhile),
  // so re-activating pooled objects allocates nothing.
  std::vector<Node*>& stack = wakeStack_;
  std::vector<Component*>& woken = wokenScratch_;
  const size_t stackBase = stack.size(), base = woken.size();
  stack.push_back(node);
  while (stack.size() > stackBase) {
    Node* n = stack.back();
    stack.pop_back();
    if (!n->activeSelf_ || n->destroyQueued()) continue;
    for (auto& c : n->components_) woken.push_back(c.get());
    for (auto it = n->Children().rbegin(); it != n->Children().rend(); ++it) stack.push_back(it->get());
  }
  const size_t end = woken.size();
  for (size_t i = base; i < end; ++i) {
    Component* c = woken[i];
    if (!c->awoken_) {
      c->awoken_ = true;
      c->Awake();
    }
  }
  for (size_t i = base; i < end; ++i) {
    Component* c = woken[i];
    if (c->enabled_ && !c->enableCalled_ && c->node_->activeInHierarchy() && !c->destroyQueued()) {
      c->enableCalled_ = true;
      c->OnEnable();
    }
  }
  woken.resize(base);
}

void Engine::Frame(float dt) { RunFrame(dt, dt); }

void Engine::RunFrame(float dt, double exactDt) {
  assert(!inFrame_ && "Frame is not re-entrant");
  inFrame_ = true;
  time.unscaledDeltaTime = dt;
  time.deltaTime = dt;
  time.smoothDeltaTime =
      time.frameCount == 0 ? dt : time.smoothDeltaTime + (dt - time.smoothDeltaTime) * 0.2f;
  time.time += exactDt;
  time.frameCount += 1;

  StepModules(FrameStage::Input);
  RunUpdates();
  RunTimers();
  StepModules(FrameStage::Tweens);
  StepModules(FrameStage::Physics);
  FlushDestroyed();
  inFrame_ = false;
  StepModules(FrameStage::Render);
}

int Engine::DisplayFrame(double displayDt, void (*beforeStep)(), const std::function<void()>* afterStep) {
  const int n = clock.Advance(displayDt);
  for (int i = 0; i < n; ++i) {
    stepEnd_ = clock.StepEnd(i);
    if (beforeStep) beforeStep();
    RunFrame(static_cast<float>(FrameClock::kStep), FrameClock::kStep);
    if (afterStep && *afterStep) (*afterStep)();
  }
  stepEnd_ = kNoStepEnd;
  return n;
}

void Engine::StepModules(FrameStage stage) {
  for (size_t i = 0; i < modules_.size(); ++i) modules_[i]->Step(stage);
}

void Engine::RunUpdates() {
  const size_t n = updaters_.size();  // components made during this stage start next frame
  for (size_t i = 0; i < n; ++i) {
    Component* c = updaters_[i];
    if (!c) continue;
    const ComponentKind& kind = *c->kind_;
    if (kind.noUpdate && (c->started_ || kind.noStart)) {
      DropUpdater(c);
      continue;
    }
    if (c->destroyQueued() || !c->enabled_ || !c->awoken_) continue;
    if (!c->node_->activeInHierarchy()) continue;
    if (!c->started_) {
      c->started_ = true;
      c->ranDefaultStart_ = false;
      c->Start();
      if (c->ranDefaultStart_) c->kind_->noStart = true;
      if (c->destroyQueued() || !c->enabled_ || !c->node_->activeInHierarchy()) continue;
    }
    c->ranDefaultUpdate_ = false;
    c->Update();
    if (c->ranDefaultUpdate_) {
      c->kind_->noUpdate = true;
      DropUpdater(c);
    }
  }
  if (nullUpdaters_ > 64 && nullUpdaters_ * 4 > updaters_.size()) {
    CompactSlots(updaters_, &Component::updateSlot_);
    nullUpdaters_ = 0;
  }
}

const std::string* Engine::InternTimerName(std::string_view name) {
  for (const auto& n : timerNames_)
    if (*n == name) return n.get();
  timerNames_.push_back(std::make_unique<std::string>(name));
  return timerNames_.back().get();
}

void Engine::AddTimer(Component* owner, std::string_view name, double seconds) {
  timers_.push_back(
      Timer{time.time + std::max(0.0, seconds), timerSeq_++, Ref<Component>(owner), InternTimerName(name)});
}

void Engine::CancelTimers(const Component* owner, std::string_view name) {
  for (Timer& t : timers_)
    if (t.owner.get() == owner && (name.empty() || *t.name == name)) t.cancelled = true;
}

bool Engine::HasTimer(const Component* owner, std::string_view name) const {
  for (const Timer& t : timers_)
    if (!t.cancelled && t.owner.get() == owner && (name.empty() || *t.name == name)) return true;
  return false;
}

size_t Engine::pendingTimerCount() const {
  return static_cast<size_t>(
      std::count_if(timers_.begin(), timers_.end(), [](const Timer& t) { return !t.cancelled && t.owner; }));
}

void Engine::RunTimers() {
  // A timer due within a microsecond of the frame's time fires on that frame:
  // delays arrive as float seconds (0.1f is 1.5 ns over 0.1), so a delay of a
  // whole number of frames must not slip to the next one by its rounding.
  const double now = time.time + kTimeSlack;
  const uint64_t seqLimit = timerSeq_;  // timers added while firing wait for the next frame
  for (;;) {
    size_t best = timers_.size();
    for (size_t i = 0; i < timers_.size(); ++i) {
      const Timer& t = timers_[i];
      if (t.cancelled || t.due > now || t.seq >= seqLimit) continue;
      if (best == timers_.size() || t.due < timers_[best].due ||
          (t.due == timers_[best].due && t.seq < timers_[best].seq))
        best = i;
    }
    if (best == timers_.size()) break;
    Timer t = timers_[best];
    timers_[best].cancelled = true;
    Component* c = t.owner.get();
    if (c && !c->destroyQueued()) {
      if (!c->CallMethod(*t.name))
        Log::Error("Invoke: " + std::string(c->TypeName()) + " has no operation " + *t.name);
    }
  }
  timers_.erase(
      std::remove_if(timers_.begin(), timers_.end(), [](const Timer& t) { return t.cancelled || !t.owner; }),
      timers_.end());
}

void Engine::QueueDestroy(Node* node, float delay) {
  if (!node || node->destroyQueued()) return;
  // An immediate destroy reads as queued at once, so later contact handlers
  // and lookups in the same frame pass over it; it is freed at the flush.
  if (delay <= 0) MarkQueued(node);
  pendingDestroy_.push_back({time.time + std::max(0.0f, delay), Ref<Node>(node), {}});
}

void Engine::QueueDestroy(Component* c, float delay) {
  if (!c || c->destroyQueued()) return;
  if (delay <= 0) c->destroyQueued_ = true;
  pendingDestroy_.push_back({time.time + std::max(0.0f, delay), {}, Ref<Component>(c)});
}

void Engine::MarkQueued(Node* node) {
  node->destroyQueued_ = true;
  node->Touch();
  for (auto& c : node->components_) c->destroyQueued_ = true;
  for (auto& ch : node->Children()) MarkQueued(ch.get());
}

void Engine::FlushDestroyed() {
  const double now = time.time + kTimeSlack;
  // Due entries move out in queue order (a stable split would allocate);
  // destruction hooks may queue more, which wait for the next flush.
  std::vector<PendingDestroy>& due = dueScratch_;
  due.clear();
  size_t keep = 0;
  for (size_t i = 0; i < pendingDestroy_.size(); ++i) {
    if (pendingDestroy_[i].due > now)
      pendingDestroy_[keep++] = std::move(pendingDestroy_[i]);
    else
      due.push_back(std::move(pendingDestroy_[i]));
  }
  pendingDestroy_.resize(keep);
  for (PendingDestroy& p : due) {
    if (Node* n = p.node.get()) DestroyNow(n);
    if (Component* c = p.component.get()) DestroyComponentNow(c);
  }
  due.clear();
  if (nullComponents_ > 64 && nullComponents_ * 2 > components_.size()) {
    CompactSlots(components_, &Component::registrySlot_);
    nullComponents_ = 0;
  }
}

void Engine::MarkDestroyed(Node* node) {
  node->destroyQueued_ = node->destroyed_ = true;
  node->Touch();
  for (auto& c : node->components_) c->destroyQueued_ = c->destroyed_ = true;
  for (auto& ch : node->Children()) MarkDestroyed(ch.get());
}

void Engine::DestroyNow(Node* node) {
  if (node->destroyed_) return;
  MarkDestroyed(node);
  // Hooks: OnDisable for enabled ones, then OnDestroy, children after parents.
  // The subtree list sits on a shared stack from `base` on: a hook that
  // destroys something else stacks its own list above and takes it off again.
  std::vector<Node*>& all = subtreeScratch_;
  const size_t base = all.size();
  all.push_back(node);
  for (size_t i = base; i < all.size(); ++i)
    for (auto& ch : all[i]->Children()) all.push_back(ch.get());
  const size_t end = all.size();
  for (size_t i = base; i < end; ++i) {
    Node* n = all[i];
    for (auto& c : n->components_) {
      if (c->enableCalled_) {
        c->enableCalled_ = false;
        c->OnDisable();
      }
      if (c->awoken_) c->OnDestroy();
      CancelTimers(c.get(), {});
    }
  }
  for (auto& m : modules_) m->OnNodeDestroyed(node);
  for (size_t i = base; i < end; ++i)
    for (auto& c : all[i]->components_) UnregisterComponent(c.get());
  all.resize(base);
  // Unlink and free. Under a parent the slot is known and left as a hole
  // (closed in order by the next look at the list), so a parent's N children
  // go in O(N), not O(N²).
  if (Node* parent = node->parent_) {
    std::vector<std::unique_ptr<Node>>& list = parent->children_;
    const size_t slot = node->siblingSlot_;
    if (slot < list.size() && list[slot].get() == node) {
      parent->Touch();  // one child fewer
      ++parent->childHoles_;
      list[slot].reset();
      return;
    }
    auto it = std::find_if(list.begin(), list.end(), [node](const auto& p) { return p.get() == node; });
    if (it != list.end()) {
      parent->Touch();
      const size_t at = static_cast<size_t>(it - list.begin());
      list.erase(it);
      parent->RenumberChildren(at);
    }
    return;
  }
  std::vector<std::unique_ptr<Node>>& list = node->template_ ? templates_ : roots_;
  auto it = std::find_if(list.begin(), list.end(), [node](const auto& p) { return p.get() == node; });
  if (it != list.end()) list.erase(it);
}

void Engine::DestroyComponentNow(Component* c) {
  if (c->destroyed_) return;
  c->destroyQueued_ = c->destroyed_ = true;
  if (c->enableCalled_) {
    c->enableCalled_ = false;
    c->OnDisable();
  }
  if (c->awoken_) c->OnDestroy();
  CancelTimers(c, {});
  UnregisterComponent(c);
  Node* n = c->node_;
  auto& list = n->components_;
  list.erase(std::remove_if(list.begin(), list.end(), [c](const auto& p) { return p.get() == c; }),
             list.end());
}

void Engine::DestroyImmediate(Node* node) {
  if (node) DestroyNow(node);
}

void Engine::ClearScene() {
  while (!roots_.empty()) DestroyNow(roots_.back().get());
  while (!templates_.empty()) DestroyNow(templates_.back().get());
  components_.clear();
  nullComponents_ = 0;
  updaters_.clear();
  nullUpdaters_ = 0;
  for (auto& k : kinds_) {
    k->live.clear();
    k->nullLive = 0;
  }
  timers_.clear();
  pendingDestroy_.clear();
  for (auto& m : modules_) m->Reset();
}

Node* Engine::FindNode(std::string_view name) const {
  std::vector<const Node*> stack;
  for (auto it = roots_.rbegin(); it != roots_.rend(); ++it) stack.push_back(it->get());
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (n->name() == name && !n->destroyQueued()) return const_cast<Node*>(n);
    for (auto it = n->Children().rbegin(); it != n->Children().rend(); ++it) stack.push_back(it->get());
  }
  return nullptr;
}

Component* Engine::FindComponentByType(std::string_view typeName) const {
  for (Component* c : components_)
    if (c && !c->destroyQueued() && typeName == c->TypeName()) return c;
  return nullptr;
}

}  // namespace sf
