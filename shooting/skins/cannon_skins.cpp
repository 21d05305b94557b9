// Section index: shared features (eyes, cheeks, feet) · one builder per
// character · assembling the skins and the index lists.
//
// Model space of a character: feet on y = 0, facing +z, about one unit tall
// and 0.9 wide. The mouth (nozzle) sits at y ≈ 0.32 so that the muzzle is at
// the balls' flight height once the skin stands 0.35 below the root.
#include "shooting/skins/cannon_skins.h"

#include <cmath>
#include <functional>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/render/mesh_renderer.h"
#include "presentation/low_poly.h"
#include "shooting/tank_animation.h"
#include "shooting/tank_element.h"

using lowpoly::Kit;
using sf::Color;
using sf::Node;
using sf::Vector3;
using Behaviour = TankElement::CharacterBehaviour;

namespace {

constexpr Vector3 kSkinOffset{0, -0.35f, 0};  // feet on the platform below the root
// The mouth ends up at 0.32 − 0.35 = −0.03 in the cannon root's space, just under the root's
// origin. Both BuildCannonSkins and BuildDisplaySkin use this height, so a change here or in
// kSkinOffset alone moves the point the balls leave from.
constexpr float kNozzleY = 0.32f;

constexpr Color Rgb(int r, int g, int b) { return Color::FromBytes(r, g, b); }

const Color kEyeWhite = Rgb(255, 255, 255);
const Color kPupil = Rgb(28, 26, 40);
const Color kCheek = Rgb(255, 120, 150);
const Color kDark = Rgb(40, 36, 52);

// ---- shared features --------------------------------------------------------

// Two big eyes looking forward: `center` is the middle between them.
void Eyes(Kit& k, Node* parent, Vector3 center, float spacing, float size) {
  // side is −1 for the left part and +1 for the right one. Every mirrored pair in these builders
  // multiplies its x offsets by it, so one set of numbers serves both halves.
  for (int side = -1; side <= 1; side += 2) {
    const float s = static_cast<float>(side);
    // Half the spacing goes to each side: DefaultSkin's 0.32 puts the eyes at x = ±0.16. The other
    // offsets below are fractions of size, so an eye keeps its look at any scale.
    Vector3 c = center + Vector3{s * spacing / 2, 0, 0};
    Node* eye = Kit::Part(parent, side < 0 ? "EyeL" : "EyeR", k.sphere, k.Lit(kEyeWhite, 0.4f), c,
                          {size, size * 1.1f, size * 0.7f});
    (void)eye;
    // The pupil must reach past the white to be seen. With a sphere one unit across, the white
    // ends at 0.35 × size in front of the eye's centre and the pupil at 0.26 + 0.15 = 0.41 × size.
    Kit::Part(parent, side < 0 ? "PupilL" : "PupilR", k.sphere, k.Lit(kPupil, 0.6f),
              c + Vector3{s * size * 0.05f, -size * 0.05f, size * 0.26f},
              {size * 0.62f, size * 0.7f, size * 0.3f});
    // The glint reaches 0.4 + 0.05 = 0.45 × size, in front of the pupil. Its 0.08 × size shift is
    // not multiplied by s, so it pushes both highlights towards +x as if lit from one side: +0.20
    // on the right eye, −0.04 on the left. Being unlit, it stays white in shade.
    Kit::Part(parent, side < 0 ? "GlintL" : "GlintR", k.sphere, k.Unlit(kEyeWhite),
              c + Vector3{s * size * 0.12f + size * 0.08f, size * 0.14f, size * 0.4f},
              {size * 0.22f, size * 0.22f, size * 0.1f});
  }
}

// Center is the middle between the two cheeks, as with Eyes. The depth is only 0.3 × size, so a
// cheek lies on the face as a patch; its z has to be close to the surface of the head or it sinks
// in.
void Cheeks(Kit& k, Node* parent, Vector3 center, float spacing, float size) {
  for (int side = -1; side <= 1; side += 2)
    Kit::Part(parent, side < 0 ? "CheekL" : "CheekR", k.sphere, k.Lit(kCheek, 0),
              center + Vector3{static_cast<float>(side) * spacing / 2, 0, 0},
              {size, size * 0.6f, size * 0.3f});
}

// Two flattened feet under the front of the body.
void Feet(Kit& k, Node* parent, Color color, float spacing, float z, float size) {
  // The centre height of 0.22 × size nearly equals half the foot's height, 0.225 × size, so the
  // sole stays on y = 0 whatever size is passed.
  for (int side = -1; side <= 1; side += 2)
    k.Ball(parent, side < 0 ? "FootL" : "FootR", color,
           {static_cast<float>(side) * spacing / 2, size * 0.22f, z}, {size, size * 0.45f, size * 1.2f});
}

// Four short legs at the corners of a body.
void Legs(Kit& k, Node* parent, Color color, float halfX, float halfZ, float height, float radius) {
  // Numbers the legs across both loops: Leg0 and Leg1 are back and front at −halfX, Leg2 and Leg3
  // the same at +halfX. A centre at height / 2 stands each leg on y = 0.
  int i = 0;
  for (float x : {-halfX, halfX})
    for (float z : {-halfZ, halfZ})
      Kit::Part(parent, "Leg" + std::to_string(i++), k.cylinder, k.Lit(color), {x, height / 2, z},
                {radius * 2, height, radius * 2});
}

// ---- characters ---------------------------------------------------------------
// Each builder draws the character under `model` and its mouth under `nozzle`
// (placed at (0, kNozzleY, z) by the caller's return value).

struct Built {
  // Measured in the model's space along +z. Every builder below returns its own value, from 0.3
  // for the slim Seahorse to 0.63 for the Turtle with its head stretched forward, so the default
  // applies only to a builder that returns an empty Built.
  float nozzleZ = 0.45f;  // how far forward the mouth is
};

using Builder = std::function<Built(Kit&, Node* model, Node* nozzle)>;

// The builders model by overlapping solid ellipsoids, so a detail shows only where it pokes out of
// the shape behind it. Parts given to m are in the character's space, while parts given to nozzle
// are relative to the mouth and move with it when the caller places it.
Built DefaultSkin(Kit& k, Node* m, Node* nozzle) {
  const Color body = Rgb(72, 168, 255), deep = Rgb(36, 104, 214), boot = Rgb(255, 176, 48);
  k.Ball(m, "Body", body, {0, 0.46f, 0}, {0.9f, 0.86f, 0.88f});
  // The belly's front is at 0.2 + 0.25 = 0.45, against 0.44 for the body, so it surfaces as a pale
  // patch on the front only. Enlarging the body without moving this hides it.
  k.Ball(m, "Belly", Rgb(196, 232, 255), {0, 0.36f, 0.2f}, {0.56f, 0.5f, 0.5f});
  k.Ball(m, "Tuft", deep, {0, 0.93f, -0.02f}, {0.18f, 0.2f, 0.18f});
  k.Ball(m, "TuftTip", boot, {0, 1.03f, -0.04f}, {0.1f, 0.1f, 0.1f});
  Eyes(k, m, {0, 0.6f, 0.32f}, 0.32f, 0.27f);
  Cheeks(k, m, {0, 0.46f, 0.38f}, 0.52f, 0.12f);
  Feet(k, m, boot, 0.4f, 0.1f, 0.24f);
  // A short barrel for a snout.
  Kit::Part(nozzle, "Barrel", k.cylinder, k.Lit(deep, 0.35f), {0, 0, -0.02f}, {0.22f, 0.2f, 0.22f},
            {90, 0, 0});
  // A cylinder's length is its y scale, and the 90° pitch lays that along z. The barrel runs from
  // −0.12 to 0.08 and the rim from 0.055 to 0.105, overlapping so that no gap shows.
  Kit::Part(nozzle, "Rim", k.cylinder, k.Lit(boot, 0.35f), {0, 0, 0.08f}, {0.26f, 0.05f, 0.26f}, {90, 0, 0});
  // The bore is a dark disc, not a hole: it spans 0.10 to 0.11 and so stands 0.005 in front of the
  // rim. Pulled back, it would vanish inside the barrel.
  Kit::Part(nozzle, "Bore", k.cylinder, k.Unlit(kDark), {0, 0, 0.105f}, {0.14f, 0.01f, 0.14f}, {90, 0, 0});
  return {0.4f};
}

Built Pony(Kit& k, Node* m, Node* nozzle) {
  const Color coat = Rgb(255, 158, 206), mane = Rgb(150, 92, 240), hoof = Rgb(120, 70, 170);
  k.Ball(m, "Body", coat, {0, 0.42f, -0.08f}, {0.62f, 0.5f, 0.8f});
  Legs(k, m, coat, 0.17f, 0.24f, 0.26f, 0.07f);
  for (float x : {-0.17f, 0.17f})
    for (float z : {-0.32f, 0.16f}) k.Ball(m, "Hoof", hoof, {x, 0.03f, z}, {0.15f, 0.07f, 0.15f});
  k.Ball(m, "Head", coat, {0, 0.74f, 0.2f}, {0.56f, 0.52f, 0.52f});
  // The tufts step down the back of the head and neck, from y 0.98, z 0.12 to y 0.68, z −0.30.
  // Each is larger than the vertical step of 0.1, so they merge into one mane.
  for (int i = 0; i < 4; ++i)
    k.Ball(m, "Mane" + std::to_string(i), mane, {0, 0.98f - 0.1f * static_cast<float>(i), 0.12f - 0.14f * i},
           {0.2f, 0.22f, 0.22f});
  k.Ball(m, "Forelock", mane, {0.06f, 0.97f, 0.34f}, {0.18f, 0.14f, 0.16f});
  // A positive z rotation leans a part's top towards −x, so the negated side tilts each ear
  // outwards.
  for (int side = -1; side <= 1; side += 2)
    Kit::Part(m, side < 0 ? "EarL" : "EarR", k.cone, k.Lit(coat),
              {static_cast<float>(side) * 0.15f, 1.02f, 0.16f}, {0.12f, 0.2f, 0.08f},
              {0, 0, static_cast<float>(-side) * 15.0f});
  k.Ball(m, "Tail", mane, {0, 0.5f, -0.5f}, {0.18f, 0.36f, 0.2f}, {-30, 0, 0});
  Eyes(k, m, {0, 0.8f, 0.4f}, 0.26f, 0.2f);
  Cheeks(k, m, {0, 0.68f, 0.42f}, 0.4f, 0.09f);
  // Drawn 0.1 above the nozzle's origin so that it joins the head: its top is at 0.32 + 0.1 + 0.12
  // = 0.54 and the head's underside at 0.48. The firing point itself stays at the nozzle's height.
  k.Ball(nozzle, "Muzzle", Rgb(255, 214, 230), {0, 0.1f, 0}, {0.34f, 0.24f, 0.24f});
  for (int side = -1; side <= 1; side += 2)
    k.Ball(nozzle, "Nostril", Rgb(190, 90, 140), {static_cast<float>(side) * 0.07f, 0.12f, 0.11f},
           {0.05f, 0.04f, 0.03f});
  return {0.42f};
}

Built Whale(Kit& k, Node* m, Node* nozzle) {
  const Color skin = Rgb(58, 132, 236), belly = Rgb(206, 232, 255), spray = Rgb(150, 236, 255);
  k.Ball(m, "Body", skin, {0, 0.44f, -0.05f}, {0.86f, 0.72f, 1.0f});
  k.Ball(m, "Belly", belly, {0, 0.3f, 0.12f}, {0.66f, 0.42f, 0.72f});
  for (int side = -1; side <= 1; side += 2) {
    const float s = static_cast<float>(side);
    // Both angles carry s, which sweeps the outer ends back and down on either side. Leaving s out
    // of one would turn the two flukes the same way.
    k.Ball(m, "Fluke", skin, {s * 0.16f, 0.66f, -0.6f}, {0.3f, 0.08f, 0.2f}, {0, s * 25.0f, s * -20.0f});
    k.Ball(m, "Fin", skin, {s * 0.44f, 0.3f, 0.05f}, {0.26f, 0.08f, 0.16f}, {0, 0, s * -30.0f});
  }
  k.Ball(m, "TailStem", skin, {0, 0.56f, -0.48f}, {0.18f, 0.18f, 0.24f}, {-30, 0, 0});
  k.Ball(m, "Spout", spray, {0, 0.88f, 0}, {0.09f, 0.16f, 0.09f});
  for (int side = -1; side <= 1; side += 2)
    k.Ball(m, "Drop", spray, {static_cast<float>(side) * 0.1f, 0.98f, 0}, {0.08f, 0.08f, 0.08f});
  Eyes(k, m, {0, 0.56f, 0.38f}, 0.36f, 0.22f);
  Cheeks(k, m, {0, 0.44f, 0.42f}, 0.56f, 0.1f);
  k.Ball(nozzle, "Smile", Rgb(30, 70, 160), {0, 0.02f, 0}, {0.16f, 0.05f, 0.04f});
  return {0.46f};
}

Built Octopus(Kit& k, Node* m, Node* nozzle) {
  const Color skin = Rgb(255, 98, 88), spots = Rgb(255, 170, 150);
  k.Ball(m, "Head", skin, {0, 0.6f, -0.04f}, {0.8f, 0.76f, 0.78f});
  k.Ball(m, "Spot", spots, {0.18f, 0.86f, 0.02f}, {0.12f, 0.1f, 0.1f});
  k.Ball(m, "Spot", spots, {-0.22f, 0.78f, -0.2f}, {0.1f, 0.09f, 0.1f});
  for (int i = 0; i < 8; ++i) {
    // The angle is measured from +z, with sine for x and cosine for z. The half step puts the
    // tentacles at 22.5°, 67.5° and so on, leaving straight ahead free for the mouth; whole steps
    // would set one right in front of it.
    const float a = (static_cast<float>(i) + 0.5f) * sf::kPi / 4;
    const Vector3 dir{std::sin(a), 0, std::cos(a)};
    k.Ball(m, "Tentacle" + std::to_string(i), skin, dir * 0.3f + Vector3{0, 0.2f, 0}, {0.17f, 0.36f, 0.17f},
           {dir.z * 35.0f, 0, -dir.x * 35.0f});
    k.Ball(m, "Tip" + std::to_string(i), spots, dir * 0.44f + Vector3{0, 0.06f, 0}, {0.1f, 0.08f, 0.1f});
  }
  Eyes(k, m, {0, 0.64f, 0.3f}, 0.32f, 0.26f);
  Cheeks(k, m, {0, 0.5f, 0.36f}, 0.5f, 0.11f);
  k.Ball(nozzle, "Mouth", Rgb(200, 50, 60), {0, 0.04f, 0}, {0.12f, 0.12f, 0.1f});
  return {0.36f};
}

Built Pig(Kit& k, Node* m, Node* nozzle) {
  const Color skin = Rgb(255, 174, 186), snout = Rgb(255, 128, 152);
  k.Ball(m, "Body", skin, {0, 0.46f, 0}, {0.86f, 0.8f, 0.86f});
  Legs(k, m, skin, 0.2f, 0.2f, 0.16f, 0.08f);
  for (int side = -1; side <= 1; side += 2)
    Kit::Part(m, side < 0 ? "EarL" : "EarR", k.cone, k.Lit(snout),
              {static_cast<float>(side) * 0.24f, 0.84f, 0.06f}, {0.18f, 0.2f, 0.1f},
              {20, 0, static_cast<float>(-side) * 30.0f});
  k.Ball(m, "Tail", snout, {0, 0.5f, -0.44f}, {0.1f, 0.1f, 0.1f});
  k.Ball(m, "TailCurl", snout, {0.05f, 0.56f, -0.47f}, {0.07f, 0.07f, 0.07f});
  Eyes(k, m, {0, 0.62f, 0.33f}, 0.34f, 0.22f);
  Cheeks(k, m, {0, 0.44f, 0.38f}, 0.56f, 0.12f);
  // After the 90° pitch the y scale is the snout's length and the z scale its height, so it is
  // 0.28 wide, 0.22 high and 0.14 long. Its face is at z 0.05, and the nostrils at 0.055 just
  // break through it.
  Kit::Part(nozzle, "Snout", k.cylinder, k.Lit(snout, 0.2f), {0, 0.04f, -0.02f}, {0.28f, 0.14f, 0.22f},
            {90, 0, 0});
  for (int side = -1; side <= 1; side += 2)
    k.Ball(nozzle, "Nostril", Rgb(170, 60, 90), {static_cast<float>(side) * 0.05f, 0.04f, 0.055f},
           {0.05f, 0.07f, 0.02f});
  return {0.44f};
}

Built Seahorse(Kit& k, Node* m, Node* nozzle) {
  const Color skin = Rgb(255, 198, 52), fin = Rgb(255, 120, 40), belly = Rgb(255, 236, 160);
  k.Ball(m, "Belly", skin, {0, 0.34f, 0.02f}, {0.5f, 0.52f, 0.46f});
  k.Ball(m, "BellyPlate", belly, {0, 0.34f, 0.14f}, {0.34f, 0.42f, 0.3f});
  k.Ball(m, "Chest", skin, {0, 0.6f, 0.0f}, {0.42f, 0.4f, 0.4f});
  k.Ball(m, "Head", skin, {0, 0.84f, 0.04f}, {0.46f, 0.42f, 0.44f});
  for (int i = 0; i < 3; ++i)
    Kit::Part(m, "Crest" + std::to_string(i), k.cone, k.Lit(fin),
              {0, 1.06f - 0.06f * static_cast<float>(i), -0.08f - 0.1f * i}, {0.08f, 0.16f, 0.08f},
              {-25.0f * i, 0, 0});
  k.Ball(m, "Fin", fin, {0, 0.5f, -0.24f}, {0.06f, 0.34f, 0.2f});
  // The segments taper while they trail back: factors 1, 0.82 and 0.64 give sizes 0.2, 0.164 and
  // 0.128. A fourth would still be positive at 0.46, but from i = 6 the factor goes below zero.
  for (int i = 0; i < 3; ++i)
    k.Ball(m, "Tail" + std::to_string(i), skin, {0, 0.12f - 0.02f * static_cast<float>(i), -0.12f - 0.1f * i},
           Vector3{0.2f, 0.2f, 0.2f} * (1.0f - 0.18f * static_cast<float>(i)));
  Eyes(k, m, {0, 0.88f, 0.22f}, 0.24f, 0.2f);
  Cheeks(k, m, {0, 0.76f, 0.24f}, 0.34f, 0.08f);
  // The long snout points forward from the head; the mouth sits at its end,
  // lower on the body where the balls leave.
  Kit::Part(m, "Snout", k.cylinder, k.Lit(skin), {0, 0.78f, 0.32f}, {0.1f, 0.2f, 0.1f}, {90, 0, 0});
  k.Ball(nozzle, "Mouth", fin, {0, 0.0f, 0}, {0.1f, 0.1f, 0.08f});
  // Just clear of the belly plate, whose front is at 0.14 + 0.15 = 0.29. The snout above belongs
  // to the model and not to the nozzle, so this value does not move it.
  return {0.3f};
}

Built Frog(Kit& k, Node* m, Node* nozzle) {
  const Color skin = Rgb(112, 212, 76), belly = Rgb(218, 246, 170);
  k.Ball(m, "Body", skin, {0, 0.32f, 0}, {0.96f, 0.62f, 0.8f});
  k.Ball(m, "Belly", belly, {0, 0.26f, 0.16f}, {0.64f, 0.4f, 0.52f});
  for (int side = -1; side <= 1; side += 2) {
    const float s = static_cast<float>(side);
    k.Ball(m, "EyeBump", skin, {s * 0.2f, 0.6f, 0.14f}, {0.3f, 0.28f, 0.28f});
    k.Ball(m, "Leg", skin, {s * 0.4f, 0.14f, -0.14f}, {0.26f, 0.22f, 0.4f});
    k.Ball(m, "Toe", Rgb(90, 180, 60), {s * 0.26f, 0.04f, 0.3f}, {0.18f, 0.06f, 0.16f});
  }
  // A spacing of 0.4 centres the eyes at x = ±0.2, the same x as the EyeBump balls they sit on;
  // the two have to change together.
  Eyes(k, m, {0, 0.64f, 0.24f}, 0.4f, 0.22f);
  Cheeks(k, m, {0, 0.36f, 0.36f}, 0.6f, 0.12f);
  k.Ball(nozzle, "Mouth", Rgb(230, 80, 100), {0, 0.02f, 0}, {0.26f, 0.06f, 0.06f});
  return {0.4f};
}

Built Bunny(Kit& k, Node* m, Node* nozzle) {
  const Color fur = Rgb(250, 248, 255), inner = Rgb(255, 164, 196);
  k.Ball(m, "Body", fur, {0, 0.34f, -0.04f}, {0.72f, 0.66f, 0.68f});
  k.Ball(m, "Head", fur, {0, 0.72f, 0.08f}, {0.56f, 0.52f, 0.52f});
  for (int side = -1; side <= 1; side += 2) {
    const float s = static_cast<float>(side);
    k.Ball(m, "Ear", fur, {s * 0.12f, 1.08f, 0.02f}, {0.15f, 0.44f, 0.09f}, {0, 0, -s * 10.0f});
    // Shares the ear's position and tilt but lies 0.03 further forward. Its front is at 0.075
    // against the ear's 0.065, so the pink shows from the front and stays hidden from behind.
    k.Ball(m, "EarInner", inner, {s * 0.12f, 1.08f, 0.05f}, {0.08f, 0.32f, 0.05f}, {0, 0, -s * 10.0f});
  }
  k.Ball(m, "Tail", fur, {0, 0.28f, -0.4f}, {0.2f, 0.2f, 0.2f});
  Feet(k, m, fur, 0.34f, 0.16f, 0.22f);
  Eyes(k, m, {0, 0.78f, 0.3f}, 0.26f, 0.2f);
  Cheeks(k, m, {0, 0.66f, 0.32f}, 0.38f, 0.1f);
  k.Ball(nozzle, "Nose", inner, {0, 0.02f, 0}, {0.1f, 0.07f, 0.06f});
  return {0.36f};
}

Built Turtle(Kit& k, Node* m, Node* nozzle) {
  const Color shell = Rgb(52, 150, 96), plate = Rgb(120, 206, 120), skin = Rgb(178, 228, 120);
  k.Ball(m, "Shell", shell, {0, 0.38f, -0.06f}, {0.9f, 0.56f, 0.96f});
  k.Ball(m, "ShellRim", Rgb(240, 220, 140), {0, 0.24f, -0.06f}, {0.94f, 0.16f, 1.0f});
  k.Ball(m, "Plate", plate, {0, 0.62f, -0.06f}, {0.3f, 0.12f, 0.34f});
  // Six plates at 60° steps ring the top one. The ring is a slight ellipse, 0.28 across x and 0.3
  // along z, centred on z = −0.06 like the shell, so moving the shell means moving this centre
  // too.
  for (int i = 0; i < 6; ++i) {
    const float a = static_cast<float>(i) * sf::kPi / 3;
    k.Ball(m, "Plate" + std::to_string(i), plate, {0.28f * std::sin(a), 0.52f, -0.06f + 0.3f * std::cos(a)},
           {0.2f, 0.1f, 0.22f});
  }
  for (float x : {-0.34f, 0.34f})
    for (float z : {-0.34f, 0.26f}) k.Ball(m, "Flipper", skin, {x, 0.1f, z}, {0.24f, 0.14f, 0.28f});
  k.Ball(m, "Head", skin, {0, 0.42f, 0.44f}, {0.4f, 0.38f, 0.4f});
  Eyes(k, m, {0, 0.5f, 0.56f}, 0.2f, 0.16f);
  Cheeks(k, m, {0, 0.4f, 0.58f}, 0.3f, 0.07f);
  k.Ball(nozzle, "Smile", Rgb(60, 110, 50), {0, 0.0f, 0}, {0.1f, 0.03f, 0.03f});
  // The head's foremost point is 0.44 + 0.2 = 0.64, but at the mouth's height its surface has
  // curved back to about 0.61, so 0.63 leaves the smile visible.
  return {0.63f};
}

Built Bee(Kit& k, Node* m, Node* nozzle) {
  const Color yellow = Rgb(255, 212, 20), stripe = kDark, wing = Color::FromBytes(230, 246, 255, 170);
  k.Ball(m, "Body", yellow, {0, 0.48f, -0.04f}, {0.76f, 0.72f, 0.84f});
  // Each stripe is a thin disc slightly wider than the body where it crosses it. At z −0.16 the
  // body's half width is about 0.364 and the stripe's 0.37; the second is 0.12 smaller because the
  // body narrows towards the back.
  for (int i = 0; i < 2; ++i)
    k.Ball(m, "Stripe" + std::to_string(i), stripe, {0, 0.48f, -0.16f - 0.18f * static_cast<float>(i)},
           {0.74f - 0.12f * i, 0.7f - 0.12f * i, 0.1f});
  // Pitching a cone by −90° points its tip backwards; the Penguin's beak uses +90° to point
  // forwards.
  Kit::Part(m, "Stinger", k.cone, k.Lit(stripe), {0, 0.46f, -0.5f}, {0.1f, 0.16f, 0.1f}, {-90, 0, 0});
  for (int side = -1; side <= 1; side += 2) {
    const float s = static_cast<float>(side);
    Kit::Part(m, "Wing", k.sphere, k.Lit(wing, 0.5f), {s * 0.32f, 0.9f, -0.14f}, {0.46f, 0.06f, 0.3f},
              {0, s * 20.0f, s * -25.0f});
    Kit::Part(m, "Antenna", k.cylinder, k.Lit(stripe), {s * 0.1f, 0.92f, 0.18f}, {0.03f, 0.22f, 0.03f},
              {20, 0, -s * 20.0f});
    k.Ball(m, "AntennaTip", stripe, {s * 0.14f, 1.02f, 0.22f}, {0.08f, 0.08f, 0.08f});
  }
  Eyes(k, m, {0, 0.6f, 0.32f}, 0.3f, 0.24f);
  Cheeks(k, m, {0, 0.46f, 0.36f}, 0.5f, 0.11f);
  k.Ball(nozzle, "Mouth", Rgb(200, 80, 40), {0, 0.02f, 0}, {0.1f, 0.06f, 0.05f});
  return {0.42f};
}

Built Penguin(Kit& k, Node* m, Node* nozzle) {
  const Color coat = Rgb(44, 52, 88), white = Rgb(250, 250, 255), orange = Rgb(255, 150, 30);
  k.Ball(m, "Body", coat, {0, 0.5f, 0}, {0.7f, 0.96f, 0.66f});
  // The front reaches 0.12 + 0.23 = 0.35, past the coat's 0.33, yet is narrower than the coat, so
  // the dark colour remains as a border at the sides and covers the back.
  k.Ball(m, "Front", white, {0, 0.44f, 0.12f}, {0.54f, 0.74f, 0.46f});
  k.Ball(m, "Face", white, {0, 0.72f, 0.18f}, {0.46f, 0.32f, 0.34f});
  for (int side = -1; side <= 1; side += 2) {
    const float s = static_cast<float>(side);
    k.Ball(m, "Flipper", coat, {s * 0.36f, 0.46f, 0}, {0.1f, 0.44f, 0.22f}, {0, 0, s * 20.0f});
  }
  Feet(k, m, orange, 0.28f, 0.14f, 0.2f);
  Eyes(k, m, {0, 0.76f, 0.3f}, 0.24f, 0.19f);
  Cheeks(k, m, {0, 0.64f, 0.3f}, 0.36f, 0.09f);
  Kit::Part(m, "Beak", k.cone, k.Lit(orange, 0.3f), {0, 0.64f, 0.4f}, {0.12f, 0.14f, 0.08f}, {90, 0, 0});
  // The mouth is the bow, not the beak: the beak sits at y 0.64, far above the height the balls
  // have to leave from.
  k.Ball(nozzle, "Bow", Rgb(255, 70, 90), {0, 0.02f, 0}, {0.16f, 0.08f, 0.06f});
  return {0.38f};
}

Built Cat(Kit& k, Node* m, Node* nozzle) {
  const Color fur = Rgb(255, 148, 56), light = Rgb(255, 236, 210), stripe = Rgb(214, 100, 30);
  k.Ball(m, "Body", fur, {0, 0.34f, -0.04f}, {0.72f, 0.64f, 0.7f});
  k.Ball(m, "Head", fur, {0, 0.74f, 0.06f}, {0.62f, 0.54f, 0.54f});
  k.Ball(m, "Stripe", stripe, {0, 0.98f, 0.04f}, {0.14f, 0.06f, 0.3f});
  for (int side = -1; side <= 1; side += 2) {
    const float s = static_cast<float>(side);
    Kit::Part(m, "Ear", k.cone, k.Lit(fur), {s * 0.19f, 1.02f, 0.04f}, {0.16f, 0.2f, 0.1f},
              {0, 0, -s * 18.0f});
    Kit::Part(m, "EarInner", k.cone, k.Lit(Rgb(255, 180, 190)), {s * 0.19f, 1.0f, 0.07f},
              {0.08f, 0.12f, 0.04f}, {0, 0, -s * 18.0f});
  }
  // The tail rises sideways as it goes, through (0, 0.28), (0.12, 0.46) and (0.24, 0.64) in x and
  // y. Only the last segment takes the light colour, so a longer tail needs the i == 2 test
  // changed as well.
  for (int i = 0; i < 3; ++i)
    k.Ball(m, "Tail" + std::to_string(i), i == 2 ? light : fur,
           {0.12f * static_cast<float>(i), 0.28f + 0.18f * i, -0.42f - 0.03f * i}, {0.14f, 0.2f, 0.14f});
  Feet(k, m, light, 0.3f, 0.16f, 0.2f);
  Eyes(k, m, {0, 0.78f, 0.3f}, 0.28f, 0.21f);
  Cheeks(k, m, {0, 0.66f, 0.32f}, 0.42f, 0.1f);
  k.Ball(m, "Muzzle", light, {0, 0.64f, 0.3f}, {0.26f, 0.16f, 0.16f});
  k.Ball(nozzle, "Nose", Rgb(255, 110, 140), {0, 0.02f, 0}, {0.07f, 0.05f, 0.04f});
  return {0.36f};
}

// One row of the skin table. The name serves as node name suffix, as TankElement::myName and as
// the lookup key of BuildDisplaySkin, so it must be unique. The colour repeats the main colour
// written inside the builder; recolouring a character means changing both.
struct SkinDef {
  const char* name;
  Builder build;
  Behaviour behaviour;
  Color color;  // explosion particles
};

// Built on the first call and kept for the rest of the run, so pointers to its rows and views of
// its names stay valid. A row's position is the skin's index in AllTankArray and in the index
// lists, so new skins go at the end; inserting one in the middle shifts what those numbers select.
const std::vector<SkinDef>& Skins() {
  static const std::vector<SkinDef> skins = {
      {"DefaultSkin", DefaultSkin, Behaviour::Jumping, Rgb(72, 168, 255)},
      {"Pony", Pony, Behaviour::Jumping, Rgb(255, 158, 206)},
      {"Whale", Whale, Behaviour::Flying, Rgb(58, 132, 236)},
      {"Octopus", Octopus, Behaviour::Flying, Rgb(255, 98, 88)},
      {"Pig", Pig, Behaviour::Jumping, Rgb(255, 174, 186)},
      {"Seahorse", Seahorse, Behaviour::Flying, Rgb(255, 198, 52)},
      {"Frog", Frog, Behaviour::Jumping, Rgb(112, 212, 76)},
      {"Bunny", Bunny, Behaviour::Jumping, Rgb(250, 248, 255)},
      {"Turtle", Turtle, Behaviour::NoMovement, Rgb(52, 150, 96)},
      {"Bee", Bee, Behaviour::Flying, Rgb(255, 212, 20)},
      {"Penguin", Penguin, Behaviour::Jumping, Rgb(44, 52, 88)},
      {"Cat", Cat, Behaviour::Jumping, Rgb(255, 148, 56)},
  };
  return skins;
}

}  // namespace

// The names come in table order, so a position here is also the index in AllTankArray once
// BuildCannonSkins has run. The views point at string literals and need no copy.
const std::vector<std::string_view>& CannonSkinNames() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> v;
    for (const SkinDef& s : Skins()) v.push_back(s.name);
    return v;
  }();
  return names;
}

// Looks up the scene's cannon and hands it to the overload below. Without one it logs an error and
// changes nothing, so the cannon has to exist first.
void BuildCannonSkins() {
  auto* cannon = sf::Engine::Get().FindObjectOfType<TankAnimation>();
  if (!cannon) {
    sf::Log::Error("BuildCannonSkins: no TankAnimation in the scene; no skins built");
    return;
  }
  BuildCannonSkins(*cannon);
}

// Builds every skin in table order under the cannon's root as Skin, Model, Nozzle and FirePos, one
// inside the other. Call it once per cannon: the lists are refilled on each call, but each call
// also creates a new set of nodes.
void BuildCannonSkins(TankAnimation& cannon) {
  Kit kit;
  Node* root = cannon.node();
  cannon.AllTankArray.clear();
  for (const SkinDef& def : Skins()) {
    Node* skin = Node::Create(std::string("Skin_") + def.name, root);
    skin->SetLocalPosition(kSkinOffset);
    Node* model = Node::Create("Model", skin);
    // Characters are modelled facing +z, and this half turn makes them face −z of the skin node.
    // The nozzle hangs below the model and turns with it: DefaultSkin's firing point, 0.4 + 0.12 =
    // 0.52 ahead in the model, lies at (0, −0.03, −0.52) in root space.
    model->SetLocalEulerAngles({0, 180, 0});
    Node* nozzle = Node::Create("Nozzle", model);
    // The builder fills the nozzle while it is still at the origin, because its forward distance
    // is known only from the returned value. Placing it afterwards carries the mouth parts along.
    const Built built = def.build(kit, model, nozzle);
    nozzle->SetLocalPosition({0, kNozzleY, built.nozzleZ});
    Node* muzzle = Node::Create("FirePos", nozzle);
    // A little beyond the deepest mouth geometry, such as DefaultSkin's bore ending at 0.11, so
    // the firing point is outside the model.
    muzzle->SetLocalPosition({0, 0, 0.12f});

    auto* e = skin->AddComponent<TankElement>();
    e->myName = def.name;
    e->FireNozzle = nozzle;
    e->FirePos = muzzle;
    e->multiplier = 1;
    e->isAnimated = true;
    e->MyColor = def.color;
    e->_characterBehaviour = def.behaviour;
    cannon.AllTankArray.push_back(e);
  }
  // NewSkinsArray takes its size from the table and picks up an added row by itself; the two lists
  // after it are written out by hand and do not.
  const int count = static_cast<int>(Skins().size());
  cannon.NewSkinsArray.clear();
  for (int i = 0; i < count; ++i) cannon.NewSkinsArray.push_back(i);
  // The earlier sets: the first eight, and the original six.
  cannon.Skins_V13Array = {0, 1, 2, 3, 4, 5, 6, 7};
  // These are positions in the table: 0 to 5 run from DefaultSkin to Seahorse, and the eight-entry
  // list adds Frog and Bunny.
  cannon.DefaultSkinsArray = {0, 1, 2, 3, 4, 5};
}

// Makes a skin for show only: the same builder output as the cannon's, but flattened into one mesh
// under parent. The returned element gets no FireNozzle or FirePos, since the nodes they would
// name are destroyed after baking. The result is null for a name that is not in the table.
TankElement* BuildDisplaySkin(std::string_view name, Node* parent) {
  const SkinDef* def = nullptr;
  for (const SkinDef& s : Skins())
    if (name == s.name) def = &s;
  // Tested before any node is created, so an unknown name leaves nothing behind under parent.
  if (!def) {
    sf::Log::Error("BuildDisplaySkin: no authored skin \"" + std::string(name) + "\"");
    return nullptr;
  }
  Kit kit;
  Node* parts = Node::CreateTemplate("DisplayParts");
  Node* nozzle = Node::Create("Nozzle", parts);
  const Built built = def->build(kit, parts, nozzle);
  // Has to come before the bake, which would otherwise fix the mouth at the model's origin,
  // between the feet.
  nozzle->SetLocalPosition({0, kNozzleY, built.nozzleZ});
  // One material replaces those of the separate parts. It is white, so it adds no tint of its own,
  // and the character's colours have to come from the baked mesh.
  sf::MaterialPtr material = sf::MakeLitMaterial(Color::white(), 0.25f);
  material->fog = false;  // the carousel's camera stands far from the world
  Node* skin = Node::Create(std::string("Display_") + def->name, parent);
  Node* model = Node::Create("Model", skin);
  model->SetLocalEulerAngles({0, 180, 0});
  model->AddComponent<sf::MeshRenderer>(lowpoly::BakeModel(parts), material);
  // The parts are only the source for the bake, so they go once the mesh exists; destroying them
  // earlier would leave nothing to bake.
  sf::Destroy(parts);

  auto* e = skin->AddComponent<TankElement>();
  e->myName = def->name;
  e->isAnimated = true;
  e->MyColor = def->color;
  e->_characterBehaviour = def->behaviour;
  return e;
}
