// What the layers below the rewards ask of the bases: the tower re-parents
// the route's bases and hands the last reward its slab materials; the HUD,
// the particles and the rocks place things by the bases' points and labels.
// Each call reads or calls BaseManager::instance as the caller would, and
// does nothing (or answers null) before it exists or for a base that is gone.
// A leaf header: it includes nothing of the game.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/object.h"

namespace sf {
struct Material;
class Node;
class Text;
}  // namespace sf

namespace RewardRequests {

// Bases on the route (BaseArray's length, gone ones included); −1 before the bases exist.
int BaseCount();
// Base i's node, tower centre, hit label and confetti points; null when out
// of range or gone.
sf::Node* BaseNode(int i);
sf::Node* StackPos(int i);
sf::Text* HitText(int i);
const std::vector<sf::Ref<sf::Node>>* ConfettiPoints(int i);

// BaseManager.AssignParent: the bases follow the tower node.
void AssignParent(sf::Node* _parent);
// Base i's reward object takes the slab materials (a chest wears them).
void AssignRewardMaterials(int i, const std::vector<std::shared_ptr<sf::Material>>& materials);
void ShowBossLevelLabels(bool worldCovered);

}  // namespace RewardRequests
