// The record of every call the game makes on the platform services, read by
// tests and by the headless driver's `events` command.
//
// One event per line: a channel word, then the call and its arguments, all
// separated by single spaces. Control characters in arguments become '?', so
// an event is always exactly one line. Floats print in their shortest
// round-trip form (120, 59.5); booleans as true/false.
//
//   progression Start|Fail|Complete|Undefined NAME     analytics progression
//   design NAME [VALUE]                                analytics design event
//   sdk OnGameStarted
//   sdk OnGameFinished true|false SCORE
//   sdk TrackCustomEvent NAME
//   sdk ShowInterstitial [unavailable]
//   sdk ShowRewardedVideo [unavailable]
//   sdk RewardedVideoResult success|fail              when its callback is delivered
//   sdk ShowBanner [unavailable] | sdk HideBanner
//   sdk ShowCrossPromo | sdk HideCrossPromo
//   sdk ShowGDPRSettings
//   haptic Light|Medium|Heavy
//   social SignIn | social ReportScore LEADERBOARD SCORE | social ReportAchievement ID PERCENT
//   social ShowLeaderboard | social ShowAchievements | social LoadAchievements
//   url open URL | url refused URL
//
// Queries (availability, cohort, privacy applicability) and subscriptions
// change nothing and are not recorded.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace sf {

class ServiceEventLog {
 public:
  // Appends one event: channel and parts joined with single spaces.
  void Record(std::string_view channel, std::initializer_list<std::string_view> parts);
  void RecordParts(std::string_view channel, const std::vector<std::string>& parts);

  // Events recorded since the previous Drain, oldest first.
  std::vector<std::string> Drain();
  // Every event recorded (drained or not) since construction or Clear.
  const std::vector<std::string>& All() const { return events_; }
  void Clear();

  // Formatting shared by the services.
  static std::string Float(float value);
  static const char* Bool(bool value) { return value ? "true" : "false"; }

 private:
  template <class Parts>
  void Append(std::string_view channel, const Parts& parts);
  std::vector<std::string> events_;
  size_t drained_ = 0;
};

}  // namespace sf
