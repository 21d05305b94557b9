// The floating "NEAR MISS!" label with its "+points": both fade out after a
// second while the word drifts up, and the label is gone 1.5 s after it
// appeared. The HUD keeps a few of them ready (pooled) so that a near miss
// in the middle of a stream builds nothing; a pooled label hides itself
// instead of being destroyed.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/node.h"

namespace sf {
class Text;
}

class NearMissEffect : public sf::Behaviour<NearMissEffect> {
 public:
  const char* TypeName() const override { return "NearMissEffect"; }
  void Reflect(sf::Reflector& r) override;

  sf::Ref<sf::Text> text;
  sf::Ref<sf::Text> scoreText;
  // The labels' outlines (our labels draw their own outline).
  sf::Ref<sf::Text> textOutline;
  sf::Ref<sf::Text> scoreTextOutline;
  bool pooled = false;      // hide at the end instead of destroying
  std::string wordText;     // the localised word, looked up when the HUD opens for a level
  sf::Vector3 textRestPos;  // the word's local position before it drifts

  void SetText(int _score);

 private:
  void Finish();
};
