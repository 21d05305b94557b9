// Section index: creation · screen on and the main-menu variant · hit
// counting · labels on the bases · gems · fever and fireball · near miss ·
// skip level · hint · reflection.
#include "presentation/hud_manager.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node_active.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/tween/tween.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_module.h"
#include "engine/ui/ui_rect.h"
#include "flow/flow_requests.h"
#include "flow/game_state.h"
#include "flow/level_plan.h"
#include "platform/services/services.h"
#include "presentation/hud_content.h"
#include "rewards/reward_requests.h"
#include "screens/screen_state.h"
#include "services/localization_manager.h"
#include "services/prefs_keys.h"
#include "shooting/shooting_requests.h"

HUD_Manager* HUD_Manager::instance = nullptr;

namespace {

constexpr double kHitLabelCountUpSeconds = 2.0;
constexpr float kFireBallSlideSeconds = 0.3f;
constexpr float kFeverPulseSeconds = 0.5f;
constexpr float kFeverPulseScale = 1.1f;
const sf::Vector3 kNearMissPos{0, 80, 0};  // canvas units from the screen centre
constexpr float kGemFlySeconds = 0.6f;
constexpr float kGemFlyStagger = 0.07f;  // seconds between gems
constexpr float kGemSpread = 70.0f;      // canvas units around the start
constexpr float kPunchScale = 1.25f;
constexpr float kPunchSeconds = 0.12f;

int Level() { return SavedKeys::CurrentLevel.Get(); }

// A count in decimal into a label, without building a new string.
void WriteNumber(sf::Text* label, long long value) {
  if (!label) return;
  // The longest value, a negative 64-bit number, takes 20 characters and a terminator, so 24 is
  // enough. If snprintf fails, its negative result becomes an empty label.
  char digits[24];
  const int len = std::snprintf(digits, sizeof digits, "%lld", value);
  label->text.assign(digits, static_cast<size_t>(len > 0 ? len : 0));
}

}  // namespace

// ---- creation -------------------------------------------------------------------

void HUD_Manager::Awake() {
  if (!instance) instance = this;
  // Building the screen fills the bar array, the pools and the references that the rest of Awake
  // reads, so it has to come first. A ScreenObj that is already set is kept as it is.
  if (!ScreenObj) BuildHudScreen(*this);
  // The position the bar was built at is its parked place at the left edge. It is stored once,
  // before any slide, because SetFireBallBarObj measures both ends of the slide from it.
  if (FireBallBarObj) DefaultPosFireBallBtn = FireBallBarObj->localPosition();

  ChooseProgressionBar(true);
  ShowHoldHint(false);
}

void HUD_Manager::ChooseProgressionBar(bool atCreation) {
  for (const auto& bar : ProgressionBarArray) sf::SetActiveIfPresent(bar, false);
  GameState* gm = Game();
  ProgressionBarTypes type = ProgressionBarTypes::Default;
  if (gm) {
    if (gm->isV114_ProgressionBar_A)
      type = ProgressionBarTypes::A;
    else if (gm->isV114_ProgressionBar_B)
      type = ProgressionBarTypes::B;
    else if (gm->isV114_ProgressionBar_C)
      type = ProgressionBarTypes::C;
    else if (gm->isV114_ProgressionBar_E)
      type = ProgressionBarTypes::E;
    else if (gm->isV114_ProgressionBar_F)
      type = ProgressionBarTypes::F;
  }
  const size_t i = static_cast<size_t>(type);
  if (i < ProgressionBarArray.size()) currentProgressionBar = ProgressionBarArray[i];
  if (!currentProgressionBar) return;
  if (sf::Node* dots = currentProgressionBar->node()->Find("Dots")) DotParent = dots;
  // The main-menu variant keeps the bar hidden until play is pressed.
  const bool menuUp = atCreation || ScreenState::MenuShown();
  if (!Flags().isV114_MainMenuUI || !menuUp) sf::SetActiveIfPresent(currentProgressionBar, true);
}

void HUD_Manager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void HUD_Manager::Update() {
  const bool hide = FullScreenShown();
  if (hide != labelsHidden_) {
    labelsHidden_ = hide;
    ShowBaseLabels();
  }
  // The level-end screens hold the score and the title where the top row is:
  // the HUD steps back while one is up rather than showing through.
  if (sf::CanvasGroup* group = ScreenObj ? ScreenObj->GetComponent<sf::CanvasGroup>() : nullptr) {
    const bool behind = LevelEndShown();
    group->alpha = behind ? 0.0f : 1.0f;
    group->blocksRaycasts = !behind;
  }
  // The hint has done its job with the first hold that shoots.
  if (HoldHintObj && HoldHintObj->activeSelf() && ShootingRequests::InputOpen() &&
      sf::Input::touchCount() > 0 && !sf::UI::IsPointerOverUI(sf::Input::GetTouch(0).fingerId)) {
    hasHeldOnce = true;
    ShowHoldHint(false);
  }
}

// ---- screen on and the main-menu variant ------------------------------------------

void HUD_Manager::EnableScreen(bool _isEnable) {
  sf::SetActiveIfPresent(ScreenObj, _isEnable);
  if (!_isEnable) return;
  // A language chosen since the last level shows from this one on.
  for (const auto& label : NearMissPool)
    if (label) label->wordText = LocalizationManager::Lookup("NEARMISS");
  if (FeverText) FeverText->text = LocalizationManager::Lookup("FEVER");
  if (!Flags().isV114_MainMenuUI) return;
  if (NewUILevelNumberText) {
    NewUILevelNumberText->text = LocalizationManager::Lookup("LEVEL") + " " + std::to_string(Level());
    // A world map under the menu names the level beside its base; one label
    // is enough.
    const bool mapNamesIt = Flags().isV112_MapScreen_AsMainMenu;
    if (sf::Node* panel = NewUILevelNumberText->node()->parent()) panel->SetActive(!mapNamesIt);
  }
  sf::SetActiveIfPresent(currentProgressionBar, false);
  if (currentProgressionBar) sf::SetActiveIfPresent(currentProgressionBar->LevelText, false);
  sf::SetActiveIfPresent(scoreText, false);
  sf::SetActiveIfPresent(DotParent, false);
}

void HUD_Manager::PlayMenuBtn() {
  if (Flags().isV114_MainMenuUI) {
    if (NewUILevelNumberText)
      if (sf::Node* panel = NewUILevelNumberText->node()->parent()) panel->SetActive(false);
    sf::SetActiveIfPresent(currentProgressionBar, true);
    if (currentProgressionBar) sf::SetActiveIfPresent(currentProgressionBar->LevelText, true);
    sf::SetActiveIfPresent(scoreText, true);
    sf::SetActiveIfPresent(DotParent, true);
  }
  EnableSkipLevelButton(true);
}

void HUD_Manager::CreateDots() {
  if (currentProgressionBar) currentProgressionBar->CreateDots();
  UpdateGemText();
}

void HUD_Manager::UpdateScoreText() {
  if (scoreText && Game()) WriteNumber(scoreText.get(), Game()->score);
}

// ---- hit counting ---------------------------------------------------------------

void HUD_Manager::SetHitCountValues() {
  LevelPlan* lm = Plan();
  int32_t h = 0, r = 0;
  if (lm) {
    const size_t c = static_cast<size_t>(lm->currentPatternNo);
    if (c < lm->HitValuesArray.size()) h = lm->HitValuesArray[c];
    if (c < lm->RewardHitValuesArray.size()) r = lm->RewardHitValuesArray[c];
  }
  hitCount = h + r;
  rewardHitCount = r;
  WriteNumber(hitCountText.get(), hitCount);
  ShowBaseLabels();
  if (currentProgressionBar) {
    currentProgressionBar->SetHitCountValues(h + r);
    currentProgressionBar->SetLevelText();
  }
}

void HUD_Manager::BallHit(int _decreaseNumber) {
  const int32_t before = hitCount;
  // Saturating: a count pushed past 32 bits stays at the end of the range.
  hitCount =
      static_cast<int32_t>(std::clamp<int64_t>(int64_t{before} - _decreaseNumber, INT32_MIN, INT32_MAX));
  UpdateHitText();
  // The last hit leaves nothing to count: the label goes with the tower.
  if (before > 0 && hitCount <= 0) ShowBaseLabels();
  GameState* gm = Game();
  // The tower is gone once the count reaches the reward's share. A multi-hit
  // fireball can jump over that value, so crossing it counts too.
  if (gm && before > rewardHitCount && hitCount <= rewardHitCount) FlowRequests::StopRings();
  if (gm && gm->is_BossLevelAtSubLevel && hitCount <= 0) FlowRequests::StopRings();
  if (currentProgressionBar) currentProgressionBar->BallHit(hitCount);
}

void HUD_Manager::SubLevelClear() {
  if (currentProgressionBar) currentProgressionBar->SubLevelClear();
}

void HUD_Manager::MainLevelClear() {
  if (currentProgressionBar) currentProgressionBar->MainLevelClear();
}

void HUD_Manager::UpdateHitText() { ShowHits(hitCount); }

void HUD_Manager::StartHitLabelAnim(int /*_tempHitNumb*/) {
  // Drops a step still waiting from an earlier run; otherwise two chains would advance the same
  // counter and the label would count too fast.
  CancelInvoke("HitLabelAnimStep");
  // The target is the live hitCount at this moment; the argument plays no part.
  finalHitNum = hitCount;
  hitAnimCounter = 0;
  HitLabelAnimStep();
}

void HUD_Manager::HitLabelAnimStep() {
  ShowHits(hitAnimCounter);
  // The steps share two seconds evenly: for 40 hits the label goes up by one every 0.05 seconds. A
  // target of zero or less shows 0 and stops here, so the division below never sees zero.
  if (hitAnimCounter < finalHitNum) {
    hitAnimCounter += 1;
    Invoke("HitLabelAnimStep", static_cast<double>(static_cast<float>(kHitLabelCountUpSeconds) /
                                                   static_cast<float>(finalHitNum)));
  }
}

// ---- labels on the bases ----------------------------------------------------------

sf::Text* HUD_Manager::CurrentBaseHitText() const {
  LevelPlan* lm = Plan();
  return lm ? RewardRequests::HitText(lm->currentPatternNo) : nullptr;
}

void HUD_Manager::ShowHits(int value) {
  sf::Text* label = CurrentBaseHitText();
  WriteNumber(label, value);
  // The count belongs on the base; the screen shows it only for a base without a label.
  if (hitCountText) {
    WriteNumber(hitCountText.get(), value);
    // Visibility depends on hitCount and not on the value being written, because the count-up
    // begins by writing 0 while there are still hits to make.
    hitCountText->node()->SetActive(!label && !labelsHidden_ && hitCount > 0);
  }
}

bool HUD_Manager::LevelEndShown() const { return ScreenState::LevelEndShown(); }

bool HUD_Manager::FullScreenShown() const {
  return ScreenState::MenuShown() || ScreenState::MapShown() || LevelEndShown();
}

void HUD_Manager::ShowBaseLabels() {
  LevelPlan* lm = Plan();
  const int bases = RewardRequests::BaseCount();
  if (bases < 0) return;
  const int current = lm ? lm->currentPatternNo : 0;
  for (int i = 0; i < bases; ++i) {
    // Bases further along would only show a stray 0 until the cannon gets there.
    // Once everything on the base is down, a "0" would only float over the reward.
    if (sf::Text* label = RewardRequests::HitText(i))
      label->node()->SetActive(i == current && !labelsHidden_ && hitCount > 0);
  }
  RewardRequests::ShowBossLevelLabels(labelsHidden_);
  if (hitCountText && (labelsHidden_ || hitCount <= 0)) hitCountText->node()->SetActive(false);
}

// ---- gems -------------------------------------------------------------------------

void HUD_Manager::UpdateGemText() { WriteNumber(gemText.get(), SavedKeys::Gem.Get()); }

void HUD_Manager::PunchGemLabel() {
  if (!GemIconObj) return;
  sf::Node* icon = GemIconObj.get();
  // Gems land 0.07 seconds apart while a punch lasts 0.24, so punches overlap. The running one is
  // stopped and the scale put back to one; otherwise the next would start from a half-grown icon
  // and return to that size.
  icon->DOKill();
  icon->SetLocalScale(sf::Vector3::one());
  icon->DOScale(kPunchScale, kPunchSeconds).SetEase(sf::Ease::OutSine).SetLoops(2, sf::LoopType::Yoyo);
}

void HUD_Manager::FlyGemsToLabel(sf::Vector3 worldFrom, int count) {
  sf::Camera* camera = sf::Camera::main();
  // The flight is only for show and the gem balance is not touched here, so leaving early costs
  // nothing but the animation.
  if (!camera || !GemIconObj || !ScreenObj) return;
  sf::Canvas* canvas = ScreenObj->GetComponent<sf::Canvas>();
  if (!canvas) return;
  const auto& device = sf::Engine::Get().device;
  const float w = static_cast<float>(device.screenWidth), h = static_cast<float>(device.screenHeight);
  const float s = canvas->scaleFactor();
  if (s <= 0) return;
  // Turns screen pixels into canvas units measured from the centre, with y pointing up. On a 1080
  // by 1920 screen at scale 2, pixel (810, 480) becomes (135, 240).
  const auto toCanvas = [&](float px, float py) {
    return sf::Vector3{(px - w * 0.5f) / s, (h * 0.5f - py) / s, 0};
  };
  const sf::Vector3 screen = camera->WorldToScreenPoint(worldFrom, device.screenWidth, device.screenHeight);
  if (screen.z <= 0) return;  // behind the camera
  const sf::Vector3 from = toCanvas(screen.x, screen.y);
  // The target is read from the icon at each call, since its place in pixels depends on the
  // screen's size and shape.
  const sf::Vector2 target = GemIconObj->GetComponent<sf::UIRect>()->ScreenCenter();
  const sf::Vector3 to = toCanvas(target.x, target.y);

  // A larger reward flies no more gems than the pool holds: with the nine built by BuildHudScreen,
  // a count of 20 sends nine. Zero or a negative count sends none.
  const int n = std::min(count, static_cast<int>(FlyingGemPool.size()));
  sf::Ref<HUD_Manager> self(this);
  for (int i = 0; i < n; ++i) {
    sf::Node* gem = FlyingGemPool[static_cast<size_t>(i)].get();
    if (!gem) continue;
    // A gem may still be on its way from an earlier call. Its old tweens have to stop before it is
    // placed at the new start.
    gem->DOKill();
    // A fan of gems around the chest, each on its own short delay.
    const float a = static_cast<float>(i) * 2.3999632f;  // golden angle, radians
    // The circle has a radius of 35 canvas units, half of kGemSpread. The first gem starts
    // directly to the right of the source, and each next one is turned about 137.5 degrees
    // further, so neighbours in time do not bunch up.
    const sf::Vector3 start = from + sf::Vector3{std::cos(a), std::sin(a), 0} * (kGemSpread * 0.5f);
    gem->SetLocalPosition(start);
    gem->SetLocalScale(sf::Vector3::one() * 0.4f);
    gem->SetActive(true);
    const float delay = kGemFlyStagger * static_cast<float>(i);
    gem->DOScale(1.0f, 0.2f).SetDelay(delay).SetEase(sf::Ease::OutBack);
    sf::Ref<sf::Node> ref(gem);
    // The move waits 0.15 seconds longer than the growth, so a gem pops up before it leaves. Gem i
    // lands at 0.07 * i + 0.75 seconds, which for the ninth (i = 8) is 1.31.
    gem->DOLocalMove(to, kGemFlySeconds)
        .SetDelay(delay + 0.15f)
        .SetEase(sf::Ease::InCubic)
        .OnComplete([self, ref] {
          // Switching the gem off returns it to the pool. Both handles are tested because the gem
          // or the HUD may be destroyed during the flight.
          if (ref) ref->SetActive(false);
          if (self) self->PunchGemLabel();
        });
  }
}

// ---- fever and fireball -----------------------------------------------------------

void HUD_Manager::SetFireBallBarObj(bool _isEnable) {
  sf::Node* bar = FireBallBarObj.get();
  if (!bar) return;
  // A slide-out that kept running would switch the bar off in its callback, even after a new
  // slide-in had started.
  bar->DOKill();
  const sf::Vector3 in = DefaultPosFireBallBtn + sf::Vector3{kFireBallBarSlide, 0, 0};
  if (_isEnable) {
    bar->SetActive(true);
    bar->SetLocalPosition(DefaultPosFireBallBtn);
    bar->DOLocalMove(in, kFireBallSlideSeconds).SetEase(sf::Ease::InOutSine);
  } else {
    // The slide-out starts from the fully open place, so a bar caught halfway in jumps there
    // first. It stays active until the move ends, or the slide would not be seen.
    bar->SetLocalPosition(in);
    sf::Ref<sf::Node> ref(bar);
    bar->DOLocalMove(DefaultPosFireBallBtn, kFireBallSlideSeconds)
        .SetEase(sf::Ease::InOutSine)
        .OnComplete([ref] {
          if (ref) ref->SetActive(false);
        });
  }
}

void HUD_Manager::ActivateFeverText(bool _isActivate) {
  sf::Text* label = FeverText.get();
  if (!label) return;
  sf::Node* n = label->node();
  // The pulse loops for ever: it must not outlive the label's time on screen.
  sf::DOTween::Kill(label);
  // The colour tween belongs to the label and the scale tween to its node, so each target needs
  // its own kill. The scale is then reset, because a pulse can be stopped at any size.
  n->DOKill();
  n->SetLocalScale(sf::Vector3::one());
  if (_isActivate) {
    label->color = FeverTextStartColor;
    label->DOColor(FeverTextEndColor, kFeverPulseSeconds).SetLoops(-1, sf::LoopType::Yoyo);
    // The curve set in BuildHudScreen rises from 0 to 1 and falls back to 0 within one loop, so
    // Restart repeats without a jump. A curve that ended elsewhere would snap at each restart. The
    // colour runs one way per loop and therefore uses Yoyo.
    n->DOScale(kFeverPulseScale, kFeverPulseSeconds)
        .SetEase(FeverAnimCurve)
        .SetLoops(-1, sf::LoopType::Restart);
  }
  n->SetActive(_isActivate);
}

// ---- near miss --------------------------------------------------------------------

void HUD_Manager::GenerateNearMissObj(float /*x*/, float /*y*/, float /*z*/, int _score) {
  // The position arguments are ignored: each label appears at kNearMissPos, whatever point the
  // caller passes.
  NearMissEffect* label = nullptr;
  if (!NearMissPool.empty()) {
    // The oldest label goes first; it has faded or is about to.
    nextNearMiss_ %= static_cast<int>(NearMissPool.size());
    label = NearMissPool[static_cast<size_t>(nextNearMiss_)].get();
    // The index may now equal the pool's size; the modulo at the next call brings it back to 0.
    // With six labels, the seventh near miss reuses the first label.
    nextNearMiss_ += 1;
  } else if (NearMissPrefab && ScreenObj) {
    label = sf::Instantiate(NearMissPrefab.get(), ScreenObj.get())->GetComponent<NearMissEffect>();
  }
  if (!label) return;
  sf::Node* n = label->node();
  n->SetActive(true);  // a pooled label is always on; a new copy wakes here
  // Moves the label to the end of its siblings so that it draws over the labels shown earlier, as
  // all of them share one position.
  n->SetAsLastSibling();
  n->SetLocalPosition(kNearMissPos);
  n->SetLocalScale(sf::Vector3::one());
  label->SetText(_score);
}

// ---- skip level -------------------------------------------------------------------

void HUD_Manager::EnableSkipLevelButton(bool _isEnable) {
  if (_isEnable && Level() == 1 && !hasHeldOnce) ShowHoldHint(true);
  if (!_isEnable) ShowHoldHint(false);
  if (_isEnable && pendingSkipReward) {
    CancelInvoke("ApplyPendingSkip");
    Invoke("ApplyPendingSkip", 0);  // after the caller has finished starting the attempt
  }
  if (!Flags().isV119_SkipLevelGamePlayBtn || !SkipLevelBtn) return;
  SkipLevelBtn->SetActive(_isEnable && sf::Services::Get().sdk.IsRewardedVideoAvailable());
}

void HUD_Manager::SkipLevelBtnClick() {
  sf::PublisherSdk& sdk = sf::Services::Get().sdk;
  // Availability is asked again, since the video may have gone since the button was shown.
  if (!sdk.IsRewardedVideoAvailable()) return;
  // The video can end long after this call, so the callback holds a handle it can test instead of
  // a bare this.
  sf::Ref<HUD_Manager> self(this);
  sdk.ShowRewardedVideo([self](bool ok) {
    if (self) self->RewardedVideoSuccessSkipLevel(ok);
  });
}

void HUD_Manager::RewardedVideoSuccessSkipLevel(bool _isSuccess) {
  if (!_isSuccess) return;
  GameState* gm = Game();
  LevelPlan* lm = Plan();
  if (!gm || !lm) return;
  // A video that closes after the attempt has ended (a fail, the cannon on
  // its way) cannot clear it now; the skip is kept for the next attempt.
  if (!gm->canAcceptCall) {
    if (gm->levelWon) {
      // Late for a level already won: kept, it would skip the next level unplayed.
      sf::Log::Info("Skip level earned after the level was won; nothing left to skip");
      return;
    }
    pendingSkipReward = true;
    sf::Log::Info("Skip level earned while no attempt is running; kept for the next one");
    return;
  }
  pendingSkipReward = false;
  lm->currentPatternNo = lm->subLevelCount;
  FlowRequests::DirectLevelClear();
}

void HUD_Manager::ApplyPendingSkip() {
  GameState* gm = Game();
  if (!pendingSkipReward || !gm || !gm->canAcceptCall) return;
  if (!ShootingRequests::InputOpen()) return;
  RewardedVideoSuccessSkipLevel(true);
}

// ---- hint -------------------------------------------------------------------------

void HUD_Manager::ShowHoldHint(bool on) {
  sf::Node* hint = HoldHintObj.get();
  // Nothing happens when the hint is already in the wanted state, so repeated calls do not restart
  // the finger's pulse.
  if (!hint || hint->activeSelf() == on) return;
  hint->SetActive(on);
  sf::Node* finger = hint->Find("Finger");
  if (!finger) return;
  // The press loops without end, so it is stopped on hiding as well as before a new start, and the
  // scale goes back to one.
  finger->DOKill();
  finger->SetLocalScale(sf::Vector3::one());
  if (on) finger->DOScale(0.86f, 0.45f).SetEase(sf::Ease::InOutSine).SetLoops(-1, sf::LoopType::Yoyo);
}

// ---- reflection -------------------------------------------------------------------

void HUD_Manager::Reflect(sf::Reflector& r) {
  r.Field("hitCount", hitCount);
  r.Field("rewardHitCount", rewardHitCount);
  r.Field("scoreText", scoreText);
  r.Field("gemText", gemText);
  r.Field("FeverText", FeverText);
  r.Field("DotParent", DotParent);
  r.Field("FireBallBarObj", FireBallBarObj);
  r.Field("DefaultPosFireBallBtn", DefaultPosFireBallBtn);
  r.Field("NearMissPrefab", NearMissPrefab);
  r.Field("FeverTextStartColor", FeverTextStartColor);
  r.Field("FeverTextEndColor", FeverTextEndColor);
  r.Field("NewUILevelNumberText", NewUILevelNumberText);
  r.Field("ProgressionBarArray", ProgressionBarArray);
  r.Field("currentProgressionBar", currentProgressionBar);
  r.Field("SkipLevelBtn", SkipLevelBtn);
  r.Field("finalHitNum", finalHitNum);
  r.Field("hitAnimCounter", hitAnimCounter);
  r.Field("ScreenObj", ScreenObj);
  r.Field("hitCountText", hitCountText);
  r.Field("HoldHintObj", HoldHintObj);
  r.Field("GemIconObj", GemIconObj);
  r.Field("NearMissPool", NearMissPool);
  r.Field("hasHeldOnce", hasHeldOnce);
  r.Field("pendingSkipReward", pendingSkipReward);
  // The quotes tell an empty text apart from a missing label, which reads as null.
  r.Computed("scoreText.text",
             [this] { return scoreText ? '"' + scoreText->text + '"' : std::string("null"); });
  r.Computed("gemText.text", [this] { return gemText ? '"' + gemText->text + '"' : std::string("null"); });
  r.Call("EnableScreen", [this](const sf::CallArgs& a) { EnableScreen(a.Bool(0)); });
  r.Call("CreateDots", [this] { CreateDots(); });
  r.Call("UpdateScoreText", [this] { UpdateScoreText(); });
  r.Call("SetHitCountValues", [this] { SetHitCountValues(); });
  r.Call("BallHit", [this](const sf::CallArgs& a) { BallHit(a.Int(0)); });
  r.Call("GetHitCount", [this] { GetHitCount(); });
  r.Call("SubLevelClear", [this] { SubLevelClear(); });
  r.Call("MainLevelClear", [this] { MainLevelClear(); });
  r.Call("UpdateHitText", [this] { UpdateHitText(); });
  r.Call("StartHitLabelAnim", [this](const sf::CallArgs& a) { StartHitLabelAnim(a.Int(0)); });
  r.Call("HitLabelAnimStep", [this] { HitLabelAnimStep(); });
  r.Call("PlayMenuBtn", [this] { PlayMenuBtn(); });
  r.Call("UpdateGemText", [this] { UpdateGemText(); });
  r.Call("EnableSkipLevelButton", [this](const sf::CallArgs& a) { EnableSkipLevelButton(a.Bool(0)); });
  r.Call("SetFireBallBarObj", [this](const sf::CallArgs& a) { SetFireBallBarObj(a.Bool(0)); });
  r.Call("GenerateNearMissObj", [this](const sf::CallArgs& a) {
    GenerateNearMissObj(a.Float(0), a.Float(1), a.Float(2), a.Int(3));
  });
  r.Call("ActivateFeverText", [this](const sf::CallArgs& a) { ActivateFeverText(a.Bool(0)); });
  r.Call("SkipLevelBtnClick", [this] { SkipLevelBtnClick(); });
  r.Call("RewardedVideoSuccessSkipLevel",
         [this](const sf::CallArgs& a) { RewardedVideoSuccessSkipLevel(a.Bool(0)); });
  r.Call("ApplyPendingSkip", [this] { ApplyPendingSkip(); });
  // A newly chosen bar has not been given its dots or counts, so both are filled in after the
  // choice. SetHitCountValues also puts hitCount back to the full count of the current sub-level.
  r.Call("ChooseProgressionBar", [this] {
    ChooseProgressionBar(false);
    CreateDots();
    SetHitCountValues();
  });
}
