/*
 * Switches a component on and off with its lifecycle hooks, and finds its fields and operations by
 * name. Lookups run the component's Reflect with a visitor that keeps the first match, and
 * CallMethod then runs the operation found. Timer calls go to the engine, which comes back through
 * CallMethod when one is due.
 */
#include "engine/core/component.h"

#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"

namespace sf {

void Component::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  // The new flag is already stored, so a node activated later gets the right hooks from
  // Engine::AwakeAndEnable.
  if (!node_ || node_->isTemplate() || destroyQueued() || !node_->activeInHierarchy()) return;
  if (enabled && !enableCalled_) {
    if (!awoken_) {
      awoken_ = true;
      Awake();
    }
    // Set before the hook runs, so an OnEnable that calls SetEnabled(false) still gets its
    // OnDisable.
    enableCalled_ = true;
    OnEnable();
  } else if (!enabled && enableCalled_) {
    enableCalled_ = false;
    OnDisable();
  }
}

bool Component::isActiveAndEnabled() const { return enabled_ && node_ && node_->activeInHierarchy(); }

namespace {
class FieldFinder : public Reflector {
 public:
  explicit FieldFinder(std::string_view name) : name_(name) {}
  void Visit(std::string_view name, FieldHandle h) override {
    if (!found && name == name_) {
      field = std::move(h);
      found = true;
    }
  }
  bool found = false;
  FieldHandle field;

 private:
  std::string_view name_;
};

class MethodFinder : public Reflector {
 public:
  explicit MethodFinder(std::string_view name) : name_(name) {}
  void Visit(std::string_view, FieldHandle) override {}
  bool WantsMethods() const override { return !found; }
  bool WantsFields() const override { return false; }
  void VisitMethod(std::string_view name, const Method& m) override {
    if (!found && name == name_) {
      method = m;
      found = true;
    }
  }
  bool found = false;
  Method method;

 private:
  std::string_view name_;
};
}  // namespace

bool FindField(Component& c, std::string_view name, FieldHandle* out) {
  FieldFinder f(name);
  c.Reflect(f);
  // On a miss, *out keeps its old value.
  if (f.found) *out = std::move(f.field);
  return f.found;
}

bool FindMethod(Component& c, std::string_view name, Method* out) {
  MethodFinder f(name);
  c.Reflect(f);
  if (f.found) *out = std::move(f.method);
  return f.found;
}

bool Component::CallMethod(std::string_view name, const CallArgs& args) {
  Method m;
  if (!FindMethod(*this, name, &m)) return false;
  m(args);
  return true;
}

// Negative delays count as 0. A zero delay set during Update fires in the same frame's timer
// stage; one set by a firing timer waits a frame.
void Component::Invoke(std::string_view name, double seconds) { Engine::Get().AddTimer(this, name, seconds); }

void Component::CancelInvoke(std::string_view name) { Engine::Get().CancelTimers(this, name); }
// An empty name matches every timer of this component.
void Component::CancelInvoke() { Engine::Get().CancelTimers(this, {}); }
bool Component::IsInvoking(std::string_view name) const { return Engine::Get().HasTimer(this, name); }

}  // namespace sf
