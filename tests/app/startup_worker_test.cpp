// The desktop start-up builds the game on a worker thread while the window
// opens, then runs it on the main thread: that game must be the one a build
// on the main thread gives.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "app/inspect.h"
#include "engine/render/quad2d.h"
#include "engine/ui/ui_render.h"
#include "tests/support/test_game.h"

namespace {

uint64_t PlayFirstSecond(bool buildOnWorker) {
  TestGame game;
  auto build = [&game] {
    game.Start();
    std::vector<sf::Quad2D> quads;  // the first frame's layout, as the worker does it
    sf::BuildUIQuads(1080, 2280, quads);
  };
  if (buildOnWorker)
    std::thread(build).join();
  else
    build();
  game.Wait(1.0);  // InitiateGame and the level build run on this thread
  return slabfall::StateHash();
}

}  // namespace

TEST(StartupWorker, AGameBuiltOnAnotherThreadPlaysAsOneBuiltHere) {
  const uint64_t here = PlayFirstSecond(false);
  EXPECT_EQ(PlayFirstSecond(true), here);
  EXPECT_EQ(PlayFirstSecond(false), here) << "the comparison itself repeats";
}
