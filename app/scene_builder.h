// Builds the live game scene: one root node per manager, named after its
// class and holding that component, created in a fixed order. Every node is
// made inactive, given its authored values (content/scene.json, pattern
// content), and only then activated in creation order, so each component's
// Awake sees its scene values, and GameManager (first) has settled the
// feature flags before any other manager wakes.
#pragma once

#include <string>
#include <string_view>

namespace sf {
class Component;
}

// Builds the scene into the current engine. The store must be open.
// extraSceneValues (a scene-values document) is applied after
// content/scene.json, before any component wakes: tests use it to build the
// scene as another authoring of it would.
void BuildGameScene(std::string_view extraSceneValues = {});

// Applies the values of a scene-values document ({"ClassName": {"field":
// value, …}, …}) to the components of the scene. Returns false with *error
// naming the file, the entry and what is wrong at the first bad entry;
// entries before it stay applied.
bool ApplySceneValues(std::string_view text, std::string_view fileName, std::string* error);
