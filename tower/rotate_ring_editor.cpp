#include "tower/rotate_ring_editor.h"

#include "engine/core/node.h"
#include "services/prefs_keys.h"

namespace {

// Chain steps that run 1.8 times faster than the main step.
constexpr float kQuickStep = 1.8f;
// SlowRotation stretches every step by this.
constexpr float kSlowFactor = 2.5f;

}  // namespace

std::vector<int32_t> RingTierTable(int tier) {
  switch (tier) {
    case 1:
      return {0, 1, 2, 3, 5, 6};
    case 2:
      return {0, 1, 2, 3, 5, 6, 7};
    case 3:
      return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    case 4:
      return {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    default:
      return {0};
  }
}

RingMotionChoice DrawRingMotion(int32_t _type, int32_t _duration, int level, sf::RandomGenerator& random) {
  int index = 0;
  if (_type >= 0 && _type <= 4) {
    std::vector<int32_t> table = RingTierTable(_type);
    index = table[static_cast<size_t>(random.Range(0, static_cast<int>(table.size())))];
  }
  RingMotionChoice c;
  if (level < 2) {
    c.type = 11;
    c.duration = static_cast<float>(_duration);
  } else {
    if (level == 2) index = random.Range(0, 3);
    const RingMotion& m = kRingMotions[static_cast<size_t>(index)];
    c.type = m.type;
    c.duration = static_cast<float>(_duration) * m.factor;
  }
  c.rotateDir = random.Range(0, 2) == 0 ? 1 : -1;
  c.duration = c.duration * 0.01f;  // hundredths of a second to seconds
  return c;
}

void RotateRing_Editor::Reflect(sf::Reflector& r) {
  r.Field("duration", duration);
  r.Field("rotateDir", rotateDir);
  r.Field("myRotationType", myRotationType);
  r.Field("originalAssingedDuration", originalAssingedDuration);
  r.Field("intialArray", intialArray);
  r.Field("EasyArray", EasyArray);
  r.Field("MidiumArray", MidiumArray);
  r.Field("HardArray", HardArray);
  r.Field("ExpertArray", ExpertArray);

  r.Call("StartRotatation", [this](const sf::CallArgs& a) { StartRotatation(a.Int(0), a.Int(1)); });
  r.Call("SetArrays", [this] { SetArrays(); });
  r.Call("RotateType11", [this] { RotateType11(); });
  r.Call("RotateType21", [this] { RotateType21(); });
  r.Call("RotateType22", [this] { RotateType22(); });
  r.Call("RotateType31", [this] { RotateType31(); });
  r.Call("RotateType32", [this] { RotateType32(); });
  r.Call("RotateType33", [this] { RotateType33(); });
  r.Call("RotateType34", [this] { RotateType34(); });
  r.Call("RotateType35", [this] { RotateType35(); });
  r.Call("RotateType41", [this] { RotateType41(); });
  r.Call("RotateType41_1", [this] { RotateType41_1(); });
  r.Call("RotateType42", [this] { RotateType42(); });
  r.Call("RotateType42_1", [this] { RotateType42_1(); });
  r.Call("RotateType43", [this] { RotateType43(); });
  r.Call("RotateType43_1", [this] { RotateType43_1(); });
  r.Call("RotateType44", [this] { RotateType44(); });
  r.Call("RotateType44_1", [this] { RotateType44_1(); });
  r.Call("RotateType45", [this] { RotateType45(); });
  r.Call("RotateType45_1", [this] { RotateType45_1(); });
  r.Call("RotateType46", [this] { RotateType46(); });
  r.Call("RotateType46_1", [this] { RotateType46_1(); });
  r.Call("RotateType47", [this] { RotateType47(); });
  r.Call("RotateType47_1", [this] { RotateType47_1(); });
  r.Call("PauseRotation", [this] { PauseRotation(); });
  r.Call("UnpauseRotation", [this] { UnpauseRotation(); });
  r.Call("StopRotation", [this] { StopRotation(); });
  r.Call("SlowRotation", [this] { SlowRotation(); });
  r.Call("RegularRotation", [this] { RegularRotation(); });
}

void RotateRing_Editor::SetArrays() {
  intialArray = RingTierTable(0);
  EasyArray = RingTierTable(1);
  MidiumArray = RingTierTable(2);
  HardArray = RingTierTable(3);
  ExpertArray = RingTierTable(4);
}

void RotateRing_Editor::StartRotatation(int _type, int _duration) {
  SetArrays();
  RingMotionChoice c = DrawRingMotion(_type, _duration, SavedKeys::CurrentLevel.Get(), sf::Random::Shared());
  rotateDir = c.rotateDir;
  duration = c.duration;
  rotationStopped_ = false;
  node()->SetLocalEulerAngles({0, 0, 0});
  Invoke("RotateType" + std::to_string(c.type), 0);
  myRotationType = c.type;
  originalAssingedDuration = duration;
}

std::string RotateRing_Editor::rotationTweenId() const {
  return "RingRotation_" + std::to_string(id().index) + "_" + std::to_string(id().generation);
}

sf::Tween RotateRing_Editor::Turn(float delta, float seconds, sf::Ease ease) {
  // Relative to the angles the tween starts from: the current ones.
  sf::Tween t = node()
                    ->DOLocalRotate({0, delta * static_cast<float>(rotateDir), 0}, seconds,
                                    sf::RotateMode::FastBeyond360)
                    .SetRelative(true)
                    .SetEase(ease)
                    .SetId(rotationTweenId());
  if (rotationPaused_) t.Pause();
  return t;
}

void RotateRing_Editor::Chain(float delta, float seconds, void (RotateRing_Editor::*next)()) {
  sf::Ref<RotateRing_Editor> self(this);
  Turn(delta, seconds, sf::Ease::InOutSine).OnComplete([self, next] {
    if (RotateRing_Editor* r = self.get()) (r->*next)();
  });
}

// Loops.
void RotateRing_Editor::RotateType11() {
  Turn(360, duration, sf::Ease::Linear).SetLoops(-1, sf::LoopType::Restart);
}
void RotateRing_Editor::RotateType21() {
  Turn(360, duration, sf::Ease::InOutSine).SetLoops(-1, sf::LoopType::Yoyo);
}
void RotateRing_Editor::RotateType22() {
  Turn(720, duration, sf::Ease::InOutSine).SetLoops(-1, sf::LoopType::Yoyo);
}
void RotateRing_Editor::RotateType31() {
  Turn(270, duration, sf::Ease::InOutSine).SetLoops(-1, sf::LoopType::Incremental);
}
void RotateRing_Editor::RotateType32() {
  Turn(90, duration, sf::Ease::InOutSine).SetLoops(-1, sf::LoopType::Incremental);
}
void RotateRing_Editor::RotateType33() {
  Turn(180, duration, sf::Ease::InOutSine).SetLoops(-1, sf::LoopType::Incremental);
}
void RotateRing_Editor::RotateType34() {
  Turn(360, duration, sf::Ease::InOutSine).SetLoops(-1, sf::LoopType::Incremental);
}
void RotateRing_Editor::RotateType35() {
  Turn(720, duration, sf::Ease::InOutSine).SetLoops(-1, sf::LoopType::Incremental);
}

// Two-step chains.
void RotateRing_Editor::RotateType41() { Chain(180, duration, &RotateRing_Editor::RotateType41_1); }
void RotateRing_Editor::RotateType41_1() {
  Chain(-90, duration / kQuickStep, &RotateRing_Editor::RotateType41);
}
void RotateRing_Editor::RotateType42() {
  // Out and back: a yoyo of two loops, then the long step.
  sf::Ref<RotateRing_Editor> self(this);
  Turn(90, duration / kQuickStep, sf::Ease::InOutSine).SetLoops(2, sf::LoopType::Yoyo).OnComplete([self] {
    if (RotateRing_Editor* r = self.get()) r->RotateType42_1();
  });
}
void RotateRing_Editor::RotateType42_1() { Chain(180, duration, &RotateRing_Editor::RotateType42); }
void RotateRing_Editor::RotateType43() { Chain(360, duration, &RotateRing_Editor::RotateType43_1); }
void RotateRing_Editor::RotateType43_1() {
  Chain(-180, duration / kQuickStep, &RotateRing_Editor::RotateType43);
}
void RotateRing_Editor::RotateType44() { Chain(360, duration, &RotateRing_Editor::RotateType44_1); }
void RotateRing_Editor::RotateType44_1() {
  Chain(-180, duration / kQuickStep, &RotateRing_Editor::RotateType44);
}
void RotateRing_Editor::RotateType45() { Chain(180, duration, &RotateRing_Editor::RotateType45_1); }
void RotateRing_Editor::RotateType45_1() {
  Chain(-90, duration / kQuickStep, &RotateRing_Editor::RotateType45);
}
void RotateRing_Editor::RotateType46() { Chain(360, duration, &RotateRing_Editor::RotateType46_1); }
void RotateRing_Editor::RotateType46_1() { Chain(-360, duration, &RotateRing_Editor::RotateType46); }
void RotateRing_Editor::RotateType47() {
  Chain(-90, duration / kQuickStep, &RotateRing_Editor::RotateType47_1);
}
void RotateRing_Editor::RotateType47_1() { Chain(450, duration, &RotateRing_Editor::RotateType47); }

double RotateRing_Editor::CycleSeconds() const {
  if (rotationStopped_) return 0;
  const double d = duration, quick = duration / kQuickStep;
  switch (myRotationType) {
    case 11:
    case 31:
    case 32:
    case 33:
    case 34:
    case 35:
      return d;
    case 21:
    case 22:
      return 2 * d;  // there and back
    case 42:
      return 2 * quick + d;
    case 46:
      return 2 * d;
    case 41:
    case 43:
    case 44:
    case 45:
    case 47:
      return d + quick;
    default:
      return 0;
  }
}

void RotateRing_Editor::PauseRotation() {
  rotationPaused_ = true;
  sf::DOTween::Pause(node());
}

void RotateRing_Editor::UnpauseRotation() {
  rotationPaused_ = false;
  sf::DOTween::Play(node());
}

void RotateRing_Editor::StopRotation() {
  sf::DOTween::Kill(node());
  CancelInvoke("RotateType" + std::to_string(myRotationType));
  rotationStopped_ = true;
}

void RotateRing_Editor::KillRotation() {
  CancelInvoke("RotateType" + std::to_string(myRotationType));
  sf::DOTween::Kill(rotationTweenId());
}

void RotateRing_Editor::RestartStep() {
  // A stopped ring stays still; a running one drops its current step and
  // starts the motion's first step from the angle it has reached, so two
  // rotation tweens never fight over the node.
  if (rotationStopped_ || myRotationType == 0) return;
  KillRotation();
  Invoke("RotateType" + std::to_string(myRotationType), 0);
}

void RotateRing_Editor::SlowRotation() {
  duration = duration * kSlowFactor;
  RestartStep();
}

void RotateRing_Editor::RegularRotation() {
  duration = originalAssingedDuration;
  RestartStep();
}
