// The authored world map, built in code: six world containers 56 units apart
// under a root at x = 499 turned half a turn (local z runs negative along the
// row, world z positive), seven bases each on a winding path, a themed
// ground (the drag's "BackgroundMap" collider) with a few props per world,
// the cloud, the current-level marker, the map camera and light, and the
// map's own UI.
//
// Every repeated part shares one mesh and one of a handful of materials, so
// the renderer draws the whole map in instanced batches: bases, towers and
// rings in two materials (colour, black-and-white), one ground and one prop
// batch per theme, flags, markers and the cloud — about 25 draws.
#include <array>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/primitives.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/ui_rect.h"
#include "flow/level_plan.h"
#include "presentation/ui_look.h"
#include "screens/map_screen.h"
#include "services/localization_manager.h"

using sf::Color;
using sf::MaterialPtr;
using sf::MeshPtr;
using sf::Node;
using sf::Vector3;

namespace {

constexpr float kMapX = 499;
constexpr float kWorldLength = 56;   // z distance between containers
constexpr float kGroundWidth = 110;  // wide enough to fill a landscape window's view
constexpr int kWorlds = 6;
constexpr int kBases = kLevelsPerWorld;
constexpr int kPropsPerWorld = 10;
constexpr int kMapSortingOrder = 15;  // over the HUD, under the menu

struct Theme {
  const char* name;
  Color ground;
  Color prop;
  int propKind;  // 0 island, 1 hill, 2 floe, 3 cactus, 4 tree, 5 pitch line
};

const std::array<Theme, kWorlds> kThemes = {{
    {"SeaTheme", Color::FromBytes(64, 196, 222), Color::FromBytes(246, 222, 160), 0},
    {"ChocolateTheme", Color::FromBytes(150, 92, 60), Color::FromBytes(96, 54, 34), 1},
    {"IceTheme", Color::FromBytes(196, 232, 250), Color::FromBytes(250, 254, 255), 2},
    {"DesertTheme", Color::FromBytes(240, 204, 130), Color::FromBytes(96, 168, 80), 3},
    {"ForestTheme", Color::FromBytes(110, 190, 90), Color::FromBytes(40, 128, 60), 4},
    {"StadiumTheme", Color::FromBytes(76, 170, 72), Color::FromBytes(250, 250, 250), 5},
}};

MeshPtr PropMesh(int kind) {
  switch (kind) {
    case 0:
      return sf::MakeSphere(1.6f, 12, 6);
    case 1:
      return sf::MakeSphere(2.2f, 10, 6);
    case 2:
      return sf::MakeBox({3.0f, 0.5f, 2.2f});
    case 3:
      return sf::MakeBox({0.6f, 2.6f, 0.6f});
    case 4:
      return sf::MakeSphere(1.3f, 8, 6);
    default:
      return sf::MakeBox({0.3f, 0.05f, 20.0f});
  }
}

Node* Renderer(const char* name, Node* parent, const MeshPtr& mesh, const MaterialPtr& mat, Vector3 pos,
               Vector3 scale = {1, 1, 1}) {
  Node* n = Node::Create(name, parent);
  n->AddComponent<sf::MeshRenderer>(mesh, mat);
  n->SetLocalPosition(pos);
  n->SetLocalScale(scale);
  return n;
}

struct SharedParts {
  MeshPtr top, side, tower, ring, pole, cloth, circle, ground, puff, marker;
  MaterialPtr pole_, cloth_, circle_, puff_, marker_;
};

MapScreen_BaseElement* BuildBase(Node* world, int index, const SharedParts& p, const MapScreen& map) {
  // A winding path: bases swing left and right of the row's centre line.
  const float x = 3.2f * std::sin(static_cast<float>(index) * 1.35f);
  const float z = 20.0f - 6.5f * static_cast<float>(index);
  Node* n = Node::Create("Base" + std::to_string(index), world);
  n->SetLocalPosition({x, 0, z});
  auto* b = n->AddComponent<MapScreen_BaseElement>();

  Node* base = Node::Create("Base", n);
  // The platform's top is at y 0.8: sunk rings (0.62) and a lowered flag hide
  // inside it, raised rings (0.85) stand just above it.
  Renderer("Top", base, p.top, map.NormalColorMat, {0, 0.5f, 0});
  Renderer("Side", base, p.side, map.NormalColorMat, {0, -0.3f, 0});
  b->Base = base;

  b->TowerObj = Renderer("Tower", n, p.tower, map.NormalColorMat, {0, 0.64f, 0});
  for (int r = 0; r < 2; ++r) {
    const float s = r == 0 ? 1.0f : 1.4f;
    b->RingsObjsArray.push_back(
        Renderer(r == 0 ? "InnerRing" : "OuterRing", n, p.ring, map.RingNormalMat, {0, 0.85f, 0}, {s, 1, s}));
  }
  Node* flag = Node::Create("Flag", n);
  flag->SetLocalPosition({0.9f, 1.8f, 0});
  Renderer("Pole", flag, p.pole, p.pole_, {0, 0, 0});
  Renderer("Cloth", flag, p.cloth, p.cloth_, {0.65f, 0.75f, 0});
  flag->SetActive(false);
  b->Flag = flag;
  Node* circle = Renderer("GreenCircle", n, p.circle, p.circle_, {0, 0.81f, 0});
  circle->SetActive(false);
  b->GreenCircle = circle;
  return b;
}

}  // namespace

void BuildWorldMap() {
  sf::Engine& engine = sf::Engine::Get();
  auto* map = engine.FindObjectOfType<MapScreen>();
  if (!map) {
    sf::Log::Error("BuildWorldMap: no MapScreen in the scene; no map built");
    return;
  }
  map->DefaultLight = engine.FindObjectOfType<sf::Light>();
  map->NormalColorMat = sf::MakeLitMaterial(Color::FromBytes(255, 176, 64), 0.2f);
  map->NormalColorMat->name = "MapNormalColor";
  map->BlackWhiteMat = sf::MakeLitMaterial(Color::FromBytes(168, 168, 172));
  map->BlackWhiteMat->name = "MapBlackWhite";
  map->RingNormalMat = sf::MakeLitMaterial(Color::FromBytes(240, 64, 96), 0.2f);
  map->RingNormalMat->name = "MapRingColor";

  SharedParts p;
  p.top = sf::MakeRing(0, 2.0f, 0.3f, 24);
  p.side = sf::MakeRing(0, 2.3f, 0.8f, 24);
  p.tower = sf::MakeRing(0, 0.55f, 2.2f, 16);
  p.ring = sf::MakeRing(0.85f, 1.0f, 0.16f, 24);
  p.pole = sf::MakeBox({0.08f, 2.4f, 0.08f});
  p.cloth = sf::MakeBox({1.3f, 0.8f, 0.5f});
  p.circle = sf::MakeRing(1.2f, 1.9f, 0.06f, 24);
  p.ground = sf::MakeBox({kGroundWidth, 1.0f, kWorldLength});
  p.puff = sf::MakeSphere(4.0f, 12, 8);
  p.marker = sf::MakeRing(2.1f, 2.6f, 0.05f, 24);
  p.pole_ = sf::MakeLitMaterial(Color::FromBytes(250, 250, 250));
  p.cloth_ = sf::MakeLitMaterial(Color::FromBytes(255, 70, 80));
  p.circle_ = sf::MakeUnlitMaterial(Color::FromBytes(80, 220, 100));
  p.puff_ = sf::MakeLitMaterial(Color::FromBytes(255, 255, 255));
  p.marker_ = sf::MakeUnlitMaterial(Color::FromBytes(255, 255, 140));

  Node* root = Node::Create("WorldMap");
  root->SetLocalPosition({kMapX, 0, 0});
  root->SetLocalEulerAngles({0, 180, 0});
  map->MapRoot = root;

  for (int i = 0; i < kWorlds; ++i) {
    const Theme& theme = kThemes[static_cast<size_t>(i)];
    Node* wn = Node::Create(std::string("World_") + theme.name, root);
    wn->SetLocalPosition({0, 0, -kWorldLength * static_cast<float>(i)});
    auto* world = wn->AddComponent<MapScreen_World>();
    world->themeName = theme.name;
    MaterialPtr groundMat = sf::MakeLitMaterial(theme.ground);
    Node* ground = Renderer("Background", wn, p.ground, groundMat, {0, -0.8f, 0});
    ground->tag = "BackgroundMap";
    ground->AddComponent<sf::BoxCollider>()->size = {kGroundWidth, 1.0f, kWorldLength};
    MeshPtr propMesh = PropMesh(theme.propKind);
    MaterialPtr propMat = sf::MakeLitMaterial(theme.prop);
    for (int k = 0; k < kPropsPerWorld; ++k) {
      // Props line both sides of the path, clear of the bases.
      const float side = k % 2 == 0 ? -1.0f : 1.0f;
      const float x = side * (9.0f + static_cast<float>((k * 7) % 5) * 1.8f);
      const float z = 24.0f - static_cast<float>(k) * 5.2f;
      float y = theme.propKind == 3 ? 1.0f : theme.propKind == 2 ? -0.2f : -0.6f;
      if (theme.propKind == 5) {
        // Pitch lines across the whole world, left and right of the path.
        Renderer("Prop", wn, propMesh, propMat,
                 {side * (6.0f + static_cast<float>(k / 2) * 4.0f), -0.28f, 0});
        continue;
      }
      Renderer("Prop", wn, propMesh, propMat, {x, y, z},
               theme.propKind == 1 ? Vector3{1, 0.6f, 1} : Vector3{1, 1, 1});
    }
    for (int b = 0; b < kBases; ++b) world->AllBase.push_back(BuildBase(wn, b, p, *map));
    map->AllWorldsArray.push_back(world);
  }

  Node* cloud = Node::Create("Cloud", root);
  for (int k = 0; k < 7; ++k) {
    const float x = -18.0f + 6.0f * static_cast<float>(k);
    Renderer("Puff", cloud, p.puff, p.puff_, {x, 3.0f + static_cast<float>(k % 2), -4.0f - 3.0f * (k % 3)},
             {1.3f, 0.8f, 1.3f});
  }
  map->CloudObj = cloud;

  Node* marker = Renderer("CurrentLevelMarker", nullptr, p.marker, p.marker_, {});
  marker->SetParent(root, false);
  marker->SetActive(false);
  map->CurrentLevelParticleObj = marker;

  Node* sun = Node::Create("MapLight", root);
  sun->SetLocalEulerAngles({50, 150, 0});
  auto* light = sun->AddComponent<sf::Light>();
  light->intensity = 1.05f;
  sun->SetActive(false);
  map->MapLight = light;

  // The camera lives outside the root so it is registered before the map wakes.
  Node* camNode = Node::Create("MapCamera");
  camNode->SetPosition({kMapX, 21, 0});
  camNode->SetLocalEulerAngles({58, 0, 0});
  auto* cam = camNode->AddComponent<sf::Camera>();
  cam->backgroundColor = Color::FromBytes(150, 210, 250);
  cam->farClipPlane = 160;
  cam->depth = 1;
  auto* mc = camNode->AddComponent<MapCamera>();
  mc->thisCamera = cam;
  if (!MapCamera::instance) MapCamera::instance = mc;

  // The map's UI: the level caption when the map is the main menu, and the
  // home button of the variants that have one.
  Node* canvas = Node::Create("MapCanvas", map->node());
  canvas->layer = sf::Layers::kUI;
  canvas->AddComponent<sf::Canvas>()->sortingOrder = kMapSortingOrder;
  map->MapCanvas = canvas;
  Node* mainMenu = sf::UI::CreateNode("MainMenu", canvas);
  mainMenu->GetComponent<sf::UIRect>()->Stretch();
  // The map camera stands the same way behind every current base, so the
  // base's far edge is always near the middle of the screen, whatever its
  // shape: the caption sits just above it.
  Node* caption = sf::UI::CreateNode(
      "LevelBanner", mainMenu,
      {.anchorMin = {0.5f, 0.5f}, .anchorMax = {0.5f, 0.5f}, .position = {0, 95}, .size = {500, 130}});
  auto* pill = caption->AddComponent<sf::Panel>();
  pill->color = Color::FromBytes(40, 36, 90, 200);
  pill->cornerRadius = 65;
  Node* label = sf::UI::CreateNode("CurrentLevelText", caption);
  label->GetComponent<sf::UIRect>()->Stretch({24, 8}, {-24, -8});
  map->CurrentLevelText = UiLook::AddLabel(label, LocalizationManager::Lookup("LEVEL") + " 1", 80);
  map->MapScreen_MainMenuObj = mainMenu;
  mainMenu->SetActive(false);

  sf::Button* home = UiLook::CreateButton(
      "HomeBtn", canvas,
      {.anchorMin = {0, 1}, .anchorMax = {0, 1}, .position = {120, -220}, .size = {160, 160}},
      UiLook::kBlueFace, "\u2302", 100, UiLook::kBlueOutline);
  sf::Ref<MapScreen> self(map);
  home->onClick.AddListener([self] {
    if (self) self->BackBtnClick();
  });
  map->MapScreen_HomeBtnObj = home->node();
  home->node()->SetActive(false);
  canvas->SetActive(false);
}
