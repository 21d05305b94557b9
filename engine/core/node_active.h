// Showing and hiding scene objects that a component refers to but may not
// have: a reference the scene left empty, or whose object has been destroyed,
// is skipped. Works for nodes and for components (their node is shown or
// hidden), raw or through a Ref.
#pragma once

#include "engine/core/component.h"
#include "engine/core/node.h"
#include "engine/core/object.h"

namespace sf {

inline void SetActiveIfPresent(Node* node, bool active) {
  if (node) node->SetActive(active);
}

inline void SetActiveIfPresent(Component* component, bool active) {
  if (component) component->node()->SetActive(active);
}

template <class T>
void SetActiveIfPresent(const Ref<T>& ref, bool active) {
  SetActiveIfPresent(ref.get(), active);
}

}  // namespace sf
