#include "shooting/ball_templates.h"

#include <algorithm>
#include <cmath>

#include "engine/core/node.h"
#include "engine/physics/collider.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/primitives.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_rect.h"
#include "presentation/ui_look.h"
#include "shooting/ball_element.h"
#include "shooting/balls_manager.h"

using sf::Color;
using sf::Node;
using sf::Vector3;

namespace {

constexpr float kRugbyLength = 1.45f;  // long axis over the ball's diameter
const Color kRugbyLeather = Color::FromBytes(150, 82, 44);
const Color kRugbyStripe = Color::FromBytes(250, 246, 236);

// Collider, body, flight and trail: everything a ball needs but its look.
Node* MakeBall(const char* name, sf::MeshPtr mesh, sf::MaterialPtr material, float colliderRadius,
               const sf::MaterialPtr& trailMaterial) {
  Node* ball = Node::CreateTemplate(name);
  ball->tag = "Ball";
  ball->AddComponent<sf::MeshRenderer>(std::move(mesh), std::move(material));
  auto* collider = ball->AddComponent<sf::SphereCollider>();
  collider->radius = colliderRadius;
  collider->isTrigger = true;
  collider->SetEnabled(false);  // switched on by Fire
  ball->AddComponent<sf::Rigidbody>();
  auto* trail = ball->AddComponent<BallTrail>();
  trail->material = trailMaterial;
  ball->AddComponent<BallElement>();
  return ball;
}

// A rugby ball: the sphere stretched along z, leather brown with a white
// stripe near each end and a short white lace on top.
sf::MeshPtr MakeRugbyMesh() {
  sf::MeshPtr mesh = sf::MakeSphere(kBallLookRadius, 20, 14);
  const float rz = kBallLookRadius * kRugbyLength;
  mesh->colors.resize(mesh->vertices.size());
  for (size_t i = 0; i < mesh->vertices.size(); ++i) {
    Vector3& v = mesh->vertices[i];
    const float along = std::abs(v.z) / kBallLookRadius;  // 0 at the middle, 1 at a tip
    // Taper toward the tips so the ends come to soft points.
    const float taper = 1.0f - 0.25f * along * along;
    v = {v.x * taper, v.y * taper, v.z * kRugbyLength};
    const bool stripe = along > 0.62f && along < 0.76f;
    const bool lace = v.y > 0.85f * kBallLookRadius && std::abs(v.z) < 0.35f * rz;
    mesh->colors[i] = stripe || lace ? kRugbyStripe : kRugbyLeather;
  }
  mesh->RecalculateNormals();
  mesh->RecalculateBounds();
  mesh->Touch();
  return mesh;
}

// The energy bar over the play area: a rounded track, its "Bar" fill and the
// percentage label inside it. A tall canvas has it under the HUD's score row
// (its lowest reach 380 down) and over the fever label (from 459 down on a
// 16:9 phone, 508 on a 19:9 one); a wide one, whose fever label sits right
// under the dots, in the top row's free left corner, beside the dots and over
// the skip button (from 280 down).
Node* MakeEnergyBar() {
  Node* canvas = sf::UI::CreateCanvas("V16Canvas", 5);
  Node* track = sf::UI::CreateNode("Track", canvas, {.size = {560, 50}});
  // A light pill round a dark groove, as the progression bar's row stands
  // on one: the fill reads over slabs of its own orange.
  auto* back = track->AddComponent<sf::Panel>();
  back->color = Color{1, 1, 1, 0.8f};
  back->cornerRadius = 25;
  back->shadow = true;
  back->shadowOffset = {0, -2};
  back->shadowSoftness = 4;
  back->raycastTarget = false;
  Node* groove =
      sf::UI::CreateNode("Groove", track, {.anchorMin = {0, 0}, .anchorMax = {1, 1}, .size = {-12, -12}});
  auto* dark = groove->AddComponent<sf::Panel>();
  dark->color = Color{0.08f, 0.1f, 0.22f, 0.45f};
  dark->cornerRadius = 19;
  dark->raycastTarget = false;
  sf::Ref<Node> placed(track);
  UiLook::OnCanvasShape(canvas, [placed](bool wide) {
    auto* rect = placed ? placed->GetComponent<sf::UIRect>() : nullptr;
    if (!rect) return;
    rect->anchorMin = rect->anchorMax = wide ? sf::Vector2{0, 1} : sf::Vector2{0.5f, 1};
    // Wide: 460 long, 30 in from the left edge, on the dots' row (130 down).
    rect->sizeDelta = {wide ? 460.0f : 560.0f, 50};
    rect->SetAnchoredPosition(wide ? sf::Vector2{30 + 460 / 2, -130} : sf::Vector2{0, -425});
  });

  Node* bar =
      sf::UI::CreateNode("Bar", track, {.anchorMin = {0, 0}, .anchorMax = {1, 1}, .size = {-12, -12}});
  auto* fill = bar->AddComponent<sf::Panel>();
  fill->color = Color::FromBytes(255, 176, 46);
  fill->cornerRadius = 19;
  fill->fillMethod = sf::FillMethod::kHorizontal;
  fill->SetFillAmount(0);
  fill->raycastTarget = false;

  Node* label = sf::UI::CreateNode("PercentageText", track);
  label->GetComponent<sf::UIRect>()->Stretch();
  auto* text = label->AddComponent<sf::Text>();
  text->text = "0%";
  text->fontSize = 36;
  text->outlineWidth = 4;
  text->outlineSoftness = 1.5f;
  text->raycastTarget = false;
  return canvas;
}

}  // namespace

// ---- trail ------------------------------------------------------------------

void BallTrail::Update() {
  const Vector3 p = node()->position();
  if (count_ > 0) {
    const float moved = Vector3::Distance(p, Point(0));
    if (moved > kJumpDistance) {
      count_ = 0;
    } else if (moved < 1e-4f) {
      count_ -= 1;  // at rest: the tail catches up
      return;
    }
  }
  head_ = (head_ + kPoints - 1) % kPoints;
  points_[static_cast<size_t>(head_)] = p;
  if (count_ < kPoints) count_ += 1;
}

void BallTrail::CollectDraws(std::vector<sf::DrawItem>& /*items*/,
                             std::vector<sf::BillboardBatch>& billboards) {
  if (count_ < 2) return;
  const int layer = node()->layer;
  auto batch = std::find_if(billboards.begin(), billboards.end(), [&](const sf::BillboardBatch& b) {
    return b.material == material.get() && b.shape == sf::SpriteShape::kSoftCircle && b.layer == layer;
  });
  if (batch == billboards.end()) {
    billboards.push_back({material.get(), sf::SpriteShape::kSoftCircle, layer, {}});
    batch = billboards.end() - 1;
  }
  const float scale = node()->lossyScale().x;
  const float steps = static_cast<float>(kPoints + 1);
  for (int i = 0; i < count_; ++i) {
    const float k = 1.0f - static_cast<float>(i + 1) / steps;  // 1 at the head, 0 past the tail
    Color c = color;
    c.a *= k;
    batch->particles.push_back({Point(i), headSize * scale * (0.35f + 0.65f * k), 0, c, 1});
  }
}

void BallTrail::Reflect(sf::Reflector& r) {
  r.Field("color", color);
  r.Field("headSize", headSize);
  r.Computed("pointCount", [this] { return std::to_string(count_); });
}

// ---- templates --------------------------------------------------------------

void BuildBallTemplates(BallsManager& manager) {
  sf::MaterialPtr trail = sf::MakeUnlitMaterial(Color::white());
  trail->name = "BallTrail";
  trail->transparent = true;

  // Bright white with a hard highlight and a touch of its own light, so the
  // shaded underside still stands out on white ice and pale sand.
  sf::MaterialPtr glossy = sf::MakeLitMaterial(Color::FromBytes(255, 252, 246), 1.0f);
  glossy->name = "Ball";
  glossy->shininess = 64;
  glossy->emission = Color{0.18f, 0.17f, 0.15f, 1};
  manager.dotPrefab = MakeBall("Ball", sf::MakeSphere(kBallLookRadius, 16, 12), glossy, kBallRadius, trail);
  // A dark rim: the inside of a slightly larger shell, seen only around the
  // ball's edge, so a white ball reads on white snow and pale sand alike.
  sf::MaterialPtr rim = sf::MakeUnlitMaterial(kBallRimColor);
  rim->name = "BallRim";
  rim->cullFront = true;
  Node* outline = Node::Create(kBallRimName, manager.dotPrefab.get());
  outline->AddComponent<sf::MeshRenderer>(sf::MakeSphere(kBallLookRadius * kBallRimScale, 12, 8), rim);

  sf::MaterialPtr leather = sf::MakeLitMaterial(Color::white(), 0.35f);
  leather->name = "RugbyBall";
  manager.RugbyPrefab = MakeBall("RugbyBall", MakeRugbyMesh(), leather, kBallRadius * 1.2f, trail);

  Node* bar = MakeEnergyBar();
  manager.V16Canvas = bar;
  manager.PercentageText = bar->Find("Track/PercentageText")->GetComponent<sf::Text>();
}
