/*
 * Gives the app's static settings their storage and starting values, then refreshes part of them
 * when a component wakes. Awake loads the integrity keys, reads the four pacing values through the
 * integrity store and notes the time. The strings and the two counters keep their initial values
 * as far as the code here goes. Since all of this state is static, each component's Reflect shows
 * the same shared values.
 */
#include "services/custom_idn.h"

#include "engine/core/engine.h"

#include <ctime>

#include "engine/content/json.h"
#include "engine/core/log.h"
#include "engine/store/integrity_prefs.h"
#include "services/prefs_keys.h"

std::string Custom_IDN::GameName = "Slabfall";
std::string Custom_IDN::GameIdentifier = "com.slabfall.game";
std::string Custom_IDN::LeaderboardID_IOS = "Quenvo_LevelCompleted";
std::string Custom_IDN::LeaderboardID_Google = "CgkIslabfall_levels";
// These four starting values hold only until Awake, which replaces each with the stored number or
// the default in SavedKeys.
int Custom_IDN::is_add = 1;
int Custom_IDN::is_ad_based_on_time = 1;
int Custom_IDN::game_count_for_ad = 100;
int Custom_IDN::game_time_for_ad = 500;
// Awake leaves both counters alone, so creating another component does not restart the counts.
int Custom_IDN::gameplayCount = 0;
int Custom_IDN::adPlayCount = 0;
// Reads as the clock's epoch, the start of 1970 UTC, until Awake sets it.
std::chrono::system_clock::time_point Custom_IDN::dateTime{};
std::string Custom_IDN::iOS_Store_Link = "itms-apps://itunes.apple.com/app/id0000000000";
std::string Custom_IDN::GooglePlay_Store_Link = "market://details?id=com.slabfall.game";
std::string Custom_IDN::iOS_Store_Link_https = "https://apps.apple.com/app/id0000000000";
std::string Custom_IDN::GooglePlay_Store_Link_https =
    "https://play.google.com/store/apps/details?id=com.slabfall.game";
std::string Custom_IDN::Facebook_Link = "https://www.facebook.com/slabfall";
std::string Custom_IDN::Twitter_Link = "https://twitter.com/slabfall";
std::string Custom_IDN::Instagram_Link = "https://www.instagram.com/slabfall";
std::string Custom_IDN::Compant_Website = "https://slabfall.example";
std::string Custom_IDN::MoreGames_iOS_Link = "https://apps.apple.com/developer/id0000000000";
std::string Custom_IDN::MoreGames_GooglePLay_Link =
    "https://play.google.com/store/apps/developer?id=Slabfall";

void Custom_IDN::Awake() {
  // The integrity keys are configuration; a missing or broken file leaves the
  // store without keys, so every pacing value reads as its default.
  std::string error;
  // Has to run before the GetInt calls below, which depend on the keys; a failure is logged and
  // Awake carries on.
  if (!sf::LoadIntegrityKeys(sf::ContentPath("config/integrity.json"), &error)) sf::Log::Error(error);
  is_add = sf::IntegrityPrefs::GetInt(SavedKeys::is_add.name, SavedKeys::is_add.defaultValue);
  is_ad_based_on_time = sf::IntegrityPrefs::GetInt(SavedKeys::is_ad_based_on_time.name,
                                                   SavedKeys::is_ad_based_on_time.defaultValue);
  game_count_for_ad = sf::IntegrityPrefs::GetInt(SavedKeys::game_count_for_ad.name,
                                                 SavedKeys::game_count_for_ad.defaultValue);
  game_time_for_ad =
      sf::IntegrityPrefs::GetInt(SavedKeys::game_time_for_ad.name, SavedKeys::game_time_for_ad.defaultValue);
  // Takes the engine's clock rather than the system's; a component created later overwrites the
  // shared value.
  dateTime = sf::Engine::Get().Now();
}

void Custom_IDN::Reflect(sf::Reflector& r) {
  r.Field("GameName", GameName);
  r.Field("GameIdentifier", GameIdentifier);
  r.Field("LeaderboardID_IOS", LeaderboardID_IOS);
  r.Field("LeaderboardID_Google", LeaderboardID_Google);
  r.Field("is_add", is_add);
  r.Field("is_ad_based_on_time", is_ad_based_on_time);
  r.Field("game_count_for_ad", game_count_for_ad);
  r.Field("game_time_for_ad", game_time_for_ad);
  r.Field("gameplayCount", gameplayCount);
  r.Field("adPlayCount", adPlayCount);
  // The text is worked out from dateTime inside the lambda, which needs no capture because the
  // field is static.
  r.Computed("dateTime", [] {
    std::time_t t = std::chrono::system_clock::to_time_t(dateTime);
    std::tm local{};
    // Converts to the device's local time zone, writing into the caller's struct instead of the
    // buffer that plain localtime shares.
    localtime_r(&t, &local);
    // The format takes 19 characters for a four-digit year, plus the terminator, so 32 leaves
    // room.
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(buf);
  });
  r.Field("iOS_Store_Link", iOS_Store_Link);
  r.Field("GooglePlay_Store_Link", GooglePlay_Store_Link);
  r.Field("iOS_Store_Link_https", iOS_Store_Link_https);
  r.Field("GooglePlay_Store_Link_https", GooglePlay_Store_Link_https);
  r.Field("Facebook_Link", Facebook_Link);
  r.Field("Twitter_Link", Twitter_Link);
  r.Field("Instagram_Link", Instagram_Link);
  r.Field("Compant_Website", Compant_Website);
  r.Field("MoreGames_iOS_Link", MoreGames_iOS_Link);
  r.Field("MoreGames_GooglePLay_Link", MoreGames_GooglePLay_Link);
}
