/*
 * Plays particle bursts for hits, rewards, explosions, splashes and snow at places its callers
 * pass in. Awake clones three templates into pools and hides the emitters; a play call then
 * typically shows a node, clears what is left of its last burst, places it and starts it. Hit
 * bursts take copies from a plain ring that nothing hides again, while the two BurstPools store a
 * hide time per copy that Update checks each frame. The remaining emitters are mostly single
 * shared nodes, so a new call cuts short a burst still running. Feature flags from the game state
 * choose between some variants.
 */
#include "presentation/particles_manager.h"

#include <algorithm>
#include <cmath>

#include "engine/core/node_active.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "flow/game_state.h"
#include "flow/level_plan.h"
#include "rewards/reward_requests.h"
#include "shooting/shooting_requests.h"

using sf::Node;
using sf::ParticleSystem;
using sf::Vector3;

Particles_Manager* Particles_Manager::instance = nullptr;

namespace {

// Pi / 180: particle rotation is set in radians while callers pass degrees, so 90 becomes about
// 1.571.
constexpr float kDeg2RadAngle = 0.017453292f;
constexpr Vector3 kConfettiUp{-90, 0, 0};        // local +z of the emitter points up
// Subtracted from the target's position: a node at y = 3 emits from y = 2.
constexpr Vector3 kSingleConfettiDrop{0, 1, 0};  // below the node, so the pieces rise past it
constexpr float kBoostLift = 0.05f;
// The shards' emission hemisphere, as a fraction of the hit shape's half width.
constexpr float kShardReach = 0.9f;
constexpr float kShardRadiusMin = 0.2f;
constexpr float kShardRadiusMax = 2.5f;
constexpr float kSplashTip = 0.2f;  // of world up, taken off the splash direction

// False when there is no game state, so callers fall back to the plain tank effects.
bool AnimalSkins() {
  GameState* gm = Game();
  return gm && gm->isV17_AnimalSkins;
}

// Show, clear, place at a world position and play.
void PlayAt(ParticleSystem* ps, Vector3 pos) {
  if (!ps) return;
  ps->node()->SetActive(true);
  ps->Clear();
  ps->node()->SetPosition(pos);
  ps->Play();
}

// Reaches the node and its direct children only, which is as deep as a confetti emitter goes (a
// root and three children).
void SetLayer(Node* n, int layer) {
  n->layer = layer;
  for (const auto& child : n->children()) child->layer = layer;
}

// Shows, clears, turns, places and plays one confetti emitter.
void PlayConfetti(ParticleSystem* ps, int layer, Vector3 localEuler, Vector3 pos) {
  if (!ps) return;
  Node* n = ps->node();
  // Set on every play because the same emitters serve two layers: Play_ConfettiParticles uses the
  // default one, the single-point bursts the confetti one.
  SetLayer(n, layer);
  n->SetActive(true);
  ps->Clear();
  n->SetLocalEulerAngles(localEuler);
  n->SetPosition(pos);
  ps->Play();
}

}  // namespace

// The template fields must be assigned by now. A missing template leaves its pool empty, and later
// plays from that pool return without doing anything.
void Particles_Manager::Awake() {
  if (!instance) instance = this;

  // The hit-burst pool: copies of the template, hidden until used.
  Ball_RightHit_Particles_Array.clear();
  if (ParticleSystem* templ = Ball_RightHit_Particle_Prefab.get()) {
    for (int i = 0; i < kRightHitPoolSize; ++i) {
      Node* copy = sf::Instantiate(templ->node(), node());
      copy->SetName(templ->node()->name() + "_" + std::to_string(i));
      copy->SetActive(false);
      ParticleSystem* ps = copy->GetComponent<ParticleSystem>();
      if (ps) ps->Prewarm();
      // Pushed even when null, so an entry's index still matches the number in its copy's name.
      Ball_RightHit_Particles_Array.push_back(ps);
    }
    sf::SetActiveIfPresent(templ, false);
  }
  // Play_RightHit_Particle advances before it picks, so the first hit uses copy 1 and copy 0 comes
  // up after the wrap.
  rightHit_Counter = 0;
  FillPool(feverExplosions_, FeverExplosionParticle.get(), kFeverExplosionPoolSize, kFeverExplosionLifetime);
  // The tank template has two jobs: source of the boss piece copies here and the shared emitter of
  // Play_DestroyTank. It is hidden below, once the copies exist.
  FillPool(bossPieces_, TankDestroyParticle.get(), kBossPiecePoolSize, kBossPieceLifetime);

  for (auto& ps : ConfettiParticles) sf::SetActiveIfPresent(ps.get(), false);
  for (auto& ps : ConfettiParticlesBombs) sf::SetActiveIfPresent(ps.get(), false);
  for (ParticleSystem* ps :
       {DiamondCollectParticle.get(), TankDestroyParticle.get(), CharacterDestroyParticle.get(),
        TNTParticle.get(), SplashParticle.get(), SplashParticle_Long.get(), GemBomb.get()})
    sf::SetActiveIfPresent(ps, false);
}

// Resets the pool, then clones the template under this node. A hide time of −1 marks a copy as
// hidden, and `shown` counts the copies whose hide time is still pending; PlayPooled and
// HideExpired keep the two in step.
void Particles_Manager::FillPool(BurstPool& pool, const ParticleSystem* templ, int size, float lifetime) {
  pool.entries.clear();
  pool.next = 0;
  pool.shown = 0;
  pool.lifetime = lifetime;
  pool.hideAt.assign(static_cast<size_t>(size), -1.0);
  if (!templ) return;
  for (int i = 0; i < size; ++i) {
    Node* copy = sf::Instantiate(templ->node(), node());
    copy->SetName(templ->node()->name() + "_" + std::to_string(i));
    // Copies the template's world rotation, so the burst faces the same way even if the template's
    // parent is turned differently from this node.
    copy->SetRotation(templ->node()->rotation());
    ParticleSystem* ps = copy->GetComponent<ParticleSystem>();
    // Woken now (shown once, stopped and hidden), so its first burst in play
    // runs no creation hooks and allocates nothing.
    copy->SetActive(true);
    if (ps) {
      ps->Stop();
      ps->Clear();
      ps->Prewarm();
    }
    copy->SetActive(false);
    // A null is kept as well: entries and hideAt are read with the same index.
    pool.entries.push_back(ps);
  }
}

// Takes copies in turn and returns the one started, so the caller can colour it, or null when
// nothing was played.
ParticleSystem* Particles_Manager::PlayPooled(BurstPool& pool, Vector3 pos) {
  if (pool.entries.empty()) return nullptr;
  const size_t i = pool.next;
  pool.next = (pool.next + 1) % pool.entries.size();
  ParticleSystem* ps = pool.entries[i].get();
  if (!ps) return nullptr;
  // Should every copy be busy, the oldest burst is cut short and restarted.
  if (pool.hideAt[i] < 0) ++pool.shown;
  // Restarting a copy that is still showing only moves its hide time on; it is not counted in
  // `shown` again, since HideExpired will subtract it once. With a lifetime of 2, a burst at time
  // 10 is hidden by the first Update at 12 or later.
  pool.hideAt[i] = sf::Time::timeAsDouble() + pool.lifetime;
  Node* n = ps->node();
  n->SetActive(true);
  n->SetPosition(pos);
  ps->Clear();
  ps->Play();
  return ps;
}

// Leaves at once while no burst is showing, so idle frames don't walk the pool.
void Particles_Manager::HideExpired(BurstPool& pool) {
  if (pool.shown == 0) return;
  const double now = sf::Time::timeAsDouble();
  for (size_t i = 0; i < pool.entries.size(); ++i) {
    if (pool.hideAt[i] < 0 || pool.hideAt[i] > now) continue;
    // The slot is released even if its particle system is gone; otherwise `shown` would never
    // return to zero.
    pool.hideAt[i] = -1;
    --pool.shown;
    if (ParticleSystem* ps = pool.entries[i].get()) ps->node()->SetActive(false);
  }
}

void Particles_Manager::Update() {
  HideExpired(feverExplosions_);
  HideExpired(bossPieces_);
  FollowSnow();
}

// A second manager never took the pointer, so destroying it must leave the first one registered.
void Particles_Manager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void Particles_Manager::Reflect(sf::Reflector& r) {
  r.Field("Ball_RightHit_Particle_Prefab", Ball_RightHit_Particle_Prefab);
  r.Field("Ball_RightHit_Particles_Array", Ball_RightHit_Particles_Array);
  // The range follows the pool as it is now: ten copies give 0 to 9, an empty pool 0 to 0. The
  // size is made signed before the subtraction, because an unsigned 0 − 1 would wrap to a huge
  // number.
  r.Field(
      "rightHit_Counter", rightHit_Counter,
      sf::IntRange{0, std::max<int64_t>(0, static_cast<int64_t>(Ball_RightHit_Particles_Array.size()) - 1)});
  r.Field("DiamondCollectParticle", DiamondCollectParticle);
  r.Field("CubeParticleRef", CubeParticleRef);
  r.Field("ConfettiParticles", ConfettiParticles);
  r.Field("ConfettiParticlesBombs", ConfettiParticlesBombs);
  r.Field("FireBallParticle", FireBallParticle);
  r.Field("TankDestroyParticle", TankDestroyParticle);
  r.Field("CharacterDestroyParticle", CharacterDestroyParticle);
  r.Field("RingBoostParticle", RingBoostParticle);
  r.Field("FeverModeParticle", FeverModeParticle);
  r.Field("FeverFireParticle", FeverFireParticle);
  r.Field("FeverExplosionParticle", FeverExplosionParticle);
  r.Field("SplashParticle", SplashParticle);
  r.Field("SplashParticle_Long", SplashParticle_Long);
  r.Field("TNTParticle", TNTParticle);
  r.Field("FeverModeGatherParticle", FeverModeGatherParticle);
  r.Field("SnowFallParticle", SnowFallParticle);
  r.Field("GemBomb", GemBomb);
  r.Call("Play_SnowFallParticle", [this] { Play_SnowFallParticle(); });
  r.Call("Stop_SnowParticle", [this] { Stop_SnowParticle(); });
  r.Call("ClearSplashLongParticle", [this] { ClearSplashLongParticle(); });
  r.Call("ClearPlayerTankParticle", [this] { ClearPlayerTankParticle(); });
  r.Call("PlayBoostEffect", [this](const sf::CallArgs& a) { PlayBoostEffect(a.Bool(0)); });
  r.Call("PlayGatherFeverPaticles", [this](const sf::CallArgs& a) { PlayGatherFeverPaticles(a.Bool(0)); });
  r.Call("Play_DiamondCollect", [this](const sf::CallArgs& a) {
    Play_DiamondCollect({a.Float(0), a.Float(1), a.Float(2)});
  });
  r.Call("Play_GemBomb", [this](const sf::CallArgs& a) {
    Play_GemBomb({a.Float(0), a.Float(1), a.Float(2)});
  });
  // The driver has no node lists: confetti at the current base's points.
  r.Call("Play_ConfettiParticles", [this](const sf::CallArgs& a) {
    LevelPlan* lm = Plan();
    if (!lm) return;
    if (const auto* points = RewardRequests::ConfettiPoints(lm->currentPatternNo))
      Play_ConfettiParticles(*points, a.Bool(0));
  });
  r.Call("Play_TNTParticle", [this](const sf::CallArgs& a) {
    Play_TNTParticle({a.Float(0), a.Float(1), a.Float(2)});
  });
}

// One flag of the four is enough. It gates the fever explosion and picks which fire trail a ball
// gets.
bool Particles_Manager::AnyFeverFlag() const {
  GameState* gm = Game();
  return gm && (gm->isV16_FeverMode || gm->isV17_FeverMode_AutoExtended || gm->isV17_FeverMode_Auto ||
                gm->isV17_FeverMode_Trigger);
}

void Particles_Manager::Play_SnowFallParticle() {
  ParticleSystem* ps = SnowFallParticle.get();
  if (!ps) return;
  ps->Stop(true);
  // Being active is also what makes FollowSnow move the emitter with the camera; Stop_SnowParticle
  // ends that by hiding it.
  ps->node()->SetActive(true);
  ps->Play();
}

void Particles_Manager::Stop_SnowParticle() {
  ParticleSystem* ps = SnowFallParticle.get();
  if (!ps) return;
  ps->Stop(true);
  ps->node()->SetActive(false);
}

void Particles_Manager::ClearSplashLongParticle() {
  ParticleSystem* ps = SplashParticle_Long.get();
  if (!ps) return;
  ps->Clear();
  // Hides the emitter only. Its holder node stays as it was, and PlaySplashParticle activates the
  // emitter again.
  ps->node()->SetActive(false);
}

// Dresses the next copy in the ring as the object that was hit: the root draws the mesh as the
// ghost, its children throw the shards. Colour, shape and placement are all set before Play at the
// end, because the copy still carries the values of an earlier hit.
void Particles_Manager::Play_RightHit_Particle(const sf::MeshPtr& _mesh, sf::Color _col, float _angle,
                                               Vector3 _pos, Vector3 _scale) {
  if (Ball_RightHit_Particles_Array.empty()) return;
  const int n = static_cast<int>(Ball_RightHit_Particles_Array.size());
  // Steps round the ring: with ten copies, 8 goes to 9 and 9 to 0. A counter outside the range
  // also restarts at 0, so the index below is valid.
  rightHit_Counter = rightHit_Counter < 0 || rightHit_Counter >= n - 1 ? 0 : rightHit_Counter + 1;
  ParticleSystem* ps = Ball_RightHit_Particles_Array[static_cast<size_t>(rightHit_Counter)].get();
  if (!ps) return;
  Node* e = ps->node();
  e->SetActive(true);
  ps->Clear();
  e->SetPosition(_pos);
  ps->main.startRotation = _angle * kDeg2RadAngle;
  ps->main.startColor = _col;
  // The chest's bursts are flying cubes only: a swelling ghost of the unit
  // cube would read as a see-through box over the chest.
  if (_mesh && CubeParticleRef)
    if (auto* cube = CubeParticleRef->GetComponent<sf::MeshRenderer>(); cube && cube->mesh == _mesh)
      ps->main.startColor = sf::Color{_col.r, _col.g, _col.b, 0};
  e->SetLocalScale(_scale);
  ps->renderer.mesh = _mesh;
  // The shards below the ghost take its colour too, start around the middle
  // of the shape and keep their size in the world whatever its scale.
  const sf::Quaternion turn = sf::Quaternion::AngleAxis(_angle, Vector3::up());
  // Cancels the parent's scale per axis: a root scaled by 2 gives the child 0.5. A scale near zero
  // yields 1 instead of a division by zero.
  const auto inv = [](float s) { return std::fabs(s) > 1e-4f ? 1.0f / s : 1.0f; };
  for (const auto& child : e->children()) {
    auto* shards = child->GetComponent<ParticleSystem>();
    if (!shards) continue;
    // Alpha is forced to 1, so the shards stay opaque whatever the ghost's alpha is, including the
    // 0 used for the chest.
    shards->main.startColor = sf::Color{_col.r, _col.g, _col.b, 1.0f};
    child->SetLocalScale({inv(_scale.x), inv(_scale.y), inv(_scale.z)});
    if (_mesh) {
      const sf::MeshBounds& b = _mesh->bounds;
      // The angle went to the root's particles and not to its node, so the offset has to be turned
      // here. The root's scale still applies to it: a centre at height 0.5 under scale 2 ends up 1
      // unit above the node.
      child->SetLocalPosition(turn * b.center);
      // The wider horizontal half extent counts; fabs keeps a mirrored (negative) scale from
      // giving a negative reach. Half extents of 0.5 at scale 2 reach 1.0, for a radius of 0.9; a
      // reach of 0.1 is raised to 0.2 and one of 4 cut to 2.5.
      const float reach = std::max(std::fabs(b.extents.x * _scale.x), std::fabs(b.extents.z * _scale.z));
      shards->shape.radius = std::clamp(reach * kShardReach, kShardRadiusMin, kShardRadiusMax);
    } else {
      child->SetLocalPosition(Vector3::zero());
      shards->shape.radius = kShardRadiusMin;
    }
  }
  ps->Play();
}

void Particles_Manager::Play_DiamondCollect(Vector3 _pos) { PlayAt(DiamondCollectParticle.get(), _pos); }

void Particles_Manager::Play_GemBomb(Vector3 _pos) { PlayAt(GemBomb.get(), _pos); }

void Particles_Manager::Play_TNTParticle(Vector3 _pos) { PlayAt(TNTParticle.get(), _pos); }

// Pairs point i with emitter i; points beyond the number of emitters get no confetti.
void Particles_Manager::Play_ConfettiParticles(const std::vector<sf::Ref<Node>>& _pos, bool isAngleIncluded) {
  const size_t count = std::min(_pos.size(), ConfettiParticles.size());
  for (size_t i = 0; i < count; ++i) {
    Node* at = _pos[i].get();
    // An empty point leaves its own emitter unused and doesn't shift the pairing of the others.
    if (!at) continue;
    // With angles on, the emitters are yawed by index: −90, 0 and 90 degrees for the first three.
    // Otherwise they all point up.
    const Vector3 euler =
        isAngleIncluded ? Vector3{0, 90.0f * static_cast<float>(i) - 90.0f, 0} : kConfettiUp;
    PlayConfetti(ConfettiParticles[i].get(), sf::Layers::kDefault, euler, at->position());
  }
}

// Fires up to three emitters together from one spot just below the node.
void Particles_Manager::Play_SingleConffetiParticle(Node* _pos) {
  if (!_pos) return;
  const size_t count = std::min<size_t>(3, ConfettiParticles.size());
  for (size_t i = 0; i < count; ++i)
    PlayConfetti(ConfettiParticles[i].get(), sf::Layers::kConfetti, kConfettiUp,
                 _pos->position() - kSingleConfettiDrop);
}

// Uses its own set of emitters, so it doesn't cut short confetti from the other two calls, and
// starts at the node itself, without the drop.
void Particles_Manager::Play_SingleConffetiParticleBombs(Node* _pos) {
  if (!_pos) return;
  const size_t count = std::min<size_t>(3, ConfettiParticlesBombs.size());
  for (size_t i = 0; i < count; ++i)
    PlayConfetti(ConfettiParticlesBombs[i].get(), sf::Layers::kConfetti, kConfettiUp, _pos->position());
}

// The colour matters only for the character burst, which needs both the skins flag and an animated
// target. In the other case the shared tank burst plays in the colours it already has.
void Particles_Manager::Play_DestroyTank(Vector3 _pos, sf::Color _col, bool _isAnimated) {
  if (AnimalSkins() && _isAnimated) {
    ParticleSystem* ps = CharacterDestroyParticle.get();
    if (!ps) return;
    ps->renderer.material()->color = _col;
    PlayAt(ps, _pos);
    return;
  }
  PlayAt(TankDestroyParticle.get(), _pos);
}

void Particles_Manager::ClearPlayerTankParticle() {
  ParticleSystem* ps = AnimalSkins() ? CharacterDestroyParticle.get() : TankDestroyParticle.get();
  if (!ps) return;
  ps->Clear();
  ps->node()->SetActive(false);
}

void Particles_Manager::Play_DestoryBossSingleObject(Vector3 _pos, sf::Color _col) {
  ParticleSystem* ps = PlayPooled(bossPieces_, _pos);
  if (!ps) return;
  // The pieces take the pillar's colour per particle on the shared white
  // material, so every burst of the boss draws together with the hit shards.
  sf::MeshRenderer* cube = CubeParticleRef ? CubeParticleRef->GetComponent<sf::MeshRenderer>() : nullptr;
  if (cube && cube->sharedMaterial) {
    ps->renderer.sharedMaterial = cube->sharedMaterial;
    // Each piece gets a colour between the full one and 80% of it, so a red of 1.0 varies from 0.8
    // to 1.0. Alpha is the same at both ends.
    ps->main.startColor =
        sf::MinMaxColor(_col, sf::Color{_col.r * 0.8f, _col.g * 0.8f, _col.b * 0.8f, _col.a});
  } else {
    // Without the cube's material to share, the colour goes on the copy's material instead.
    ps->renderer.material()->color = _col;
  }
}

// Does nothing outside the fever modes. Only the position is read, so the explosion stays where
// the ball was while the ball moves on.
void Particles_Manager::PlayFireExplosionParticle(Node* _ballTransform) {
  if (!_ballTransform || !AnyFeverFlag()) return;
  PlayPooled(feverExplosions_, _ballTransform->position());
}

// Clones a trail as a child of the ball, so it travels along. The clone isn't pooled: each call
// adds another, and two calls on one ball give it two trails.
void Particles_Manager::PlayFireBallParticle(Node* _ballTransform) {
  if (!_ballTransform) return;
  ParticleSystem* templ = AnyFeverFlag() ? FeverFireParticle.get() : FireBallParticle.get();
  if (!templ) return;
  Node* copy = sf::Instantiate(templ->node(), _ballTransform);
  // Clears the offset and turn that came with the template, so the trail sits at the ball's
  // origin.
  copy->SetLocalPosition(Vector3::zero());
  copy->SetLocalRotation(sf::Quaternion::identity());
  copy->SetActive(true);
  if (auto* ps = copy->GetComponent<ParticleSystem>()) {
    ps->Clear();
    ps->Play();
  }
}

void Particles_Manager::PlaySplashParticle(Vector3 _pos, Vector3 _forward) {
  GameState* gm = Game();
  if (!gm) return;
  // The short splash wins when both flags are set; with neither, nothing plays.
  ParticleSystem* ps = gm->isV17_Splash              ? SplashParticle.get()
                       : gm->isV17_Splash_StayLonger ? SplashParticle_Long.get()
                                                     : nullptr;
  if (!ps) return;
  Node* e = ps->node();
  e->SetActive(true);
  ps->Clear();
  if (Node* holder = e->parent()) {
    // The holder is moved and turned in place of the emitter, which keeps the emitter's own local
    // rotation intact.
    holder->SetPosition(_pos);
    // Tips the spray downwards: a level forward of (0, 0, 1) becomes (0, −0.2, 1), about 11
    // degrees below the horizon. A forward of (0, 0.2, 0) would cancel to zero and give no
    // direction to look along, so the holder then keeps its last rotation.
    const Vector3 look = _forward - Vector3::up() * kSplashTip;
    if (look.sqrMagnitude() > 1e-8f) holder->SetRotation(sf::Quaternion::LookRotation(look));
  }
  ps->Play();
}

// Switches the fever effect and the ring together. The fever effect is shown even when there is no
// ring, but it is moved only when both a ring and the current base's stack are found.
void Particles_Manager::PlayBoostEffect(bool _isEnable) {
  Node* ring = RingBoostParticle ? RingBoostParticle->node() : nullptr;
  if (!_isEnable) {
    sf::SetActiveIfPresent(FeverModeParticle.get(), false);
    sf::SetActiveIfPresent(ring, false);
    return;
  }
  sf::SetActiveIfPresent(FeverModeParticle.get(), true);
  if (!ring) return;
  LevelPlan* lm = Plan();
  // With no plan or no stack, the ring is still shown, at the place it had before.
  if (sf::Node* stack = lm ? RewardRequests::StackPos(lm->currentPatternNo) : nullptr) {
    ring->SetPosition(stack->position() + Vector3{0, kBoostLift, 0});
    if (FeverModeParticle) FeverModeParticle->SetPosition(stack->position());
  }
  ring->SetActive(true);
}

// The muzzle is looked up only when switching on, and before the node is shown. If the lookup
// fails, the sparks appear where they last were.
void Particles_Manager::PlayGatherFeverPaticles(bool _isEnable) {
  // The sparks gather on the cannon's muzzle.
  Vector3 muzzle;
  if (_isEnable && FeverModeGatherParticle && ShootingRequests::CannonMuzzle(&muzzle))
    FeverModeGatherParticle->SetPosition(muzzle);
  sf::SetActiveIfPresent(FeverModeGatherParticle.get(), _isEnable);
}

void Particles_Manager::FollowSnow() {
  // Snow falls around the camera wherever the route has taken it.
  ParticleSystem* snow = SnowFallParticle.get();
  // Hidden snow isn't moved; after Play_SnowFallParticle shows it, the next Update places it.
  if (!snow || !snow->node()->activeSelf()) return;
  if (sf::Camera* camera = sf::Camera::main()) {
    const Vector3 c = camera->node()->position();
    const Vector3 ahead = camera->node()->forward() * kSnowAhead;
    // Only x and z come from the view direction. The height is a fixed distance above the camera,
    // so tilting the view doesn't raise or sink the snow, though a steep tilt brings it closer
    // horizontally.
    snow->node()->SetPosition({c.x + ahead.x, c.y + kSnowAbove, c.z + ahead.z});
  }
}
