// Section index: gem · chest · boss · bases · assembly.
#include "rewards/reward_content.h"

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/physics/collider.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/primitives.h"
#include "engine/ui/canvas.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_rect.h"
#include "presentation/low_poly.h"
#include "rewards/base.h"
#include "rewards/base_circle_animation.h"
#include "rewards/base_manager.h"
#include "rewards/gem.h"
#include "services/localization_manager.h"

using lowpoly::BoxSpec;
using lowpoly::Kit;
using sf::Color;
using sf::Node;
using sf::Vector3;

namespace {

constexpr Color Rgb(int r, int g, int b, int a = 255) { return Color::FromBytes(r, g, b, a); }

// ---- gem ----------------------------------------------------------------------

constexpr Color kGemColor = Rgb(40, 226, 255);

sf::MaterialPtr GemMaterial(Color c) {
  auto m = sf::MakeLitMaterial(c, 0.8f);
  m->shininess = 48;
  m->emission = Color{c.r * 0.25f, c.g * 0.25f, c.b * 0.25f, 1};
  return m;
}

Node* BuildGem() {
  Node* t = Node::CreateTemplate("GemPrefab");
  t->tag = "Gem";
  t->AddComponent<Gem>()->gemType = GemType::Gem;
  // Reaching well below the gem: the last tower hit drops it by a slab
  // (0.12 s), and the ball right behind must not slip under it meanwhile.
  auto* col = t->AddComponent<sf::SphereCollider>();
  col->center = {0, 0.1f, 0};
  col->radius = 0.65f;
  Kit::Part(t, "Mesh", lowpoly::MakeCutGem(0.42f, 0.24f, 0.46f, 0.26f, 8), GemMaterial(kGemColor), {0, 0, 0});
  return t;
}

// ---- chest --------------------------------------------------------------------
// Model (gem null: a chest without a Gem): front toward −x, width W along z, depth D along x, body height H,
// lid height L. The lid's frame (DoorSkeleton) pivots on the back top edge
// (x = +D/2, y = H) and opens about its local z axis.

constexpr float kW = 1.3f, kD = 0.92f, kH = 0.62f, kL = 0.3f, kBar = 0.09f;

Node* BuildChestModel(Kit& k, Node* parent, Gem* gem) {
  const Color gold = Rgb(255, 198, 58), wood = Rgb(196, 104, 56), inside = Rgb(120, 40, 60);

  // Body frame: corner posts, bottom and top bands, the lock plate.
  std::vector<BoxSpec> frame;
  for (float x : {-kD / 2, kD / 2})
    for (float z : {-kW / 2, kW / 2}) frame.push_back({{x, kH / 2, z}, {kBar, kH, kBar}});
  frame.push_back({{0, kBar / 2, 0}, {kD + 0.02f, kBar, kW + 0.02f}});
  frame.push_back({{0, kH - kBar / 2, 0}, {kD + 0.02f, kBar, kW + 0.02f}});
  frame.push_back({{-kD / 2 - 0.01f, kH - 0.12f, 0}, {0.05f, 0.2f, 0.18f}});
  Node* bodyFrame = Kit::Part(parent, "BodySkeleton", lowpoly::MakeBoxes(frame), k.Lit(gold, 0.5f), {});
  Node* body = Kit::Part(parent, "BodyMiddle", k.cube, k.Lit(wood, 0.1f), {0, kH / 2, 0},
                         {kD - 0.02f, kH - 0.02f, kW - 0.02f});

  // Gems heaped inside, under the lid.
  Node* heap = Node::Create("GemsInside", parent);
  heap->SetLocalPosition({0, kH - 0.12f, 0});
  const sf::MeshPtr small = lowpoly::MakeCutGem(0.16f, 0.09f, 0.18f, 0.1f, 6);
  // One material for the heap: the gems draw as one batch.
  const sf::MaterialPtr gemMaterial = GemMaterial(kGemColor);
  const Vector3 spots[] = {{0, 0, 0},
                           {0.2f, -0.02f, 0.32f},
                           {-0.16f, -0.03f, -0.3f},
                           {0.18f, -0.04f, -0.22f},
                           {-0.2f, -0.02f, 0.26f}};
  for (int i = 0; i < 5; ++i) {
    Node* g = Kit::Part(heap, "Gem" + std::to_string(i), small, gemMaterial, spots[i], {1, 1, 1},
                        {0, 30.0f * static_cast<float>(i), 0});
    if (gem) gem->GemsForAnimArray.push_back(g);
  }

  // Lid: frame on the hinge node, panels and the inside face as its children.
  std::vector<BoxSpec> lidFrame;
  for (float z : {-kW / 2, kW / 2}) lidFrame.push_back({{-kD / 2, kL / 2, z}, {kD + 0.02f, kL, kBar}});
  lidFrame.push_back({{-kD / 2, kL / 2, 0}, {kBar, kL, kW}});
  lidFrame.push_back({{-kD - 0.01f, kL / 2 - 0.04f, 0}, {0.05f, 0.14f, 0.18f}});
  Node* lid =
      Kit::Part(parent, "DoorSkeleton", lowpoly::MakeBoxes(lidFrame), k.Lit(gold, 0.5f), {kD / 2, kH, 0});
  Node* lidPanel = Kit::Part(lid, "DoorMiddle", k.cube, k.Lit(wood, 0.1f), {-kD / 2, kL / 2, 0},
                             {kD - 0.02f, kL - 0.02f, kW - 0.04f});
  Node* lidInside = Kit::Part(lid, "DoorInside", k.cube, k.Lit(inside), {-kD / 2, 0.005f, 0},
                              {kD - 0.06f, 0.01f, kW - 0.08f});

  if (!gem) return parent;
  gem->BodySkeleton = bodyFrame->GetComponent<sf::MeshRenderer>();
  gem->BodyMiddle = body->GetComponent<sf::MeshRenderer>();
  gem->DoorSkeleton = lid->GetComponent<sf::MeshRenderer>();
  gem->DoorMiddle = lidPanel->GetComponent<sf::MeshRenderer>();
  gem->DoorInside = lidInside->GetComponent<sf::MeshRenderer>();
  return parent;
}

Node* BuildChest(Kit& k) {
  Node* t = Node::CreateTemplate("ChestPrefab");
  t->tag = "TreasureBox";
  auto* gem = t->AddComponent<Gem>();
  gem->gemType = GemType::Chest;
  // Down to 0.6 below the chest, for the ball right behind the last tower
  // hit (see the gem).
  auto* box = t->AddComponent<sf::BoxCollider>();
  box->center = {0, (kH + kL) / 2 - 0.3f, 0};
  box->size = {kD + 0.2f, kH + kL + 0.6f, kW + 0.1f};
  BuildChestModel(k, t, gem);
  return t;
}

// ---- boss ---------------------------------------------------------------------

constexpr int kPillars = 8;
// The ring of pillars is wider than the distance from the tower centre to
// the base's "Base" box (2.6), so the pillars facing the cannon stand in
// front of it: on a boss sub-level the box stays shown and uses up the balls
// that pass between them.
constexpr float kPillarRing = 3.0f;
constexpr float kPillarHeight = 2.2f;
constexpr float kModelScale = 100;        // balloon and balloon chest are modelled at 1/100
constexpr float kBalloonChestStart = 80;  // its node scale while it rides the platform

Node* BuildBoss(Kit& k) {
  Node* t = Node::CreateTemplate("BossPrefab");
  auto* gem = t->AddComponent<Gem>();
  gem->gemType = GemType::Boss;

  Node* body = Node::Create("BossBody", t);
  Node* pillars = Node::Create("Pillars", body);
  const sf::MeshPtr column = lowpoly::MakeFrustum(0.34f, 0.3f, kPillarHeight, 6);
  const sf::MeshPtr capital = lowpoly::MakeFrustum(0.42f, 0.42f, 0.14f, 6);
  // One tone for every pillar and one for their ends: two draws for eight pillars.
  const sf::MaterialPtr stone = k.Lit(Rgb(168, 120, 255), 0.3f);
  const sf::MaterialPtr trim = k.Lit(Rgb(255, 236, 160), 0.3f);
  for (int i = 0; i < kPillars; ++i) {
    const float a = (static_cast<float>(i) + 0.5f) * 2 * sf::kPi / kPillars;
    Node* p = Kit::Part(pillars, "Pillar_" + std::to_string(i), column, stone,
                        {kPillarRing * std::sin(a), 0, kPillarRing * std::cos(a)});
    p->tag = "BossPillar";
    auto* box = p->AddComponent<sf::BoxCollider>();
    box->center = {0, kPillarHeight / 2, 0};
    box->size = {0.64f, kPillarHeight, 0.64f};
    Kit::Part(p, "Capital", capital, trim, {0, kPillarHeight - 0.14f, 0});
    Kit::Part(p, "Foot", capital, trim, {0, 0, 0});
  }

  Node* platform = Kit::Part(body, "ChestPlatform",
                             lowpoly::MakeFrustum(kPillarRing + 0.3f, kPillarRing + 0.45f, 0.2f, 16),
                             k.Lit(Rgb(255, 176, 212), 0.2f), {0, kPillarHeight, 0});

  // The small chest on the platform, modelled at 1/100 under its node: a
  // wooden box with gold bands (the big chest's detail would not show at
  // this size and would cost draws).
  Node* chest = Node::Create("BalloonChestObj", platform);
  chest->SetLocalPosition({0, 0.2f, 0});
  chest->SetLocalScale(Vector3::one() * kBalloonChestStart);
  Node* chestModel = Node::Create("Model", chest);
  chestModel->SetLocalScale(Vector3::one() / kModelScale);
  const sf::MaterialPtr wood = k.Lit(Rgb(196, 104, 56), 0.1f);
  Kit::Part(chestModel, "Body", k.cube, wood, {0, kH / 2, 0}, {kD, kH, kW});
  Kit::Part(chestModel, "Lid", k.cube, wood, {0, kH + kL / 2, 0}, {kD, kL, kW});
  std::vector<BoxSpec> bands = {{{0, kH, 0}, {kD + 0.04f, kBar, kW + 0.04f}},
                                {{0, kBar / 2, 0}, {kD + 0.04f, kBar, kW + 0.04f}},
                                {{-kD / 2 - 0.02f, kH - 0.06f, 0}, {0.06f, 0.24f, 0.2f}}};
  Kit::Part(chestModel, "Bands", lowpoly::MakeBoxes(bands), k.Lit(Rgb(255, 198, 58), 0.5f), {});

  // The balloon above it, tied by a string; the highlight is the material's.
  Node* balloon = Node::Create("BalloonObj", body);
  balloon->SetLocalPosition({0, kPillarHeight + 2.4f, 0});
  balloon->SetLocalScale(Vector3::one() * kModelScale);
  Node* balloonModel = Node::Create("Model", balloon);
  balloonModel->SetLocalScale(Vector3::one() / kModelScale);
  const Color red = Rgb(255, 64, 96);
  sf::MaterialPtr balloonSkin = k.Lit(red, 0.9f);
  balloonSkin->shininess = 40;
  Kit::Part(balloonModel, "Balloon", k.sphere, balloonSkin, {0, 0.4f, 0}, {1.6f, 1.85f, 1.6f});
  Kit::Part(balloonModel, "String", k.cylinder, k.Lit(Rgb(250, 250, 250)), {0, -1.4f, 0},
            {0.03f, 1.5f, 0.03f});

  gem->ChestPlatform = platform;
  gem->BalloonChestObj = chest;
  gem->BalloonObj = balloon;
  return t;
}

// ---- bases ----------------------------------------------------------------------

constexpr float kIslandRadius = 7.6f;  // top surface
constexpr float kIslandCenterZ = 6.5f;
constexpr float kIslandTop = 0.5f;  // StackPos height: the tower stands on it
constexpr float kIslandDepth = 1.8f;
// The ground's top surface sits just below the tower's foot, so the flat
// track rings (0.01 above the foot) lie on it and are seen.
constexpr float kGroundSurface = kIslandTop - 0.01f;
constexpr float kIslandTopThickness = 0.06f;
constexpr Vector3 kTankPos{0, 0.85f, 0};
constexpr Vector3 kMiddlePos{0, 0.85f, -2};
constexpr Vector3 kStackPos{0, 0.5f, 8};
// The "Base" box: inside the innermost ring (radius 3.9) between tower and
// cannon, at the balls' height (world −1.75, 0.75 above the base). A ball
// meeting it counts as a tower hit, early enough that the last ball behind
// the last tower hit reaches the reward object once it has dropped.
constexpr Vector3 kStaticColliderPos{0, 0.75f, 5.4f};
constexpr Vector3 kStaticColliderSize{1.2f, 1.0f, 0.3f};
const Color kArrowHighlight = Rgb(255, 255, 255, 235);
const Color kArrowDull = Rgb(110, 110, 128, 150);

// A world-space label: a canvas of `size` canvas units shown at 1/100 scale.
sf::Text* Label(Node* parent, const char* name, Vector3 pos, sf::Vector2 size, float fontSize, Color color) {
  Node* n = sf::UI::CreateNode(name, parent, {.size = size});
  n->SetLocalPosition(pos);
  n->SetLocalScale(Vector3::one() * 0.01f);
  n->AddComponent<sf::Canvas>()->renderMode = sf::CanvasRenderMode::kWorldSpace;
  Node* textNode = sf::UI::CreateNode("Text", n);
  textNode->GetComponent<sf::UIRect>()->Stretch();
  auto* t = textNode->AddComponent<sf::Text>();
  t->fontSize = fontSize;
  t->color = color;
  t->outlineColor = {0.1f, 0.1f, 0.2f, 0.65f};
  t->outlineWidth = fontSize / 9;
  t->outlineSoftness = 2;
  t->wrap = false;
  return t;
}

Base* BuildBase(Kit& k, BaseManager& manager, int index, const sf::MeshPtr& island, const sf::MeshPtr& top,
                const sf::MeshPtr& pad, const sf::MeshPtr& chevron) {
  Node* n = Node::Create("Base_" + std::to_string(index), manager.node());
  n->SetLocalPosition({0, -2.5f, 0});
  auto* base = n->AddComponent<Base>();

  Kit::Part(n, "Island", island, k.Lit(Rgb(226, 168, 116), 0.05f),
            {0, kGroundSurface - 0.01f - kIslandDepth, kIslandCenterZ});
  Kit::Part(n, "IslandTop", top, k.Lit(Rgb(248, 212, 158), 0.05f),
            {0, kGroundSurface - kIslandTopThickness, kIslandCenterZ});
  Kit::Part(n, "CannonPad", pad, k.Lit(Rgb(255, 236, 200), 0.1f), {0, kIslandTop, 0});

  Node* tankPos = Node::Create("TankPos", n);
  tankPos->SetLocalPosition(kTankPos);
  Node* middlePos = Node::Create("MiddlePos", n);
  middlePos->SetLocalPosition(kMiddlePos);
  Node* stackPos = Node::Create("StackPos", n);
  stackPos->SetLocalPosition(kStackPos);

  Node* wall = Node::Create("StaticCollider", n);
  wall->tag = "Base";
  wall->SetLocalPosition(kStaticColliderPos);
  wall->AddComponent<sf::BoxCollider>()->size = kStaticColliderSize;

  base->HitText = Label(n, "HitLabel", {0, 0.6f, 4.4f}, {260, 110}, 78, Color::white());
  base->BossLevelText = Label(n, "BossLevelLabel", {0, 0.6f, 2.6f}, {420, 200}, 64, Rgb(255, 214, 64));
  base->BossLevelText->text =
      LocalizationManager::Lookup("BOSS") + "\n" + LocalizationManager::Lookup("LEVEL");
  base->BossLevelText->node()->SetActive(false);

  // Path arrows on the ground between the cannon and the rings; hidden
  // unless the aiming path is shown. One material per base.
  Node* arrows = Node::Create("ArrowsImage", n);
  arrows->SetLocalPosition({0, kIslandTop + 0.02f, 0});
  auto arrowMat = sf::MakeUnlitMaterial(kArrowHighlight);
  arrowMat->transparent = true;
  for (int i = 0; i < 3; ++i)
    Kit::Part(arrows, "Arrow" + std::to_string(i), chevron, arrowMat,
              {0, 0, 0.9f + 0.55f * static_cast<float>(i)}, {0.5f, 1, 0.32f});
  arrows->SetActive(false);
  base->ArrowsImage = arrows;
  base->Arrow_HighlightColor = kArrowHighlight;
  base->Arrow_DullColor = kArrowDull;

  const Vector3 confetti[] = {{-3.2f, 0.6f, 8.0f}, {3.2f, 0.6f, 8.0f}, {0, 0.6f, 11.4f}};
  for (int i = 0; i < 3; ++i) {
    Node* c = Node::Create("ConfettiPos_" + std::to_string(i), n);
    c->SetLocalPosition(confetti[i]);
    base->ConfettiParticlePos.push_back(c);
  }

  base->TankPos = tankPos;
  base->MiddlePos = middlePos;
  base->StackPos = stackPos;
  base->StaticCollider = wall;
  return base;
}

}  // namespace

void BuildRewardContent() {
  auto* manager = sf::Engine::Get().FindObjectOfType<BaseManager>();
  if (!manager) {
    sf::Log::Error("BuildRewardContent: no BaseManager in the scene; no bases or rewards built");
    return;
  }
  BuildRewardContent(*manager);
}

void BuildRewardContent(BaseManager& manager) {
  Kit kit;
  manager.GemPrefab = BuildGem();
  manager.ChestPrefab = BuildChest(kit);
  manager.BossPrefab = BuildBoss(kit);

  const sf::MeshPtr island = lowpoly::MakeFrustum(kIslandRadius + 0.7f, kIslandRadius, kIslandDepth, 20);
  const sf::MeshPtr top =
      lowpoly::MakeFrustum(kIslandRadius - 0.35f, kIslandRadius - 0.35f, kIslandTopThickness, 20);
  const sf::MeshPtr pad = lowpoly::MakeFrustum(1.0f, 0.92f, 0.05f, 14);
  const sf::MeshPtr chevron = lowpoly::MakeChevron(0.24f);
  manager.BaseArray.clear();
  for (int i = 0; i < kBaseCount; ++i)
    manager.BaseArray.push_back(BuildBase(kit, manager, i, island, top, pad, chevron));

  // The pulse marker under the first base's cannon: a flat ring scaled in
  // its own xy plane (the pulse scales x and y).
  Node* circle = Node::Create("BaseCircle", manager.BaseArray[0]->node());
  circle->SetLocalPosition({0, kIslandTop + 0.06f, 0});
  circle->SetLocalEulerAngles({90, 0, 0});
  circle->SetLocalScale({0.64f, 0.64f, 1});
  circle->AddComponent<BaseCircleAnimation>();
  Node* ring =
      Kit::Part(circle, "Ring", sf::MakeRing(1.35f, 1.6f, 0.02f, 32), kit.Unlit(Rgb(255, 255, 255, 150)), {});
  ring->SetLocalEulerAngles({-90, 0, 0});
}
