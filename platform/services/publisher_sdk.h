// The publisher SDK: initialisation, game-started / game-finished reports,
// custom events, the player's cohort, interstitial / rewarded-video / banner
// advertisements, the cross-promotion view and privacy consent.
//
// LocalPublisherSdk stands in for it. Nothing is shown on screen; every
// callback is delivered by Pump() (once per frame, from the app) on the frame
// after the call that asked for it, never from inside that call, so game code
// never re-enters itself. What it answers is configurable (tests, the headless
// driver's `sdk …` lines):
//   rewarded videos  available by default, and succeed by default; "late"
//                    keeps each video open (the game runs on) until an
//                    "answer" closes the oldest open one
//   interstitials    available by default; the completion callback runs only
//                    when one is "shown"
//   banner           available by default; its callback gets height 0
//   cohort           "default"
//   privacy rules    do not apply by default
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/services/event_log.h"

namespace sf {

class PublisherSdk {
 public:
  using Properties = std::vector<std::pair<std::string, std::string>>;
  using InitFinishedHandler = std::function<void(bool success)>;

  virtual ~PublisherSdk() = default;

  // Starts the SDK; subscribers are told once it has finished.
  virtual void Initialize() = 0;
  virtual bool IsInitialized() const = 0;
  // Each subscription is called exactly once: when initialisation finishes,
  // or, subscribed after that, on the next pump.
  virtual void SubscribeOnInitFinishedEvent(InitFinishedHandler handler) = 0;

  virtual void OnGameStarted() = 0;
  virtual void OnGameFinished(bool levelComplete, float score, const Properties& eventProperties = {},
                              const Properties& eventContextProperties = {}) = 0;
  virtual void TrackCustomEvent(std::string_view name, const Properties& properties = {}) = 0;
  virtual std::string GetPlayerCohort() const = 0;

  virtual bool IsInterstitialAvailable() const = 0;
  virtual void ShowInterstitial(std::function<void()> onComplete, bool ignoreConditions = false,
                                std::string_view interstitialType = {}) = 0;

  virtual bool IsRewardedVideoAvailable() const = 0;
  // onComplete is called exactly once after the video closes, true only when
  // the reward was earned.
  virtual void ShowRewardedVideo(std::function<void(bool success)> onComplete,
                                 std::string_view rewardedType = {}) = 0;

  virtual bool IsBannerAvailable() const = 0;
  virtual void ShowBanner(std::function<void(float height)> onDisplayed) = 0;
  virtual void HideBanner() = 0;

  virtual void ShowCrossPromo() = 0;
  virtual void HideCrossPromo() = 0;

  // Calls back once: true when privacy rules apply to the player.
  virtual void RequestGdprApplicability(std::function<void(bool applies)> onResult) = 0;
  // Opens the privacy screen; onClosed runs when it closes.
  virtual void ShowGDPRSettings(std::function<void()> onClosed) = 0;

  // Delivers the callbacks due; call once per frame.
  virtual void Pump() = 0;
};

class LocalPublisherSdk final : public PublisherSdk {
 public:
  // Something that shows a rewarded video (e.g. a reward card) and calls
  // `finish(earned)` when the player closes it. Without one, a video closes
  // at once with the configured result.
  using RewardedPresenter = std::function<void(std::function<void(bool earned)> finish)>;

  explicit LocalPublisherSdk(ServiceEventLog& log) : log_(log) {}

  void Initialize() override;
  bool IsInitialized() const override { return state_ == State::Ready; }
  void SubscribeOnInitFinishedEvent(InitFinishedHandler handler) override;
  void OnGameStarted() override;
  void OnGameFinished(bool levelComplete, float score, const Properties& eventProperties = {},
                      const Properties& eventContextProperties = {}) override;
  void TrackCustomEvent(std::string_view name, const Properties& properties = {}) override;
  std::string GetPlayerCohort() const override { return cohort_; }
  bool IsInterstitialAvailable() const override { return interstitialAvailable_; }
  void ShowInterstitial(std::function<void()> onComplete, bool ignoreConditions = false,
                        std::string_view interstitialType = {}) override;
  bool IsRewardedVideoAvailable() const override { return rewardedAvailable_; }
  void ShowRewardedVideo(std::function<void(bool success)> onComplete,
                         std::string_view rewardedType = {}) override;
  bool IsBannerAvailable() const override { return bannerAvailable_; }
  void ShowBanner(std::function<void(float height)> onDisplayed) override;
  void HideBanner() override;
  void ShowCrossPromo() override;
  void HideCrossPromo() override;
  void RequestGdprApplicability(std::function<void(bool applies)> onResult) override;
  void ShowGDPRSettings(std::function<void()> onClosed) override;
  void Pump() override;

  // ---- configuration ----
  void SetRewardedAvailable(bool available) { rewardedAvailable_ = available; }
  void SetRewardedSuccess(bool success) { rewardedSuccess_ = success; }
  void SetInterstitialAvailable(bool available) { interstitialAvailable_ = available; }
  void SetBannerAvailable(bool available) { bannerAvailable_ = available; }
  void SetCohort(std::string cohort) { cohort_ = std::move(cohort); }
  void SetGdprApplies(bool applies) { gdprApplies_ = applies; }
  void SetRewardedPresenter(RewardedPresenter presenter) { presenter_ = std::move(presenter); }

  // The words after `sdk` in a driver line: "rewarded available|unavailable|
  // success|fail|late|prompt", "rewarded answer success|fail" (closes the
  // oldest open video with that result; its callback lands on the next pump),
  // "interstitial available|unavailable", "banner available|unavailable",
  // "cohort NAME", "gdpr applies|not". Returns an empty string when applied,
  // otherwise what is wrong.
  std::string Configure(std::string_view setting);

  // ---- state, for tests and the driver ----
  bool BannerShown() const { return bannerShown_; }
  bool CrossPromoShown() const { return crossPromoShown_; }
  bool GdprApplies() const { return gdprApplies_; }
  bool RewardedSuccess() const { return rewardedSuccess_; }
  size_t PendingCallbacks() const { return pending_.size(); }
  // Videos shown while "late" that no "answer" has closed yet.
  size_t OpenRewardedVideos() const { return openVideos_.size(); }

 private:
  enum class State { NotStarted, Initializing, Ready };

  void Defer(std::function<void()> call) { pending_.push_back(std::move(call)); }
  void DeliverRewarded(std::function<void(bool)> onComplete, bool earned);

  ServiceEventLog& log_;
  State state_ = State::NotStarted;
  std::vector<InitFinishedHandler> waitingForInit_;
  std::vector<std::function<void()>> pending_;  // run by the next Pump, in order
  RewardedPresenter presenter_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // watched by presenter callbacks
  std::string cohort_ = "default";
  bool rewardedAvailable_ = true;
  bool rewardedSuccess_ = true;
  bool rewardedLate_ = false;
  std::vector<std::function<void(bool)>> openVideos_;  // oldest first
  bool interstitialAvailable_ = true;
  bool bannerAvailable_ = true;
  bool gdprApplies_ = false;
  bool bannerShown_ = false;
  bool crossPromoShown_ = false;
};

}  // namespace sf
