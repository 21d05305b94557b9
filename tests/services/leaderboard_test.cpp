// The achievements facade through the real scene: its naming tables, the
// mirror of completed achievements into the integrity-checked store (in a
// key space of its own), the truthful sign-in state and the level post.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/store/integrity_prefs.h"
#include "services/leaderboard.h"
#include "services/prefs_keys.h"
#include "tests/support/test_game.h"

// Checks the achievements facade on two levels. The first test calls the static name tables with
// no scene, while the others run on a fixture that starts and initiates a whole game before each
// test and reach the component through its instance or by name with game.Call. Requests to the
// social service are read back as event strings from game.Events(), and stored results are read
// from the saved keys and the integrity-checked store.
TEST(LeaderboardNames, ScoreAndGamesPlayedPickTheFirstThresholdReachedFromTheTop) {
  const struct {
    int number;
    const char* byScore;
    const char* byGamePlay;
  } cases[] = {
      {-5, "", ""},
      {9, "", ""},
      {10, "Zelkor_10", "Played_10_Times"},
      {19, "Zelkor_10", "Played_10_Times"},
      {49, "Zelkor_40", "Played_10_Times"},
      {50, "Zelkor_40", "Played_50_Times"},
      {199, "Zelkor_150", "Played_100_Times"},
      {200, "Zelkor_200", "Played_200_Times"},
      {999, "Zelkor_750", "Played_200_Times"},
      {1000, "Zelkor_1000", "Played_200_Times"},
      {1000000, "Zelkor_1000", "Played_200_Times"},
  };
  // Each row expects the highest step not above the number: 199 gives the 150 step by score and
  // the 100 step by games played. The two ladders differ, so 999 is at 750 by score but already at
  // the last games step, 200. Below 10, negatives included, both names are empty.
  for (const auto& c : cases) {
    EXPECT_EQ(Leaderboard::GetIphoneAchievementIDByScore(c.number), c.byScore) << c.number;
    EXPECT_EQ(Leaderboard::GetIphoneAchievementIDByGamePlay(c.number), c.byGamePlay) << c.number;
  }
}

class LeaderboardTest : public ::testing::Test {
 protected:
  void SetUp() override { game.StartAndInitiate(); }
  Leaderboard* board() { return Leaderboard::instance; }
  // Compares whole event strings, so the right call with a wrong id or level does not count. The
  // events are fetched afresh on every use; a test that must set earlier ones aside makes a bare
  // game.Events() call first.
  bool Saw(const std::string& event) {
    for (const std::string& e : game.Events())
      if (e == event) return true;
    return false;
  }
  TestGame game;
};

TEST_F(LeaderboardTest, AndroidIdsCoverOneToThirtyFromTheConfiguration) {
  EXPECT_EQ(board()->GetAndroidAchievementID(0), "");
  EXPECT_EQ(board()->GetAndroidAchievementID(31), "");
  EXPECT_EQ(board()->GetAndroidAchievementID(-1), "");
  std::vector<std::string> ids;
  for (int i = 1; i <= 30; ++i) {
    ids.push_back(board()->GetAndroidAchievementID(i));
    EXPECT_FALSE(ids.back().empty()) << i;
  }
  // std::unique only compares neighbours, so the ids are sorted first to bring equal ones
  // together.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end()) << "two achievements share an id";
}

TEST_F(LeaderboardTest, BrokenIdFilesAreRefusedNamingTheFileAndKeepTheIds) {
  const std::string before = board()->GetAndroidAchievementID(3);
  const std::string path = testing::TempDir() + "achievements_short.json";
  {
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(R"({"androidAchievementIds": ["a", "b"]})", f);
    // Closing flushes the buffered text, so the load below reads the complete file.
    std::fclose(f);
  }
  std::string error;
  EXPECT_FALSE(board()->LoadAchievementIds(path, &error));
  EXPECT_NE(error.find("achievements_short.json"), std::string::npos) << error;
  EXPECT_NE(error.find("30"), std::string::npos) << error;
  // The file holds only two ids, so a load that replaced the list before checking its length would
  // lose id 3.
  EXPECT_EQ(board()->GetAndroidAchievementID(3), before);
}

TEST_F(LeaderboardTest, CompletedAchievementsAreMirroredUnderTheirOwnKeys) {
  // Both values differ from 1, the value a mirrored achievement stores, so a write to the wrong
  // key would show.
  SavedKeys::Gem.Set(57);
  SavedKeys::CurrentLevel.Set(9);
  game.services().social.SetAchievements({
      {.id = "Gem", .percentCompleted = 100, .completed = true},
      {.id = "CurrentLevel", .percentCompleted = 100, .completed = true},
      {.id = "Zelkor_10", .percentCompleted = 100, .completed = true},
      {.id = "Zelkor_20", .percentCompleted = 40, .completed = false},
      {.id = "Gem_encryption_check", .percentCompleted = 100, .completed = true},
      {.id = "x'; DROP TABLE prefs;--", .percentCompleted = 100, .completed = true},
  });
  game.Call("Leaderboard.LoadAchievements");
  game.Step(2);

  EXPECT_EQ(SavedKeys::Gem.Get(), 57) << "an achievement id overwrote the gem balance";
  EXPECT_EQ(SavedKeys::CurrentLevel.Get(), 9);
  EXPECT_EQ(sf::IntegrityPrefs::GetInt("Achievement_Gem", 0), 1);
  EXPECT_EQ(sf::IntegrityPrefs::GetInt("Achievement_CurrentLevel", 0), 1);
  EXPECT_EQ(sf::IntegrityPrefs::GetInt("Achievement_Zelkor_10", 0), 1);
  EXPECT_FALSE(sf::IntegrityPrefs::HasKey("Achievement_Zelkor_20"));
  EXPECT_FALSE(sf::IntegrityPrefs::HasKey("Achievement_Gem_encryption_check"));
  // An empty key means the id is refused, here for its characters and below for its length of 65.
  EXPECT_EQ(Leaderboard::AchievementKey("x'; DROP TABLE prefs;--"), "");
  EXPECT_EQ(Leaderboard::AchievementKey(std::string(65, 'a')), "");
  EXPECT_EQ(Leaderboard::AchievementKey("Played_10_Times"), "Achievement_Played_10_Times");

  // An empty list changes nothing.
  game.services().social.SetAchievements({});
  game.Call("Leaderboard.LoadAchievements");
  game.Step(2);
  EXPECT_EQ(sf::IntegrityPrefs::GetInt("Achievement_Zelkor_10", 0), 1);
}

TEST_F(LeaderboardTest, SignInStateIsWhatTheServiceAnswered) {
  EXPECT_FALSE(board()->isLoginInGameCenter);
  game.Events();
  game.Wait(1.0);
  EXPECT_TRUE(Saw("social SignIn")) << "no sign-in a second after start";
  // The request alone must not set the flag; it is read again once the service has had two frames
  // to answer.
  game.Step(2);
  EXPECT_FALSE(board()->isLoginInGameCenter) << "the stand-in service never signs in";
}

TEST_F(LeaderboardTest, TheLevelReachedIsPostedWhenTheLevelClearScreenShows) {
  SavedKeys::CurrentLevel.Set(12);
  game.Events();
  game.Call("GameManager.EnableLevelClearScreeen");
  EXPECT_TRUE(Saw("social ReportScore CgkIslabfall_levels 12"));
  game.Call("Leaderboard.ShowLeaderboard");
  EXPECT_TRUE(Saw("social ShowLeaderboard"));
  // With true the score picks the name, and 9 is below the first step of 10, so nothing is
  // reported. With false the games played pick it, and 55 gives Played_50_Times.
  game.Call("Leaderboard.ReportAchievement", {"true", "9", "0"});
  game.Call("Leaderboard.ReportAchievement", {"false", "0", "55"});
  // Fetched once and kept, because both counts below must look at the same list.
  const std::vector<std::string> events = game.Events();
  EXPECT_EQ(std::count(events.begin(), events.end(), "social ReportAchievement Played_50_Times 100"), 1);
  EXPECT_EQ(std::count_if(events.begin(), events.end(),
                          [](const std::string& e) { return e.find("Zelkor") != std::string::npos; }),
            0);
}
