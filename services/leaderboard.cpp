/*
 * Connects the game to the platform's social service: sign-in, scores and achievements. After
 * start a delayed sign-in runs, and its success leads through SuccessAchievement and
 * LoadAchievements to MirrorAchievements, which records completed achievements in the integrity
 * store. In the other direction, ReportAchievement turns a score or a play count into a name from
 * the tables below and sends it. Service replies arrive in callbacks, which hold a Ref to the
 * component and check it before use.
 */
#include "services/leaderboard.h"

#include <array>
#include <utility>

#include "engine/content/json.h"
#include "engine/core/log.h"
#include "engine/store/integrity_prefs.h"
#include "platform/services/services.h"
#include "services/custom_idn.h"
#include "services/prefs_keys.h"

Leaderboard* Leaderboard::instance = nullptr;

namespace {

constexpr double kSignInDelay = 1.0;  // seconds after start
// The id file must hold exactly this many entries, or LoadAchievementIds rejects it whole.
constexpr int kAchievementCount = 30;
// Counted in bytes; it limits the ids accepted for storage and also how much of a refused id is
// logged.
constexpr size_t kMaxIdLength = 64;
constexpr std::string_view kAchievementPrefix = "Achievement_";

sf::SocialService& Social() { return sf::Services::Get().social; }

struct Threshold {
  int atLeast;
  const char* name;
};

// Rows must run from highest to lowest, because FirstReached stops at the first match: in rising
// order a score of 1000 would give "Zelkor_10". Keep the array size equal to the number of rows
// too, since a spare row would be zero-filled, match any number from 0 up and carry a null name.
constexpr std::array<Threshold, 11> kByScore = {{{1000, "Zelkor_1000"},
                                                 {750, "Zelkor_750"},
                                                 {500, "Zelkor_500"},
                                                 {300, "Zelkor_300"},
                                                 {200, "Zelkor_200"},
                                                 {150, "Zelkor_150"},
                                                 {100, "Zelkor_100"},
                                                 {60, "Zelkor_60"},
                                                 {40, "Zelkor_40"},
                                                 {20, "Zelkor_20"},
                                                 {10, "Zelkor_10"}}};
// Needs the same falling order as kByScore.
constexpr std::array<Threshold, 4> kByGamePlay = {
    {{200, "Played_200_Times"}, {100, "Played_100_Times"}, {50, "Played_50_Times"}, {10, "Played_10_Times"}}};

// Returns the name of the highest step reached: with kByScore, 120 fails at 150 and matches at
// 100, giving "Zelkor_100". A number below the last row, such as 9, gives "".
template <size_t N>
std::string FirstReached(const std::array<Threshold, N>& table, int number) {
  for (const Threshold& t : table)
    if (number >= t.atLeast) return t.name;
  return "";
}

}  // namespace

void Leaderboard::Awake() {
  if (!instance) instance = this;
  std::string error;
  // A failed load is logged and the component stays in use; with an empty id list
  // GetAndroidAchievementID answers "" for every number.
  if (!LoadAchievementIds(sf::ContentPath("config/achievements.json"), &error)) sf::Log::Error(error);
}

// Invoke takes the method's name as text, so the string must follow any rename of
// AuthenticateUser.
void Leaderboard::Start() { Invoke("AuthenticateUser", kSignInDelay); }

void Leaderboard::OnDestroy() {
  // A component that never became the registered one must not clear the pointer to the one that
  // did.
  if (instance == this) instance = nullptr;
}

// All or nothing: ids gather in a local vector and replace the member only once each has passed,
// so a rejected file leaves the previous list intact. On failure the message is written through
// error, which must not be null.
bool Leaderboard::LoadAchievementIds(const std::string& path, std::string* error) {
  try {
    nlohmann::json doc = sf::LoadJsonFile(path);
    sf::JsonReader root(doc, path);
    root.CheckFields({"androidAchievementIds"});
    sf::JsonReader list = root.Array("androidAchievementIds");
    if (list.Size() != kAchievementCount)
      list.Fail("expected " + std::to_string(kAchievementCount) + " ids, found " +
                std::to_string(list.Size()));
    std::vector<std::string> ids;
    for (const sf::JsonReader& id : list.Elements()) {
      std::string s = id.AsString();
      if (s.empty()) id.Fail("an achievement id must not be empty");
      ids.push_back(std::move(s));
    }
    androidAchievementIds = std::move(ids);
  } catch (const sf::ContentError& e) {
    *error = e.what();
    return false;
  }
  return true;
}

// ---- the service --------------------------------------------------------------

void Leaderboard::AuthenticateUser() {
  // The reply may come after this component is destroyed, so the callback holds a Ref and tests it
  // rather than capturing this.
  sf::Ref<Leaderboard> self(this);
  Social().SignIn([self](bool signedIn) {
    if (!self) return;
    // Stored for a refusal as well, so a failed later attempt turns the flag off again.
    self->isLoginInGameCenter = signedIn;
    if (signedIn) self->SuccessAchievement(true);
  });
}

void Leaderboard::SendScoreLeaderboard(int score) {
  // The choice depends on which id is filled in, not on the platform: the Google board is used
  // unless its id is empty.
  const std::string& board = Custom_IDN::LeaderboardID_Google.empty() ? Custom_IDN::LeaderboardID_IOS
                                                                      : Custom_IDN::LeaderboardID_Google;
  Social().ReportScore(board, score);
}

void Leaderboard::ShowLeaderboard() { Social().ShowLeaderboard(); }

void Leaderboard::ShowAchivement() { Social().ShowAchievements(); }

void Leaderboard::ResetAchievements() {
  // The service offers no reset; nothing to undo locally either.
}

// Only the number chosen by isScoreBased counts; the other is ignored. Just the highest step is
// reported: a score of 320 sends "Zelkor_300" and none of the lower names.
void Leaderboard::ReportAchievement(bool isScoreBased, int score, int gameplay) {
  const std::string name =
      isScoreBased ? GetIphoneAchievementIDByScore(score) : GetIphoneAchievementIDByGamePlay(gameplay);
  // Below the lowest step, 10 in both tables, there is nothing to report.
  if (name.empty()) return;
  Social().ReportAchievement(name, 100.0);
}

void Leaderboard::LoadAchievements() {
  sf::Ref<Leaderboard> self(this);
  Social().LoadAchievements([self](const std::vector<sf::AchievementRecord>& records) {
    if (self) self->MirrorAchievements(records);
  });
}

// Only ever adds marks: a record that is not completed is skipped, so a 1 stored earlier stays.
void Leaderboard::MirrorAchievements(const std::vector<sf::AchievementRecord>& records) {
  // Must be declared ahead of the loop so that every SetInt falls within its lifetime.
  SavedKeys::Change mirror;  // the service's answer is saved as one change
  for (const sf::AchievementRecord& r : records) {
    if (!r.completed) continue;
    const std::string key = AchievementKey(r.id);
    if (key.empty()) {
      sf::Log::Warning("Leaderboard: achievement id \"" + r.id.substr(0, kMaxIdLength) +
                       "\" is not a plain name; not stored");
      // One unusable id does not stop the records after it from being stored.
      continue;
    }
    sf::IntegrityPrefs::SetInt(key, 1);
  }
}

void Leaderboard::SuccessAchievement(bool isSuccess) {
  if (isSuccess) LoadAchievements();
}

void Leaderboard::ResetSuccess(bool isSuccess) {
  if (isSuccess) sf::Log::Info("Reset Done");
}

// ---- naming tables ------------------------------------------------------------------

std::string Leaderboard::GetIphoneAchievementIDByScore(int number) { return FirstReached(kByScore, number); }

std::string Leaderboard::GetIphoneAchievementIDByGamePlay(int number) {
  return FirstReached(kByGamePlay, number);
}

// Numbers count from 1: 1 gives the first id and 30 the last of a full list, while 0 and 31 give
// "".
std::string Leaderboard::GetAndroidAchievementID(int number) const {
  if (number < 1 || number > static_cast<int>(androidAchievementIds.size())) return "";
  return androidAchievementIds[static_cast<size_t>(number - 1)];
}

// Builds the store key for a service id, so "Zelkor_100" becomes "Achievement_Zelkor_100"; ""
// means the id was refused and must not be used as a key.
std::string Leaderboard::AchievementKey(std::string_view id) {
  if (id.empty() || id.size() > kMaxIdLength) return "";
  for (char c : id) {
    // Explicit ASCII ranges keep the test independent of the locale and turn away spaces and
    // non-ASCII bytes.
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-' || c == '.';
    if (!plain) return "";
  }
  // The prefix changes only the front of the key, so an id with one of these endings would yield a
  // key ending in a suffix SavedKeys reserves.
  if (id.ends_with(SavedKeys::kDigestSuffix) || id.ends_with(SavedKeys::kKeyIndexSuffix)) return "";
  return std::string(kAchievementPrefix) + std::string(id);
}

// ---- reflection -------------------------------------------------------------------

void Leaderboard::Reflect(sf::Reflector& r) {
  r.Field("isLoginInGameCenter", isLoginInGameCenter);
  r.Field("androidAchievementIds", androidAchievementIds);
  r.Call("AuthenticateUser", [this] { AuthenticateUser(); });
  r.Call("SendScoreLeaderboard", [this](const sf::CallArgs& a) { SendScoreLeaderboard(a.Int(0)); });
  r.Call("ShowLeaderboard", [this] { ShowLeaderboard(); });
  r.Call("ShowAchivement", [this] { ShowAchivement(); });
  r.Call("ResetAchievements", [this] { ResetAchievements(); });
  // Arguments go by position: the score-based flag, the score, then the play count.
  r.Call("ReportAchievement",
         [this](const sf::CallArgs& a) { ReportAchievement(a.Bool(0), a.Int(1), a.Int(2)); });
  r.Call("LoadAchievements", [this] { LoadAchievements(); });
  r.Call("SuccessAchievement", [this](const sf::CallArgs& a) { SuccessAchievement(a.Bool(0)); });
  r.Call("ResetSuccess", [this](const sf::CallArgs& a) { ResetSuccess(a.Bool(0)); });
}
