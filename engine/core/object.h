// Every scene object (node or component) has an id of {slot index, generation}.
// A slot's generation changes when its object is destroyed, so a Ref taken
// earlier reads as empty afterwards instead of dangling.
#pragma once

#include <cstdint>
#include <string>

namespace sf {

struct ObjectId {
  uint32_t index = 0;  // 0 is never a live slot
  uint32_t generation = 0;
  bool operator==(const ObjectId&) const = default;
};

class Object {
 public:
  Object();
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  ObjectId id() const { return id_; }
  // True from the moment the object is queued for destruction.
  bool destroyQueued() const { return destroyQueued_; }

  // Live object for an id, or nullptr once it is destroyed.
  static Object* Resolve(ObjectId id);

 protected:
  // Components are copied by Clone(); the copy gets its own id.
  Object(const Object&, int) : Object() {}

 private:
  friend class Engine;
  ObjectId id_;
  bool destroyQueued_ = false;  // Destroy() called (delay 0) or destruction under way
  bool destroyed_ = false;      // OnDestroy delivered; freed at the end of the flush
};

// A generation-checked handle. Reads as empty once its object is destroyed.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : id_(p ? p->id() : ObjectId{}), ptr_(p) {}
  template <class U>
  Ref(const Ref<U>& o) : Ref(o.get()) {}

  T* get() const { return ptr_ && Object::Resolve(id_) ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(std::nullptr_t) const { return get() == nullptr; }
  bool operator==(const T* p) const { return get() == p; }
  ObjectId id() const { return id_; }
  // Identity comparison even after destruction (for lists of dead references).
  bool Same(const Ref& o) const { return id_ == o.id_; }

 private:
  ObjectId id_;
  T* ptr_ = nullptr;
};

}  // namespace sf
