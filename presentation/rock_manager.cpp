/*
 * Deals out small rocks from a shrinking list and stands one large rock behind the route.
 * ResetRocks has to run before a level's PickAndSetRock calls, because it refills RockList, which
 * each pick shortens. SetEnvironmentRocks leaves that list alone but reads the last base's
 * position, so the bases must be in place. RockParentElement works on its own, choosing a look
 * from the theme flags.
 */
#include "presentation/rock_manager.h"

#include <algorithm>

#include "engine/core/random.h"
#include "flow/level_plan.h"
#include "presentation/theme_manager.h"
#include "rewards/reward_requests.h"

RockManager* RockManager::instance = nullptr;

void RockManager::Awake() {
  if (!instance) instance = this;
}

void RockManager::OnDestroy() {
  // A second manager being destroyed must not clear the first one's pointer.
  if (instance == this) instance = nullptr;
}

void RockManager::Reflect(sf::Reflector& r) {
  r.Field("RockSmallArray", RockSmallArray);
  r.Field("EnvironmentRockArray", EnvironmentRockArray);
  r.Field("RockList", RockList);
  r.Call("ResetRocks", [this] { ResetRocks(); });
  r.Call("SetEnvironmentRocks", [this] { SetEnvironmentRocks(); });
}

void RockManager::ResetRocks() {
  // Cleared before refilling, so a rock never placed is not listed twice.
  RockList.clear();
  for (const sf::Ref<sf::Node>& rock : RockSmallArray) {
    sf::Node* n = rock.get();
    if (!n) continue;
    // Takes placed rocks off their bases again.
    n->SetParent(node(), false);
    n->SetActive(false);
    RockList.push_back(rock);
  }
}

void RockManager::PickAndSetRock(sf::Node* _base) {
  if (!_base || RockList.empty()) return;
  const int i = sf::Random::Range(0, static_cast<int>(RockList.size()));
  sf::Node* rock = RockList[static_cast<size_t>(i)].get();
  // Removing the pick keeps two bases from sharing a rock; once the list is empty, further bases
  // get none.
  RockList.erase(RockList.begin() + i);
  if (!rock) return;
  rock->SetParent(_base, false);
  rock->SetLocalPosition(kRockOnBase);
  rock->SetRotation(sf::Quaternion::LookRotation(_base->forward()));
  rock->SetActive(true);
}

void RockManager::SetEnvironmentRocks() {
  if (EnvironmentRockArray.empty()) return;
  const int a = sf::Random::Range(0, static_cast<int>(EnvironmentRockArray.size()));
  // Hidden before the base is looked up, so without a base no scenery rock shows.
  for (const sf::Ref<sf::Node>& r : EnvironmentRockArray)
    if (sf::Node* n = r.get()) n->SetActive(false);
  sf::Node* rock = EnvironmentRockArray[static_cast<size_t>(a)].get();
  const int n = Plan() ? Plan()->subLevelCount : 0;
  sf::Node* base = rock && n >= 1 ? RewardRequests::BaseNode(n - 1) : nullptr;
  if (!base) return;
  // Turned first, because the offset below uses the rock's own forward. A base at z = 100 facing
  // +z puts the rock at z = 80, its height unchanged.
  rock->SetRotation(sf::Quaternion::LookRotation(base->forward()));
  const float keepY = rock->position().y;
  sf::Vector3 at = base->position() - rock->forward() * kEnvironmentRockDistance;
  at.y = keepY;
  rock->SetPosition(at);
  rock->SetActive(true);
}

void RockParentElement::Reflect(sf::Reflector& r) {
  r.Field("SeaTheme", SeaTheme);
  r.Field("IceTheme", IceTheme);
  r.Field("DesertTheme", DesertTheme);
  r.Field("ForestTheme", ForestTheme);
  r.Field("ChocolateTheme", ChocolateTheme);
}

void RockParentElement::PickLook() {
  for (const sf::Ref<sf::Node>* v : {&SeaTheme, &IceTheme, &DesertTheme, &ForestTheme, &ChocolateTheme})
    if (sf::Node* n = v->get()) n->SetActive(false);
  const ThemeManager* tm = ThemeManager::instance;
  // Sea is the look without a manager or a matching flag. The first flag set wins, so the order of
  // the tests matters.
  const sf::Ref<sf::Node>* pick = &SeaTheme;
  if (tm) {
    if (tm->isIceTheme)
      pick = &IceTheme;
    else if (tm->isDesertTheme)
      pick = &DesertTheme;
    else if (tm->isForestTheme)
      pick = &ForestTheme;
    else if (tm->isSuperBowl || tm->isGreenTheme)
      pick = nullptr;
    else if (tm->isChocolateTheme)
      pick = &ChocolateTheme;
  }
  if (pick)
    if (sf::Node* n = pick->get()) n->SetActive(true);
}
