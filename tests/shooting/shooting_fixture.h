// The real scene with the cannon moved out to an empty stretch of the world,
// so a test decides what its balls meet: it places trigger boxes with the
// tags the game knows along the flight path. The ball holder stands one unit
// behind the cannon at the flight height and looks along +z, so path points
// are given as distances ahead of the holder.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/input/input.h"
#include "engine/physics/collider.h"
#include "flow/game_manager.h"
#include "flow/level_manager.h"
#include "services/prefs_keys.h"
#include "shooting/ball_element.h"
#include "shooting/balls_manager.h"
#include "shooting/tank_animation.h"
#include "tests/support/test_game.h"

class ShootingTest : public ::testing::Test {
 protected:
  static constexpr float kHolderHeight = -1.75f;
  inline static const sf::Vector3 kFarAway{300, -1.65f, 0};  // the cannon's test place

  // Level `level` built, play pressed, cannon moved away, shooting on.
  void Ready(int level = 1) {
    SavedKeys::CurrentLevel.Set(level);
    game.StartAndInitiate();
    game.Wait(0.2);
    game.Call("Menu.PlayBtn");
    game.Wait(0.1);
    MoveCannonAway();
    balls()->StartInput();
  }

  // The cannon at kFarAway facing +z, the holder behind it as the flow puts it.
  void MoveCannonAway() {
    sf::Node* cannon = TankAnimation::instance->node();
    cannon->DOKill();
    cannon->SetPosition(kFarAway);
    cannon->SetRotation(sf::Quaternion::identity());
    sf::Node* holder = balls()->node();
    holder->SetRotation(sf::Quaternion::identity());
    holder->SetPosition({kFarAway.x, kHolderHeight, kFarAway.z - 1});
  }

  // A fresh supply: the current sub-level's tower and reward hits.
  void Supply(int towerHits, int rewardHits = 0) {
    LevelManager* lm = LevelManager::instance;
    const size_t i = static_cast<size_t>(lm->currentPatternNo);
    lm->HitValuesArray[i] = towerHits;
    lm->RewardHitValuesArray[i] = rewardHits;
    balls()->GenerateBalls();
    game.Call("HUD_Manager.SetHitCountValues");
    game.Step(1);  // the previous supply's balls go at the end of the frame
  }

  // A trigger box with `tag`, centred `ahead` units in front of the holder on
  // the flight path, `depth` units long along it.
  sf::Node* PlaceTrigger(const std::string& tag, float ahead, float depth = 0.2f,
                         sf::Node* parent = nullptr) {
    sf::Node* n = sf::Node::Create(tag + "Trigger", parent);
    n->tag = tag;
    n->layer = sf::Layers::kIgnoreRaycast;
    n->SetPosition(balls()->node()->TransformPoint({0, 0, ahead}));
    auto* box = n->AddComponent<sf::BoxCollider>();
    box->size = {1.0f, 1.0f, depth};
    return n;
  }

  BallElement* Ball(int i) {
    sf::Node* n = balls()->BallsList.at(static_cast<size_t>(i)).get();
    return n ? n->GetComponent<BallElement>() : nullptr;
  }

  void FingerDown() { sf::Input::Queue({sf::PointerInput::Kind::Down, 0, Centre()}); }
  void FingerUp() { sf::Input::Queue({sf::PointerInput::Kind::Up, 0, Centre()}); }
  sf::Vector2 Centre() {
    return {game.engine().device.screenWidth * 0.5f, game.engine().device.screenHeight * 0.5f};
  }

  // Frames (1 = the first frame of the hold) in which a ball left, over a
  // hold of `frames` frames; the finger is lifted afterwards and the frame in
  // which the lift lands is not counted. The free frames after it let the
  // shot timer run out, so the next hold fires in its first frame.
  std::vector<int> HoldAndRecordShots(int frames) {
    std::vector<int> shots;
    FingerDown();
    for (int f = 1; f <= frames; ++f) {
      const int before = balls()->counter;
      game.Step(1);
      if (balls()->counter != before) shots.push_back(f);
      if (f == frames) FingerUp();
    }
    game.Step(6);
    return shots;
  }

  static BallsManager* balls() { return BallsManager::instance; }
  static GameManager* flow() { return GameManager::instance; }

  TestGame game;
};
