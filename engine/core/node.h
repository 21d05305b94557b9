// Scene nodes: name, tag, layer, active flag, hierarchy, transform and
// components. Parents own their children; the engine owns the roots of the
// live scene and of the template store. Transforms follow the engine's
// conventions (left-handed, y up, Euler z-x-y in degrees).
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace sf {

enum class Space { Self, World };

// Tweens (engine/tween/node_tweens.cpp): handle and mode types of the members below.
class Tween;
enum class RotateMode : uint8_t;

class Node final : public Object {
 public:
  // A node in the live scene (under parent, or a scene root).
  static Node* Create(std::string name, Node* parent = nullptr);
  // A template root: kept outside the live scene, never updated or found.
  static Node* CreateTemplate(std::string name);
  ~Node() override;

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  std::string tag = "Untagged";
  int layer = 0;
  bool CompareTag(std::string_view t) const { return tag == t; }

  bool activeSelf() const { return activeSelf_; }
  // Cached: kept up to date by SetActive, SetParent and instantiation.
  bool activeInHierarchy() const { return hierActive_; }
  void SetActive(bool active);
  bool isTemplate() const;
  bool inScene() const { return !isTemplate(); }

  // Hierarchy.
  Node* parent() const { return parent_; }
  void SetParent(Node* parent, bool worldPositionStays = true);
  int childCount() const { return static_cast<int>(Children().size()); }
  Node* GetChild(int i) const { return Children().at(static_cast<size_t>(i)).get(); }
  const std::vector<std::unique_ptr<Node>>& children() const { return Children(); }
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling() { SetSiblingIndex(std::numeric_limits<int>::max()); }  // clamped to the last
  // Child path below this node, names separated by '/'; nullptr if absent.
  Node* Find(std::string_view path) const;
  Node* root();
  // "Root/Child/Leaf" from the scene root down to this node.
  std::string path() const;

  // Local transform. Setting a position directly counts as a teleport for
  // physics (the ball sweep starts anew); tweens move with Move* instead.
  Vector3 localPosition() const { return localPosition_; }
  void SetLocalPosition(Vector3 p);
  void MoveLocalPosition(Vector3 p);
  Quaternion localRotation() const { return localRotation_; }
  void SetLocalRotation(Quaternion q);
  Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
  void SetLocalEulerAngles(Vector3 e) { SetLocalRotation(Quaternion::Euler(e)); }
  Vector3 localScale() const { return localScale_; }
  void SetLocalScale(Vector3 s);
  uint32_t teleportStamp() const { return teleportStamp_; }

  // Stamp of the last change to what places this node: its local transform,
  // parent, number of children, activeSelf, or its queueing for destruction.
  // Every change draws the next value of one engine-wide clock (a new node
  // draws one too), so stamps only grow and are never shared: while the
  // largest stamp over a set of nodes stays the same, none of them changed,
  // and a node freed and replaced at the same address reads as changed.
  // Caches of derived poses (physics) key on it instead of comparing floats,
  // so every write to these fields goes through a member that draws one.
  uint64_t changeStamp() const { return changeStamp_; }
  // The largest change stamp drawn by any node while below this one (a node
  // that leaves draws one on its way out): while it stays, nothing under
  // this node changed.
  uint64_t subtreeStamp() const { return subtreeStamp_; }

  // World transform.
  Vector3 position() const;
  void SetPosition(Vector3 p);
  void MovePosition(Vector3 p);
  Quaternion rotation() const;
  void SetRotation(Quaternion q);
  Vector3 eulerAngles() const { return rotation().eulerAngles(); }
  void SetEulerAngles(Vector3 e) { SetRotation(Quaternion::Euler(e)); }
  Vector3 lossyScale() const;
  Vector3 forward() const { return rotation() * Vector3::forward(); }
  Vector3 up() const { return rotation() * Vector3::up(); }
  Vector3 right() const { return rotation() * Vector3::right(); }
  Matrix4x4 localToWorldMatrix() const;
  Matrix4x4 worldToLocalMatrix() const { return localToWorldMatrix().inverse(); }
  Vector3 TransformPoint(Vector3 p) const { return localToWorldMatrix().MultiplyPoint3x4(p); }
  Vector3 InverseTransformPoint(Vector3 p) const;
  Vector3 TransformDirection(Vector3 d) const { return rotation() * d; }
  Vector3 InverseTransformDirection(Vector3 d) const { return rotation().inverse() * d; }
  Vector3 TransformVector(Vector3 v) const { return localToWorldMatrix().MultiplyVector(v); }
  void Translate(Vector3 delta, Space space = Space::Self);
  void Rotate(Vector3 euler, Space space = Space::Self);
  void LookAt(Vector3 target, Vector3 worldUp = Vector3::up());

  // Components.
  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    Attach(std::move(c));
    return raw;
  }
  template <class T>
  T* GetComponent() const {
    for (const auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy()) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (const auto& ch : Children())
      if (T* t = ch->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy()) return;
    for (const auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (const auto& ch : Children()) ch->GetComponentsInChildren<T>(out, includeInactive);
  }
  template <class T>
  T* GetComponentInParent() const {
    for (const Node* n = this; n; n = n->parent_)
      if (T* t = n->GetComponent<T>()) return t;
    return nullptr;
  }
  Component* GetComponentByName(std::string_view typeName) const;
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Tweens (engine/tween/node_tweens.cpp). Each makes a tween bound to this
  // node (it dies with the node) and returns its handle; include
  // engine/tween/tween.h to configure it. Positions move continuously, never
  // as a teleport. Rotations without a mode take the shortest way.
  Tween DOMove(Vector3 endValue, float duration);
  Tween DOMoveX(float endValue, float duration);
  Tween DOMoveY(float endValue, float duration);
  Tween DOMoveZ(float endValue, float duration);
  Tween DOLocalMove(Vector3 endValue, float duration);
  Tween DOLocalMoveX(float endValue, float duration);
  Tween DOLocalMoveY(float endValue, float duration);
  Tween DOLocalMoveZ(float endValue, float duration);
  Tween DORotate(Vector3 endEuler, float duration);
  Tween DORotate(Vector3 endEuler, float duration, RotateMode mode);
  Tween DOLocalRotate(Vector3 endEuler, float duration);
  Tween DOLocalRotate(Vector3 endEuler, float duration, RotateMode mode);
  Tween DORotateQuaternion(Quaternion endValue, float duration);
  Tween DOLocalRotateQuaternion(Quaternion endValue, float duration);
  // Turns the world rotation to look from where the node stands when the
  // tween starts towards a world point.
  Tween DOLookAt(Vector3 towards, float duration, Vector3 up = Vector3::up());
  Tween DOScale(Vector3 endValue, float duration);
  Tween DOScale(float endValue, float duration);
  Tween DOScaleX(float endValue, float duration);
  Tween DOScaleY(float endValue, float duration);
  Tween DOScaleZ(float endValue, float duration);
  // numJumps parabolic hops of height jumpPower above the straight path.
  Tween DOJump(Vector3 endValue, float jumpPower, int numJumps, float duration);
  Tween DOLocalJump(Vector3 endValue, float jumpPower, int numJumps, float duration);
  // The tweens bound to this node (not its children's); counts affected.
  int DOKill(bool complete = false);
  int DOPause();
  int DOPlay();

 private:
  friend class Engine;
  friend struct NodeCloner;
  explicit Node(std::string name);
  void Attach(std::unique_ptr<Component> c);
  void PropagateActive(bool becameActive);
  // Recomputes activeInHierarchy for this subtree from activeSelf and the parent's.
  void RefreshActive();
  // Draws a new change stamp (see changeStamp()) and hands it up as every
  // ancestor's subtreeStamp().
  void Touch();

  std::string name_;
  bool activeSelf_ = true;
  bool hierActive_ = true;  // activeSelf_ here and in every ancestor
  bool template_ = false;   // set on template roots only
  Node* parent_ = nullptr;
  uint64_t changeStamp_ = 0;  // next to parent_ and children_: one read for a chain walk
  uint64_t subtreeStamp_ = 0;
  // A destroyed child leaves a null hole in its slot (removal in constant
  // time, the order of the others kept: destroying a parent's N children is
  // linear, not quadratic); Children() closes the holes before anyone reads.
  mutable std::vector<std::unique_ptr<Node>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  Vector3 localPosition_;
  Quaternion localRotation_;
  Vector3 localScale_{1, 1, 1};
  uint32_t teleportStamp_ = 0;
  mutable uint32_t childHoles_ = 0;  // null slots in children_
  size_t siblingSlot_ = 0;           // this node's slot in its parent's children_

  const std::vector<std::unique_ptr<Node>>& Children() const {
    if (childHoles_ > 0) CloseChildHoles();
    return children_;
  }
  void CloseChildHoles() const;
  // children_ with its holes closed, for changing it.
  std::vector<std::unique_ptr<Node>>& MutableChildren() {
    Children();
    return children_;
  }
  // Renumbers siblingSlot_ of the children from slot `from` on.
  void RenumberChildren(size_t from = 0);
  void AppendChild(std::unique_ptr<Node> child);
};

// Copies a node subtree with its components under parent (or as a scene
// root). Local transform is kept relative to the new parent.
Node* Instantiate(const Node* original, Node* parent = nullptr);
// Same, placed at a world position and rotation.
Node* Instantiate(const Node* original, Vector3 position, Quaternion rotation, Node* parent = nullptr);
// Queue destruction at the end of this frame, or after delay seconds.
void Destroy(Node* node, float delay = 0.0f);
void Destroy(Component* component, float delay = 0.0f);

// Render / physics layers by number, with names.
namespace Layers {
inline constexpr int kDefault = 0;
inline constexpr int kIgnoreRaycast = 2;
inline constexpr int kUI = 5;
inline constexpr int kSceneObjects = 8;
inline constexpr int kConfetti = 10;
const char* Name(int layer);
int FromName(std::string_view name);  // -1 when unknown
}  // namespace Layers

}  // namespace sf
