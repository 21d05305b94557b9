/*
 * Resolves the flow through GameManager::Instance, with static defaults when none exists.
 */
#include "flow/game_state.h"

#include "flow/game_manager.h"

GameState* Game() { return GameManager::Instance(); }

const GameState& Flags() {
  static const GameState kNoFlow{};
  const GameState* state = Game();
  return state ? *state : kNoFlow;
}
