/*
 * Runs the full game in the test's own process and under its control. Construction wipes the
 * process-wide store, display settings and log and opens the app's store, but builds no scene,
 * which leaves room to fill saved keys. Start then builds the scene, once per object. From there
 * the game advances by the frames a test asks for, and driver paths read, set or call its live
 * objects in between.
 */
#include "tests/support/test_game.h"

#include <gtest/gtest.h>

#include "app/inspect.h"
#include "app/scene_builder.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/store/prefs.h"
#include "presentation/display_settings.h"

TestGame::TestGame(Options options) {
  ResetProcessState();
  slabfall::RunConfig config = slabfall::FreshHeadlessConfig();
  config.language = "English";
  config.width = options.screenWidth;
  config.height = options.screenHeight;
  config.recordPath = options.recordPath;
  app_ = std::make_unique<slabfall::GameApp>(config);
  app_->OpenStore();  // now, so a test can fill the store before Start
}

TestGame::~TestGame() {
  // The app goes first, so anything its teardown still writes to the store or log is wiped by the
  // reset.
  app_.reset();
  ResetProcessState();
}

void TestGame::ResetProcessState() {
  sf::PlayerPrefs::SetStore(sf::MakeMemoryStore());
  DisplaySettings::Reset();
  sf::Log::Clear();
  sf::Log::SetProblemEcho(false);  // tests read the log lines themselves
}

void TestGame::Start(std::string_view sceneValues) {
  ASSERT_FALSE(started_) << "Start called twice";
  started_ = true;
  if (sceneValues.empty())
    app_->Start();
  else
    BuildGameScene(sceneValues);  // the app's start-up with the scene authored otherwise
}

void TestGame::StartAndInitiate(std::string_view sceneValues) {
  Start(sceneValues);
  Wait(0.1);
}

void TestGame::Step(int frames) {
  for (int i = 0; i < frames; ++i) app_->Frame(kFrame);
}

void TestGame::Wait(double seconds) {
  // The 1e-9 absorbs rounding in the summed frame times, which could otherwise cost one frame too
  // many.
  const double until = engine().time.time + seconds - 1e-9;
  while (engine().time.time < until) app_->Frame(kFrame);
}

void TestGame::Hold(int frames) {
  Hold(frames, {engine().device.screenWidth * 0.5f, engine().device.screenHeight * 0.5f});
}

void TestGame::Hold(int frames, sf::Vector2 at) {
  sf::Input::Queue({sf::PointerInput::Kind::Down, 0, at});
  Step(frames);
  sf::Input::Queue({sf::PointerInput::Kind::Up, 0, at});
  // The release is handled in a frame of its own, so Hold(n) advances the game n + 1 frames.
  Step(1);
}

std::string TestGame::Get(std::string_view path) {
  std::string out, error;
  // A bad path marks the test failed but does not stop it; the caller still gets a string back.
  if (!slabfall::GetPath(path, &out, &error)) ADD_FAILURE() << "get " << path << ": " << error;
  return out;
}

void TestGame::Set(std::string_view path, std::string_view value) {
  std::string error;
  if (!slabfall::SetPath(path, value, &error)) ADD_FAILURE() << "set " << path << ": " << error;
}

void TestGame::Call(std::string_view target, std::vector<std::string> args) {
  std::string error;
  if (!slabfall::CallOperation(target, sf::CallArgs{std::move(args)}, &error))
    ADD_FAILURE() << "call " << target << ": " << error;
}

std::vector<std::string> TestGame::Events() { return sf::Services::DrainEvents(); }

std::vector<std::string> TestGame::LogLines() { return sf::Log::Drain(); }
