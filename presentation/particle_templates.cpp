/*
 * Builds in code the particle effects of the game and hands them to the particles manager through
 * its fields. BuildParticleTemplates makes one set of materials and two meshes, passes them to the
 * builders and hangs each result under the manager's node. The fire trail sets up its own emitter;
 * the other builders start from Burst, for one-shot effects, or Looping, for effects that keep
 * going, and then override what differs. A layered effect is a root emitter with child emitters
 * below it, and the builder returns the root.
 */
#include "presentation/particle_templates.h"

#include <string>

#include "engine/core/node.h"
#include "engine/particles/particle_system.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/primitives.h"
#include "presentation/particles_manager.h"

using sf::Color;
using sf::MinMax;
using sf::MinMaxColor;
using sf::Node;
using sf::ParticleShapeType;
using sf::ParticleSystem;
using sf::Vector3;

namespace {

constexpr Vector3 kPointUp{-90, 0, 0};  // an emitter's +z along world up
constexpr int kConfettiEmitters = 3;    // a base has three confetti points

// Casual, saturated colours.
constexpr Color kSparkCyan = Color::FromBytes(90, 235, 255);
constexpr Color kSparkWhite = Color::FromBytes(235, 255, 255);
constexpr Color kFireYellow = Color::FromBytes(255, 228, 110);
constexpr Color kFireOrange = Color::FromBytes(255, 120, 30);
constexpr Color kSmokeGrey = Color::FromBytes(110, 110, 120, 210);
constexpr Color kSmokeLight = Color::FromBytes(190, 190, 198, 200);
constexpr Color kDebrisDark = Color::FromBytes(70, 72, 84);
constexpr Color kTntRed = Color::FromBytes(210, 52, 40);
constexpr Color kWater = Color::FromBytes(150, 215, 255, 220);
// White without alpha: as the end of a colour over lifetime it lowers the opacity and leaves the
// tint alone. The fire effects use end colours that also lose green and blue, so their flames
// redden as they go out.
constexpr Color kFade{1, 1, 1, 0};

struct ConfettiColors {
  Color a, b;
};
// The number of rows sets the number of layers in a confetti effect: the first row colours the
// root, the others a child each. Another row would add a further 14 pieces per emitter, or 12 for
// a bomb.
constexpr ConfettiColors kConfettiColors[] = {
    {Color::FromBytes(255, 70, 130), Color::FromBytes(255, 120, 170)},  // pink
    {Color::FromBytes(255, 210, 40), Color::FromBytes(255, 150, 30)},   // yellow-orange
    {Color::FromBytes(60, 200, 255), Color::FromBytes(90, 110, 255)},   // cyan-blue
    {Color::FromBytes(90, 225, 90), Color::FromBytes(190, 240, 60)},    // green-lime
};

// One set serves all the templates, so a change made to a material here shows in each effect that
// shares it. A colour meant for one effect belongs in its particles' start colour or in the
// renderer's own material.
struct Materials {
  sf::MaterialPtr ghost;     // unlit, see-through: the hit shape's swell
  sf::MaterialPtr solid;     // lit white: shards, debris, tinted per particle
  sf::MaterialPtr paper;     // lit, both sides: confetti
  sf::MaterialPtr additive;  // sparks, fire, flashes
  sf::MaterialPtr smoke;     // alpha-blended puffs
};

Materials MakeMaterials() {
  Materials m;
  m.ghost = sf::MakeUnlitMaterial(Color::white());
  m.ghost->transparent = true;
  m.ghost->name = "HitGhostMat";
  m.solid = sf::MakeLitMaterial(Color::white(), 0.2f);
  m.solid->name = "ParticleSolidMat";
  m.paper = sf::MakeLitMaterial(Color::white());
  m.paper->doubleSided = true;
  m.paper->name = "ConfettiMat";
  m.additive = sf::MakeUnlitMaterial(Color::white());
  m.additive->transparent = true;
  m.additive->blend = sf::BlendMode::kAdditive;
  // Fog would mix its colour into the sprite, and additive blending would then add that colour to
  // the picture, making distant sparks glow as pale patches.
  m.additive->fog = false;
  m.additive->name = "ParticleAdditiveMat";
  m.smoke = sf::MakeUnlitMaterial(Color::white());
  m.smoke->transparent = true;
  m.smoke->name = "ParticleSmokeMat";
  return m;
}

// A one-shot emitter that only plays when told: one burst at time 0.
ParticleSystem* Burst(Node* parent, const std::string& name, int count) {
  Node* n = Node::Create(name, parent);
  auto* ps = n->AddComponent<ParticleSystem>();
  // This bounds the emission, not the effect: the burst leaves at time 0 and its particles live on
  // for their own start lifetime.
  ps->main.duration = 0.1f;
  ps->main.loop = false;
  ps->main.playOnAwake = false;
  // In world space, particles already in flight stay where they are when the emitter is moved to
  // the next place of use.
  ps->main.simulationSpace = sf::SimulationSpace::kWorld;
  // The cap equals the burst, so code that raises the burst count later must raise this too.
  ps->main.maxParticles = count;
  ps->emission.rateOverTime = 0;
  ps->emission.bursts = {{.time = 0, .count = count}};
  return ps;
}

// Draws the particles as flat sprites facing the camera. The soft circle suits glows and smoke;
// water drops and snowflakes ask for the hard-edged circle instead.
void Billboards(ParticleSystem* ps, const sf::MaterialPtr& mat,
                sf::SpriteShape shape = sf::SpriteShape::kSoftCircle) {
  ps->renderer.mode = sf::ParticleRenderMode::kBillboard;
  ps->renderer.shape = shape;
  ps->renderer.sharedMaterial = mat;
}

// Draws a mesh per particle and turns on a random spin axis, so that debris tumbles. A caller that
// needs a fixed axis has to set it after this call, as the ghost of the hit burst does.
void Meshes(ParticleSystem* ps, const sf::MeshPtr& mesh, const sf::MaterialPtr& mat) {
  ps->renderer.mode = sf::ParticleRenderMode::kMesh;
  ps->renderer.mesh = mesh;
  ps->renderer.sharedMaterial = mat;
  ps->renderer.randomMeshAxis = true;
}

// A thickness of 1 emits from the whole ball; a small one keeps the start points close to the
// surface, which the gather effect depends on.
void SphereShape(ParticleSystem* ps, float radius, float thickness = 1.0f) {
  ps->shape.type = ParticleShapeType::kSphere;
  ps->shape.radius = radius;
  ps->shape.radiusThickness = thickness;
}

// The angle is in degrees and sets the spread: 60 scatters debris widely, 35 opens a splash, 28
// keeps confetti in a narrow column. The cone follows the emitter's +z, so the node's rotation
// aims it.
void ConeShape(ParticleSystem* ps, float radius, float angle) {
  ps->shape.type = ParticleShapeType::kCone;
  ps->shape.radius = radius;
  ps->shape.angle = angle;
}

ParticleSystem* BuildHitBurst(Node* parent, const Materials& m, const sf::MeshPtr& cube) {
  // The ghost: one particle drawing the hit shape where it stood, in the
  // emitter's own (scaled) frame, turned by the start rotation about up.
  ParticleSystem* ghost = Burst(parent, "Ball_RightHit_Particle", 1);
  ghost->main.simulationSpace = sf::SimulationSpace::kLocal;
  ghost->main.startLifetime = 0.35f;
  // No speed and no emission shape keep the particle exactly on the emitter's origin, so the ghost
  // lies over the shape it stands for. It then swells to 1.3 times its size while it fades.
  ghost->main.startSpeed = 0;
  ghost->main.startSize = 1;
  ghost->shape.enabled = false;
  ghost->sizeOverLifetime = {true, 1.0f, 1.3f};
  ghost->colorOverLifetime = {true, Color{1, 1, 1, 0.9f}, kFade};
  // The mesh is left empty because the shape differs from hit to hit; it has to be assigned before
  // the ghost can show anything.
  Meshes(ghost, nullptr, m.ghost);
  // Must follow Meshes, which has just turned the random axis on. With up as the axis, the start
  // rotation turns the ghost about the vertical like the shape it copies.
  ghost->renderer.randomMeshAxis = false;
  ghost->renderer.meshAxis = Vector3::up();

  // Flung up and out from the rim of the shape (the manager sizes the
  // hemisphere to the shape's reach at each hit).
  ParticleSystem* shards = Burst(ghost->node(), "Shards", 18);
  shards->node()->SetLocalEulerAngles(kPointUp);
  shards->main.startLifetime = MinMax(0.5f, 0.8f);
  shards->main.startSpeed = MinMax(4.0f, 7.5f);
  shards->main.startSize = MinMax(0.24f, 0.4f);
  shards->main.gravityModifier = 1.2f;
  shards->main.drag = 0.8f;
  shards->shape.type = ParticleShapeType::kHemisphere;
  shards->shape.radius = 1.0f;
  shards->shape.radiusThickness = 0.25f;
  shards->shape.randomizeDirection = 0.15f;
  shards->sizeOverLifetime = {true, 1.0f, 0.2f};
  shards->rotationOverLifetime = {true, MinMax(-12.0f, 12.0f)};
  Meshes(shards, cube, m.solid);
  return ghost;
}

// The reach scales the spark speed and the glow, not the spark size or lifetime. At 1.5, as for
// GemBomb, sparks leave at 3.75 to 9 and the glow is 3.3 wide; at 1.0 it is 2.5 to 6 and 2.2.
ParticleSystem* BuildSparkles(Node* parent, const std::string& name, const Materials& m, int count,
                              float reach) {
  ParticleSystem* sparks = Burst(parent, name, count);
  sparks->main.startLifetime = MinMax(0.5f, 0.9f);
  sparks->main.startSpeed = MinMax(2.5f * reach, 6.0f * reach);
  sparks->main.startSize = MinMax(0.18f, 0.38f);
  sparks->main.startColor = MinMaxColor(kSparkCyan, kSparkWhite);
  sparks->main.drag = 2.5f;
  sparks->main.gravityModifier = 0.3f;
  SphereShape(sparks, 0.3f);
  // The sparks shrink to nothing, so they need no fade to avoid popping out at the end.
  sparks->sizeOverLifetime = {true, 1.0f, 0.0f};
  Billboards(sparks, m.additive);

  ParticleSystem* glow = Burst(sparks->node(), "Glow", 1);
  glow->main.startLifetime = 0.25f;
  glow->main.startSpeed = 0;
  glow->main.startSize = 2.2f * reach;
  glow->main.startColor = kSparkCyan;
  glow->shape.enabled = false;
  glow->sizeOverLifetime = {true, 0.6f, 1.2f};
  glow->colorOverLifetime = {true, Color::white(), kFade};
  Billboards(glow, m.additive);
  return sparks;
}

// Debris cubes (the root, whose material colour tints them), with a flash,
// fire and smoke as children; `power` scales speeds and sizes.
ParticleSystem* BuildExplosion(Node* parent, const std::string& name, const Materials& m,
                               const sf::MeshPtr& cube, Color debris, float power, bool fire) {
  ParticleSystem* chunks = Burst(parent, name, 14);
  chunks->node()->SetLocalEulerAngles(kPointUp);
  chunks->main.startLifetime = MinMax(0.7f, 1.1f);
  // With the TNT's power of 1.3 the chunks fly at 5.2 to 11.05; with the character's 0.8, at 3.2
  // to 6.8. Lifetimes are not scaled, so a stronger blast spreads further in the same time.
  chunks->main.startSpeed = MinMax(4.0f * power, 8.5f * power);
  chunks->main.startSize = MinMax(0.18f * power, 0.34f * power);
  // A brightness range rather than a colour: it multiplies the debris tint, so TNT red (210, 52,
  // 40) varies down to about (168, 42, 32) and the chunks don't look alike.
  chunks->main.startColor = MinMaxColor(Color::white(), Color{0.8f, 0.8f, 0.8f, 1});
  chunks->main.gravityModifier = 1.8f;
  chunks->main.drag = 0.4f;
  ConeShape(chunks, 0.3f, 60.0f);
  chunks->sizeOverLifetime = {true, 1.0f, 0.4f};
  chunks->rotationOverLifetime = {true, MinMax(-10.0f, 10.0f)};
  Meshes(chunks, cube, m.solid);
  // The solid material is shared with the hit shards, the reference cube and the other explosions.
  // Writing the tint to the shared pointer would recolour them as well, so it goes through the
  // renderer's own material().
  chunks->renderer.material()->color = debris;

  // Drawn in this order: smoke under the fire under the flash.
  ParticleSystem* smoke = Burst(chunks->node(), "Smoke", 8);
  smoke->main.startLifetime = MinMax(0.6f, 1.0f);
  smoke->main.startSpeed = MinMax(0.5f * power, 1.5f * power);
  smoke->main.startSize = MinMax(1.0f * power, 1.8f * power);
  // A blast with fire mixes dark and light smoke. Without fire the puffs are light, which goes
  // with the white flash below.
  smoke->main.startColor = fire ? MinMaxColor(kSmokeGrey, kSmokeLight) : MinMaxColor(kSmokeLight);
  smoke->main.gravityModifier = -0.05f;  // drifts up
  smoke->main.drag = 1.5f;
  SphereShape(smoke, 0.4f * power);
  smoke->sizeOverLifetime = {true, 0.8f, 1.6f};
  smoke->colorOverLifetime = {true, Color::white(), kFade};
  Billboards(smoke, m.smoke);
  ParticleSystem* flash = Burst(chunks->node(), "Flash", 1);
  flash->main.startLifetime = 0.14f;
  flash->main.startSpeed = 0;
  flash->main.startSize = 3.0f * power;
  flash->main.startColor = fire ? kFireYellow : Color::white();
  flash->shape.enabled = false;
  flash->sizeOverLifetime = {true, 0.7f, 1.3f};
  flash->colorOverLifetime = {true, Color::white(), kFade};
  Billboards(flash, m.additive);

  // CharacterDestroy skips this layer and keeps debris, smoke and flash.
  if (fire) {
    ParticleSystem* flames = Burst(chunks->node(), "Fire", 10);
    flames->main.startLifetime = MinMax(0.25f, 0.45f);
    flames->main.startSpeed = MinMax(1.0f * power, 3.0f * power);
    flames->main.startSize = MinMax(0.9f * power, 1.6f * power);
    flames->main.startColor = MinMaxColor(kFireYellow, kFireOrange);
    flames->main.drag = 2.0f;
    SphereShape(flames, 0.3f * power);
    flames->sizeOverLifetime = {true, 0.6f, 1.4f};
    flames->colorOverLifetime = {true, Color::white(), Color{1, 0.6f, 0.4f, 0}};
    Billboards(flames, m.smoke);  // blended, so it reads on bright ground too
  }

  return chunks;
}

// One confetti emitter: the root and three children, a colour each.
ParticleSystem* BuildConfetti(Node* parent, const std::string& name, const Materials& m,
                              const sf::MeshPtr& paper, bool bomb) {
  // The first pass makes the root under the parent with the plain name; later passes find root set
  // and hang their emitters below it. For "Confetti_0" the children are "Confetti_0_1" to
  // "Confetti_0_3", and the four layers throw 56 pieces, or 48 as a bomb.
  ParticleSystem* root = nullptr;
  for (size_t i = 0; i < std::size(kConfettiColors); ++i) {
    ParticleSystem* ps =
        Burst(root ? root->node() : parent, root ? name + "_" + std::to_string(i) : name, bomb ? 12 : 14);
    ps->main.startLifetime = MinMax(2.2f, 3.2f);
    ps->main.startSpeed = bomb ? MinMax(5.0f, 10.0f) : MinMax(9.0f, 14.0f);
    ps->main.startSize = MinMax(0.8f, 1.2f);
    ps->main.startColor = MinMaxColor(kConfettiColors[i].a, kConfettiColors[i].b);
    // Half gravity together with drag lets the pieces slow down and sink gently for the two to
    // three seconds they live.
    ps->main.gravityModifier = 0.5f;
    ps->main.drag = bomb ? 2.2f : 1.8f;
    // A bomb bursts in all directions from a point, more slowly and with more drag. The other kind
    // shoots a fast, narrow column along the emitter's +z.
    if (bomb)
      SphereShape(ps, 0.3f);
    else
      ConeShape(ps, 0.3f, 28.0f);
    ps->sizeOverLifetime = {true, 1.0f, 0.5f};
    ps->rotationOverLifetime = {true, MinMax(-12.0f, 12.0f)};
    Meshes(ps, paper, m.paper);
    if (!root) root = ps;
  }
  return root;
}

ParticleSystem* BuildFireTrail(Node* parent, const Materials& m) {
  Node* n = Node::Create("FireBall", parent);
  auto* ps = n->AddComponent<ParticleSystem>();
  ps->main.duration = 1.0f;
  ps->main.loop = true;
  ps->main.playOnAwake = false;
  // The flames stay behind in the world as the ball flies on, and that is what draws the trail. In
  // local space they would travel with the ball as a blob.
  ps->main.simulationSpace = sf::SimulationSpace::kWorld;
  ps->main.startLifetime = 0.25f;
  ps->main.startSpeed = 0.3f;
  ps->main.startSize = MinMax(0.6f, 0.9f);
  ps->main.startColor = MinMaxColor(kFireYellow, kFireOrange);
  ps->main.maxParticles = 40;
  // At 70 a second and 0.25 s of life about 18 particles are alive at once, well below the cap of
  // 40. A longer lifetime or a higher rate has to keep rate times lifetime under the cap, or the
  // trail gets gaps.
  ps->emission.rateOverTime = 70;
  SphereShape(ps, 0.15f);
  ps->sizeOverLifetime = {true, 1.0f, 0.1f};
  ps->colorOverLifetime = {true, Color::white(), Color{1, 0.4f, 0.2f, 0}};
  Billboards(ps, m.additive);
  return ps;
}

// The stay factor stretches the lifetime alone: 1.0 gives drops that last 0.5 to 0.8 s, 2.5 gives
// 1.25 to 2 s. The emitter returned is the holder's child, so moving it leaves the holder in
// place.
ParticleSystem* BuildSplash(Node* parent, const std::string& name, const Materials& m, float stay) {
  Node* holder = Node::Create(name + "Holder", parent);
  ParticleSystem* ps = Burst(holder, name, 18);
  ps->main.startLifetime = MinMax(0.5f * stay, 0.8f * stay);
  ps->main.startSpeed = MinMax(4.0f, 7.0f);
  ps->main.startSize = MinMax(0.15f, 0.3f);
  ps->main.startColor = MinMaxColor(kWater, Color::white());
  ps->main.gravityModifier = 1.2f;
  ConeShape(ps, 0.2f, 35.0f);
  ps->sizeOverLifetime = {true, 1.0f, 0.4f};
  Billboards(ps, m.smoke, sf::SpriteShape::kCircle);
  return ps;
}

// An emitter that keeps going while shown: `rate` particles a second.
ParticleSystem* Looping(Node* parent, const std::string& name, int maxParticles, float rate) {
  Node* n = Node::Create(name, parent);
  auto* ps = n->AddComponent<ParticleSystem>();
  ps->main.duration = 1.0f;
  ps->main.loop = true;
  // Showing the node is enough to start such an emitter. The fever fire and the snow turn this off
  // again and have to be played explicitly.
  ps->main.playOnAwake = true;
  ps->main.simulationSpace = sf::SimulationSpace::kWorld;
  ps->main.maxParticles = maxParticles;
  ps->emission.rateOverTime = rate;
  return ps;
}

// The fever ball's trail: hotter and fuller than the single fireball's.
ParticleSystem* BuildFeverFire(Node* parent, const Materials& m) {
  ParticleSystem* ps = Looping(parent, "FeverFire", 48, 110);
  ps->main.playOnAwake = false;
  ps->main.startLifetime = MinMax(0.18f, 0.3f);
  ps->main.startSpeed = MinMax(0.2f, 0.6f);
  ps->main.startSize = MinMax(0.55f, 0.95f);
  ps->main.startColor = MinMaxColor(kFireYellow, Color::FromBytes(255, 70, 30));
  SphereShape(ps, 0.12f);
  ps->sizeOverLifetime = {true, 1.0f, 0.15f};
  ps->colorOverLifetime = {true, Color::white(), Color{1, 0.3f, 0.1f, 0}};
  Billboards(ps, m.additive);
  return ps;
}

// A fever ball's hit on the tower: a hot flash and a ring of sparks.
ParticleSystem* BuildFeverExplosion(Node* parent, const Materials& m) {
  ParticleSystem* sparks = Burst(parent, "FeverExplosion", 16);
  sparks->main.startLifetime = MinMax(0.25f, 0.45f);
  sparks->main.startSpeed = MinMax(3.0f, 6.0f);
  sparks->main.startSize = MinMax(0.25f, 0.5f);
  sparks->main.startColor = MinMaxColor(kFireYellow, kFireOrange);
  sparks->main.drag = 3.0f;
  SphereShape(sparks, 0.2f);
  sparks->sizeOverLifetime = {true, 1.0f, 0.0f};
  Billboards(sparks, m.additive);
  ParticleSystem* flash = Burst(sparks->node(), "Flash", 1);
  // The flash is over before the first sparks die at 0.25 s, so the ring of sparks is left to
  // finish alone.
  flash->main.startLifetime = 0.16f;
  flash->main.startSpeed = 0;
  flash->main.startSize = 2.2f;
  flash->main.startColor = kFireYellow;
  flash->shape.enabled = false;
  flash->sizeOverLifetime = {true, 0.6f, 1.3f};
  flash->colorOverLifetime = {true, Color::white(), kFade};
  Billboards(flash, m.additive);
  return sparks;
}

// Flames licking up around the tower's foot during a fever.
ParticleSystem* BuildRingBoost(Node* parent, const Materials& m) {
  ParticleSystem* ps = Looping(parent, "RingBoost", 90, 70);
  ps->node()->SetLocalEulerAngles({90, 0, 0});  // the circle flat on the ground
  ps->main.startLifetime = MinMax(0.6f, 1.0f);
  ps->main.startSpeed = MinMax(0.1f, 0.4f);
  ps->main.startSize = MinMax(0.5f, 0.9f);
  ps->main.startColor = MinMaxColor(kFireYellow, kFireOrange);
  ps->main.gravityModifier = -0.25f;  // rises
  ps->shape.type = ParticleShapeType::kCircle;
  ps->shape.radius = 2.4f;
  // A thin band keeps the flames on the circle, leaving the middle, where the tower stands, free
  // of them.
  ps->shape.radiusThickness = 0.1f;
  ps->sizeOverLifetime = {true, 1.0f, 0.2f};
  ps->colorOverLifetime = {true, Color::white(), Color{1, 0.4f, 0.2f, 0}};
  Billboards(ps, m.additive);
  return ps;
}

// Embers drifting up through the play area while the fever lasts.
ParticleSystem* BuildFeverEmbers(Node* parent, const Materials& m) {
  ParticleSystem* ps = Looping(parent, "FeverModeEmitter", 60, 24);
  ps->node()->SetLocalEulerAngles(kPointUp);
  // At 24 a second and at most 2.4 s of life, up to about 58 embers are alive, just under the cap
  // of 60. Raising the rate or the lifetime means raising the cap.
  ps->main.startLifetime = MinMax(1.6f, 2.4f);
  ps->main.startSpeed = MinMax(1.0f, 2.2f);
  ps->main.startSize = MinMax(0.12f, 0.26f);
  ps->main.startColor = MinMaxColor(kFireYellow, kFireOrange);
  ps->shape.type = ParticleShapeType::kBox;
  // The node is turned so that its z points up, so the 12 by 10 sides lie flat and 0.5 is the
  // height of the layer the embers rise from.
  ps->shape.boxSize = {12, 10, 0.5f};
  ps->sizeOverLifetime = {true, 1.0f, 0.3f};
  ps->colorOverLifetime = {true, Color::white(), kFade};
  Billboards(ps, m.additive);
  return ps;
}

// Sparks drawn in to the cannon while it gathers energy.
ParticleSystem* BuildGather(Node* parent, const Materials& m) {
  ParticleSystem* ps = Looping(parent, "FeverModeGatherEmitter", 40, 45);
  ps->main.startLifetime = 0.4f;
  // Speed, lifetime and radius belong together: 3.5 times 0.4 s is 1.4, the sphere's radius, so a
  // spark reaches the centre just as it dies. Change one without the others and sparks stop short
  // or shoot out the far side.
  ps->main.startSpeed = -3.5f;  // inward from the sphere
  ps->main.startSize = MinMax(0.12f, 0.24f);
  ps->main.startColor = MinMaxColor(kSparkWhite, kFireYellow);
  // The thin shell starts the sparks at nearly the full radius. From the whole volume, many would
  // begin close to the centre and fly past it.
  SphereShape(ps, 1.4f, 0.05f);
  ps->sizeOverLifetime = {true, 0.6f, 1.2f};
  // The reverse of the other effects: sparks begin faint and reach full strength as they arrive,
  // so the energy seems to collect at the centre.
  ps->colorOverLifetime = {true, Color{1, 1, 1, 0.2f}, Color::white()};
  Billboards(ps, m.additive);
  return ps;
}

// Snow over the play area of the ice world: flakes drift down and sideways
// inside a wide box that rides above the current base.
ParticleSystem* BuildSnow(Node* parent, const Materials& m) {
  ParticleSystem* ps = Looping(parent, "SnowFall", 220, 55);
  ps->main.playOnAwake = false;
  ps->node()->SetLocalEulerAngles({90, 0, 0});  // emitting downward
  ps->main.startLifetime = MinMax(3.5f, 5.0f);
  // No gravity is set, so this speed is the whole fall: a flake covers between 4.2 units (1.2 for
  // 3.5 s) and 11 units (2.2 for 5 s). The box has to ride at a height that suits this range.
  ps->main.startSpeed = MinMax(1.2f, 2.2f);
  ps->main.startSize = MinMax(0.08f, 0.2f);
  ps->main.startColor = MinMaxColor(Color::white(), Color::FromBytes(225, 240, 255));
  ps->shape.type = ParticleShapeType::kBox;
  ps->shape.boxSize = {26, 30, 0.5f};
  // Tilts the flakes' directions a little, which gives the sideways drift; without it they would
  // fall in parallel lines.
  ps->shape.randomizeDirection = 0.25f;
  ps->colorOverLifetime = {true, Color::white(), Color{1, 1, 1, 0}};
  Billboards(ps, m.smoke, sf::SpriteShape::kCircle);
  return ps;
}

}  // namespace

void BuildParticleTemplates(Particles_Manager& manager) {
  Node* root = manager.node();
  const Materials m = MakeMaterials();
  // With an edge of 1, a particle's start size is directly the edge length of its cube. The paper
  // is already cut to size, so its start size of 0.8 to 1.2 merely varies it, from 0.176 to 0.264
  // along the long side.
  const sf::MeshPtr cube = sf::MakeCube(1.0f);
  const sf::MeshPtr paper = sf::MakeBox({0.22f, 0.015f, 0.13f});

  manager.Ball_RightHit_Particle_Prefab = BuildHitBurst(root, m, cube);

  Node* cubeRef = Node::Create("CubeParticle", root);
  cubeRef->AddComponent<sf::MeshRenderer>(cube, m.solid);
  // Hidden because it is a model to refer to, not an object of the scene; it would otherwise stand
  // at the manager's position.
  cubeRef->SetActive(false);
  manager.CubeParticleRef = cubeRef;

  manager.DiamondCollectParticle = BuildSparkles(root, "DiamondCollect", m, 26, 1.0f);
  manager.GemBomb = BuildSparkles(root, "GemBomb", m, 40, 1.5f);

  manager.ConfettiParticles.clear();
  manager.ConfettiParticlesBombs.clear();
  // Both lists are filled in the same pass, so index i means the same confetti point in either of
  // them.
  for (int i = 0; i < kConfettiEmitters; ++i) {
    manager.ConfettiParticles.push_back(
        BuildConfetti(root, "Confetti_" + std::to_string(i), m, paper, false));
    manager.ConfettiParticlesBombs.push_back(
        BuildConfetti(root, "ConfettiBomb_" + std::to_string(i), m, paper, true));
  }

  manager.TankDestroyParticle = BuildExplosion(root, "TankDestroy", m, cube, kDebrisDark, 1.0f, true);
  manager.CharacterDestroyParticle =
      BuildExplosion(root, "CharacterDestroy", m, cube, Color::white(), 0.8f, false);
  manager.TNTParticle = BuildExplosion(root, "TNT", m, cube, kTntRed, 1.3f, true);

  // Templates copied at each use stay hidden.
  manager.FireBallParticle = BuildFireTrail(root, m);
  manager.FireBallParticle->node()->SetActive(false);
  manager.FeverFireParticle = BuildFeverFire(root, m);
  manager.FeverFireParticle->node()->SetActive(false);
  manager.FeverExplosionParticle = BuildFeverExplosion(root, m);
  manager.FeverExplosionParticle->node()->SetActive(false);
  manager.RingBoostParticle = BuildRingBoost(root, m);
  manager.RingBoostParticle->node()->SetActive(false);
  // The manager's field holds a plain node, not an emitter. The embers below it play on awake, so
  // showing or hiding this node switches the effect; the gather effect is wrapped the same way.
  Node* fever = Node::Create("FeverMode", root);
  BuildFeverEmbers(fever, m);
  fever->SetActive(false);
  manager.FeverModeParticle = fever;
  Node* gather = Node::Create("FeverModeGather", root);
  BuildGather(gather, m);
  gather->SetActive(false);
  manager.FeverModeGatherParticle = gather;
  manager.SnowFallParticle = BuildSnow(root, m);
  manager.SnowFallParticle->node()->SetActive(false);

  // The splashes stay active, unlike the templates above: they are one-shots that don't play on
  // awake, so they show nothing until they are played.
  manager.SplashParticle = BuildSplash(root, "Splash", m, 1.0f);
  manager.SplashParticle_Long = BuildSplash(root, "Splash_Long", m, 2.5f);
}
