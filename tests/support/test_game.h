// The full game scene, built headless by the real app (fresh engine,
// in-memory store, local platform services, SDK callbacks pumped at the start
// of every frame), for tests that drive the real game:
//
//   TestGame game;
//   SavedKeys::CurrentLevel.Set(7);   // before Start: what the store holds
//   game.Start();                     // builds the scene; runs creation hooks
//   game.Wait(0.2);                   // InitiateGame has run
//   EXPECT_EQ(game.Get("LevelManager.subLevelCount"), "2");
//
// Each TestGame starts from nothing: singletons, store, services, display
// settings and the log are reset on construction and on destruction. The
// local services answer as configured through services().
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/game_app.h"
#include "engine/core/engine.h"
#include "engine/core/math.h"
#include "platform/services/services.h"

class TestGame {
 public:
  static constexpr float kFrame = 1.0f / 120.0f;  // headless frame, seconds

  struct Options {
    int screenWidth = 1080;
    int screenHeight = 2280;
    std::string recordPath = {};  // record the play session into this file (a replay)
  };
  TestGame() : TestGame(Options{}) {}
  explicit TestGame(Options options);
  ~TestGame();
  TestGame(const TestGame&) = delete;
  TestGame& operator=(const TestGame&) = delete;

  // Builds the scene (creation hooks run now; InitiateGame 0.1 s later).
  // sceneValues: {"GameManager": {"isV113_Skins": true}} applied over
  // content/scene.json before anything wakes.
  void Start(std::string_view sceneValues = {});
  // Start, then run until the first level has been built.
  void StartAndInitiate(std::string_view sceneValues = {});

  void Step(int frames = 1);
  // One displayed frame of `seconds` of real time: the 1/120 s game steps it owes.
  int DisplayFrame(double seconds) { return app_->Frame(seconds); }
  slabfall::GameApp& app() { return *app_; }
  // Whole frames until at least `seconds` of game time have passed.
  void Wait(double seconds);

  // A finger at (x, y) screen pixels (default: the centre) for `frames` frames.
  void Hold(int frames);
  void Hold(int frames, sf::Vector2 at);

  // Driver paths: "GameManager.canAcceptCall", "LevelManager.HitValuesArray[1]",
  // "node:RingsManager.position". Fails the test on an unknown path.
  std::string Get(std::string_view path);
  void Set(std::string_view path, std::string_view value);
  // "GameManager.LevelFail", with driver-style arguments.
  void Call(std::string_view target, std::vector<std::string> args = {});

  // Platform-service events since the last call ("sdk OnGameFinished false 0").
  std::vector<std::string> Events();
  // Engine log lines since the last call.
  std::vector<std::string> LogLines();

  sf::Engine& engine() { return app_->engine(); }
  sf::Services& services() { return sf::Services::Get(); }

 private:
  static void ResetProcessState();
  std::unique_ptr<slabfall::GameApp> app_;
  bool started_ = false;
};
