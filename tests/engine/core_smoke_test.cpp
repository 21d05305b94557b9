/*
 * Runs a fresh engine for one frame and checks that the frame was counted.
 */
#include <gtest/gtest.h>

#include "engine/core/engine.h"

TEST(CoreSmoke, EngineStarts) {
  sf::Engine e;
  e.Frame(1.0f / 120);
  EXPECT_EQ(e.time.frameCount, 1);
}
