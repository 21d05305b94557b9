// Head-up display of a level: the hits still needed (on the current base's
// label), the score, the gem balance, the progression bar, the near-miss
// label, the fever label, the slide-in fireball bar, the skip-level button
// paid for by a rewarded video, and a "hold to fire" hint for a first level.
//
// Hit counting: at every sub-level hitCount = tower hits + reward hits and
// rewardHitCount = reward hits. Each ball hit lowers hitCount; when it comes
// down to rewardHitCount the tower is gone and the rings are stopped
// (GameManager.StopRings), and on a boss sub-level (no tower) the same
// happens when it reaches 0. When a tower has risen, the base's label counts
// up from 0 to the total in two seconds (a step every 2 / total s).
//
// The bar in use is picked once at creation from the bar flags (A, B, C, E,
// F, else Default). Only the current base shows its hit label; every base
// label hides while a full-screen screen (menu, map, level end, continue) is
// up. The screen content is built by BuildHudScreen (hud_content.h) when the
// scene has not authored it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/node.h"
#include "engine/tween/animation_curve.h"
#include "presentation/near_miss_effect.h"
#include "presentation/progression_bar.h"

namespace sf {
class Text;
class Image;
}  // namespace sf

class HUD_Manager : public sf::Behaviour<HUD_Manager> {
 public:
  static HUD_Manager* instance;                   // first one created wins; cleared when it is destroyed
  static constexpr float kFireBallBarSlide = 66;  // canvas units the fireball bar slides in by

  const char* TypeName() const override { return "HUD_Manager"; }
  void Awake() override;
  void Update() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  int32_t hitCount = 0;        // hits still needed in this sub-level, the reward's included
  int32_t rewardHitCount = 0;  // the reward object's share of hitCount
  sf::Ref<sf::Text> scoreText;
  sf::Ref<sf::Text> gemText;
  sf::Ref<sf::Text> FeverText;
  sf::Ref<sf::Node> DotParent;
  sf::Ref<sf::Node> FireBallBarObj;
  sf::Vector3 DefaultPosFireBallBtn;
  sf::Ref<sf::Node> NearMissPrefab;
  sf::Color FeverTextStartColor = sf::Color::white();
  sf::Color FeverTextEndColor = sf::Color::white();
  sf::AnimationCurve FeverAnimCurve;
  sf::Ref<sf::Text> NewUILevelNumberText;
  std::vector<sf::Ref<ProgressionBar>> ProgressionBarArray;
  sf::Ref<ProgressionBar> currentProgressionBar = nullptr;
  sf::Ref<sf::Node> SkipLevelBtn;
  int32_t finalHitNum = 0;     // count-up of the base's hit label: the total
  int32_t hitAnimCounter = 0;  // and the number shown now

  // The screen's own parts, beyond the fields above.
  sf::Ref<sf::Node> ScreenObj;     // the HUD's canvas
  sf::Ref<sf::Text> hitCountText;  // on-screen counter, only for a base without a label
  sf::Ref<sf::Node> HoldHintObj;   // "hold to fire" with a finger
  sf::Ref<sf::Node> GemIconObj;    // where flying gems land
  std::vector<sf::Ref<NearMissEffect>> NearMissPool;
  std::vector<sf::Ref<sf::Node>> FlyingGemPool;
  bool hasHeldOnce = false;        // the first hold of this run has happened (the hint is done)
  bool pendingSkipReward = false;  // a skip video earned while no attempt could take it

  void EnableScreen(bool _isEnable);
  void PlayMenuBtn();
  void CreateDots();
  void UpdateScoreText();
  void SetHitCountValues();
  void BallHit(int _decreaseNumber);
  int GetHitCount() const { return hitCount; }
  void SubLevelClear();
  void MainLevelClear();
  void UpdateHitText();
  void UpdateGemText();
  void StartHitLabelAnim(int _tempHitNumb);
  void EnableSkipLevelButton(bool _isEnable);
  void SetFireBallBarObj(bool _isEnable);
  void GenerateNearMissObj(float x, float y, float z, int _score);
  void ActivateFeverText(bool _isActivate);
  void SkipLevelBtnClick();
  void RewardedVideoSuccessSkipLevel(bool _isSuccess);

  // The bar in use from the bar flags (A, B, C, E, F, else Default); done at
  // creation, and again by the driver's ChooseProgressionBar (which then lays
  // the bar out for the current level) to look at another design.
  void ChooseProgressionBar(bool atCreation);
  // Up to `count` gems fly from the world point to the gem label.
  void FlyGemsToLabel(sf::Vector3 worldFrom, int count);

 private:
  void HitLabelAnimStep();
  void ApplyPendingSkip();
  sf::Text* CurrentBaseHitText() const;
  void ShowHits(int value);
  // Only the current base's label shows, and none behind a full-screen screen.
  void ShowBaseLabels();
  bool FullScreenShown() const;
  bool LevelEndShown() const;  // level clear or continue: the whole HUD fades out behind
  void ShowHoldHint(bool on);
  void PunchGemLabel();
  int nextNearMiss_ = 0;
  bool labelsHidden_ = false;
};
