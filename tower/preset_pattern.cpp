/*
 * Exposes a level pattern to the reflector: the hit counter as a plain field and the rings as a
 * list whose entries are turned into text at the moment they are read. Each read therefore shows
 * the cells as they are then, including those already reset while arcs were built.
 */
#include "tower/preset_pattern.h"

#include <memory>

std::string Parts::CellsText() const {
  std::string s;
  s.reserve(partArray.size());
  for (int32_t c : partArray) s.push_back(c == 1 ? '1' : '0');
  return s;
}

namespace {
// RingList as the driver sees it: a list whose entries print as
// "{partArray: 1100…, rotationType: 1, rotationDuration: 600}", read-only.
sf::FieldHandle RingListHandle(std::vector<Parts>* rings) {
  // The lambdas keep the raw vector pointer, so the handle is usable only while the owning pattern
  // lives.
  auto la = std::make_shared<sf::ListAccess>();
  la->size = [rings] { return rings->size(); };
  la->at = [rings](size_t i) -> sf::FieldHandle {
    return sf::ScalarAccess{[rings, i] {
                              const Parts& p = (*rings)[i];
                              return "{partArray: " + p.CellsText() +
                                     ", rotationType: " + std::to_string(p.rotationType) +
                                     ", rotationDuration: " + std::to_string(p.rotationDuration) + "}";
                            },
                            {}};
  };
  return la;
}
}  // namespace

void PresetPattern::Reflect(sf::Reflector& r) {
  r.Field("HitCounter", HitCounter);
  r.Visit("RingList", RingListHandle(&RingList));
}
