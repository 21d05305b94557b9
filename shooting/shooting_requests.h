// What the layers below shooting ask of the ball supply and the cannon: the
// HUD's fire-ball button, a reward that stops input, where the cannon is for
// the camera and the particles. Each call is the same synchronous call on
// BallsManager::instance or TankAnimation::instance the caller would make,
// and does nothing (or answers empty) before they exist.
// A leaf header: it includes nothing of the game.
#pragma once

namespace sf {
class Image;
class Node;
struct Vector3;
}  // namespace sf

namespace ShootingRequests {

// Whether the per-frame handler is the one that reads the finger (input open).
bool InputOpen();
void StopInput();
void ActivateFireBtn(bool _isEnable, bool _isGameOver);
void FireBtnClick();
// Hands the HUD's fire-ball button image to the ball supply unless it has one.
void OfferFireBallButton(sf::Image* image);

// The cannon's root node (TankAnimation's), or null.
sf::Node* CannonNode();
// The current cannon's muzzle (its node when it has none) in world space;
// false when there is no current cannon.
bool CannonMuzzle(sf::Vector3* at);

}  // namespace ShootingRequests
