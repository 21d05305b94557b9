#include "presentation/camera_manager.h"

#include "presentation/comfort.h"

#include <cmath>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/light.h"
#include "engine/render/scene_render.h"
#include "engine/tween/tween.h"
#include "flow/flow_requests.h"
#include "flow/game_state.h"
#include "presentation/display_settings.h"
#include "presentation/shake_effect.h"
#include "shooting/shooting_requests.h"

using sf::Vector3;

CameraManager* CameraManager::instance = nullptr;

namespace {

constexpr float kOpeningMoveSeconds = 0.8f;

// The rig, in the cannon's frame (its root at path height −1.65, +z toward the
// tower 8 ahead). The play view stands well behind and above the cannon so
// that the cannon, the three rings (radius up to 5.5 around the tower) and
// the tower fit a tall portrait screen; the close-up sits just behind and
// above the character, which stands three-quarters turned toward it.
constexpr Vector3 kFinalPos{0, 8.0f, -7.0f};
constexpr Vector3 kZoomedPos{0, 1.55f, -3.2f};
constexpr Vector3 kCameraEuler{27, 0, 0};  // degrees down
constexpr float kFarClip = 160.0f;

// Look: a pale sky the world melts into, a warm sun from above-front-left.
constexpr sf::Color kSkyColor = sf::Color::FromBytes(160, 214, 246);
constexpr sf::Color kSunColor = sf::Color::FromBytes(255, 243, 222);
constexpr Vector3 kSunEuler{50, 30, 0};
constexpr float kSunIntensity = 0.85f;
constexpr sf::Color kAmbient{0.56f, 0.57f, 0.64f, 1.0f};
constexpr float kFogStart = 28.0f;  // units from the camera
constexpr float kFogEnd = 85.0f;

bool AnimalSkins() {
  GameState* gm = Game();
  return gm && gm->isV17_AnimalSkins;
}

}  // namespace

// ---- SmoothFollow -----------------------------------------------------------

void SmoothFollow::Update() {
  sf::Node* t = target.get();
  if (!t) return;
  const float dt = sf::Time::deltaTime();
  const Vector3 back = t->forward() * -distance + Vector3{0, height, 0};
  const Vector3 wanted = t->position() + back;
  const float k = 1.0f - std::exp(-damping * dt);
  node()->SetPosition(Vector3::LerpUnclamped(node()->position(), wanted, k));
  const Vector3 look = t->position() + t->forward() * distance * 0.6f - node()->position();
  if (look.sqrMagnitude() < 1e-8f) return;
  const sf::Quaternion goal = sf::Quaternion::LookRotation(look);
  node()->SetRotation(
      smoothRotation ? sf::Quaternion::Slerp(node()->rotation(), goal, 1.0f - std::exp(-rotationDamping * dt))
                     : goal);
}

void SmoothFollow::Reflect(sf::Reflector& r) {
  r.Field("target", target);
  r.Field("distance", distance);
  r.Field("height", height);
  r.Field("damping", damping);
  r.Field("smoothRotation", smoothRotation);
  r.Field("rotationDamping", rotationDamping);
}

// ---- CameraManager ----------------------------------------------------------

void CameraManager::Awake() {
  smoothFollow = node()->GetComponent<SmoothFollow>();
  if (!instance) instance = this;
  if (!MainCamera) MainCamera = node()->GetComponent<sf::Camera>();
  if (MainCamera) MainCamera->fieldOfView = DisplaySettings::Get().mainCameraFieldOfView;
  if (AnimalSkins()) node()->SetLocalPosition(zoomedPos);
}

void CameraManager::Start() {
  // Start-up may have changed the field of view after this component woke.
  if (MainCamera) MainCamera->fieldOfView = DisplaySettings::Get().mainCameraFieldOfView;
}

void CameraManager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void CameraManager::AssignZoomedPos() {
  node()->SetLocalPosition(zoomedPos);
  // Back in the close-up the opening move has to be made again: input must
  // not start from this view before play is pressed.
  isMovementComplete = false;
}

void CameraManager::StartMovement() {
  isMovementComplete = false;
  sf::Ref<CameraManager> self(this);
  node()
      ->DOLocalMove(finalPos, Comfort::GlideSeconds(kOpeningMoveSeconds))
      .SetEase(sf::Ease::OutSine)
      .OnComplete([self] {
        if (!self) return;
        self->isMovementComplete = true;
        GameState* gm = Game();
        if (gm) FlowRequests::StartGameFromMenu();
        if (gm && gm->isV110_CameraSmoothMovement) self->EnableSmoothFollow();
      });
}

void CameraManager::EnableSmoothFollow() {
  if (!smoothFollow) return;
  if (sf::Node* cannon = ShootingRequests::CannonNode()) smoothFollow->target = cannon;
  smoothFollow->SetEnabled(true);
}

void CameraManager::DisableSmoothFollow() {
  if (smoothFollow) smoothFollow->SetEnabled(false);
}

void CameraManager::Reflect(sf::Reflector& r) {
  r.Field("zoomedPos", zoomedPos);
  r.Field("finalPos", finalPos);
  r.Field("isMovementComplete", isMovementComplete);
  r.Field("smoothFollow", smoothFollow);
  r.Field("MainCamera", MainCamera);
  r.Call("AssignZoomedPos", [this] { AssignZoomedPos(); });
  r.Call("StartMovement", [this] { StartMovement(); });
  r.Call("EnableSmoothFollow", [this] { EnableSmoothFollow(); });
  r.Call("DisableSmoothFollow", [this] { DisableSmoothFollow(); });
}

// ---- the rig ----------------------------------------------------------------

void BuildCameraRig(sf::Node* cannonRoot) {
  sf::Engine& engine = sf::Engine::Get();
  auto* manager = engine.FindObjectOfType<CameraManager>();
  if (!manager) {
    sf::Log::Error("BuildCameraRig: no CameraManager in the scene; no camera built");
    return;
  }
  sf::Node* camNode = manager->node();

  // Under the cannon, through the flow's CameraParent.
  GameState* game = Game();
  sf::Node* parent = game ? game->CameraParent.get() : nullptr;
  if (!parent) {
    parent = sf::Node::Create("CameraParent");
    if (game) game->CameraParent = parent;
  }
  if (cannonRoot) parent->SetParent(cannonRoot, false);
  parent->SetLocalPosition({});
  parent->SetLocalRotation(sf::Quaternion::identity());
  camNode->SetParent(parent, false);

  manager->zoomedPos = kZoomedPos;
  manager->finalPos = kFinalPos;
  camNode->SetLocalPosition(kFinalPos);
  camNode->SetLocalEulerAngles(kCameraEuler);

  sf::Camera* cam = camNode->GetComponent<sf::Camera>();
  if (!cam) cam = engine.FindObjectOfType<sf::Camera>();
  if (!cam) cam = camNode->AddComponent<sf::Camera>();
  if (cam->node() == camNode) {
    camNode->tag = "MainCamera";
    cam->backgroundColor = kSkyColor;
    cam->farClipPlane = kFarClip;
    cam->fieldOfView = DisplaySettings::Get().mainCameraFieldOfView;
  }
  manager->MainCamera = cam;
  if (!camNode->GetComponent<SmoothFollow>()) camNode->AddComponent<SmoothFollow>()->SetEnabled(false);
  if (!camNode->GetComponent<ShakeEffect>()) camNode->AddComponent<ShakeEffect>();

  if (!engine.FindObjectOfType<sf::Light>()) {
    sf::Node* sun = sf::Node::Create("Directional Light");
    sun->SetLocalEulerAngles(kSunEuler);
    auto* light = sun->AddComponent<sf::Light>();
    light->color = kSunColor;
    light->intensity = kSunIntensity;
  }

  sf::RenderSettings& rs = sf::GetRenderSettings();
  rs.fog = true;
  rs.fogColor = kSkyColor;
  rs.fogStartDistance = kFogStart;
  rs.fogEndDistance = kFogEnd;
  rs.ambientLight = kAmbient;
}
