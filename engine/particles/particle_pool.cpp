/*
 * Spawn looks for an inactive copy of the template, else restarts the busy copy with the lowest
 * spawn number once the limit is reached, else instantiates one. Whichever it picks is numbered,
 * placed, activated, cleared and played. Being inactive is what marks a copy as free, so no
 * separate flag has to be kept in step.
 */
#include "engine/particles/particle_pool.h"

#include <algorithm>

#include "engine/core/node.h"
#include "engine/particles/particle_system.h"

namespace sf {

namespace {
ParticleSystem* RootSystem(Node* n) {
  if (auto* ps = n->GetComponent<ParticleSystem>()) return ps;
  return n->GetComponentInChildren<ParticleSystem>(true);
}
}  // namespace

ParticleSystem* ParticlePool::Spawn(const Node* templateNode, Vector3 position, Quaternion rotation) {
  if (!templateNode || !node()) return nullptr;
  const ObjectId tid = templateNode->id();
  // Forget copies destroyed from outside.
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.node; }),
                 entries_.end());

  Entry* pick = nullptr;
  Entry* oldest = nullptr;
  int copies = 0;
  for (Entry& e : entries_) {
    if (!(e.templateId == tid)) continue;
    ++copies;
    if (!e.node->activeSelf()) {
      pick = &e;
      break;
    }
    if (!oldest || e.spawnSeq < oldest->spawnSeq) oldest = &e;
  }
  // With a limit of 16, a 17th request while all are busy takes the lowest spawnSeq. A limit of 0
  // or less counts as 1.
  if (!pick && copies >= std::max(1, maxPerTemplate) && oldest) {
    pick = oldest;
    pick->node->SetActive(false);  // stops and clears it, as a finished copy
  }
  if (!pick) {
    Node* copy = Instantiate(templateNode, node());
    copy->SetActive(false);
    ParticleSystem* root = RootSystem(copy);
    if (!root) {
      Destroy(copy);
      return nullptr;
    }
    root->main.stopAction = StopAction::kDisable;
    entries_.push_back({tid, Ref<Node>(copy), 0});
    // Taken after push_back, which may move the entries.
    pick = &entries_.back();
  }

  Node* n = pick->node.get();
  pick->spawnSeq = ++seq_;
  // Placed before activation, so a system with playOnAwake starts at the new position.
  n->SetPosition(position);
  n->SetRotation(rotation);
  n->SetActive(true);
  ParticleSystem* ps = RootSystem(n);
  ps->Clear(true);
  ps->Play(true);
  return ps;
}

int ParticlePool::CopyCount(const Node* templateNode) const {
  if (!templateNode) return 0;
  // Destroyed copies stay listed until the next Spawn, hence the null test first.
  return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
    return e.node && e.templateId == templateNode->id();
  }));
}

int ParticlePool::BusyCount(const Node* templateNode) const {
  if (!templateNode) return 0;
  return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
    return e.node && e.templateId == templateNode->id() && e.node->activeSelf();
  }));
}

}  // namespace sf
