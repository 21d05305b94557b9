// The main camera's placement: the close-up on the character for the menu
// (zoomedPos), the play view (finalPos) and the move between them when play
// is pressed, plus an optional follow of the cannon.
//
// The camera rides with the cannon: its node sits under CameraParent, which
// sits under the cannon root, so it travels from base to base without a
// follow script. Both positions are local to CameraParent (the cannon's
// frame: +z toward the tower); the camera keeps one downward tilt in both.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/node.h"
#include "engine/render/camera.h"

// Trails a target from behind and above (distance, height), damped. Off
// unless the camera's smooth-movement feature switches it on.
class SmoothFollow : public sf::Behaviour<SmoothFollow> {
 public:
  const char* TypeName() const override { return "SmoothFollow"; }
  void Reflect(sf::Reflector& r) override;
  void Update() override;

  sf::Ref<sf::Node> target = nullptr;
  float distance = 14.0f;  // units behind the target
  float height = 8.0f;     // units above it
  float damping = 5.0f;    // position catch-up rate, 1/s
  bool smoothRotation = true;
  float rotationDamping = 10.0f;  // rotation catch-up rate, 1/s
};

class CameraManager : public sf::Behaviour<CameraManager> {
 public:
  static CameraManager* instance;  // first one created wins; cleared when it is destroyed

  const char* TypeName() const override { return "CameraManager"; }
  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  sf::Vector3 zoomedPos = {};  // local: close on the character
  sf::Vector3 finalPos = {};   // local: behind and above the cannon, the play view
  bool isMovementComplete = false;
  sf::Ref<SmoothFollow> smoothFollow = nullptr;
  sf::Ref<sf::Camera> MainCamera = nullptr;

  void AssignZoomedPos();
  void StartMovement();
  void EnableSmoothFollow();
  void DisableSmoothFollow();
};

// Builds the camera rig into the scene: a main Camera (tag "MainCamera"), a
// SmoothFollow and the camera's ShakeEffect on the CameraManager's node, that
// node under the flow's CameraParent, CameraParent under cannonRoot (the
// cannon's root node, may be null); a warm directional light; fog and ambient
// light. Keeps a camera or light that already exists.
void BuildCameraRig(sf::Node* cannonRoot);
