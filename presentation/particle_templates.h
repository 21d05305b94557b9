// The emitters of Particles_Manager, built in code as hidden-at-wake children
// of the manager's node (none plays on its own):
//
//   Ball_RightHit_Particle  the hit burst: one "ghost" of the hit shape (the
//                           mesh the caller passes, unlit, see-through) that
//                           swells and fades in 0.35 s, and a child "Shards"
//                           of eighteen small lit cubes in the same colour
//                           flung out under gravity. The manager pools ten copies.
//   CubeParticle            a hidden cube whose mesh the chest's hit bursts use.
//   DiamondCollect, GemBomb additive cyan-white sparkles around a soft flash.
//   Confetti_0..2           paper pieces shot upward in four colours (the
//                           root and three children, one colour each).
//   ConfettiBomb_0..2       the same pieces blown out in every direction.
//   TankDestroy, TNT        a flash, fire, smoke and tumbling debris cubes
//                           (the root system, whose material colour a boss
//                           piece burst replaces).
//   CharacterDestroy        a white puff and chunks in the skin colour.
//   FireBall                a short additive fire trail, attached to a ball.
//   Splash / Splash_Long    water droplets, each under a holder node that is
//                           placed and turned.
//   Fever*, RingBoost, SnowFall  present and switchable, but emitting nothing.
#pragma once

class Particles_Manager;

// Creates the emitters under the manager's node and assigns its fields.
// Call it before the node wakes.
void BuildParticleTemplates(Particles_Manager& manager);
