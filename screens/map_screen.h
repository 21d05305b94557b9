// World map: a 3D scene placed away from the play area (around x = 499), seen
// through its own camera, shown between levels and as the main menu's
// backdrop.
//
// Six world containers (MapScreen_World, one per theme number: 0 sea,
// 1 chocolate, 2 ice, 3 desert, 4 forest, 5 stadium) stand in a row; each
// holds seven bases (MapScreen_BaseElement) with a small tower and rings.
// The map's root is turned half a turn about y, so the containers' local z
// runs negative along the row while world z grows with the levels: a
// container's world z is minus its local z, and the camera's clamps compare
// the two through that sign (they are written for this layout).
//
// The six containers form a scrolling window of world parts (current part in
// slot 3, parts − 3 … + 2 around it). A drag that reaches another container
// recycles the container at the far end to the near one and renumbers its
// bases, so the map scrolls without end with six containers.
//
// Level arithmetic: part = floor((level − 1) / 7), base index = (level − 1)
// mod 7, theme = part mod 6.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/node.h"
#include "engine/core/random.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/ui/text.h"

class MapScreen_World;

// One base of a world: the level it stands for and its animations.
class MapScreen_BaseElement : public sf::Behaviour<MapScreen_BaseElement> {
 public:
  const char* TypeName() const override { return "MapScreen_BaseElement"; }
  void Reflect(sf::Reflector& r) override;

  sf::Ref<sf::Node> TowerObj;                     // one renderer
  std::vector<sf::Ref<sf::Node>> RingsObjsArray;  // one renderer each
  sf::Ref<sf::Node> Flag;
  sf::Ref<sf::Node> GreenCircle;  // its world position anchors the camera and the particles
  sf::Ref<sf::Node> Base;         // two sub-renderers: "Top" and "Side"
  int levelNumber = 0;

  // Cleared (levelNumber < L): flag raised, tower sunk. Current or later:
  // tower raised and spinning. Later than L: black-and-white materials.
  void SetLevel(int _currentLevelNumber);
  void AssignColorMats();
  void AssignBlackWhiteMats();
  void StartTowerAnimation();
  void StartFlagAnimation();
  void ClearLevelEffect();
  void DoKillEverything();

  void RaiseTower();
  void RotateIdleTower();
  void RaiseRings();
  void ReduceTower();
  void ReduceRings();
  void RaiseFlag();
  void ReduceTower_Animated();
  void ReduceRings_Animated();
  void RaiseFlag_Animation();
  void PlayParticle();
  void MoveCamera();

  // Whether the clear animation of this base is still running.
  bool clearing = false;

 private:
  void ReduceTowerThen(bool withParticle);
  void RaiseFlagAfter(float delay, bool thenMoveCamera);
  void SetMaterials(const sf::MaterialPtr& body, const sf::MaterialPtr& rings);
};

// One world container of seven bases.
class MapScreen_World : public sf::Behaviour<MapScreen_World> {
 public:
  const char* TypeName() const override { return "MapScreen_World"; }
  void Reflect(sf::Reflector& r) override;

  std::vector<sf::Ref<MapScreen_BaseElement>> AllBase;  // in level order
  int myNumber = 0;           // tells the drag's direction (see MapScreen::ChangeMap)
  float myDifferenceInZ = 0;  // authored z distance from the previous container
  std::string themeName;      // "DesertTheme" moves the cloud further
  int LevelThemeNumber = 0;   // world part shown; negative before the first world

  void SetTheme(int _currentLevelNumber);
  void ClearLevelEffect(int _baseIndex);
  void KillEverythingInWorld();
};

// The map camera's drag: one finger moves it along z.
class MapCamera : public sf::Behaviour<MapCamera> {
 public:
  static MapCamera* instance;  // first one created wins; cleared when it is destroyed
  // Point returned when a screen point does not touch the map's background.
  static constexpr sf::Vector3 kNoPoint{0, 5000, 0};

  const char* TypeName() const override { return "MapCamera"; }
  void Awake() override;
  void OnDestroy() override;
  void Update() override;
  void Reflect(sf::Reflector& r) override;

  sf::Ref<sf::Camera> thisCamera;
  sf::Vector3 CurrentPoint{};
  sf::Vector3 PrevCurrentPoint{};
  sf::Vector3 targetPosition{};
  float smoothTime = 0.3f;  // seconds
  sf::Vector3 velocity{};   // state of the smoothing, units per second
  sf::Vector3 hitPoint{};   // last ray cast's hit (kNoPoint when nothing)

  void MouseDown(sf::Vector2 _pos);
  void MouseOn(sf::Vector2 _pos);
  // Screen pixels (top-left origin) to the touched point of the map's
  // background, or kNoPoint.
  sf::Vector3 GetColliderWorldPos(sf::Vector2 _mousePos);
  // Applies the scroll bounds of the window to the camera.
  void ClampToWindow();
};

class MapScreen : public sf::Behaviour<MapScreen> {
 public:
  static MapScreen* instance;  // first one created wins; cleared when it is destroyed

  const char* TypeName() const override { return "MapScreen"; }
  void Awake() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  std::vector<sf::Ref<MapScreen_World>> AllWorldsArray;           // index = theme number
  std::vector<sf::Ref<MapScreen_World>> RepositionedWorldsArray;  // by slot along the row
  sf::Ref<sf::Node> MapRoot;    // every 3D object of the map; shown = active
  sf::Ref<sf::Node> MapCanvas;  // the map's own UI (level caption, home button)
  sf::Ref<sf::Node> MapScreen_HomeBtnObj;
  sf::Ref<sf::Node> MapScreen_MainMenuObj;
  sf::Ref<sf::Text> CurrentLevelText;
  sf::Ref<sf::Node> prevTouchBG;
  sf::Ref<MapScreen_World> currentMap;
  sf::Ref<sf::Node> CloudObj;
  int currentPartNumber = 0;
  int scrollingPartNumber = 0;
  sf::Ref<sf::Node> CurrentLevelParticleObj;
  sf::MaterialPtr NormalColorMat, BlackWhiteMat, RingNormalMat;
  bool isThemeChanged = false;
  sf::Ref<sf::Light> MapLight, DefaultLight;
  sf::Color MapFogColor = sf::Color::FromBytes(190, 226, 255);
  sf::Color prevFogColor{};  // bytes / 255 of the saved colour
  int levelNumberOnEffect = 0;

  static int GetThemeNumber(int _currentLevelNumber);
  void EnableScreen(int _currentLevelNumber);
  void ActivateLevelClearEffect(int _levelNumberOnEffect);
  void DelayLevelClearEffect();
  void MoveCamera();
  void EnableMenu();
  void ChangeFogColor();
  void DeactivateMapScreen();
  void BackBtnClick();
  void ChangeMap(sf::Node* currentBackground);
  MapScreen_World* RepositionedObject(int _levelNumber);
  void SetCloud();
  void RemoveCloud();
  void ActivateCurrentLevelParticle();

  // Whether it is on screen (the flow holds input back while it is).
  bool IsShown();
  // Between ActivateLevelClearEffect and the camera's arrival at the next level.
  bool IsAnimating() const { return animating_; }
  sf::Camera* MapCameraComponent() const;
  // Random draws of the map's animations (ring spin directions and times);
  // kept apart from the level generator so the map never changes a level.
  sf::RandomGenerator random;

 private:
  MapScreen_BaseElement* BaseFor(int level, bool nextBase) const;
  void PlaceCamera(float zc);
  bool animating_ = false;
  bool fogChanged_ = false;  // the map's fog colour is on and prevFogColor holds the play area's
};

// Builds the map (containers, bases, scenery, camera, light, UI) far from
// the play area under the scene's MapScreen node, before it wakes.
void BuildWorldMap();
