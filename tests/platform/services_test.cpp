/*
 * Exercises the local platform services (analytics, advertising and consent, haptics, social, link
 * opening) through the calls a game makes, and checks the event lines and callbacks that result.
 * Results for the game are queued and delivered by Services::Pump, so a typical test makes a call,
 * sees that nothing has fired, pumps, and then looks. Services::Configure switches availability
 * and outcomes between calls. The installed set is global: Install replaces it and discards what
 * was pending, so a reference taken earlier must not be used afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "platform/services/services.h"

using namespace sf;

namespace {

// Every test starts on a newly installed set with default settings and an empty log. After a test
// calls Install itself, S() still names the replaced set, so such tests go on through the returned
// reference, Services::Get or the static functions.
class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    services_ = &Services::Install();
    // The log is shared by the whole process; lines from installing or from earlier tests would
    // upset tests that count messages.
    Log::Drain();
  }
  void TearDown() override { Services::Uninstall(); }

  Services& S() { return *services_; }
  // Reading empties the list, so each call returns just the events recorded since the one before.
  std::vector<std::string> Events() { return Services::DrainEvents(); }

  Services* services_ = nullptr;
};

}  // namespace

// The event text is what other tools and tests match on, so each row pins one exact line. Numbers
// lose their trailing zeros, 120.0f becoming 120 while 59.5f stays 59.5, and haptic kinds drop the
// word Impact.
TEST_F(ServicesTest, CallsRecordInTheDocumentedFormat) {
  // Each call receives the services as an argument, so the table holds no reference to a
  // particular set.
  struct Case {
    std::function<void(Services&)> call;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {[](Services& s) { s.analytics.ProgressionEvent(ProgressionStatus::Fail, "Level_12"); },
       {"progression Fail Level_12"}},
      {[](Services& s) { s.analytics.ProgressionEvent(ProgressionStatus::Start, "Level_1"); },
       {"progression Start Level_1"}},
      {[](Services& s) { s.analytics.ProgressionEvent(ProgressionStatus::Complete, "Level_3"); },
       {"progression Complete Level_3"}},
      {[](Services& s) { s.analytics.ProgressionEvent(ProgressionStatus::Undefined, "X"); },
       {"progression Undefined X"}},
      {[](Services& s) { s.analytics.DesignEvent("Whale_unlocked"); }, {"design Whale_unlocked"}},
      {[](Services& s) { s.analytics.DesignEvent("Gems", 2.5f); }, {"design Gems 2.5"}},
      {[](Services& s) { s.sdk.OnGameStarted(); }, {"sdk OnGameStarted"}},
      {[](Services& s) { s.sdk.OnGameFinished(false, 120.0f); }, {"sdk OnGameFinished false 120"}},
      {[](Services& s) { s.sdk.OnGameFinished(true, 59.5f); }, {"sdk OnGameFinished true 59.5"}},
      {[](Services& s) { s.sdk.TrackCustomEvent("CountinueBtnPress"); },
       {"sdk TrackCustomEvent CountinueBtnPress"}},
      {[](Services& s) {
         // Extra parameters follow the event name as key=value.
         s.sdk.TrackCustomEvent("Ev", {{"k", "v"}});
       },
       {"sdk TrackCustomEvent Ev k=v"}},
      {[](Services& s) { s.sdk.ShowInterstitial([] {}, false); }, {"sdk ShowInterstitial"}},
      {[](Services& s) { s.sdk.ShowBanner([](float) {}); }, {"sdk ShowBanner"}},
      {[](Services& s) { s.sdk.HideBanner(); }, {"sdk HideBanner"}},
      {[](Services& s) { s.sdk.ShowCrossPromo(); }, {"sdk ShowCrossPromo"}},
      {[](Services& s) { s.sdk.HideCrossPromo(); }, {"sdk HideCrossPromo"}},
      {[](Services& s) { s.sdk.ShowGDPRSettings([] {}); }, {"sdk ShowGDPRSettings"}},
      {[](Services& s) { s.sdk.ShowRewardedVideo([](bool) {}); },
       {"sdk ShowRewardedVideo", "sdk RewardedVideoResult success"}},
      {[](Services& s) { s.haptics.Haptic(HapticKind::LightImpact, false); }, {"haptic Light"}},
      {[](Services& s) { s.haptics.Haptic(HapticKind::MediumImpact, false); }, {"haptic Medium"}},
      {[](Services& s) { s.haptics.Haptic(HapticKind::HeavyImpact, false); }, {"haptic Heavy"}},
      {[](Services& s) { s.social.SignIn({}); }, {"social SignIn"}},
      {[](Services& s) { s.social.ReportScore("board", 42); }, {"social ReportScore board 42"}},
      {[](Services& s) { s.social.ReportAchievement("ach_1", 100.0); },
       {"social ReportAchievement ach_1 100"}},
      {[](Services& s) { s.social.LoadAchievements([](const auto&) {}); }, {"social LoadAchievements"}},
      // Queries change nothing and leave no trace.
      {[](Services& s) {
         (void)s.sdk.IsRewardedVideoAvailable();
         (void)s.sdk.IsInterstitialAvailable();
         (void)s.sdk.GetPlayerCohort();
         // These two do queue a callback, but asking is not an event, so nothing is recorded even
         // after the pump.
         s.sdk.RequestGdprApplicability([](bool) {});
         s.sdk.SubscribeOnInitFinishedEvent([](bool) {});
       },
       {}},
      // One event is one line, whatever the game passes in.
      {[](Services& s) { s.analytics.DesignEvent("two\nlines"); }, {"design two?lines"}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    cases[i].call(S());
    // Pumping before the read lets lines tied to a delivered result land in this case, and leaves
    // no callback waiting for the next one.
    Services::Pump();
    EXPECT_EQ(Events(), cases[i].events);
  }
}

// A subscription is used up by its first call. Before Initialize it waits through any number of
// pumps; after initialization it is answered on the next one.
TEST_F(ServicesTest, InitFinishedFiresOncePerSubscriptionOnTheNextPump) {
  std::vector<std::string> calls;
  S().sdk.SubscribeOnInitFinishedEvent([&](bool ok) { calls.push_back(ok ? "early" : "early-fail"); });
  Services::Pump();
  EXPECT_TRUE(calls.empty()) << "nothing before Initialize";

  S().sdk.Initialize();
  EXPECT_TRUE(calls.empty()) << "never from inside the call";
  // The flag also changes on the pump, so code that runs straight after Initialize still sees an
  // uninitialized SDK.
  EXPECT_FALSE(S().sdk.IsInitialized());
  Services::Pump();
  EXPECT_EQ(calls, std::vector<std::string>{"early"});
  EXPECT_TRUE(S().sdk.IsInitialized());

  // Subscribed afterwards (the game does so at every level): called on the next
  // pump, once; a subscription made inside a handler waits for the pump after.
  S().sdk.SubscribeOnInitFinishedEvent([&](bool) {
    calls.push_back("level2");
    S().sdk.SubscribeOnInitFinishedEvent([&](bool) { calls.push_back("level3"); });
  });
  Services::Pump();
  EXPECT_EQ(calls, (std::vector<std::string>{"early", "level2"}));
  // The first of these pumps delivers the nested subscription, and the second shows that it is not
  // delivered again.
  Services::Pump();
  Services::Pump();
  EXPECT_EQ(calls, (std::vector<std::string>{"early", "level2", "level3"}));
}

// Availability overrides the configured result: an unavailable video reports false even when
// success is set, and its event line says so.
TEST_F(ServicesTest, RewardedVideoResultFollowsConfiguration) {
  struct Case {
    const char* availability;
    const char* result;
    bool earned;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"available", "success", true, {"sdk ShowRewardedVideo", "sdk RewardedVideoResult success"}},
      {"available", "fail", false, {"sdk ShowRewardedVideo", "sdk RewardedVideoResult fail"}},
      {"unavailable",
       "success",
       false,
       {"sdk ShowRewardedVideo unavailable", "sdk RewardedVideoResult fail"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.availability) + " " + c.result);
    std::string err;
    // Availability and result are separate settings under one name. Both are set for each row, as
    // either would otherwise carry over from the row before.
    ASSERT_TRUE(Services::Configure("rewarded", c.availability, &err)) << err;
    ASSERT_TRUE(Services::Configure("rewarded", c.result, &err)) << err;
    EXPECT_EQ(S().sdk.IsRewardedVideoAvailable(), std::string(c.availability) == "available");
    std::vector<bool> results;
    S().sdk.ShowRewardedVideo([&](bool ok) { results.push_back(ok); });
    EXPECT_TRUE(results.empty()) << "delivered by the pump, not inside the call";
    Services::Pump();
    // The second pump would expose a result delivered twice.
    Services::Pump();
    EXPECT_EQ(results, std::vector<bool>{c.earned});
    EXPECT_EQ(Events(), c.events);
  }
}

// A presenter takes over the outcome: it receives a finish function, and the game hears nothing
// until that is called. The first answer counts and later ones are dropped, so one video cannot
// both refuse and grant the reward.
TEST_F(ServicesTest, PresenterDecidesRewardedResultExactlyOnce) {
  std::function<void(bool)> finish;
  S().sdk.SetRewardedPresenter([&](std::function<void(bool)> f) { finish = std::move(f); });
  std::vector<bool> results;
  S().sdk.ShowRewardedVideo([&](bool ok) { results.push_back(ok); });
  Services::Pump();
  EXPECT_TRUE(results.empty()) << "the card is still open";
  ASSERT_TRUE(finish);
  finish(false);
  // Contradicts the first answer before any pump has run; the result must remain false.
  finish(true);
  Services::Pump();
  Services::Pump();
  EXPECT_EQ(results, std::vector<bool>{false});

  // A card closed after the SDK is gone is ignored, not a crash.
  S().sdk.ShowRewardedVideo([&](bool ok) { results.push_back(ok); });
  // Replaces the set while the second video is open. The presenter has already stored that video's
  // function in finish, so the call below reaches a video whose SDK no longer exists.
  Services::Install();
  finish(true);
  Services::Pump();
  // Still just the one result from the first video.
  EXPECT_EQ(results.size(), 1u);
}

// "late" keeps each video open until an answer closes the oldest; the game
// hears each result once, on the pump after the answer.
TEST_F(ServicesTest, LateRewardedVideosWaitForTheirAnswerOldestFirst) {
  std::string err;
  // In this mode showing a video leaves it open, and several may be open together.
  ASSERT_TRUE(Services::Configure("rewarded", "late", &err)) << err;
  std::vector<std::string> results;
  S().sdk.ShowRewardedVideo(
      [&](bool ok) { results.push_back(std::string("first ") + (ok ? "earned" : "lost")); });
  S().sdk.ShowRewardedVideo(
      [&](bool ok) { results.push_back(std::string("second ") + (ok ? "earned" : "lost")); });
  Services::Pump();
  EXPECT_TRUE(results.empty()) << "both are still playing";
  EXPECT_EQ(S().sdk.OpenRewardedVideos(), 2u);
  // Closes the first video only. The second stays open until the next answer, which is why the
  // results pair up as first lost, second earned.
  ASSERT_TRUE(Services::Configure("rewarded", "answer fail", &err)) << err;
  EXPECT_TRUE(results.empty()) << "delivered by the pump, not inside the answer";
  Services::Pump();
  ASSERT_TRUE(Services::Configure("rewarded", "answer success", &err)) << err;
  Services::Pump();
  EXPECT_EQ(results, (std::vector<std::string>{"first lost", "second earned"}));
  // An answer without an open video is an error; it is not kept for a video shown later.
  EXPECT_FALSE(Services::Configure("rewarded", "answer success", &err)) << "none is open";
  EXPECT_NE(err.find("no rewarded video is open"), std::string::npos) << err;
  // Back to prompt: the next video closes at once with the configured result.
  ASSERT_TRUE(Services::Configure("rewarded", "prompt", &err)) << err;
  S().sdk.ShowRewardedVideo([&](bool ok) { results.push_back(ok ? "prompt earned" : "prompt lost"); });
  Services::Pump();
  EXPECT_EQ(results.back(), "prompt earned");
}

// An unavailable interstitial or banner never runs its callback, unlike a rewarded video, which
// always reports a result. Code that resumes the game from the completion handler has to allow for
// this.
TEST_F(ServicesTest, InterstitialAndBannerHonourAvailability) {
  int completed = 0;
  S().sdk.ShowInterstitial([&] { ++completed; });
  Services::Pump();
  EXPECT_EQ(completed, 1);

  // The error pointer is optional and may be null.
  ASSERT_TRUE(Services::Configure("interstitial", "unavailable", nullptr));
  EXPECT_FALSE(S().sdk.IsInterstitialAvailable());
  S().sdk.ShowInterstitial([&] { ++completed; });
  Services::Pump();
  EXPECT_EQ(completed, 1) << "no advertisement, no completion";

  std::vector<float> heights;
  S().sdk.ShowBanner([&](float h) { heights.push_back(h); });
  Services::Pump();
  EXPECT_EQ(heights.size(), 1u);
  EXPECT_TRUE(S().sdk.BannerShown());
  ASSERT_TRUE(Services::Configure("banner", "unavailable", nullptr));
  // The shown banner is hidden first, so the shown flag checked below can only come from the
  // refused request.
  S().sdk.HideBanner();
  S().sdk.ShowBanner([&](float h) { heights.push_back(h); });
  Services::Pump();
  EXPECT_EQ(heights.size(), 1u);
  EXPECT_FALSE(S().sdk.BannerShown());
  // Nothing was drained earlier, so this is the whole test in call order. A refused request still
  // leaves a line, marked unavailable.
  EXPECT_EQ(Events(),
            (std::vector<std::string>{"sdk ShowInterstitial", "sdk ShowInterstitial unavailable",
                                      "sdk ShowBanner", "sdk HideBanner", "sdk ShowBanner unavailable"}));
}

// The consent answer is looked up when the pump delivers it, so a setting changed between request
// and pump takes effect. The achievement list works the other way round and is fixed at the
// request.
TEST_F(ServicesTest, CohortAndPrivacyFollowConfiguration) {
  EXPECT_EQ(S().sdk.GetPlayerCohort(), "default");
  std::vector<bool> applies;
  S().sdk.RequestGdprApplicability([&](bool a) { applies.push_back(a); });
  ASSERT_TRUE(Services::Configure("gdpr", "applies", nullptr));  // before delivery: counts
  Services::Pump();
  ASSERT_TRUE(Services::Configure("gdpr", "not", nullptr));
  S().sdk.RequestGdprApplicability([&](bool a) { applies.push_back(a); });
  Services::Pump();
  EXPECT_EQ(applies, (std::vector<bool>{true, false}));

  ASSERT_TRUE(Services::Configure("cohort", "BigBallsTest", nullptr));
  EXPECT_EQ(S().sdk.GetPlayerCohort(), "BigBallsTest");
  // Settings can also be given at installation. This discards the set behind S(), so the rest of
  // the test goes through Services::Get.
  EXPECT_EQ(Services::Install(ServicesConfig{.cohort = "B"}).sdk.GetPlayerCohort(), "B");

  int closed = 0;
  Services::Get().sdk.ShowGDPRSettings([&] { ++closed; });
  Services::Pump();
  EXPECT_EQ(closed, 1);
}

TEST_F(ServicesTest, BadDriverSettingsAreRejectedWithTheText) {
  // Covers values that do not belong to a setting, an empty cohort and an unknown setting. The
  // word fail is valid for rewarded but not for interstitial.
  const std::pair<const char*, const char*> bad[] = {
      {"rewarded", "maybe"}, {"interstitial", "fail"}, {"gdpr", "yes"}, {"cohort", ""}, {"volume", "3"}};
  for (auto [what, value] : bad) {
    std::string err;
    EXPECT_FALSE(Services::Configure(what, value, &err)) << what << " " << value;
    // The message has to repeat the setting's name so that the faulty line can be found in a
    // script.
    EXPECT_NE(err.find(what), std::string::npos) << err;
  }
  EXPECT_TRUE(S().sdk.IsRewardedVideoAvailable()) << "a rejected line changes nothing";
  EXPECT_TRUE(S().sdk.RewardedSuccess());
}

// A link opens only if it equals a listed one character for character. The refused samples include
// a prefix of the listed link and the link with text added, which a looser comparison would let
// through.
TEST_F(ServicesTest, UrlOpenerOpensOnlyAllowListedLinks) {
  const std::string store = "market://details?id=com.example.slabfall";
  S().urls.SetAllowedUrls({store});
  std::vector<std::string> launched;
  // Replaces the real launcher, so the test opens nothing and can list exactly what would have
  // been started.
  S().urls.SetLauncher([&](const std::string& url) {
    launched.push_back(url);
    return true;
  });

  EXPECT_TRUE(S().urls.OpenUrl(store));
  const std::string refused[] = {
      "",
      "https://example.com",
      store + " ",
      store + "; rm -rf ~",
      store + "\nxdg-open evil",
      "market://details?id=com.example",
      "--help",
  };
  for (const std::string& url : refused) EXPECT_FALSE(S().urls.OpenUrl(url)) << url;
  EXPECT_EQ(launched, std::vector<std::string>{store});

  std::vector<std::string> events = Events();
  // One line for the opened link and one for each refusal; a refused request is recorded too.
  ASSERT_EQ(events.size(), 1 + std::size(refused));
  EXPECT_EQ(events[0], "url open " + store);
  // The opened link holds index 0, so refused[4], the one with a line break, is at index 5. Its
  // break is written as a question mark to keep the event on one line.
  EXPECT_EQ(events[5], "url refused " + store + "?xdg-open evil");

  // The system launcher itself refuses option-like or multi-line text.
  EXPECT_FALSE(LocalUrlOpener::LaunchWithSystem("--version"));
  EXPECT_FALSE(LocalUrlOpener::LaunchWithSystem("a\nb"));
}

TEST_F(ServicesTest, AnalyticsAppendsValidJsonLines) {
  namespace fs = std::filesystem;
  // The nested directory does not exist yet, so opening the output file has to create the missing
  // parents.
  fs::path dir = fs::path(::testing::TempDir()) / "slabfall_analytics_test";
  fs::remove_all(dir);
  fs::path file = dir / "nested" / "analytics.jsonl";
  Services& s = Services::Install(ServicesConfig{.analyticsPath = file.string()});
  s.analytics.ProgressionEvent(ProgressionStatus::Fail, "Level_12");
  s.analytics.DesignEvent("Whale_unlocked");
  s.analytics.DesignEvent("Gems", 50.0f);
  // A quote must be escaped, and the byte 0xff is not valid UTF-8; the line written for this name
  // still has to parse as JSON.
  s.analytics.DesignEvent("quote\" and \xff byte");
  Services::Install();  // closes the file

  std::ifstream in(file);
  std::vector<nlohmann::json> lines;
  for (std::string line; std::getline(in, line);) {
    // accept checks the syntax without throwing, so a bad line ends the test with its text shown
    // instead of an exception from parse.
    ASSERT_TRUE(nlohmann::json::accept(line)) << line;
    lines.push_back(nlohmann::json::parse(line));
  }
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0]["type"], "progression");
  // The file uses lower case for the status, unlike the event log, which writes Fail.
  EXPECT_EQ(lines[0]["status"], "fail");
  EXPECT_EQ(lines[0]["progression"], "Level_12");
  EXPECT_EQ(lines[1]["type"], "design");
  EXPECT_EQ(lines[1]["event"], "Whale_unlocked");
  // An event sent without a number has no value key at all, so a reader can tell it from a value
  // of 0.
  EXPECT_FALSE(lines[1].contains("value"));
  EXPECT_EQ(lines[2]["value"], 50.0);
  for (size_t i = 0; i < lines.size(); ++i) {
    // Sequence numbers start at 1: the first line, at index 0, carries 1.
    EXPECT_EQ(lines[i]["seq"], i + 1);
    EXPECT_TRUE(lines[i]["time"].is_number());
  }

  // A second run appends.
  Services::Install(ServicesConfig{.analyticsPath = file.string()}).analytics.DesignEvent("again");
  Services::Install();
  std::ifstream again(file);
  int count = 0;
  for (std::string line; std::getline(again, line);) ++count;
  // Four lines from the first run and one from the second; a file truncated on opening would hold
  // one.
  EXPECT_EQ(count, 5);
  fs::remove_all(dir);
}

// The failure is reported when the path is set, and later events do not repeat it. Events are also
// kept in memory, so losing the file loses none of them for callers of Events.
TEST_F(ServicesTest, UnwritableAnalyticsFileWarnsOnceAndKeepsEvents) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(::testing::TempDir()) / "slabfall_analytics_dir";
  fs::create_directories(dir);
  Log::Drain();
  EXPECT_FALSE(S().analytics.SetOutputPath(dir.string()));  // a directory cannot be appended to
  S().analytics.DesignEvent("a");
  S().analytics.DesignEvent("b");
  std::vector<std::string> log = Log::Drain();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find(dir.string()), std::string::npos) << log[0];
  ASSERT_EQ(S().analytics.Events().size(), 2u);
  EXPECT_EQ(S().analytics.Events()[1].name, "b");
  fs::remove_all(dir);
}

// Each request takes the list as it stands at that moment and delivers it on the pump, so the
// first load stays empty although achievements are set before delivery.
TEST_F(ServicesTest, AchievementsLoadAsConfiguredList) {
  std::vector<std::vector<AchievementRecord>> loads;
  auto load = [&] { S().social.LoadAchievements([&](const auto& r) { loads.push_back(r); }); };
  load();
  S().social.SetAchievements({{.id = "ach_a", .percentCompleted = 100, .completed = true}});
  load();
  // Two requests are waiting here, and neither may have answered from inside its call.
  EXPECT_TRUE(loads.empty());
  Services::Pump();
  ASSERT_EQ(loads.size(), 2u);
  EXPECT_TRUE(loads[0].empty()) << "the list at the time of the request";
  ASSERT_EQ(loads[1].size(), 1u);
  EXPECT_EQ(loads[1][0].id, "ach_a");

  std::vector<bool> signedIn;
  // The handler is called even though sign-in does not succeed, so a game waiting for the answer
  // can go on.
  S().social.SignIn([&](bool ok) { signedIn.push_back(ok); });
  Services::Pump();
  EXPECT_EQ(signedIn, std::vector<bool>{false});
}

// Does not use the fixture, because nothing may be installed at the start. The first Get installs
// a set on demand and logs one message, and the call made through it is recorded as usual.
TEST(Services, ReachedBeforeInstallLogsAndFallsBack) {
  Services::Uninstall();
  Log::Drain();
  Services::Get().sdk.OnGameStarted();
  std::vector<std::string> log = Log::Drain();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("Services"), std::string::npos);
  EXPECT_EQ(Services::DrainEvents(), std::vector<std::string>{"sdk OnGameStarted"});
  EXPECT_TRUE(Services::IsInstalled());
  Services::Install();
  EXPECT_TRUE(Services::DrainEvents().empty()) << "a new set starts with an empty log";
  // Leaves nothing installed, as the fixture's TearDown does.
  Services::Uninstall();
}
