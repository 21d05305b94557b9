// The app's fixed constants (store, leaderboard and social links) and the
// advertising-pacing settings, read at creation from the integrity-checked
// store. Every field is static: readers use Custom_IDN::GooglePlay_Store_Link
// and so on without a component at hand.
#pragma once

#include <chrono>
#include <string>

#include "engine/core/component.h"

class Custom_IDN : public sf::Behaviour<Custom_IDN> {
 public:
  const char* TypeName() const override { return "Custom_IDN"; }
  void Awake() override;
  void Reflect(sf::Reflector& r) override;

  static std::string GameName;
  static std::string GameIdentifier;
  static std::string LeaderboardID_IOS;
  static std::string LeaderboardID_Google;
  // Advertising pacing, loaded at creation (defaults: 1, 1, 100, 500); not
  // read by anything after loading.
  static int is_add;
  static int is_ad_based_on_time;
  static int game_count_for_ad;                           // games between interstitials
  static int game_time_for_ad;                            // seconds between interstitials
  static int gameplayCount;                               // games played in this run
  static int adPlayCount;                                 // interstitials shown in this run
  static std::chrono::system_clock::time_point dateTime;  // when the component was created
  static std::string iOS_Store_Link;
  static std::string GooglePlay_Store_Link;
  static std::string iOS_Store_Link_https;
  static std::string GooglePlay_Store_Link_https;
  static std::string Facebook_Link;
  static std::string Twitter_Link;
  static std::string Instagram_Link;
  static std::string Compant_Website;
  static std::string MoreGames_iOS_Link;
  static std::string MoreGames_GooglePLay_Link;
};
