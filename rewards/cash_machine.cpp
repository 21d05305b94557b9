// Section index: the machine (entry, input, handle and reels, prizes) ·
// reflection · the model (reel faces, cabinet, handle, backdrop, tap hint).
#include "rewards/cash_machine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/primitives.h"
#include "engine/tween/tween.h"
#include "engine/ui/canvas.h"
#include "engine/ui/ui_rect.h"
#include "flow/flow_requests.h"
#include "presentation/audio_manager.h"
#include "presentation/camera_manager.h"
#include "presentation/custom_haptic.h"
#include "presentation/hud_manager.h"
#include "presentation/low_poly.h"
#include "presentation/particles_manager.h"
#include "presentation/ui_look.h"
#include "services/localization_manager.h"
#include "services/prefs_keys.h"

using sf::Color;
using sf::Ease;
using sf::Node;
using sf::Vector3;

CashMachine* CashMachine::instance = nullptr;

namespace {

constexpr float kTiltX = 35.0f;         // degrees the machine leans back toward the camera
constexpr float kTowardCamera = 10.3f;  // units from the chest toward the camera
constexpr float kBelow = 3.0f;          // units down along the machine's up
constexpr float kWorldXNudge = -0.04f;  // units along world x
constexpr Vector3 kReelRest{0, 90, 0};  // reel axis along the body's x
constexpr Vector3 kBodyPlace{0, -1.79f, 0.08f};
// The y turn of 360 ends where it began, so the body comes to rest facing front with only the −15
// lean about x left.
constexpr Vector3 kBodyTurn{-15, 360, 0};  // one full turn on the way in
constexpr float kBodySeconds = 0.8f;
constexpr float kBackdropDelay = 0.6f;
constexpr float kBackdropSeconds = 0.5f;
constexpr Vector3 kHandleRest{0, 90, 0};
constexpr Vector3 kHandleDown{0, 90, -110};
constexpr float kHandleDownSeconds = 0.25f;
constexpr float kResultPopSeconds = 0.3f;
constexpr float kHandleUpSeconds = 0.5f;
constexpr int kTurnsMin = 4, kTurnsMax = 7;  // whole turns of every reel, inclusive
constexpr float kReelFirstSeconds = 3.0f;    // reel i stops after 3 + i s
// Must match the slowest of the three reels: reel 2 takes 3 + 2 = 5 s. A longer spin or a fourth
// reel needs this raised too, or the result is read while a reel still turns.
constexpr double kLastReelStops = 5.0;

void HeavyHaptic() {
  if (CustomHaptic::instance) CustomHaptic::instance->Trigger_Heavy();
}

sf::Camera* MainCamera() {
  if (CameraManager::instance && CameraManager::instance->MainCamera)
    return CameraManager::instance->MainCamera.get();
  return sf::Camera::main();
}

}  // namespace

void CashMachine::Awake() {
  if (!instance) instance = this;
  if (VisualObj) VisualObj->SetActive(false);
  if (PlayText) PlayText->node()->SetActive(false);
  if (ResultText) ResultText->node()->SetActive(false);
}

void CashMachine::OnDestroy() {
  if (instance == this) instance = nullptr;
}

// thisUpdate is the input gate: empty while the machine is hidden, flying in or spinning, and set
// by ActivateUpdate while it waits for a tap.
void CashMachine::Update() {
  if (thisUpdate) thisUpdate();
}

bool CashMachine::IsShown() const { return VisualObj && VisualObj->activeSelf(); }

std::string CashMachine::UpdateName() const { return thisUpdate ? "TakeInput" : ""; }

// ---- entry --------------------------------------------------------------------

void CashMachine::EnableCashMachine(Vector3 _GlobalPos) {
  // A second entry while one runs starts over cleanly rather than stacking tweens.
  DisableObj();
  // The DisableObj call above hid the visual and dropped any pending payout, so from here the
  // entry builds up from a known state.
  if (VisualObj) VisualObj->SetActive(true);
  if (PlayText) PlayText->node()->SetActive(false);
  // Labels floating in the world (hit counts, the boss sign) would be drawn over the machine.
  hiddenLabels_ = sf::DisableCanvases(
      [](const sf::Canvas& c) { return c.renderMode == sf::CanvasRenderMode::kWorldSpace; });

  Node* root = node();
  Vector3 forward{};
  if (sf::Camera* cam = MainCamera()) {
    const Vector3 d = _GlobalPos - cam->node()->position();
    // Skips the division when the chest and the camera are practically at the same point.
    if (d.magnitude() > 0.00001f) forward = d.normalized();
  }
  root->SetRotation(sf::Quaternion::LookRotation(forward));
  Vector3 e = root->localEulerAngles();
  // Only the pitch is replaced; the heading from the camera to the chest stays.
  e.x = kTiltX;
  root->SetLocalEulerAngles(e);
  // Read after the tilt is set, so both offsets follow the leaning machine's own axes. The body's
  // start point further down depends on this position, so the root has to be placed first.
  root->SetPosition(_GlobalPos - kTowardCamera * root->forward() - kBelow * root->up() +
                    Vector3{kWorldXNudge, 0, 0});

  // Clears the faces left by the last spin, so each run starts from the same picture.
  for (const auto& reel : RotatorsArray)
    if (reel) reel->SetLocalEulerAngles(kReelRest);

  if (Node* body = MachineTransform.get()) {
    body->DOKill();
    body->SetLocalScale({0, 0, 0});
    body->SetLocalEulerAngles({0, 0, 0});
    // The body starts at zero size on the chest and grows out of it. The tween below moves in
    // local space, so the chest's world position is first turned into the parent's frame.
    body->SetLocalPosition(body->parent() ? body->parent()->InverseTransformPoint(_GlobalPos) : _GlobalPos);
    body->DOLocalMove(kBodyPlace, kBodySeconds).SetEase(Ease::InSine);
    body->DOScale(Vector3{1, 1, 1}, kBodySeconds).SetEase(Ease::InSine);
    // FastBeyond360 makes the tween travel the full 360 degrees; the shortest way round would show
    // no spin, as 360 and 0 are the same pose.
    body->DOLocalRotate(kBodyTurn, kBodySeconds, sf::RotateMode::FastBeyond360).SetEase(Ease::InSine);
  }
  if (Node* back = BackGroundTransform.get()) {
    back->DOKill();
    back->SetLocalScale({0, 0, 0});
    sf::Ref<CashMachine> self(this);
    // Taps count only when this ends, 0.6 + 0.5 = 1.1 s after entry, by which time the body has
    // landed at 0.8 s. The callback checks its Ref because the machine may be gone by then.
    back->DOScale(Vector3{1, 1, 1}, kBackdropSeconds)
        .SetDelay(kBackdropDelay)
        .SetEase(Ease::InSine)
        .OnComplete([self] {
          if (self) self->ActivateUpdate();
        });
  } else {
    ActivateUpdate();
  }
}

// Stops a run at whatever stage it is in. The input gate, the pending RotationStopped and the
// tweens all have to go, since any one left over could carry the old run on and pay out for a
// hidden machine. The two labels are hidden one by one because their canvas is not under
// VisualObj.
void CashMachine::DisableObj() {
  thisUpdate = nullptr;
  CancelInvoke("RotationStopped");
  for (Node* n : {MachineTransform.get(), BackGroundTransform.get(), HandleTransform.get()})
    if (n) n->DOKill();
  for (const auto& reel : RotatorsArray)
    if (reel) reel->DOKill();
  if (VisualObj) VisualObj->SetActive(false);
  if (PlayText) PlayText->node()->SetActive(false);
  if (ResultText) ResultText->node()->SetActive(false);
  // Gives back the world-space labels that EnableCashMachine switched off.
  sf::EnableCanvases(hiddenLabels_);
}

void CashMachine::ActivateUpdate() {
  sf::Ref<CashMachine> self(this);
  thisUpdate = [self] {
    if (self) self->TakeInput();
  };
  if (PlayText) PlayText->node()->SetActive(true);
}

// ---- input, handle and reels ------------------------------------------------------

void CashMachine::TakeInput() {
  if (!sf::Input::GetMouseButtonDown(0)) return;
  thisUpdate = nullptr;  // one tap only
  StartMachineAnim();
}

// First link of the spin: the handle goes down, its completion calls HandleRotated, and that
// starts the reels. Without a handle the chain skips straight to the reels, so the tap still leads
// to a payout.
void CashMachine::StartMachineAnim() {
  if (PlayText) PlayText->node()->SetActive(false);
  HeavyHaptic();
  Node* handle = HandleTransform.get();
  if (!handle) {
    HandleRotated();
    return;
  }
  handle->DOKill();
  handle->SetLocalEulerAngles(kHandleRest);
  sf::Ref<CashMachine> self(this);
  handle->DOLocalRotate(kHandleDown, kHandleDownSeconds).SetEase(Ease::InSine).OnComplete([self] {
    if (self) self->HandleRotated();
  });
}

// The handle swings back up while the reels already turn; nothing waits for it.
void CashMachine::HandleRotated() {
  if (Node* handle = HandleTransform.get())
    handle->DOLocalRotate(kHandleRest, kHandleUpSeconds).SetEase(Ease::InSine);
  // One draw for all reels, from 4 to 7 whole turns, so they differ only in their final face and
  // in how long they take.
  const int k = sf::Random::Range(kTurnsMin, kTurnsMax + 1);
  for (size_t i = 0; i < RotatorsArray.size(); ++i) {
    const int f = sf::Random::Range(0, 6);
    Node* reel = RotatorsArray[i].get();
    if (!reel) continue;
    // Whole turns leave the face unchanged, so f alone decides the result: k = 5 and f = 3 give
    // 1800 + 180 = 1980 degrees, which rests at 180, a heart. The extra must stay a multiple of 60
    // or the reel would stop between two faces.
    const float angle = 360.0f * static_cast<float>(k) + 60.0f * static_cast<float>(f);
    // Reels stop one after another, at 3, 4 and 5 s, left to right in the order BuildCashMachine
    // adds them.
    reel->DOLocalRotate({0, 90, angle}, kReelFirstSeconds + static_cast<float>(i),
                        sf::RotateMode::FastBeyond360)
        .SetEase(Ease::InOutSine);
  }
  Invoke("RotationStopped", kLastReelStops);
}

// The outcome is read back from the angle each reel shows, not remembered from HandleRotated, so
// the prize follows the picture. A missing reel counts as a single gem.
void CashMachine::RotationStopped() {
  std::array<OutputMachine, 3> results{};
  for (size_t i = 0; i < results.size(); ++i) {
    const Node* reel = i < RotatorsArray.size() ? RotatorsArray[i].get() : nullptr;
    results[i] = reel ? DecideOutput(reel->localEulerAngles().z) : OutputMachine::SingleGem;
  }
  GivePrizes(results);
}

// The pay table by reel angle: 60 is multiple gems, 180 and 300 are hearts, and everything else,
// including 0, 120 and 240, is a single gem. Of six equally likely stops that makes three single
// gems, two hearts and one multiple. ReelFaceArt draws the faces from this same table, so a change
// here also changes the pictures.
OutputMachine CashMachine::DecideOutput(float _angle) {
  // Halves go to the even neighbour (the default rounding mode), not away from zero.
  const int a = static_cast<int>(std::nearbyint(_angle));
  // Only exact degrees match, hence the rounding above: 59.8 becomes 60 and pays multiple gems,
  // while 58 would fall back to a single gem.
  if (a <= 120) return a == 60 ? OutputMachine::MultipleGems : OutputMachine::SingleGem;
  if (a <= 240) return a == 180 ? OutputMachine::Heart : OutputMachine::SingleGem;
  return a == 300 ? OutputMachine::Heart : OutputMachine::SingleGem;
}

// ---- prizes -------------------------------------------------------------------

void CashMachine::GivePrizes(std::span<const OutputMachine> outputsArray) {
  int hearts = 0, singles = 0, multiples = 0;
  for (OutputMachine o : outputsArray) {
    if (o == OutputMachine::Heart) ++hearts;
    if (o == OutputMachine::SingleGem) ++singles;
    if (o == OutputMachine::MultipleGems) ++multiples;
  }
  int gems = 0, lives = 0;
  // Three alike replace the per-reel sum with a fixed prize: three hearts give 5 lives where the
  // sum would give 3, and three multiples give 25 gems, not 15.
  if (hearts >= 3) {
    lives = 5;
  } else if (singles >= 3) {
    gems = 10;
  } else if (multiples >= 3) {
    gems = 25;
  } else {
    // A mixed result pays reel by reel: single, multiple and heart give 1 + 5 = 6 gems and 1 life.
    gems = singles + 5 * multiples;
    lives = hearts;
  }
  // The prize is stored before the HUD refresh and before the level ends, so code that reads the
  // saved totals from either finds the new sums.
  if (gems) SavedKeys::Gem.Add(gems);
  if (lives) SavedKeys::Lives.Add(lives);
  ShowResult(gems, lives);
  if (HUD_Manager::instance) HUD_Manager::instance->UpdateGemText();
  const Node* root = node();
  if (Particles_Manager::instance)
    Particles_Manager::instance->Play_GemBomb(root->position() - 2.0f * root->forward() - root->up());
  if (AudioManager::instance) AudioManager::instance->PlayBonusGemCollectSound();
  HeavyHaptic();
  // Goes last, after the payout and its effects have been started. The machine is not hidden here;
  // that takes a call to DisableObj.
  SentForLevelClear();
}

void CashMachine::SentForLevelClear() { FlowRequests::SubLevelClear(); }

// Leaves out zero amounts: 6 gems and 1 life give "+6 ◆  +1 ♥", 3 lives alone give "+3 ♥", and
// nothing won gives an empty line, which ShowResult hides.
std::string CashMachine::ResultLine(int gems, int lives) {
  std::string line;
  auto add = [&line](int n, const char* icon) {
    if (n <= 0) return;
    if (!line.empty()) line.append("  ");
    line.append("+").append(std::to_string(n)).append(" ").append(icon);
  };
  add(gems, "\u25C6");
  add(lives, "\u2665");
  return line;
}

// The prize in words over the machine while the sub-level ends under it: it
// pops in and stays until the machine goes; nothing waits for it.
void CashMachine::ShowResult(int gems, int lives) {
  sf::Text* t = ResultText.get();
  if (!t) return;
  t->text = ResultLine(gems, lives);
  Node* n = t->node();
  // An earlier pop still running would fight over the scale that is set just below. OutBack then
  // overshoots full size a little before settling.
  n->DOKill();
  n->SetActive(!t->text.empty());
  n->SetLocalScale({0.6f, 0.6f, 1});
  n->DOScale(Vector3{1, 1, 1}, kResultPopSeconds).SetEase(Ease::OutBack);
}

// ---- reflection -------------------------------------------------------------------

void CashMachine::Reflect(sf::Reflector& r) {
  // A stored function cannot be shown as a value, so UpdateName stands for it: "TakeInput" while a
  // tap is awaited, empty otherwise.
  r.Computed("thisUpdate", [this] { return UpdateName(); });
  r.Field("RotatorsArray", RotatorsArray);
  r.Field("BackGroundTransform", BackGroundTransform);
  r.Field("MachineTransform", MachineTransform);
  r.Field("HandleTransform", HandleTransform);
  r.Field("PlayText", PlayText);
  r.Field("ResultText", ResultText);
  r.Field("VisualObj", VisualObj);
  r.Computed("isShown", [this] { return IsShown() ? std::string("true") : std::string("false"); });
  r.Call("DisableObj", [this] { DisableObj(); });
  r.Call("EnableCashMachine", [this](const sf::CallArgs& a) {
    EnableCashMachine({a.Float(0), a.Float(1), a.Float(2)});
  });
  r.Call("SentForLevelClear", [this] { SentForLevelClear(); });
  r.Call("ActivateUpdate", [this] { ActivateUpdate(); });
  r.Call("TakeInput", [this] { TakeInput(); });
  r.Call("StartMachineAnim", [this] { StartMachineAnim(); });
  r.Call("HandleRotated", [this] { HandleRotated(); });
  r.Call("RotationStopped", [this] { RotationStopped(); });
}

// ---- the model ------------------------------------------------------------------

OutputMachine CashMachine::ReelFaceArt(int faceIndex) {
  // The face at reel-local angle φ faces the viewer (the body's −z) after the
  // reel turns to a = −φ: it carries the table's result for that angle.
  const int a = ((-60 * faceIndex) % 360 + 360) % 360;
  return DecideOutput(static_cast<float>(a));
}

namespace {

constexpr float kReelRadius = 0.42f;  // centre to a face's middle
constexpr float kReelLength = 0.56f;  // along the reel's axis
constexpr float kPi = 3.14159265f;
constexpr float kModelScale = 0.62f;
constexpr float kModelLift = 1.6f;  // units, body frame

const Color kGemCyan = Color::FromBytes(64, 220, 255);
const Color kGemLight = Color::FromBytes(200, 250, 255);
const Color kGold = Color::FromBytes(255, 196, 40);
const Color kGoldLight = Color::FromBytes(255, 236, 150);
const Color kHeartRed = Color::FromBytes(240, 50, 80);
const Color kFaceWhite = Color::FromBytes(252, 248, 240);
const Color kFaceEdge = Color::FromBytes(226, 218, 206);

// Appends a convex polygon (fan) with one colour, facing `normal`.
void AddPolygon(sf::Mesh& m, const std::vector<Vector3>& corners, Vector3 normal, Color color) {
  // Each polygon adds its own vertices instead of sharing them, so neighbours keep flat normals
  // and hard colour edges. The fan from the first corner makes two triangles fewer than corners,
  // 12 for a 14-corner disc, and fits convex outlines only.
  const auto base = static_cast<uint32_t>(m.vertices.size());
  for (const Vector3& c : corners) {
    m.vertices.push_back(c);
    m.normals.push_back(normal);
    m.uv.push_back({});
    m.colors.push_back(color);
  }
  for (uint32_t i = 1; i + 1 < corners.size(); ++i) sf::AddTriangle(m, base, base + i, base + i + 1, normal);
}

// A reel face's frame: centre, outward normal, the art's right (u, along the
// reel's axis, which lies across the window) and its up (v, the tangent: the
// way the reel turns, up and down on screen).
struct FaceFrame {
  Vector3 center, normal, u, v;
  // lift raises the art slightly off the face so the two do not flicker through each other;
  // highlights use 0.006 to lie above the 0.004 of the shapes they sit on.
  Vector3 At(float x, float y, float lift = 0.004f) const { return center + u * x + v * y + normal * lift; }
};

void AddDiamond(sf::Mesh& m, const FaceFrame& f, float cx, float cy, float size, Color body, Color light) {
  const float w = size * 0.5f, h = size * 0.62f;
  AddPolygon(m, {f.At(cx - w, cy), f.At(cx, cy + h), f.At(cx + w, cy), f.At(cx, cy - h)}, f.normal, body);
  AddPolygon(m,
             {f.At(cx - w * 0.5f, cy + h * 0.1f, 0.006f), f.At(cx, cy + h * 0.6f, 0.006f),
              f.At(cx + w * 0.2f, cy + h * 0.2f, 0.006f)},
             f.normal, light);
}

void AddDisc(sf::Mesh& m, const FaceFrame& f, float cx, float cy, float r, Color color, float lift) {
  std::vector<Vector3> ring;
  for (int i = 0; i < 14; ++i) {
    const float t = 2 * kPi * static_cast<float>(i) / 14.0f;
    ring.push_back(f.At(cx + r * std::cos(t), cy + r * std::sin(t), lift));
  }
  AddPolygon(m, ring, f.normal, color);
}

void AddHeart(sf::Mesh& m, const FaceFrame& f, float size) {
  // Two discs make the lobes and one triangle the point. For size 1 the discs reach about 0.51 to
  // each side and 0.39 up, and the tip reaches 0.5 down.
  const float r = size * 0.27f;
  AddDisc(m, f, -r * 0.9f, size * 0.12f, r, kHeartRed, 0.004f);
  AddDisc(m, f, r * 0.9f, size * 0.12f, r, kHeartRed, 0.004f);
  AddPolygon(m, {f.At(-size * 0.5f, size * 0.06f), f.At(size * 0.5f, size * 0.06f), f.At(0, -size * 0.5f)},
             f.normal, kHeartRed);
  AddDisc(m, f, -r * 1.1f, size * 0.2f, r * 0.28f, Color::white(), 0.006f);
}

// The six-sided reel around its local z axis, every face with its art.
sf::MeshPtr MakeReel() {
  auto m = std::make_shared<sf::Mesh>();
  const float half = kReelLength / 2;
  // About 0.485 for the face distance of 0.42. The corners lie farther out than the faces, so this
  // is the radius the reel needs to turn freely.
  const float corner = kReelRadius / std::cos(kPi / 6);  // centre to a corner
  for (int k = 0; k < 6; ++k) {
    const float phi = static_cast<float>(k) * kPi / 3;
    const Vector3 n{std::cos(phi), std::sin(phi), 0};
    const Vector3 u{-std::sin(phi), std::cos(phi), 0};
    const FaceFrame f{n * kReelRadius, n, {0, 0, 1}, u};
    const float side = corner;  // a regular hexagon's side equals its corner radius
    // Lift 0 puts the face itself exactly on the hexagon, under all the art.
    AddPolygon(*m,
               {f.At(-half, -side / 2, 0), f.At(half, -side / 2, 0), f.At(half, side / 2, 0),
                f.At(-half, side / 2, 0)},
               n, k % 2 ? kFaceWhite : kFaceEdge);
    // The shorter face edge sets the art's size: min(0.485, 0.56) × 0.92, about 0.446.
    const float art = std::min(side, kReelLength) * 0.92f;
    switch (CashMachine::ReelFaceArt(k)) {
      case OutputMachine::SingleGem:
        // A diamond is 1.24 of its size tall: kept within the face's height.
        AddDiamond(*m, f, 0, 0, art * 0.8f, kGemCyan, kGemLight);
        break;
      case OutputMachine::MultipleGems:
        AddDiamond(*m, f, -art * 0.28f, -art * 0.16f, art * 0.5f, kGold, kGoldLight);
        AddDiamond(*m, f, art * 0.28f, -art * 0.16f, art * 0.5f, kGold, kGoldLight);
        AddDiamond(*m, f, 0, art * 0.22f, art * 0.5f, kGold, kGoldLight);
        break;
      case OutputMachine::Heart:
        AddHeart(*m, f, art);
        break;
    }
  }
  // End caps.
  for (float z : {-half, half}) {
    std::vector<Vector3> cap;
    for (int k = 0; k < 6; ++k) {
      // Corners sit halfway between the face normals, at 30, 90, 150 degrees and so on, hence the
      // 0.5.
      const float phi = (static_cast<float>(k) + 0.5f) * kPi / 3;
      cap.push_back({corner * std::cos(phi), corner * std::sin(phi), z});
    }
    if (z > 0) std::reverse(cap.begin(), cap.end());
    AddPolygon(*m, cap, {0, 0, z > 0 ? 1.0f : -1.0f}, kFaceEdge);
  }
  m->RecalculateBounds();
  m->Touch();
  return m;
}

// Parts built with the kit under a template, baked into one mesh.
template <class Build>
sf::MeshPtr Baked(Build build) {
  lowpoly::Kit kit;
  // The parts node is scaffolding: it is destroyed once its shapes are in the mesh, so the caller
  // needs one renderer for the whole model.
  Node* parts = Node::CreateTemplate("BakeParts");
  build(kit, parts);
  sf::MeshPtr mesh = lowpoly::BakeModel(parts);
  sf::Destroy(parts);
  return mesh;
}

// Cabinet in the body's frame: front toward −z, reels' window at y 0.1.
sf::MeshPtr MakeCabinet() {
  return Baked([](lowpoly::Kit& k, Node* p) {
    const Color red = Color::FromBytes(232, 56, 72), dark = Color::FromBytes(120, 24, 48);
    const Color trim = Color::FromBytes(255, 200, 60), window = Color::FromBytes(40, 30, 70);
    lowpoly::Kit::Part(p, "Body", k.cube, k.Lit(red, 0.3f), {0, 0, 0.1f}, {2.7f, 2.1f, 1.0f});
    lowpoly::Kit::Part(p, "Base", k.cube, k.Lit(dark), {0, -1.15f, 0.05f}, {2.9f, 0.3f, 1.2f});
    lowpoly::Kit::Part(p, "Sign", k.cube, k.Lit(trim, 0.4f), {0, 1.3f, 0.05f}, {2.5f, 0.55f, 1.05f});
    lowpoly::Kit::Part(p, "SignFace", k.cube, k.Lit(red, 0.3f), {0, 1.3f, -0.48f}, {2.2f, 0.36f, 0.02f});
    for (int i = 0; i < 5; ++i)
      k.Ball(p, "Bulb", i % 2 ? Color::white() : trim, {-0.8f + 0.4f * static_cast<float>(i), 1.3f, -0.5f},
             {0.16f, 0.16f, 0.08f});
    // From here the layers step toward −z: the body's front is at −0.4, the frame's at −0.43 and
    // the window's at −0.45. The reel faces reach −0.52 and so stand out in front of the window.
    lowpoly::Kit::Part(p, "Frame", k.cube, k.Lit(trim, 0.4f), {0, 0.1f, -0.41f}, {2.35f, 1.15f, 0.04f});
    lowpoly::Kit::Part(p, "Window", k.cube, k.Lit(window), {0, 0.1f, -0.43f}, {2.2f, 1.0f, 0.04f});
    lowpoly::Kit::Part(p, "Tray", k.cube, k.Lit(trim, 0.4f), {0, -0.75f, -0.5f}, {1.6f, 0.2f, 0.3f});
    lowpoly::Kit::Part(p, "Pivot", k.cylinder, k.Lit(dark), {1.42f, 0.2f, 0.1f}, {0.3f, 0.2f, 0.3f},
                       {0, 0, 90});
  });
}

// Handle in its own frame: the arm stands along +y from the pivot.
sf::MeshPtr MakeHandle() {
  // The mesh's origin is the pivot, so turning the Handle node swings the knob round it.
  return Baked([](lowpoly::Kit& k, Node* p) {
    lowpoly::Kit::Part(p, "Arm", k.cylinder, k.Lit(Color::FromBytes(210, 210, 220), 0.6f), {0, 0.55f, 0},
                       {0.09f, 1.1f, 0.09f});
    k.Ball(p, "Knob", Color::FromBytes(240, 40, 60), {0, 1.15f, 0}, {0.3f, 0.3f, 0.3f});
  });
}

// A sunburst behind the machine, in the xy plane facing −z.
sf::MeshPtr MakeBackdrop() {
  auto m = std::make_shared<sf::Mesh>();
  const Color a = Color::FromBytes(255, 214, 64), b = Color::FromBytes(255, 160, 40);
  constexpr int kRays = 16;
  constexpr float kRadius = 3.2f;
  const Vector3 n{0, 0, -1};
  // Each ray spans 22.5 degrees. An even number of rays keeps the two colours alternating where
  // the last one meets the first.
  for (int i = 0; i < kRays; ++i) {
    const float t0 = 2 * kPi * static_cast<float>(i) / kRays,
                t1 = 2 * kPi * static_cast<float>(i + 1) / kRays;
    AddPolygon(*m,
               {{0, 0, 0},
                {kRadius * std::cos(t1), kRadius * std::sin(t1), 0},
                {kRadius * std::cos(t0), kRadius * std::sin(t0), 0}},
               n, i % 2 ? a : b);
  }
  m->RecalculateBounds();
  m->Touch();
  return m;
}

sf::MaterialPtr VertexColoured(float specular) {
  // A white base leaves the colours stored in the mesh's vertices as they are.
  sf::MaterialPtr mat = sf::MakeLitMaterial(Color::white(), specular);
  mat->fog = false;  // the machine stands close to the camera, in front of the fogged world
  return mat;
}

}  // namespace

// Builds the whole model under an existing CashMachine and hands it the nodes it animates. The 3D
// parts hang under Visual, but the canvas hangs beside it under the root, so hiding Visual leaves
// the labels to be switched off on their own.
void BuildCashMachine() {
  auto* machine = sf::Engine::Get().FindObjectOfType<CashMachine>();
  if (!machine) {
    sf::Log::Error("BuildCashMachine: no CashMachine in the scene; no slot machine built");
    return;
  }
  Node* root = machine->node();
  Node* visual = Node::Create("Visual", root);
  machine->VisualObj = visual;

  Node* back = Node::Create("Backdrop", visual);
  back->SetLocalPosition({0, -0.9f, 1.2f});
  sf::MaterialPtr backMat = sf::MakeUnlitMaterial(Color::white());
  backMat->fog = false;
  back->AddComponent<sf::MeshRenderer>(MakeBackdrop(), backMat);
  machine->BackGroundTransform = back;

  Node* body = Node::Create("Body", visual);
  body->SetLocalPosition(kBodyPlace);
  machine->MachineTransform = body;
  // The parts sit in a smaller frame raised inside the body, so the machine
  // fills the middle of a portrait screen at its distance from the camera.
  Node* model = Node::Create("Model", body);
  model->SetLocalPosition({0, kModelLift, 0});
  // The scale sits on this child because the entry tween takes the body's own scale from 0 to 1
  // and would overwrite it there.
  model->SetLocalScale({kModelScale, kModelScale, kModelScale});
  sf::MaterialPtr shiny = VertexColoured(0.3f);
  Node* cabinet = Node::Create("Cabinet", model);
  cabinet->AddComponent<sf::MeshRenderer>(MakeCabinet(), shiny);

  // One mesh and one material serve all three reels, so a change to either shows on each of them.
  sf::MeshPtr reelMesh = MakeReel();
  sf::MaterialPtr reelMat = VertexColoured(0.2f);
  // The index decides a reel's stopping time and its slot in the results, so the list starts empty
  // and is filled from left to right.
  machine->RotatorsArray.clear();
  for (int i = 0; i < 3; ++i) {
    Node* reel = Node::Create("Reel_" + std::to_string(i), model);
    // Centres are 0.72 apart and each reel is 0.56 long, which leaves gaps of 0.16. The outer
    // edges reach ±1.0, inside the window's ±1.1.
    reel->SetLocalPosition({-0.72f + 0.72f * static_cast<float>(i), 0.1f, -0.1f});
    reel->SetLocalEulerAngles(kReelRest);
    reel->AddComponent<sf::MeshRenderer>(reelMesh, reelMat);
    machine->RotatorsArray.push_back(reel);
  }

  Node* handle = Node::Create("Handle", model);
  handle->SetLocalPosition({1.55f, 0.2f, 0.1f});
  handle->SetLocalEulerAngles(kHandleRest);
  handle->AddComponent<sf::MeshRenderer>(MakeHandle(), shiny);
  machine->HandleTransform = handle;

  // The tap hint, over the play area.
  Node* canvas = Node::Create("CashMachineCanvas", root);
  canvas->layer = sf::Layers::kUI;
  // One below the level-end screens, so a screen that opens while the prize line is still up
  // covers it.
  canvas->AddComponent<sf::Canvas>()->sortingOrder = UiLook::kScreenSortingOrder - 1;
  Node* hint = UiLook::CreateLabel(
      "PlayText", canvas, {.anchorMin = {0.5f, 0.2f}, .anchorMax = {0.5f, 0.2f}, .size = {1000, 200}},
      LocalizationManager::Lookup("TAPTOSPIN"), 110);
  if (auto* text = hint->GetComponent<sf::Text>()) {
    // The caption's length depends on the language, so it is shrunk to its rect rather than
    // wrapped.
    UiLook::FitOnOneLine(text);
    machine->PlayText = text;
  }
  hint->SetActive(false);
  // The prize line, where the tap hint stood (gone once the handle is pulled).
  Node* result = UiLook::CreateLabel(
      "ResultText", canvas, {.anchorMin = {0.5f, 0.2f}, .anchorMax = {0.5f, 0.2f}, .size = {1000, 200}}, "",
      130, Color::white(), {0.2f, 0.08f, 0.3f, 0.85f}, 8);
  if (auto* text = result->GetComponent<sf::Text>()) {
    UiLook::FitOnOneLine(text);
    machine->ResultText = text;
  }
  result->SetActive(false);
  // Hidden here as well as in Awake, which skips fields not yet filled, so the machine starts out
  // of sight whichever of the two runs first.
  visual->SetActive(false);
}
