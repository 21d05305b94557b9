// Behaviour attached to a node. Lifecycle hooks follow the usual order:
// Awake when the component first exists in an active part of the live scene,
// OnEnable / OnDisable as it becomes active or inactive, Start before its
// first Update, Update once per frame while enabled and active, OnDestroy
// when it is destroyed. Templates (outside the live scene) never run hooks.
#pragma once

#include <cstdint>

#include <memory>
#include <string_view>

#include "engine/core/object.h"
#include "engine/core/reflect.h"

namespace sf {

class Node;
class Collider;
struct ComponentKind;

class Component : public Object {
 public:
  Component() = default;
  ~Component() override = default;

  Node* node() const { return node_; }
  // Class name as the driver and the game code know it ("GameManager").
  virtual const char* TypeName() const = 0;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Enabled, and its node active in the hierarchy.
  bool isActiveAndEnabled() const;

  virtual void Awake() {}
  virtual void OnEnable() {}
  // The defaults only note that they ran: the engine then knows the class
  // has no Start / Update of its own and stops visiting its components.
  // Overrides never call these.
  virtual void Start() { ranDefaultStart_ = true; }
  virtual void Update() { ranDefaultUpdate_ = true; }
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnTriggerEnter(Collider& /*other*/) {}

  // A copy for Instantiate. Ref fields listed in Reflect that point into the
  // copied subtree are redirected to the copies afterwards.
  virtual std::unique_ptr<Component> Clone() const = 0;
  // Fields and operations by name (driver get/set/call, timers, remapping).
  virtual void Reflect(Reflector& /*r*/) {}

  // Named timers: calls the operation registered under `name` in Reflect
  // after `seconds` of game time. Cancelled when this component is destroyed.
  void Invoke(std::string_view name, double seconds);
  // Cancels every pending timer of that name on this component.
  void CancelInvoke(std::string_view name);
  void CancelInvoke();  // all of this component's timers
  bool IsInvoking(std::string_view name) const;

  // Runs the operation `name` with no arguments; false when there is none.
  bool CallMethod(std::string_view name, const CallArgs& args = {});

 protected:
  // Copying keeps the fields but not the identity or owner.
  Component(const Component& o) : Object(o, 0), enabled_(o.enabled_), kind_(o.kind_) {}

 private:
  friend class Node;
  friend class Engine;
  friend struct NodeCloner;
  Node* node_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  size_t registrySlot_ = SIZE_MAX;  // index in the engine's component list, for O(1) removal
  bool started_ = false;
  bool enableCalled_ = false;  // OnEnable delivered, OnDisable owed
  bool ranDefaultStart_ = false;
  bool ranDefaultUpdate_ = false;
  size_t updateSlot_ = SIZE_MAX;   // index in the engine's update list; SIZE_MAX when not on it
  size_t kindSlot_ = SIZE_MAX;     // index in its kind's list of live components
  ComponentKind* kind_ = nullptr;  // what the engine has learnt about this class
};

// Looks up one field or operation of a component by its name in Reflect.
bool FindField(Component& c, std::string_view name, FieldHandle* out);
bool FindMethod(Component& c, std::string_view name, Method* out);

// Convenience base: Clone by copy-constructing the derived class.
template <class T>
class Behaviour : public Component {
 public:
  std::unique_ptr<Component> Clone() const override {
    return std::make_unique<T>(static_cast<const T&>(*this));
  }
};

}  // namespace sf
