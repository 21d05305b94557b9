// Continue screen, shown after a ball has hit an obstacle. A four-second
// countdown ring runs while the player may go on with the same attempt by
// watching a rewarded video or by spending one saved life ("Lives"), or give
// up, which rebuilds the same level from a score of 0.
//
//   shown ─(4 s, or no video to show)→ only the lives option left (with lives)
//         ─ video watched / life spent (0.1 s later) → GameManager.ContinueGame
//         ─ give up / video not watched → same level rebuilt, main menu
//
// The two options sit side by side in a scaled holder, at local x = ∓62 (one
// option: the video alone, centred at 1.3 scale).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/node.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text.h"

class CountinueScreen : public sf::Behaviour<CountinueScreen> {
 public:
  static CountinueScreen* instance;  // first one created wins; cleared when it is destroyed

  // Seconds of the countdown ring.
  static constexpr float kCountdownSeconds = 4.0f;
  // Seconds between spending a life and the attempt going on.
  static constexpr double kLivesContinueDelay = 0.1;

  const char* TypeName() const override { return "CountinueScreen"; }
  void Awake() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  sf::Ref<sf::Image> CircleFill;              // countdown ring; fill 1 = full, 0 = empty
  std::vector<sf::Ref<sf::Image>> HeartIcon;  // pulse while the screen is open
  sf::Ref<sf::Node> VideoAdObj;               // continue by watching a rewarded video
  sf::Ref<sf::Node> LivesObj;                 // continue by spending a saved life
  sf::Ref<sf::Node> CloseBtnObj;              // give up; pulses when it is the only way on
  sf::Ref<sf::Node> UseLivesObj;              // inner part of LivesObj, shown with at least one life
  sf::Ref<sf::Text> HeartText;                // saved lives
  sf::Ref<sf::Text> UseText;                  // caption of the lives option
  sf::Ref<sf::Text> scoreText;
  sf::Ref<sf::Text> BestScoreText;
  // Why the attempt failed when no obstacle was hit ("OUT OF BALLS!"); shown
  // only for such a fail.
  sf::Ref<sf::Text> ReasonText;
  bool outOfBalls = false;  // the attempt's supply ran out with hits left; cleared as the screen closes

  sf::Ref<sf::Node> CanvasObj;  // the screen's canvas: shown = active

  void EnablePopup(bool _isEnable);
  void SetIcons(bool _isFromEnable);
  void CountinueBtnClick();
  void CountinueLivesBtnClick();
  void FillComplete();
  void AdShowSuccess(bool _isSuccess);
  void ContinueGame();
  void CloseBtn();
  bool IsShown() const;
  // A life was spent and the attempt resumes in a moment.
  bool ContinuePending() const { return continuePending_; }

 private:
  // Loops a grow-and-shrink on the give-up button while the screen is open.
  void PulseGiveUp();

  // A video or a spent life is on its way to continuing the attempt: further
  // presses of either option are ignored until the screen is shown again, so
  // one fail is never continued twice.
  bool continuePending_ = false;
};

// Builds the continue screen's canvas under the scene's CountinueScreen node.
void BuildCountinueScreen();
