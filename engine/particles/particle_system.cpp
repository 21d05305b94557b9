#include "engine/particles/particle_system.h"

#include <algorithm>
#include <cmath>

#include "engine/core/node.h"
#include "engine/particles/particle_module.h"

namespace sf {

namespace {

constexpr float kGravity = 9.81f;      // units per second squared
constexpr float kMinDuration = 0.01f;  // a looping cycle shorter than this would spin the emission loop
constexpr int kMaxCyclesPerStep = 64;
constexpr int kReserveCap = 4096;   // particles reserved up front, at most
constexpr int kAwakeReserve = 256;  // reserved on waking, at most

Color Multiply(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

float MeanAbsScale(Vector3 s) { return (std::fabs(s.x) + std::fabs(s.y) + std::fabs(s.z)) / 3.0f; }

// A radius fraction in [1 - thickness, 1] giving uniform density over a
// shell of a `dims`-dimensional ball (2 for discs, 3 for spheres).
float ShellRadius(RandomGenerator& rng, float thickness, int dims) {
  float t = Mathf::Clamp01(thickness);
  float inner = 1.0f - t;
  float lo = dims == 3 ? inner * inner * inner : inner * inner;
  float u = lo + (1.0f - lo) * rng.value();
  return dims == 3 ? std::cbrt(u) : std::sqrt(u);
}

}  // namespace

// --- Rendering settings -----------------------------------------------------

ParticleRendering::ParticleRendering(const ParticleRendering& o)
    : mode(o.mode),
      shape(o.shape),
      stretch(o.stretch),
      mesh(o.mesh),
      sharedMaterial(o.sharedMaterial),
      meshAxis(o.meshAxis),
      randomMeshAxis(o.randomMeshAxis) {}

ParticleRendering& ParticleRendering::operator=(const ParticleRendering& o) {
  if (this != &o) {
    mode = o.mode;
    shape = o.shape;
    stretch = o.stretch;
    mesh = o.mesh;
    sharedMaterial = o.sharedMaterial;
    meshAxis = o.meshAxis;
    randomMeshAxis = o.randomMeshAxis;
    ownsMaterial_ = false;
  }
  return *this;
}

Material* ParticleRendering::material() {
  if (!ownsMaterial_) {
    sharedMaterial =
        sharedMaterial ? std::make_shared<Material>(*sharedMaterial) : std::make_shared<Material>();
    ownsMaterial_ = true;
  }
  return sharedMaterial.get();
}

// --- Lifecycle --------------------------------------------------------------

ParticleSystem::ParticleSystem(const ParticleSystem& o)
    : Behaviour(o),
      RenderContributor(o),
      main(o.main),
      emission(o.emission),
      shape(o.shape),
      colorOverLifetime(o.colorOverLifetime),
      sizeOverLifetime(o.sizeOverLifetime),
      rotationOverLifetime(o.rotationOverLifetime),
      renderer(o.renderer) {}

ParticleSystem::~ParticleSystem() {
  if (moduleSlot_ >= 0 && Engine::instance)
    if (auto* m = Engine::Get().FindModule<ParticleModule>()) m->Unregister(this);
}

void ParticleSystem::Reflect(Reflector& r) {
  r.Computed("isPlaying", [this] { return std::string(playing_ ? "true" : "false"); });
  r.Computed("particleCount", [this] { return std::to_string(particles_.size()); });
  r.Field("duration", main.duration);
  r.Field("loop", main.loop);
  r.Field("gravityModifier", main.gravityModifier);
  r.Field("maxParticles", main.maxParticles);
  r.Field("playOnAwake", main.playOnAwake);
  r.Field("startColor", main.startColor.min);
  r.Field("rateOverTime", emission.rateOverTime);
  r.Call("Play", [this] { Play(); });
  r.Call("Stop", [this](const CallArgs& a) { Stop(a.Bool(0, false)); });
  r.Call("Clear", [this] { Clear(); });
  r.Call("Emit", [this](const CallArgs& a) { Emit(a.Int(0, 1)); });
}

void ParticleSystem::Awake() {
  rng_.InitState(main.randomSeed != 0 ? main.randomSeed : ParticleModule::Get().NextSeed());
  Prewarm();
}

void ParticleSystem::Prewarm() {
  // The particle store up front, so a burst played mid-game never allocates
  // (bursts are small; a system that outgrows this grows once).
  particles_.reserve(static_cast<size_t>(std::clamp(main.maxParticles, 1, kAwakeReserve)));
}

void ParticleSystem::OnEnable() {
  ParticleModule::Get().Register(this);
  if (main.playOnAwake) PlaySelf();
}

void ParticleSystem::OnDisable() {
  StopSelf(true);
  aliveLastStep_ = false;
  stopPending_ = false;
  if (auto* m = Engine::Get().FindModule<ParticleModule>()) m->Unregister(this);
}

// --- Control ----------------------------------------------------------------

namespace {
// Calls fn on every particle system of the subtree (inactive ones too), in
// hierarchy order, without building a list.
template <class Fn>
void EachSystemBelow(const Node* n, Fn&& fn) {
  for (const auto& c : n->components())
    if (auto* ps = dynamic_cast<ParticleSystem*>(c.get())) fn(ps);
  for (const auto& ch : n->children()) EachSystemBelow(ch.get(), fn);
}
}  // namespace

template <class Fn>
void ParticleSystem::EachSystem(bool withChildren, Fn&& fn) {
  if (withChildren && node())
    EachSystemBelow(node(), fn);
  else
    fn(this);
}

void ParticleSystem::Play(bool withChildren) {
  EachSystem(withChildren, [](ParticleSystem* ps) { ps->PlaySelf(); });
}

void ParticleSystem::Stop(bool clear, bool withChildren) {
  EachSystem(withChildren, [clear](ParticleSystem* ps) { ps->StopSelf(clear); });
}

void ParticleSystem::Clear(bool withChildren) {
  EachSystem(withChildren, [](ParticleSystem* ps) { ps->particles_.clear(); });
}

void ParticleSystem::PlaySelf() {
  if (playing_ && emitting_) return;
  playing_ = true;
  emitting_ = true;
  time_ = 0;
  rateRemainder_ = 0;
  havePrevPosition_ = false;
  if (main.randomSeed != 0) rng_.InitState(main.randomSeed);
}

void ParticleSystem::StopSelf(bool clear) {
  playing_ = false;
  emitting_ = false;
  if (clear) particles_.clear();
}

bool ParticleSystem::IsAlive(bool withChildren) const {
  if (playing_ || !particles_.empty()) return true;
  if (!withChildren || !node()) return false;
  bool alive = false;
  EachSystemBelow(node(), [&alive](const ParticleSystem* ps) {
    alive = alive || ps->playing_ || !ps->particles_.empty();
  });
  return alive;
}

// --- Simulation -------------------------------------------------------------

// Where and how particles are born during one step.
struct ParticleSystem::EmitFrame {
  Matrix4x4 toWorld;  // the node's current local-to-world matrix
  Quaternion rotation;
  Vector3 position;      // current world position
  Vector3 prevPosition;  // at the previous step (== position when unknown)
  Vector3 gravity;       // in the simulation space
  float dragPerSecond = 0;
  bool world = false;
};

ParticleSystem::EmitFrame ParticleSystem::MakeEmitFrame(float /*dt*/) const {
  EmitFrame f;
  const Node* n = node();
  f.world = main.simulationSpace == SimulationSpace::kWorld;
  f.toWorld = n->localToWorldMatrix();
  f.rotation = n->rotation();
  f.position = n->position();
  f.prevPosition = havePrevPosition_ && prevTeleport_ == n->teleportStamp() ? prevPosition_ : f.position;
  Vector3 g{0, -kGravity * main.gravityModifier, 0};
  if (!f.world && main.gravityModifier != 0.0f) g = f.toWorld.inverse().MultiplyVector(g);
  f.gravity = g;
  f.dragPerSecond = std::max(0.0f, main.drag);
  return f;
}

void ParticleSystem::SampleShape(Vector3& pos, Vector3& dir) {
  pos = Vector3::zero();
  dir = Vector3::forward();
  if (!shape.enabled) return;
  const float radius = std::max(0.0f, shape.radius);
  switch (shape.type) {
    case ParticleShapeType::kSphere:
    case ParticleShapeType::kHemisphere: {
      dir = rng_.onUnitSphere();
      if (shape.type == ParticleShapeType::kHemisphere) dir.z = std::fabs(dir.z);
      pos = dir * (radius * ShellRadius(rng_, shape.radiusThickness, 3));
      break;
    }
    case ParticleShapeType::kCone: {
      const float a = rng_.Range(0.0f, 2.0f * kPi);
      const float c = std::cos(a), s = std::sin(a);
      const float maxTilt = Mathf::Clamp(shape.angle, 0.0f, 90.0f) * kDeg2Rad;
      float tilt;
      if (radius > 1e-5f) {
        // Directions fan out with the distance from the axis, as from a
        // point behind the disc.
        const float rho = ShellRadius(rng_, shape.radiusThickness, 2);
        pos = {c * rho * radius, s * rho * radius, 0};
        tilt = maxTilt * rho;
      } else {
        tilt = maxTilt * std::sqrt(rng_.value());
      }
      dir = {std::sin(tilt) * c, std::sin(tilt) * s, std::cos(tilt)};
      break;
    }
    case ParticleShapeType::kBox:
      pos = {(rng_.value() - 0.5f) * shape.boxSize.x, (rng_.value() - 0.5f) * shape.boxSize.y,
             (rng_.value() - 0.5f) * shape.boxSize.z};
      break;
    case ParticleShapeType::kCircle: {
      const float a = rng_.Range(0.0f, 2.0f * kPi);
      const float c = std::cos(a), s = std::sin(a);
      const float r = radius * ShellRadius(rng_, shape.radiusThickness, 2);
      pos = {c * r, s * r, 0};
      dir = {c, s, 0};
      break;
    }
    case ParticleShapeType::kEdge:
      pos = {rng_.Range(-radius, radius), 0, 0};
      dir = Vector3::up();
      break;
  }
  if (shape.randomizeDirection > 0.0f) {
    Vector3 r = rng_.onUnitSphere();
    Vector3 mixed = Vector3::LerpUnclamped(dir, r, Mathf::Clamp01(shape.randomizeDirection));
    dir = mixed.sqrMagnitude() > 1e-8f ? mixed.normalized() : r;
  }
}

// One particle born `at` seconds into a step of dt seconds; it has lived the
// rest of the step by the time the step ends.
void ParticleSystem::EmitOne(const EmitFrame& f, float at, float dt) {
  if (static_cast<int>(particles_.size()) >= main.maxParticles) return;
  if (particles_.capacity() == 0)
    particles_.reserve(static_cast<size_t>(std::clamp(main.maxParticles, 1, kReserveCap)));
  Particle p;
  p.lifetime = main.startLifetime.Sample(rng_);
  const float speed = main.startSpeed.Sample(rng_);
  p.size = main.startSize.Sample(rng_);
  p.rotation = main.startRotation.Sample(rng_);
  p.color = main.startColor.Sample(rng_);
  p.angularVelocity = rotationOverLifetime.enabled ? rotationOverLifetime.angularVelocity.Sample(rng_) : 0.0f;
  p.axis = renderer.randomMeshAxis ? rng_.onUnitSphere() : renderer.meshAxis.normalized();
  Vector3 pos, dir;
  SampleShape(pos, dir);
  if (f.world) {
    // Between last step's and this step's emitter position, so a moving
    // emitter leaves an even trail instead of clumps at frame positions.
    const float k = dt > 0 ? at / dt : 1.0f;
    pos = f.toWorld.MultiplyPoint3x4(pos) +
          (Vector3::LerpUnclamped(f.prevPosition, f.position, k) - f.position);
    dir = f.rotation * dir;
  }
  p.position = pos;
  p.velocity = dir * speed;
  const float left = std::max(0.0f, dt - at);
  if (left >= p.lifetime) return;  // born and gone within the step
  p.age = left;
  p.position += p.velocity * left + f.gravity * (0.5f * left * left);
  p.velocity += f.gravity * left;
  if (f.dragPerSecond > 0) p.velocity *= std::max(0.0f, 1.0f - f.dragPerSecond * left);
  p.rotation += p.angularVelocity * left;
  particles_.push_back(p);
}

void ParticleSystem::RunEmission(const EmitFrame& f, float dt) {
  const float duration = std::max(main.duration, kMinDuration);
  const float rate = emission.enabled ? std::max(0.0f, emission.rateOverTime) : 0.0f;
  float remaining = dt;
  float stepPos = 0;  // seconds into this step where the current segment starts
  for (int cycle = 0; cycle < kMaxCyclesPerStep && emitting_; ++cycle) {
    const float t0 = time_;
    const float t1 = std::min(t0 + remaining, duration);
    const float seg = t1 - t0;
    const bool cycleEnds = t1 >= duration;
    if (rate > 0 && seg > 0) {
      // The j-th particle of this segment is due when the accumulated count
      // crosses j.
      const float total = rateRemainder_ + rate * seg;
      const int n = static_cast<int>(std::floor(total));
      for (int j = 1; j <= n; ++j) EmitOne(f, stepPos + (j - rateRemainder_) / rate, dt);
      rateRemainder_ = total - static_cast<float>(n);
    }
    if (emission.enabled) {
      for (const ParticleBurst& b : emission.bursts) {
        for (int c = 0; c < std::max(1, b.cycles); ++c) {
          const float bt = b.time + static_cast<float>(c) * b.interval;
          const bool inSegment = bt >= t0 && (bt < t1 || (cycleEnds && !main.loop && bt == t1));
          if (!inSegment) continue;
          for (int k = 0; k < b.count; ++k) EmitOne(f, stepPos + (bt - t0), dt);
        }
      }
    }
    remaining -= seg;
    stepPos += seg;
    time_ = t1;
    if (!cycleEnds) break;
    if (!main.loop) {
      emitting_ = false;
      break;
    }
    time_ = 0;
    if (remaining <= 0) break;
  }
}

bool ParticleSystem::Simulate(float dt) {
  if (!node()) return false;
  // Idle (stopped, nothing alive, already reported): no work, not even the
  // world transform. The next emission starts from where the node is then.
  if (!playing_ && !emitting_ && particles_.empty() && !aliveLastStep_) {
    havePrevPosition_ = false;
    return false;
  }
  dt = std::max(0.0f, dt) * std::max(0.0f, main.simulationSpeed);
  const EmitFrame f = MakeEmitFrame(dt);

  // Existing particles first, so the ones born below are not stepped twice.
  // Constant gravity integrates exactly (x += v t + g t^2 / 2), so a fall
  // does not depend on the frame rate; drag then scales the new velocity.
  const float dragFactor = f.dragPerSecond > 0 ? std::max(0.0f, 1.0f - f.dragPerSecond * dt) : 1.0f;
  const Vector3 dv = f.gravity * dt;
  const Vector3 dx = f.gravity * (0.5f * dt * dt);
  for (size_t i = 0; i < particles_.size();) {
    Particle& p = particles_[i];
    p.age += dt;
    if (p.age >= p.lifetime) {
      p = particles_.back();
      particles_.pop_back();
      continue;
    }
    p.position += p.velocity * dt + dx;
    p.velocity += dv;
    p.velocity *= dragFactor;
    p.rotation += p.angularVelocity * dt;
    ++i;
  }

  if (emitting_) RunEmission(f, dt);
  if (playing_ && !emitting_ && particles_.empty()) playing_ = false;

  prevPosition_ = f.position;
  prevTeleport_ = node()->teleportStamp();
  havePrevPosition_ = true;

  const bool alive = playing_ || !particles_.empty();
  const bool finished = aliveLastStep_ && !alive;
  aliveLastStep_ = alive;
  return finished;
}

void ParticleSystem::Emit(int count) {
  if (!node() || count <= 0) return;
  const EmitFrame f = MakeEmitFrame(0);
  for (int i = 0; i < count; ++i) EmitOne(f, 0, 0);
  if (!particles_.empty()) aliveLastStep_ = true;
}

// --- Drawing ----------------------------------------------------------------

void ParticleSystem::CollectDraws(std::vector<DrawItem>& items, std::vector<BillboardBatch>& billboards) {
  if (particles_.empty() || !node()) return;
  const Node* n = node();
  const bool world = main.simulationSpace == SimulationSpace::kWorld;
  const Matrix4x4 toWorld = n->localToWorldMatrix();
  const Vector3 scale = n->lossyScale();

  auto lifeColor = [this](const Particle& p, float t) {
    return colorOverLifetime.enabled
               ? Multiply(p.color, Color::Lerp(colorOverLifetime.start, colorOverLifetime.end, t))
               : p.color;
  };
  auto lifeSize = [this](const Particle& p, float t) {
    return sizeOverLifetime.enabled ? p.size * Mathf::Lerp(sizeOverLifetime.start, sizeOverLifetime.end, t)
                                    : p.size;
  };

  if (renderer.mode == ParticleRenderMode::kBillboard) {
    // Emitters drawn alike share one batch (one draw); the renderer orders
    // blended particles back to front within it.
    const Material* mat = renderer.sharedMaterial.get();
    auto same = std::find_if(billboards.begin(), billboards.end(), [&](const BillboardBatch& b) {
      return b.material == mat && b.shape == renderer.shape && b.layer == n->layer;
    });
    BillboardBatch& batch = same != billboards.end() ? *same : billboards.emplace_back();
    batch.material = mat;
    batch.shape = renderer.shape;
    batch.layer = n->layer;
    const float sizeScale = MeanAbsScale(scale);
    for (const Particle& p : particles_) {
      const float t = p.lifetime > 0 ? p.age / p.lifetime : 1.0f;
      Billboard& b = batch.particles.emplace_back();
      b.position = world ? p.position : toWorld.MultiplyPoint3x4(p.position);
      b.size = lifeSize(p, t) * sizeScale;
      b.rotation = p.rotation * kRad2Deg;
      b.color = lifeColor(p, t);
      b.stretch = renderer.stretch;
    }
    return;
  }

  if (!renderer.mesh) return;
  const Material* mat =
      renderer.sharedMaterial ? renderer.sharedMaterial.get() : ParticleModule::Get().defaultMaterial().get();
  for (const Particle& p : particles_) {
    const float t = p.lifetime > 0 ? p.age / p.lifetime : 1.0f;
    const float s = lifeSize(p, t);
    const Quaternion q = Quaternion::AngleAxis(p.rotation * kRad2Deg, p.axis);
    DrawItem& d = items.emplace_back();
    d.mesh = renderer.mesh.get();
    d.material = mat;
    d.layer = n->layer;
    d.tint = lifeColor(p, t);
    d.model = world ? Matrix4x4::TRS(p.position, q, scale * s)
                    : toWorld * Matrix4x4::TRS(p.position, q, Vector3{s, s, s});
  }
}

}  // namespace sf
