// Particle emitters: a component holding its settings and a flat array of
// live particles, simulated once per frame by ParticleModule and drawn
// through the scene's RenderContributor hook (camera-facing billboards, one
// batch per system, or instanced copies of a mesh).
//
// Settings come in groups as scene authors know them: main (lifetime, speed,
// size, rotation, colour, gravity, space), emission (rate and bursts), shape,
// the over-lifetime changes and the rendering. All of it is plain data that a
// template sets up once; Instantiate copies the settings, never live
// particles.
//
// Every random choice comes from the system's own generator, never the
// shared game Random, so effects can never change a game outcome. Equal seeds
// and equal frame times give equal particles.
//
// Units: seconds, world units, world units per second. startRotation and
// rotationOverLifetime are radians (callers holding degrees multiply by
// kDeg2Rad); the cone's angle is degrees, as authored.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/random.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/render/scene_render.h"

namespace sf {

// A constant, or a value drawn uniformly between min and max for each particle.
struct MinMax {
  float min = 0.0f;
  float max = 0.0f;
  constexpr MinMax() = default;
  constexpr MinMax(float constant) : min(constant), max(constant) {}
  constexpr MinMax(float lo, float hi) : min(lo), max(hi) {}
  // Draws from rng only when there is a range, so constants cost nothing.
  float Sample(RandomGenerator& rng) const { return min == max ? min : rng.Range(min, max); }
};

// A colour, or a colour between two (one random blend factor for all channels).
struct MinMaxColor {
  Color min = Color::white();
  Color max = Color::white();
  constexpr MinMaxColor() = default;
  constexpr MinMaxColor(Color constant) : min(constant), max(constant) {}
  constexpr MinMaxColor(Color a, Color b) : min(a), max(b) {}
  Color Sample(RandomGenerator& rng) const { return min == max ? min : Color::Lerp(min, max, rng.value()); }
};

enum class SimulationSpace : uint8_t {
  kLocal,  // particles ride with the emitter's node (and its scale)
  kWorld,  // particles stay where they were emitted when the node moves
};

// What happens to the emitter's node once the system has finished: it is not
// playing, has no particles left, and neither have its child systems.
enum class StopAction : uint8_t { kNone, kDisable, kDestroy };

struct ParticleMain {
  float duration = 5.0f;  // seconds of one emission cycle
  bool loop = true;
  MinMax startLifetime{5.0f};  // seconds
  MinMax startSpeed{5.0f};     // along the shape's direction
  MinMax startSize{1.0f};      // world units (billboard edge, mesh scale)
  MinMax startRotation{0.0f};  // radians: about the view axis, or the mesh axis
  MinMaxColor startColor{};
  float gravityModifier = 0.0f;  // multiples of 9.81 down in world space
  float drag = 0.0f;             // fraction of velocity lost per second
  float simulationSpeed = 1.0f;
  SimulationSpace simulationSpace = SimulationSpace::kLocal;
  int maxParticles = 1000;
  bool playOnAwake = true;  // plays whenever the node becomes active
  // 0 takes a seed from the particle module once, at Awake (copies differ
  // from each other); any other value reseeds at every Play, so the effect
  // looks the same each time.
  uint32_t randomSeed = 0;
  StopAction stopAction = StopAction::kNone;
};

struct ParticleBurst {
  float time = 0.0f;  // seconds into the cycle
  int count = 10;
  int cycles = 1;         // repeats within the cycle
  float interval = 0.1f;  // seconds between repeats
};

struct ParticleEmission {
  bool enabled = true;
  float rateOverTime = 10.0f;  // particles per second
  std::vector<ParticleBurst> bursts;
};

// Emission shapes in the emitter's local space. Directions are unit vectors
// along which startSpeed launches a particle.
enum class ParticleShapeType : uint8_t {
  kSphere,      // outward from the centre
  kHemisphere,  // the +z half of the sphere, outward
  kCone,        // from a disc of `radius` in the xy plane, along +z spread up to `angle`
  kBox,         // anywhere in `boxSize`, along +z
  kCircle,      // a disc of `radius` in the xy plane, outward in that plane
  kEdge,        // a segment on x from -radius to +radius, along +y
};

struct ParticleShape {
  bool enabled = true;  // off: every particle starts at the origin, along +z
  ParticleShapeType type = ParticleShapeType::kCone;
  float radius = 1.0f;
  float angle = 25.0f;  // cone half-angle, degrees
  // 0 emits from the surface (or rim) only, 1 from the whole volume.
  float radiusThickness = 1.0f;
  Vector3 boxSize{1, 1, 1};
  // 0 keeps the shape's direction, 1 a fully random one.
  float randomizeDirection = 0.0f;
};

// Linear changes from birth (a particle's age 0) to death (age = lifetime).
struct ColorOverLifetime {
  bool enabled = false;
  Color start = Color::white();  // multiplies the start colour
  Color end = Color::white();
};
struct SizeOverLifetime {
  bool enabled = false;
  float start = 1.0f;  // multiplies the start size
  float end = 1.0f;
};
struct RotationOverLifetime {
  bool enabled = false;
  MinMax angularVelocity{0.0f};  // radians per second
};

enum class ParticleRenderMode : uint8_t { kBillboard, kMesh };

// How particles are drawn. sharedMaterial may be shared by many systems (one
// colour change reaches them all); material() gives this system its own copy
// on first use. A copied system shares the original's material until then.
struct ParticleRendering {
  ParticleRenderMode mode = ParticleRenderMode::kBillboard;
  SpriteShape shape = SpriteShape::kSoftCircle;  // billboards
  float stretch = 1.0f;                          // billboard height / width
  MeshPtr mesh;                                  // mesh mode
  MaterialPtr sharedMaterial;                    // optional for billboards
  // Mesh particles turn by their rotation about this axis (world axes in
  // world space, the node's in local space); random per particle when set.
  Vector3 meshAxis = Vector3::up();
  bool randomMeshAxis = false;

  ParticleRendering() = default;
  ParticleRendering(const ParticleRendering& o);
  ParticleRendering& operator=(const ParticleRendering& o);
  Material* material();
  bool ownsMaterial() const { return ownsMaterial_; }

 private:
  bool ownsMaterial_ = false;
};

struct Particle {
  Vector3 position;  // local or world, by the system's simulation space
  Vector3 velocity;  // units per second, same space
  Vector3 axis;      // mesh rotation axis
  Color color;       // start colour
  float age = 0;     // seconds lived
  float lifetime = 1;
  float size = 1;      // start size
  float rotation = 0;  // radians
  float angularVelocity = 0;
};

class ParticleSystem final : public Behaviour<ParticleSystem>, public RenderContributor {
 public:
  ParticleMain main;
  ParticleEmission emission;
  ParticleShape shape;
  ColorOverLifetime colorOverLifetime;
  SizeOverLifetime sizeOverLifetime;
  RotationOverLifetime rotationOverLifetime;
  ParticleRendering renderer;

  ParticleSystem() = default;
  // Copies the settings; live particles and playing state stay behind.
  ParticleSystem(const ParticleSystem& o);
  ~ParticleSystem() override;

  const char* TypeName() const override { return "ParticleSystem"; }
  void Reflect(Reflector& r) override;
  void Awake() override;
  // Makes room for the particles now (Awake does too), for pooled copies
  // that wake only when first played mid-game.
  void Prewarm();
  void OnEnable() override;
  // A hidden emitter keeps nothing: it stops and its particles vanish.
  void OnDisable() override;

  // Starts emitting from the beginning of the cycle. No effect on a system
  // that is still emitting. Particles appear at the next simulation step, at
  // wherever the node is by then. withChildren: every system below too.
  void Play(bool withChildren = true);
  // Stops emitting; the particles already out live on unless clear is set.
  void Stop(bool clear = false, bool withChildren = true);
  // Removes every particle; emission carries on if playing.
  void Clear(bool withChildren = true);
  // Emits count particles at once, playing or not (up to maxParticles).
  void Emit(int count);

  // From Play until Stop; a one-shot system stays playing until its cycle
  // is over and its last particle has died.
  bool isPlaying() const { return playing_; }
  bool isEmitting() const { return emitting_; }
  // Playing or has particles (withChildren: or any system below has).
  bool IsAlive(bool withChildren = true) const;
  int particleCount() const { return static_cast<int>(particles_.size()); }
  const std::vector<Particle>& particles() const { return particles_; }
  // Seconds into the current cycle.
  float time() const { return time_; }

  // Advances by dt seconds: ages, moves and retires particles, then emits.
  // ParticleModule calls it once per frame; tests and tools may call it by
  // hand. Returns true when the system finished during this step.
  bool Simulate(float dt);

  // Draw items for the current frame (RenderContributor).
  void CollectDraws(std::vector<DrawItem>& items, std::vector<BillboardBatch>& billboards) override;

 private:
  friend class ParticleModule;
  struct EmitFrame;
  void PlaySelf();
  void StopSelf(bool clear);
  EmitFrame MakeEmitFrame(float dt) const;
  void EmitOne(const EmitFrame& f, float at, float dt);
  void RunEmission(const EmitFrame& f, float dt);
  void SampleShape(Vector3& pos, Vector3& dir);
  template <class Fn>
  void EachSystem(bool withChildren, Fn&& fn);

  std::vector<Particle> particles_;
  RandomGenerator rng_;
  float time_ = 0;           // seconds into the cycle
  float rateRemainder_ = 0;  // fraction of the next rate particle accumulated
  bool playing_ = false;
  bool emitting_ = false;
  bool aliveLastStep_ = false;
  bool stopPending_ = false;  // finished, waiting for child systems to finish
  bool havePrevPosition_ = false;
  Vector3 prevPosition_;  // emitter world position at the previous step (world space trails)
  uint32_t prevTeleport_ = 0;
  int moduleSlot_ = -1;  // index in ParticleModule's list while registered
};

}  // namespace sf
