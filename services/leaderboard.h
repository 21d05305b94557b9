// Achievements and the level leaderboard: the game's facade over the social
// game service (platform/services/social_service.h).
//
// The flow posts the level reached when the level-clear screen shows; the
// menu's leaderboard button opens the service's board. Completed achievements
// the service reports are mirrored into the integrity-checked store, each
// under "Achievement_" + its id so that no service id can land on one of the
// game's own keys ("Gem", "CurrentLevel") or on a digest beside them; ids
// that are not plain names (letters, digits, "_", "-", ".", at most 64) or
// that end like the store's digest keys are refused with a log line.
//
// isLoginInGameCenter says what the service answered to the sign-in at start
// (false until it answers, and false when it does not sign in).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/node.h"
#include "platform/services/social_service.h"

class Leaderboard : public sf::Behaviour<Leaderboard> {
 public:
  static Leaderboard* instance;  // first one created wins; cleared when it is destroyed

  const char* TypeName() const override { return "Leaderboard"; }
  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  void Reflect(sf::Reflector& r) override;

  bool isLoginInGameCenter = false;

  void AuthenticateUser();  // asks the service to sign in; 1 s after start
  void SendScoreLeaderboard(int score);
  void ShowLeaderboard();
  void ShowAchivement();
  void ResetAchievements();
  void ReportAchievement(bool isScoreBased, int score, int gameplay);
  void LoadAchievements();
  void SuccessAchievement(bool isSuccess);
  void ResetSuccess(bool isSuccess);
  // The service's records arrived: completed ones are stored as 1.
  void MirrorAchievements(const std::vector<sf::AchievementRecord>& records);

  static std::string GetIphoneAchievementIDByScore(int number);
  static std::string GetIphoneAchievementIDByGamePlay(int number);
  // The service-issued id of achievement 1 … 30 (configuration); "" otherwise.
  std::string GetAndroidAchievementID(int number) const;
  // Reads the 30 ids, {"androidAchievementIds": [...]}. On a bad file the ids
  // stay as they were and *error names the file and the entry.
  bool LoadAchievementIds(const std::string& path, std::string* error);
  std::vector<std::string> androidAchievementIds;  // achievement 1 at index 0
  // The integrity-store key of an achievement id, "" when the id is refused.
  static std::string AchievementKey(std::string_view id);
};
