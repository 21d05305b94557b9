// The real game scene at a firing peak, shared by the frame benchmarks: a
// level's sub-level (by default its last: the most rings) with the finger held, so balls
// stream out, hit the tower, burst and leave trails while the rings turn.
// The ring band is lifted out of the balls' way so no attempt fails: the
// rings still turn and their colliders still take part in every contact
// pass, but no ball ends the stream.
#pragma once

#include <algorithm>
#include <memory>

#include "app/game_app.h"
#include "engine/input/input.h"
#include "engine/store/prefs.h"
#include "flow/game_manager.h"
#include "flow/level_manager.h"
#include "screens/menu.h"
#include "services/prefs_keys.h"
#include "shooting/balls_manager.h"
#include "tower/rings_manager.h"

namespace bench {

struct PeakScene {
  std::unique_ptr<slabfall::GameApp> app;
  enum Stage { kFirstSubLevel, kPeak };
  int peakSubLevel = 0;

  // subLevel < 0: the last sub-level (the most obstacle rings).
  explicit PeakScene(int level = 57, int subLevel = 2, Stage stage = kPeak) {
    sf::PlayerPrefs::SetStore(sf::MakeMemoryStore());
    slabfall::RunConfig config = slabfall::FreshHeadlessConfig();
    config.language = "English";
    app = std::make_unique<slabfall::GameApp>(config);
    app->OpenStore();
    SavedKeys::CurrentLevel.Set(level);
    app->Start();
    Run(0.5);
    Menu::instance->PlayBtn();
    Run(1.0);
    if (stage == kFirstSubLevel) return;
    peakSubLevel = subLevel >= 0 ? subLevel : LevelManager::instance->subLevelCount - 1;
    for (int i = 0; i < peakSubLevel; ++i) {
      GameManager::instance->SubLevelClear();
      Run(3.0);
    }
    sf::Node* rings = RingsManager::instance->node();
    rings->SetPosition(rings->position() + sf::Vector3{0, 30, 0});
    sf::Input::Queue({sf::PointerInput::Kind::Down, 0, {540, 1140}});
    Run(1.0);  // the stream is on, pools warm
  }
  void Run(double seconds) {
    for (int i = 0, n = static_cast<int>(seconds * 120); i < n; ++i) app->Frame(1.0 / 120);
  }
  bool Spent() const {
    const BallsManager* bm = BallsManager::instance;
    return !bm || bm->counter + 2 >= static_cast<int>(bm->BallsList.size()) ||
           LevelManager::instance->currentPatternNo != peakSubLevel;
  }
};

}  // namespace bench
