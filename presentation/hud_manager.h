// Head-up display: the hits still needed (on the current base's label; on
// screen only for a base without one), the score, and the hooks of the
// progression bar.
//
// Hit counting: at every sub-level hitCount = tower hits + reward hits and
// rewardHitCount = reward hits. Each ball hit lowers hitCount; when it comes
// down to rewardHitCount the tower is gone and the rings are stopped
// (GameManager.StopRings), and on a boss sub-level (no tower) the same
// happens when it reaches 0. When a tower has risen, the base's label counts
// up from 0 to the total in two seconds.
//
// Still to come: the progression bar designs, gems, fever label, fireball
// bar, near-miss label and the skip-level button (their operations are here
// and do nothing yet).
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/node.h"
#include "presentation/progression_bar.h"

namespace sf {
class Text;
}

class HUD_Manager : public sf::Behaviour<HUD_Manager> {
 public:
  static HUD_Manager* instance;  // first one created wins; cleared when it is destroyed

  const char* TypeName() const override { return "HUD_Manager"; }
  void Awake() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  int32_t hitCount = 0;        // hits still needed in this sub-level, the reward's included
  int32_t rewardHitCount = 0;  // the reward object's share of hitCount
  sf::Ref<sf::Text> scoreText;
  sf::Ref<ProgressionBar> currentProgressionBar = nullptr;
  int32_t finalHitNum = 0;     // count-up of the base's hit label: the total
  int32_t hitAnimCounter = 0;  // and the number shown now

  // The screen's root and the on-screen hit counter (built at creation when
  // the scene has not authored them).
  sf::Ref<sf::Node> ScreenObj;
  sf::Ref<sf::Text> hitCountText;

  void EnableScreen(bool _isEnable);
  void PlayMenuBtn();
  void CreateDots();
  void UpdateScoreText();
  void SetHitCountValues();
  void BallHit(int _decreaseNumber);
  int GetHitCount() const { return hitCount; }
  void UpdateHitText();
  void UpdateGemText();
  void StartHitLabelAnim(int _tempHitNumb);
  void EnableSkipLevelButton(bool _isEnable);
  void SetFireBallBarObj(bool _isEnable);
  void GenerateNearMissObj(float x, float y, float z, int _score);
  void ActivateFeverText(bool _isActivate);

 private:
  // One step of the count-up; repeats itself by a timer.
  void HitLabelAnimStep();
  // The current base's hit label, or nullptr.
  sf::Text* CurrentBaseHitText() const;
  // Writes a count into the base's label (or, without one, the screen's).
  void ShowHits(int value);
  void BuildScreen();
};
