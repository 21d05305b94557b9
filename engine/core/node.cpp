/*
 * Keeps a tree of scene nodes in step with four things: ownership, active state, poses and change
 * stamps. Parents own their children through unique_ptr, while roots sit in the engine's lists, so
 * moving a node means moving its pointer between vectors. Only local transforms are stored; world
 * values are worked out by walking parent_ on each query. Changes to pose, parent or activeSelf go
 * through Touch, which stamps the node and its ancestors. Active state is refreshed over the whole
 * subtree before component hooks run, and instantiation likewise finishes cloning, reference
 * remapping and placement before the first Awake.
 */
#include "engine/core/node.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace sf {

Node::Node(std::string name) : name_(std::move(name)) { Touch(); }
Node::~Node() = default;

// Stamps this node and passes the same value to its ancestors as their subtreeStamp_, leaving its
// own subtreeStamp_ alone. The walk follows the current parent_, so a move needs one call before
// parent_ changes and one after.
void Node::Touch() {
  // Without an engine (its teardown) nothing caches poses any more.
  Engine* e = Engine::instance;
  changeStamp_ = e ? ++e->nodeClock_ : changeStamp_ + 1;
  for (Node* n = parent_; n; n = n->parent_) n->subtreeStamp_ = changeStamp_;
}

Node* Node::Create(std::string name, Node* parent) {
  Engine& e = Engine::Get();
  auto n = std::unique_ptr<Node>(new Node(std::move(name)));
  Node* raw = n.get();
  if (parent) {
    raw->parent_ = parent;
    // A new node has activeSelf_ true, so its cached hierarchy state is simply the parent's.
    raw->hierActive_ = parent->hierActive_;
    parent->AppendChild(std::move(n));
    parent->Touch();
    raw->Touch();  // drawn below the parent now
  } else {
    e.roots_.push_back(std::move(n));
  }
  return raw;
}

Node* Node::CreateTemplate(std::string name) {
  Engine& e = Engine::Get();
  auto n = std::unique_ptr<Node>(new Node(std::move(name)));
  n->template_ = true;
  Node* raw = n.get();
  e.templates_.push_back(std::move(n));
  return raw;
}

// The flag sits on the root alone, so a node deep inside a template is recognised by climbing to
// the top.
bool Node::isTemplate() const {
  const Node* n = this;
  while (n->parent_) n = n->parent_;
  return n->template_;
}

// Works top down: each child reads its parent's hierActive_, which must already be up to date when
// the recursion reaches it. It runs no hooks.
void Node::RefreshActive() {
  const bool now = activeSelf_ && (!parent_ || parent_->hierActive_);
  hierActive_ = now;
  for (auto& ch : Children()) ch->RefreshActive();
}

// Const because plain reads trigger it through Children(). Closing a hole shifts later children,
// so their slots are renumbered: in [A, null, C], C goes from slot 2 to slot 1.
void Node::CloseChildHoles() const {
  children_.erase(std::remove(children_.begin(), children_.end(), nullptr), children_.end());
  childHoles_ = 0;
  const_cast<Node*>(this)->RenumberChildren();
}

void Node::RenumberChildren(size_t from) {
  for (size_t i = from; i < children_.size(); ++i)
    if (children_[i]) children_[i]->siblingSlot_ = i;
}

// The slot counts any holes still in the vector, so it is the child's true index. Setting parent_
// is left to the caller.
void Node::AppendChild(std::unique_ptr<Node> child) {
  child->siblingSlot_ = children_.size();
  children_.push_back(std::move(child));
}

void Node::SetActive(bool active) {
  if (active == activeSelf_) return;
  bool parentActive = !parent_ || parent_->activeInHierarchy();
  activeSelf_ = active;
  Touch();
  RefreshActive();  // before any hook runs, so every hook reads the new state
  // Under an inactive parent the effective state stays inactive whichever way activeSelf_ goes, so
  // there is no change to report to the components.
  if (!parentActive || isTemplate() || destroyQueued()) return;
  PropagateActive(active);
}

void Node::PropagateActive(bool becameActive) {
  if (becameActive) {
    Engine::Get().AwakeAndEnable(this);
    return;
  }
  // Became inactive: OnDisable for everything that had OnEnable, depth-first.
  for (auto& c : components_) {
    if (c->enableCalled_) {
      // Cleared before the hook, so a nested deactivation from inside OnDisable does not call it a
      // second time.
      c->enableCalled_ = false;
      c->OnDisable();
    }
  }
  // A child that is itself switched off was already inactive before this change, so its whole
  // branch is skipped.
  for (auto& ch : Children())
    if (ch->activeSelf_) ch->PropagateActive(false);
}

void Node::SetParent(Node* newParent, bool worldPositionStays) {
  if (newParent == parent_) return;
  for (Node* p = newParent; p; p = p->parent_) assert(p != this && "SetParent would make a cycle");
  // World pose is derived from the parent chain, so it has to be read before the node is unlinked.
  Vector3 wp = position();
  Quaternion wr = rotation();
  Vector3 ws = lossyScale();
  bool wasActive = activeInHierarchy();

  Engine& e = Engine::Get();
  std::vector<std::unique_ptr<Node>>& from =
      parent_ ? parent_->MutableChildren() : (template_ ? e.templates_ : e.roots_);
  auto it = std::find_if(from.begin(), from.end(), [this](const auto& p) { return p.get() == this; });
  assert(it != from.end());
  Touch();  // seen by the old ancestors
  std::unique_ptr<Node> self = std::move(*it);
  const size_t slot = static_cast<size_t>(it - from.begin());
  // The unique_ptr was moved out first, so erasing the emptied slot does not delete the node.
  // Siblings behind it shift down by one, hence the renumbering from slot.
  from.erase(it);
  if (parent_) {
    parent_->RenumberChildren(slot);
    parent_->Touch();
  }
  parent_ = newParent;
  template_ = false;
  if (newParent) {
    newParent->AppendChild(std::move(self));
    newParent->Touch();
  } else {
    e.roots_.push_back(std::move(self));
  }
  Touch();
  RefreshActive();

  if (worldPositionStays) {
    // parent_ already points at the new parent here, so these setters convert the saved world pose
    // into its space.
    SetPosition(wp);
    SetRotation(wr);
    Vector3 ps = newParent ? newParent->lossyScale() : Vector3::one();
    // Divides out the new parent's scale per axis: world scale 6 under a parent of 2 gives local
    // 3. On an axis where the parent's scale is 0 the world value is stored undivided.
    SetLocalScale(
        {ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y, ps.z != 0 ? ws.z / ps.z : ws.z});
  }
  bool nowActive = activeInHierarchy() && !isTemplate();
  if (nowActive != wasActive && !destroyQueued()) PropagateActive(nowActive);
}

int Node::GetSiblingIndex() const {
  const auto& list = parent_ ? parent_->Children() : Engine::Get().roots_;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == this) return static_cast<int>(i);
  return 0;
}

// The index is the position in the finished list. Moving A to 2 in A B C D first leaves B C D,
// then gives B C A D. Only slots from the smaller of the two indices on can have changed.
void Node::SetSiblingIndex(int index) {
  auto& list = parent_ ? parent_->MutableChildren() : Engine::Get().roots_;
  int cur = GetSiblingIndex();
  index = std::clamp(index, 0, static_cast<int>(list.size()) - 1);
  if (cur == index) return;
  std::unique_ptr<Node> self = std::move(list[static_cast<size_t>(cur)]);
  list.erase(list.begin() + cur);
  list.insert(list.begin() + index, std::move(self));
  if (parent_) parent_->RenumberChildren(static_cast<size_t>(std::min(cur, index)));
}

// Takes the first child with a matching name at each level and never backtracks: with two children
// called A, "A/B" fails if only the second one has a B. An empty path returns this node, and
// inactive nodes are found too.
Node* Node::Find(std::string_view path) const {
  const Node* cur = this;
  while (!path.empty() && cur) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const Node* next = nullptr;
    for (const auto& ch : cur->Children())
      if (ch->name_ == part) {
        next = ch.get();
        break;
      }
    cur = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<Node*>(cur);
}

Node* Node::root() {
  Node* n = this;
  while (n->parent_) n = n->parent_;
  return n;
}

std::string Node::path() const {
  std::string p = name_;
  for (const Node* n = parent_; n; n = n->parent_) p = n->name_ + "/" + p;
  return p;
}

void Node::SetLocalPosition(Vector3 p) {
  localPosition_ = p;
  ++teleportStamp_;
  Touch();
}

// Leaves teleportStamp_ alone, which is the sole difference from SetLocalPosition; the change
// stamp still advances.
void Node::MoveLocalPosition(Vector3 p) {
  localPosition_ = p;
  Touch();
}

void Node::SetLocalRotation(Quaternion q) {
  localRotation_ = q;
  Touch();
}

void Node::SetLocalScale(Vector3 s) {
  localScale_ = s;
  Touch();
}

Matrix4x4 Node::localToWorldMatrix() const {
  Matrix4x4 m = Matrix4x4::TRS(localPosition_, localRotation_, localScale_);
  // Each ancestor multiplies from the left, so a point passes through the node's own transform
  // first and the root's last.
  for (const Node* n = parent_; n; n = n->parent_)
    m = Matrix4x4::TRS(n->localPosition_, n->localRotation_, n->localScale_) * m;
  return m;
}

// Uses the parent's matrix only, since a node's own rotation and scale do not move its origin.
Vector3 Node::position() const {
  if (!parent_) return localPosition_;
  return parent_->localToWorldMatrix().MultiplyPoint3x4(localPosition_);
}

void Node::SetPosition(Vector3 p) { SetLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p); }

void Node::MovePosition(Vector3 p) { MoveLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p); }

namespace {

// The level's matrix is exactly translate · rotate · scale with a unit
// rotation (whose inverse is its conjugate) and a scale that can be divided by.
bool InvertibleTRS(const Node* n) {
  Quaternion q = n->localRotation();
  Vector3 s = n->localScale();
  return std::fabs(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w - 1.0f) < 1e-5f && s.x != 0 && s.y != 0 &&
         s.z != 0;
}

// One level undone: S⁻¹ · R⁻¹ · (p − T).
Vector3 InverseTRS(const Node* n, Vector3 p) {
  Quaternion q = n->localRotation();
  Vector3 s = n->localScale();
  // With no rotation, T = (1, 0, 0) and scale 2, the point (5, 0, 0) becomes 4 after the
  // subtraction and 2 after the division.
  Vector3 r = Quaternion{-q.x, -q.y, -q.z, q.w} * (p - n->localPosition());
  return {r.x / s.x, r.y / s.y, r.z / s.z};
}

}  // namespace

Vector3 Node::InverseTransformPoint(Vector3 p) const {
  // Level by level from the root down instead of inverting the 4x4 world
  // matrix: the same point to float rounding at a fraction of the cost (world
  // moves do this every frame). A zero scale, an unnormalised rotation or a
  // very deep hierarchy keeps the general path.
  constexpr int kMaxDepth = 32;
  const Node* chain[kMaxDepth];
  int depth = 0;
  for (const Node* n = this; n; n = n->parent_) {
    // The depth test comes first, so chain is never written past its end: 32 levels fit, and a
    // 33rd switches to the matrix. p is still unmodified here, so the fallback starts from the
    // original point.
    if (depth == kMaxDepth || !InvertibleTRS(n)) return worldToLocalMatrix().MultiplyPoint3x4(p);
    chain[depth++] = n;
  }
  while (depth > 0) p = InverseTRS(chain[--depth], p);
  return p;
}

Quaternion Node::rotation() const {
  Quaternion q = localRotation_;
  for (const Node* n = parent_; n; n = n->parent_) q = n->localRotation_ * q;
  return q;
}

// Since world = parent * local, the local rotation is inverse(parent) * q. Normalising keeps
// rounding errors from building up; a root stores q as given.
void Node::SetRotation(Quaternion q) {
  SetLocalRotation(parent_ ? (parent_->rotation().inverse() * q).normalized() : q);
}

// Multiplies scales per axis and ignores rotations, so it cannot express the shear that a rotated
// child gets under a non-uniformly scaled parent.
Vector3 Node::lossyScale() const {
  Vector3 s = localScale_;
  for (const Node* n = parent_; n; n = n->parent_) s = Vector3::Scale(s, n->localScale_);
  return s;
}

// In Self space the offset is rotated but not scaled, so its length stays in world units. Going
// through SetPosition makes this a teleport.
void Node::Translate(Vector3 d, Space space) {
  if (space == Space::Self) d = TransformDirection(d);
  SetPosition(position() + d);
}

// Multiplying on the right turns about the node's own axes, on the left about the world's.
void Node::Rotate(Vector3 euler, Space space) {
  Quaternion q = Quaternion::Euler(euler);
  if (space == Space::Self)
    SetLocalRotation((localRotation_ * q).normalized());
  else
    SetRotation((q * rotation()).normalized());
}

void Node::LookAt(Vector3 target, Vector3 worldUp) {
  Vector3 d = target - position();
  // Closer than about 1e-6 units there is no usable direction, so the rotation is kept.
  if (d.sqrMagnitude() > 1e-12f) SetRotation(Quaternion::LookRotation(d, worldUp));
}

Component* Node::GetComponentByName(std::string_view typeName) const {
  for (const auto& c : components_)
    if (typeName == c->TypeName()) return c.get();
  return nullptr;
}

// Takes ownership and sets node_ before any hook, so Awake can already reach its node. Inside a
// template the component is neither registered nor awoken.
void Node::Attach(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  raw->node_ = this;
  components_.push_back(std::move(c));
  Engine& e = Engine::Get();
  if (isTemplate()) {
    raw->kind_ = e.KindOf(*raw);  // handed on to every copy
    return;
  }
  e.RegisterComponent(raw);
  if (activeInHierarchy() && !destroyQueued()) {
    raw->awoken_ = true;
    raw->Awake();
    // Everything is tested again because Awake may have disabled the component, deactivated the
    // node or already caused OnEnable to run.
    if (raw->enabled_ && !raw->enableCalled_ && raw->node_ && activeInHierarchy()) {
      raw->enableCalled_ = true;
      raw->OnEnable();
    }
  }
}

namespace {
// Original → copy for every object of a cloned subtree, sorted by original
// once the clone is complete (one sort and binary searches: cheaper than a
// hash map for the few-node prefabs instantiated by the hundred).
using CloneMap = std::vector<std::pair<const Object*, Object*>>;

// Copies the subtree; records old → new objects for reference remapping.
std::unique_ptr<Node> CloneTree(const Node* src, CloneMap& map, std::vector<Component*>& newComponents);

class RemapVisitor : public Reflector {
 public:
  explicit RemapVisitor(const CloneMap& m) : map_(m) {}
  void Visit(std::string_view, FieldHandle h) override { Remap(h); }

 private:
  void Remap(FieldHandle& h) {
    if (auto* r = std::get_if<RefAccess>(&h)) {
      if (!r->get || !r->set) return;
      const Object* o = r->get();
      auto it = std::lower_bound(map_.begin(), map_.end(), o,
                                 [](const auto& e, const Object* key) { return e.first < key; });
      // A reference to an object outside the cloned subtree is not in the map and keeps its
      // target, so copies share it with the original. The binary search relies on the map being
      // sorted by original.
      if (it != map_.end() && it->first == o) r->set(it->second);
    } else if (auto* l = std::get_if<std::shared_ptr<ListAccess>>(&h)) {
      size_t n = (*l)->size();
      for (size_t i = 0; i < n; ++i) {
        FieldHandle e = (*l)->at(i);
        // Recursion handles lists of references, including lists inside lists.
        Remap(e);
      }
    }
  }
  const CloneMap& map_;
};
}  // namespace

// Friend of Node via Engine; builds nodes through a local helper.
struct NodeCloner {
  // template_ is not copied, so the copy of a template root can live in the scene. hierActive_ is
  // left to a later RefreshActive, as it depends on where the copy ends up.
  static std::unique_ptr<Node> Make(const Node* src) {
    auto n = std::unique_ptr<Node>(new Node(src->name_));
    n->tag = src->tag;
    n->layer = src->layer;
    n->activeSelf_ = src->activeSelf_;
    n->localPosition_ = src->localPosition_;
    n->localRotation_ = src->localRotation_;
    n->localScale_ = src->localScale_;
    return n;
  }
  static void AddChild(Node* parent, std::unique_ptr<Node> child) {
    child->parent_ = parent;
    child->Touch();
    parent->AppendChild(std::move(child));
    parent->Touch();
  }
  static void RefreshActive(Node* n) { n->RefreshActive(); }
  // Unlike Attach, this neither registers nor awakens; InstantiateImpl does both once the whole
  // copy is in place.
  static void AddComponentRaw(Node* n, std::unique_ptr<Component> c) {
    c->node_ = n;
    n->components_.push_back(std::move(c));
  }
};

namespace {
std::unique_ptr<Node> CloneTree(const Node* src, CloneMap& map, std::vector<Component*>& newComponents) {
  std::unique_ptr<Node> n = NodeCloner::Make(src);
  map.emplace_back(src, n.get());
  for (const auto& c : src->components()) {
    std::unique_ptr<Component> copy = c->Clone();
    map.emplace_back(c.get(), copy.get());
    newComponents.push_back(copy.get());
    NodeCloner::AddComponentRaw(n.get(), std::move(copy));
  }
  for (const auto& ch : src->children())
    NodeCloner::AddChild(n.get(), CloneTree(ch.get(), map, newComponents));
  return n;
}
}  // namespace

namespace {
// Copies original under parent (or as a scene root), optionally placed at a
// world pose before any hook runs, so Awake sees the final pose.
Node* InstantiateImpl(const Node* original, Node* parent, const Vector3* position,
                      const Quaternion* rotation) {
  assert(original);
  Engine& e = Engine::Get();
  // Scratch kept from call to call: the map is needed only up to the remap
  // (no hook runs before it), the component list up to the hooks, which may
  // instantiate in turn and so take the list over; it is handed back after.
  CloneMap& map = e.cloneScratch.map;
  std::vector<Component*>& spare = e.cloneScratch.spareComponents;
  // Moving the list out leaves the shared one empty, so an Instantiate called from a hook works on
  // its own list and cannot disturb this one.
  std::vector<Component*> comps = std::move(spare);
  map.clear();
  comps.clear();
  std::unique_ptr<Node> copy = CloneTree(original, map, comps);
  std::sort(map.begin(), map.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  RemapVisitor remap(map);
  // Runs after the whole subtree is cloned and sorted, so references between siblings or up to a
  // parent resolve whatever the cloning order.
  for (Component* c : comps) c->Reflect(remap);
  Node* raw = copy.get();
  if (parent)
    NodeCloner::AddChild(parent, std::move(copy));
  else
    e.AdoptRoot(std::move(copy));
  NodeCloner::RefreshActive(raw);
  if (position) raw->SetPosition(*position);
  if (rotation) raw->SetRotation(*rotation);
  if (!raw->isTemplate()) {
    // All components of the copy are registered before the first Awake, those on inactive nodes
    // included.
    for (Component* c : comps) e.RegisterComponent(c);
    if (raw->activeInHierarchy()) e.AwakeAndEnable(raw);
  }
  // Keeps whichever buffer is larger, as a nested call may have handed back its own. The leftover
  // pointers are cleared at the next call.
  if (comps.capacity() > spare.capacity()) spare = std::move(comps);
  return raw;
}
}  // namespace

Node* Instantiate(const Node* original, Node* parent) {
  return InstantiateImpl(original, parent, nullptr, nullptr);
}

Node* Instantiate(const Node* original, Vector3 position, Quaternion rotation, Node* parent) {
  return InstantiateImpl(original, parent, &position, &rotation);
}

// A null node is ignored. The object is only queued here, so it still exists when the call
// returns.
void Destroy(Node* node, float delay) {
  if (node) Engine::Get().QueueDestroy(node, delay);
}
void Destroy(Component* component, float delay) {
  if (component) Engine::Get().QueueDestroy(component, delay);
}

namespace Layers {
const char* Name(int layer) {
  switch (layer) {
    case 0:
      return "Default";
    case 1:
      return "TransparentFX";
    case 2:
      return "Ignore Raycast";
    case 4:
      return "Water";
    case 5:
      return "UI";
    case 8:
      return "SceneObjects";
    case 10:
      return "Confetti";
    default:
      return "";
  }
}
// Searches numbers 0 to 31 through Name, so the names are kept in one place. The match is exact,
// case included: "Water" gives 4, "water" gives -1.
int FromName(std::string_view name) {
  for (int i = 0; i < 32; ++i)
    if (name == Name(i) && *Name(i)) return i;
  return -1;
}
}  // namespace Layers

}  // namespace sf
