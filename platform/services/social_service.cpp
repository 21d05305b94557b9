/*
 * Records social requests in the event log and queues the answers for later. SignIn and
 * LoadAchievements append a closure to pending_ when given a callback, and Pump runs the queue in
 * request order, so no callback runs inside the request that asked for it.
 */
#include "platform/services/social_service.h"

#include <string>

namespace sf {

void LocalSocialService::SignIn(std::function<void(bool signedIn)> onResult) {
  log_.Record("social", {"SignIn"});
  if (onResult) pending_.push_back([cb = std::move(onResult)] { cb(false); });
}

void LocalSocialService::ReportScore(std::string_view leaderboardId, int64_t score) {
  log_.Record("social", {"ReportScore", leaderboardId, std::to_string(score)});
}

void LocalSocialService::ReportAchievement(std::string_view id, double percentCompleted) {
  log_.Record("social",
              {"ReportAchievement", id, ServiceEventLog::Float(static_cast<float>(percentCompleted))});
}

void LocalSocialService::ShowLeaderboard() { log_.Record("social", {"ShowLeaderboard"}); }

void LocalSocialService::ShowAchievements() { log_.Record("social", {"ShowAchievements"}); }

void LocalSocialService::LoadAchievements(
    std::function<void(const std::vector<AchievementRecord>&)> onLoaded) {
  log_.Record("social", {"LoadAchievements"});
  // The list is copied now: what was configured at the request is what loads.
  if (onLoaded) pending_.push_back([cb = std::move(onLoaded), records = achievements_] { cb(records); });
}

void LocalSocialService::Pump() {
  std::vector<std::function<void()>> due;
  // Swapping first lets a callback make a new request: its entry lands in the emptied pending_ and
  // waits for the next Pump instead of growing the vector being walked.
  due.swap(pending_);
  for (auto& call : due) call();
}

}  // namespace sf
