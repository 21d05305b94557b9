// The cannon skins: cute round low-poly animals with big eyes, built in code
// as children of the cannon root, and the three skin-set index lists.
//
// Every skin node stands with its feet 0.35 below the root (the root's path
// height −1.65 puts the feet on the platform at −2.0) and holds a "Model"
// child turned to yaw 180, inside which the character faces +z; so the skin
// faces its own −z, and the play pose (local yaw 180) turns it toward the
// tower. The muzzle (FirePos) sits at the mouth, at the balls' flight height.
//
// Authored order (indices of the lists):
//   0 DefaultSkin  1 Pony  2 Whale  3 Octopus  4 Pig  5 Seahorse
//   6 Frog  7 Bunny  8 Turtle  9 Bee  10 Penguin  11 Cat
#pragma once

#include <string_view>
#include <vector>

class TankAnimation;
class TankElement;
namespace sf {
class Node;
}

// Names of the authored skins, in authored order.
const std::vector<std::string_view>& CannonSkinNames();

// Builds every skin under the scene's TankAnimation node and fills its
// AllTankArray and index lists. Does nothing (and logs) without one.
void BuildCannonSkins();
void BuildCannonSkins(TankAnimation& cannon);

// The display character of one skin for the selection carousel: the same
// animal baked into a single unfogged mesh (one draw), as a TankElement named
// after the skin under `parent`, standing on the parent's origin and facing
// its −z. nullptr (and a log line) for a name that is not authored.
TankElement* BuildDisplaySkin(std::string_view name, sf::Node* parent);
