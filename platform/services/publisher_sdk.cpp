/*
 * Answers the game's publisher calls locally: show, hide and report calls are written to the event
 * log, and callbacks are queued in pending_ through Defer instead of being run in place. Pump runs
 * that queue and completes initialisation, so nothing is delivered without it. An available
 * rewarded video closes at once, is held open or goes to a presenter, and each route ends in
 * DeliverRewarded. Configure changes the answers from text and closes held videos.
 */
#include "platform/services/publisher_sdk.h"

namespace sf {

namespace {
// "sdk NAME ARGS… key=value…" with the properties after the fixed arguments.
void RecordWithProperties(ServiceEventLog& log, std::vector<std::string> parts,
                          const PublisherSdk::Properties& a, const PublisherSdk::Properties& b = {}) {
  // The pairs of a come before those of b, each in its given order; the pair "level" and "3" is
  // logged as level=3.
  for (const auto* props : {&a, &b})
    for (const auto& [key, value] : *props) parts.push_back(key + "=" + value);
  log.RecordParts("sdk", parts);
}
}  // namespace

void LocalPublisherSdk::Initialize() {
  // A repeated call changes nothing, so initialisation finishes once, in the first Pump after the
  // first call.
  if (state_ == State::NotStarted) state_ = State::Initializing;
}

void LocalPublisherSdk::SubscribeOnInitFinishedEvent(InitFinishedHandler handler) {
  if (!handler) return;
  if (state_ == State::Ready) {
    Defer([h = std::move(handler)] { h(true); });
  } else {
    waitingForInit_.push_back(std::move(handler));
  }
}

void LocalPublisherSdk::OnGameStarted() { log_.Record("sdk", {"OnGameStarted"}); }

void LocalPublisherSdk::OnGameFinished(bool levelComplete, float score, const Properties& eventProperties,
                                       const Properties& eventContextProperties) {
  RecordWithProperties(
      log_, {"OnGameFinished", ServiceEventLog::Bool(levelComplete), ServiceEventLog::Float(score)},
      eventProperties, eventContextProperties);
}

void LocalPublisherSdk::TrackCustomEvent(std::string_view name, const Properties& properties) {
  RecordWithProperties(log_, {"TrackCustomEvent", std::string(name)}, properties);
}

void LocalPublisherSdk::ShowInterstitial(std::function<void()> onComplete, bool, std::string_view) {
  if (!interstitialAvailable_) {
    log_.Record("sdk", {"ShowInterstitial", "unavailable"});
    // onComplete is dropped without being called, so a caller that waits for it must check
    // IsInterstitialAvailable first.
    return;
  }
  log_.Record("sdk", {"ShowInterstitial"});
  if (onComplete) Defer(std::move(onComplete));
}

void LocalPublisherSdk::DeliverRewarded(std::function<void(bool)> onComplete, bool earned) {
  // The result is logged when it is delivered, not when the video closes, and is logged even if
  // onComplete is empty.
  Defer([this, cb = std::move(onComplete), earned] {
    log_.Record("sdk", {"RewardedVideoResult", earned ? "success" : "fail"});
    if (cb) cb(earned);
  });
}

void LocalPublisherSdk::ShowRewardedVideo(std::function<void(bool success)> onComplete, std::string_view) {
  if (!rewardedAvailable_) {
    log_.Record("sdk", {"ShowRewardedVideo", "unavailable"});
    // Unlike an interstitial, an unavailable video still reports back, with false, on the next
    // pump.
    DeliverRewarded(std::move(onComplete), false);
    return;
  }
  log_.Record("sdk", {"ShowRewardedVideo"});
  // An installed presenter wins over the late setting, so videos are held in openVideos_ only when
  // there is none.
  if (rewardedLate_ && !presenter_) {
    openVideos_.push_back(std::move(onComplete));
    return;
  }
  if (!presenter_) {
    DeliverRewarded(std::move(onComplete), rewardedSuccess_);
    return;
  }
  // The presenter may call finish late, or more than once: only the first
  // call counts, so the game hears exactly one result.
  // A finish arriving after this SDK is gone is dropped.
  auto done = std::make_shared<bool>(false);
  // The finish function may be copied, so the flag and the callback are shared: every copy sees
  // the same done and the callback is moved out once.
  auto cb = std::make_shared<std::function<void(bool)>>(std::move(onComplete));
  std::weak_ptr<int> alive = alive_;
  presenter_([this, alive, done, cb](bool earned) {
    // The captured this may be used only after the expired check, since alive_ is destroyed with
    // the SDK; done is owned by the lambda and stays readable.
    if (*done || alive.expired()) return;
    *done = true;
    DeliverRewarded(std::move(*cb), earned);
  });
}

void LocalPublisherSdk::ShowBanner(std::function<void(float height)> onDisplayed) {
  if (!bannerAvailable_) {
    log_.Record("sdk", {"ShowBanner", "unavailable"});
    return;
  }
  log_.Record("sdk", {"ShowBanner"});
  bannerShown_ = true;
  if (onDisplayed) Defer([cb = std::move(onDisplayed)] { cb(0.0f); });
}

void LocalPublisherSdk::HideBanner() {
  log_.Record("sdk", {"HideBanner"});
  bannerShown_ = false;
}

void LocalPublisherSdk::ShowCrossPromo() {
  log_.Record("sdk", {"ShowCrossPromo"});
  crossPromoShown_ = true;
}

void LocalPublisherSdk::HideCrossPromo() {
  log_.Record("sdk", {"HideCrossPromo"});
  crossPromoShown_ = false;
}

void LocalPublisherSdk::RequestGdprApplicability(std::function<void(bool applies)> onResult) {
  // Answered at delivery time, so a setting changed before the next frame counts.
  if (onResult) Defer([this, cb = std::move(onResult)] { cb(gdprApplies_); });
}

void LocalPublisherSdk::ShowGDPRSettings(std::function<void()> onClosed) {
  log_.Record("sdk", {"ShowGDPRSettings"});
  if (onClosed) Defer(std::move(onClosed));
}

void LocalPublisherSdk::Pump() {
  // The queue is swapped out because a callback may push to pending_, and growing a vector while
  // looping over it would invalidate the loop.
  std::vector<std::function<void()>> due;
  due.swap(pending_);
  if (state_ == State::Initializing) {
    // Ready is set before the handlers run, so IsInitialized is already true inside them and a
    // subscription made there is deferred, not added to the waiting list. Handlers run after
    // callbacks that were already queued.
    state_ = State::Ready;
    for (auto& h : waitingForInit_) due.push_back([h = std::move(h)] { h(true); });
    waitingForInit_.clear();
  }
  // Calls made by these callbacks are queued for the next pump.
  for (auto& call : due) call();
}

std::string LocalPublisherSdk::Configure(std::string_view setting) {
  // Splits at the first space only: "rewarded answer success" gives what "rewarded" and value
  // "answer success". Without a space the value is empty, which every branch refuses.
  auto space = setting.find(' ');
  std::string_view what = setting.substr(0, space);
  std::string_view value = space == std::string_view::npos ? std::string_view{} : setting.substr(space + 1);
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  auto bad = [&] { return "bad sdk setting '" + std::string(setting) + "'"; };
  if (what == "rewarded") {
    if (value == "available" || value == "unavailable") {
      rewardedAvailable_ = value == "available";
    } else if (value == "success" || value == "fail") {
      // Read when a video is shown, so a change does not touch results already queued.
      rewardedSuccess_ = value == "success";
    } else if (value == "late" || value == "prompt") {
      rewardedLate_ = value == "late";
    } else if (value == "answer success" || value == "answer fail") {
      if (openVideos_.empty()) return bad() + ": no rewarded video is open";
      std::function<void(bool)> oldest = std::move(openVideos_.front());
      openVideos_.erase(openVideos_.begin());
      // The answer itself decides the result here; rewardedSuccess_ plays no part.
      DeliverRewarded(std::move(oldest), value == "answer success");
    } else {
      return bad() + ": expected available, unavailable, success, fail, late, prompt or answer success|fail";
    }
  } else if (what == "interstitial" || what == "banner") {
    if (value != "available" && value != "unavailable") return bad() + ": expected available or unavailable";
    (what == "banner" ? bannerAvailable_ : interstitialAvailable_) = value == "available";
  } else if (what == "cohort") {
    // "cohort a b" is refused and leaves the cohort as it was.
    if (value.empty() || value.find(' ') != std::string_view::npos)
      return bad() + ": expected one cohort name";
    cohort_ = std::string(value);
  } else if (what == "gdpr") {
    if (value != "applies" && value != "not") return bad() + ": expected applies or not";
    gdprApplies_ = value == "applies";
  } else {
    return bad() + ": expected rewarded, interstitial, banner, cohort or gdpr";
  }
  return {};
}

}  // namespace sf
