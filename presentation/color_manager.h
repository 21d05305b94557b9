// Colour schemes of the level: the authored schemes and the order they
// follow over the levels, the working scheme everybody reads, the fever
// boost override, and the component that pushes the working scheme into the
// scene's shared materials, light, fog and sky.
//
// The schemes come from content/colors.json:
//   { "boost": {<scheme>}, "order": [3, 0, ...], "schemes": [{<scheme>}, ...] }
// with a scheme
//   { "name": "Lagoon", "fog": "#A0D6F6", "base": ..., "pillar": ..., "stone": ...,
//     "water": ..., "ground": ..., "light": ..., "collider": ..., "colliderParent": ...,
//     "player": ..., "playerBall": ..., "ui1": ..., "slabs": ["#A07CFF", ...] }
// colours written "#RRGGBB" or "#RRGGBBAA".
#pragma once

#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/node.h"
#include "engine/render/material.h"

namespace sf {
class Light;
}

// Slab colours for a scheme that has none: three cheerful ones.
inline constexpr sf::Color kDefaultSlabColors[] = {sf::Color::FromBytes(160, 124, 255),
                                                   sf::Color::FromBytes(255, 199, 56),
                                                   sf::Color::FromBytes(72, 196, 255)};

// Obstacle arcs while the red-barrier flag is on, whatever the scheme says.
inline constexpr sf::Color kRedBarrierArcColor = sf::Color::FromBytes(240, 44, 44);

// A colour scheme. Every colour starts opaque white; no slab colours.
struct ColorClass {
  std::string name;  // for messages and the driver only
  sf::Color FogColor = sf::Color::white();
  sf::Color BaseColor = sf::Color::white();
  sf::Color PillarColor = sf::Color::white();
  sf::Color StoneColor = sf::Color::white();
  sf::Color WaterColor = sf::Color::white();
  sf::Color GroundColor = sf::Color::white();
  sf::Color LightColor = sf::Color::white();
  sf::Color ColliderColor = sf::Color::white();
  sf::Color ColliderParentColor = sf::Color::white();
  sf::Color PlayerColor = sf::Color::white();
  sf::Color PlayerBallColor = sf::Color::white();
  sf::Color UIColor1 = sf::Color::white();
  std::vector<sf::Color> StackArray;  // one per slab colour of the tower, cycled up the tower
};

// All white with the default slab colours: the working scheme before the first level.
inline ColorClass DefaultSlabScheme() {
  ColorClass c;
  c.StackArray.assign(std::begin(kDefaultSlabColors), std::end(kDefaultSlabColors));
  return c;
}

// What content/colors.json holds.
struct ColorSchemes {
  ColorClass boost;
  std::vector<ColorClass> schemes;
  std::vector<int32_t> order;  // indexes into schemes, level after level
};

// Parses the schemes file; false with a message naming the file and the
// entry (for example "content/colors.json: /schemes/2/fog: ...") on any fault,
// including an order entry that is no scheme index.
bool ParseColorSchemes(std::string_view text, const std::string& file, ColorSchemes* out, std::string* error);
bool LoadColorSchemes(const std::string& path, ColorSchemes* out, std::string* error);
std::string ColorSchemesPath();  // content/colors.json

class ColorManager : public sf::Behaviour<ColorManager> {
 public:
  static ColorManager* instance;  // first one created wins; cleared when it is destroyed

  const char* TypeName() const override { return "ColorManager"; }
  void Awake() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  ColorClass BoostTheme;  // its BaseColor and ColliderParentColor replace the current ones in fever
  std::vector<ColorClass> AllColors;  // the schemes (loaded at Awake when the scene gives none)
  std::vector<int32_t> ColorIndexes;  // the order schemes follow each other over the levels
  int32_t counter = 0;                // position in ColorIndexes of the current level
  // The working scheme everybody reads (the tower's slabs, the chest's hit
  // bursts). Until the first level's SetColor it holds the default slab
  // colours; afterwards always a copy, never an authored scheme's array.
  ColorClass CurrentColorObj = DefaultSlabScheme();

  // Class-wide notification that CurrentColorObj has changed.
  using ChangeColor = std::function<void()>;
  struct ChangeColorEvent {
    int Add(ChangeColor listener);  // returns a handle for Remove
    void Remove(int handle);
    bool HasListeners() const { return !listeners.empty(); }
    void Raise() const;
    std::vector<std::pair<int, ChangeColor>> listeners;
    int nextHandle = 1;
  };
  static ChangeColorEvent changeColor;

  // The level's scheme: counter = (CurrentLevel − 1) mod |ColorIndexes|;
  // then, if anybody listens, the notification and a screen blink.
  void SetColor();
  void ActivateBoostMode();
  void DeactivateBoostMode();
  // The authored scheme of the current level (AllColors[ColorIndexes[counter]]),
  // or null while none is loaded or the indices are out of range.
  const ColorClass* AuthoredScheme() const;
  // Copies the twelve colours and gives _Destin its own copy of the slab colours.
  static void CopyObjects(ColorClass& _Destin, const ColorClass& _Source);
  // Sets the layer of go and all its descendants.
  static void ChangeLayers(sf::Node* go, int layer);
};

// Pushes CurrentColorObj into the scene's shared materials, the light, the
// fog and the main camera's clear colour on every changeColor while active.
// The world's own colours (ColorsOfWorld: base ground, island, water, fog
// and sky) take the place of the scheme's there, so every world stays
// recognisable; fever's boost still recolours the base. Any material left
// null is skipped.
class ColorAssigner : public sf::Behaviour<ColorAssigner> {
 public:
  const char* TypeName() const override { return "ColorAssigner"; }
  void OnEnable() override;
  void OnDisable() override;
  void Reflect(sf::Reflector& r) override;

  sf::MaterialPtr BaseMat, PillarMat, StoneMat, WaterMat, GroundMat, ColliderMat, ColliderParentMat,
      PlayerMat, PlayerBallMat, MaskMat;
  sf::Ref<sf::Light> DirectionalLight;

  ~ColorAssigner() override;
  void SelectType();

 private:
  // The listener handle; a copy (a cloned template) starts unsubscribed.
  struct Handle {
    int value = 0;
    Handle() = default;
    Handle(const Handle&) {}
    Handle& operator=(const Handle&) { return *this; }
  };
  Handle handle_;
};
