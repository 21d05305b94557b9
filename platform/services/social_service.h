// The social game service: sign-in, leaderboard scores and achievements.
//
// LocalSocialService has no service behind it: sign-in, score and achievement
// reports and the service's own screens only record the call; sign-in reports
// "not signed in"; achievements load as the configured list (empty unless a
// test sets one). Callbacks are delivered by Pump() on the next frame.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/event_log.h"

namespace sf {

struct AchievementRecord {
  std::string id{};
  double percentCompleted = 0.0;  // 0 … 100
  bool completed = false;
  int64_t lastReported = 0;  // Unix seconds; 0 when never reported
};

class SocialService {
 public:
  virtual ~SocialService() = default;
  virtual void SignIn(std::function<void(bool signedIn)> onResult) = 0;
  virtual bool IsSignedIn() const = 0;
  virtual void ReportScore(std::string_view leaderboardId, int64_t score) = 0;
  virtual void ReportAchievement(std::string_view id, double percentCompleted) = 0;
  virtual void ShowLeaderboard() = 0;
  virtual void ShowAchievements() = 0;
  virtual void LoadAchievements(std::function<void(const std::vector<AchievementRecord>&)> onLoaded) = 0;
  virtual void Pump() = 0;
};

class LocalSocialService final : public SocialService {
 public:
  explicit LocalSocialService(ServiceEventLog& log) : log_(log) {}

  void SignIn(std::function<void(bool signedIn)> onResult) override;
  bool IsSignedIn() const override { return false; }
  void ReportScore(std::string_view leaderboardId, int64_t score) override;
  void ReportAchievement(std::string_view id, double percentCompleted) override;
  void ShowLeaderboard() override;
  void ShowAchievements() override;
  void LoadAchievements(std::function<void(const std::vector<AchievementRecord>&)> onLoaded) override;
  void Pump() override;

  // What LoadAchievements hands back from now on.
  void SetAchievements(std::vector<AchievementRecord> records) { achievements_ = std::move(records); }

 private:
  ServiceEventLog& log_;
  std::vector<AchievementRecord> achievements_;
  std::vector<std::function<void()>> pending_;
};

}  // namespace sf
