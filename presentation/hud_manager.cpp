#include "presentation/hud_manager.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/core/engine.h"
#include "engine/ui/canvas.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_rect.h"
#include "flow/game_manager.h"
#include "flow/level_manager.h"
#include "rewards/base_manager.h"

HUD_Manager* HUD_Manager::instance = nullptr;

namespace {

constexpr double kHitLabelCountUpSeconds = 2.0;

}  // namespace

void HUD_Manager::Awake() {
  if (!instance) instance = this;
  if (!ScreenObj) BuildScreen();
}

void HUD_Manager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

// A plain overlay until the HUD's screen is authored: the score under the top
// safe margin, and a large hit counter for bases that have no label of their own.
void HUD_Manager::BuildScreen() {
  sf::Node* canvas = sf::UI::CreateCanvas("HUD", 10);
  ScreenObj = canvas;
  const sf::Vector2 top{0.5f, 1.0f};

  sf::Node* hits =
      sf::UI::CreateNode("HitCountText", canvas,
                         {.anchorMin = top, .anchorMax = top, .position = {0, -330}, .size = {600, 160}});
  auto* hitsText = hits->AddComponent<sf::Text>();
  hitsText->fontSize = 140;
  hitsText->outlineWidth = 10;
  hitsText->text = std::to_string(0);
  hitCountText = hitsText;

  sf::Node* score = sf::UI::CreateNode(
      "ScoreText", canvas, {.anchorMin = top, .anchorMax = top, .position = {0, -200}, .size = {600, 80}});
  auto* scoreLabel = score->AddComponent<sf::Text>();
  scoreLabel->fontSize = 64;
  scoreLabel->outlineWidth = 6;
  scoreLabel->text = std::to_string(0);
  if (!scoreText) scoreText = scoreLabel;
}

void HUD_Manager::EnableScreen(bool _isEnable) {
  if (ScreenObj) ScreenObj->SetActive(_isEnable);
}

void HUD_Manager::CreateDots() {
  // not built yet: the progression bar designs
}

void HUD_Manager::UpdateScoreText() {
  if (scoreText && GameManager::instance) scoreText->text = std::to_string(GameManager::instance->score);
}

// ---- hit counting -------------------------------------------------------------

void HUD_Manager::SetHitCountValues() {
  LevelManager* lm = LevelManager::instance;
  int32_t h = 0, r = 0;
  if (lm) {
    const size_t c = static_cast<size_t>(lm->currentPatternNo);
    if (c < lm->HitValuesArray.size()) h = lm->HitValuesArray[c];
    if (c < lm->RewardHitValuesArray.size()) r = lm->RewardHitValuesArray[c];
  }
  hitCount = h + r;
  rewardHitCount = r;
  if (hitCountText) hitCountText->text = std::to_string(hitCount);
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
  GameManager* gm = GameManager::instance;
  // The tower is gone once the count reaches the reward's share. A multi-hit
  // fireball can jump over that value, so crossing it counts too.
  if (gm && before > rewardHitCount && hitCount <= rewardHitCount) gm->StopRings();
  if (gm && gm->is_BossLevelAtSubLevel && hitCount <= 0) gm->StopRings();
  if (currentProgressionBar) currentProgressionBar->BallHit(hitCount);
}

sf::Text* HUD_Manager::CurrentBaseHitText() const {
  BaseManager* bm = BaseManager::instance;
  LevelManager* lm = LevelManager::instance;
  if (!bm || !lm) return nullptr;
  const size_t i = static_cast<size_t>(lm->currentPatternNo);
  if (i >= bm->BaseArray.size() || !bm->BaseArray[i]) return nullptr;
  return bm->BaseArray[i]->HitText.get();
}

void HUD_Manager::ShowHits(int value) {
  const std::string text = std::to_string(value);
  sf::Text* label = CurrentBaseHitText();
  if (label) label->text = text;
  // The count belongs on the base; the screen shows it only for a base without a label.
  if (hitCountText) {
    hitCountText->text = text;
    hitCountText->node()->SetActive(!label);
  }
}

void HUD_Manager::UpdateHitText() { ShowHits(hitCount); }

void HUD_Manager::StartHitLabelAnim(int /*_tempHitNumb*/) {
  CancelInvoke("HitLabelAnimStep");
  finalHitNum = hitCount;
  hitAnimCounter = 0;
  HitLabelAnimStep();
}

void HUD_Manager::HitLabelAnimStep() {
  ShowHits(hitAnimCounter);
  if (hitAnimCounter < finalHitNum) {
    hitAnimCounter += 1;
    Invoke("HitLabelAnimStep", static_cast<double>(static_cast<float>(kHitLabelCountUpSeconds) /
                                                   static_cast<float>(finalHitNum)));
  }
}

// ---- still to come ------------------------------------------------------------

void HUD_Manager::PlayMenuBtn() {
  // Not built yet: the main-menu layout, swapping the level-number panel back for the bar.
  EnableSkipLevelButton(true);
}

void HUD_Manager::UpdateGemText() {
  // Not built yet: write the saved gem balance into the gem label.
}

void HUD_Manager::EnableSkipLevelButton(bool /*_isEnable*/) {
  // not built yet: the skip-level button
}

void HUD_Manager::SetFireBallBarObj(bool /*_isEnable*/) {
  // not built yet: the fireball bar
}

void HUD_Manager::GenerateNearMissObj(float /*x*/, float /*y*/, float /*z*/, int /*_score*/) {
  // not built yet: the near-miss label
}

void HUD_Manager::ActivateFeverText(bool /*_isActivate*/) {
  // not built yet: the fever label
}

void HUD_Manager::Reflect(sf::Reflector& r) {
  r.Field("hitCount", hitCount);
  r.Field("rewardHitCount", rewardHitCount);
  r.Field("scoreText", scoreText);
  r.Field("currentProgressionBar", currentProgressionBar);
  r.Field("finalHitNum", finalHitNum);
  r.Field("hitAnimCounter", hitAnimCounter);
  r.Field("ScreenObj", ScreenObj);
  r.Field("hitCountText", hitCountText);
  r.Call("EnableScreen", [this](const sf::CallArgs& a) { EnableScreen(a.Bool(0)); });
  r.Call("CreateDots", [this] { CreateDots(); });
  r.Call("UpdateScoreText", [this] { UpdateScoreText(); });
  r.Call("SetHitCountValues", [this] { SetHitCountValues(); });
  r.Call("BallHit", [this](const sf::CallArgs& a) { BallHit(a.Int(0)); });
  r.Call("GetHitCount", [this] { GetHitCount(); });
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
}
