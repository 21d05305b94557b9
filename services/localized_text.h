// A text widget's lookup key: when the component starts, the sibling Text
// widget shows the current table's text for `key`. An empty key leaves the
// widget's text as authored; a node without a Text widget is left alone.
#pragma once

#include <string>

#include "engine/core/component.h"
#include "engine/core/node.h"

class LocalizedText : public sf::Behaviour<LocalizedText> {
 public:
  const char* TypeName() const override { return "LocalizedText"; }
  void Start() override;
  void Reflect(sf::Reflector& r) override;

  std::string key;
};
