/*
 * Gives readers the composer's plan without including the composer.
 */
#include "flow/level_plan.h"

#include "flow/level_manager.h"

LevelPlan* Plan() { return LevelManager::instance; }
