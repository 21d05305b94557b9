// Reading and changing the running game by name: the paths of the headless
// driver (CLASS.FIELD, node:PATH.PROPERTY, Time.*, Render.*), operation calls,
// the node tree dump and the state hash.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/reflect.h"

namespace slabfall {

// Formats the value at path into out ("(1, 2, 3)", "true", "\"text\"", "[1, 2]").
bool GetPath(std::string_view path, std::string* out, std::string* error);
bool SetPath(std::string_view path, std::string_view value, std::string* error);
// CLASS.OPERATION with arguments.
bool CallOperation(std::string_view target, const sf::CallArgs& args, std::string* error);
// One node a line, two spaces of indent per level; depth < 0 means all.
bool DumpTree(std::string_view path, int depth, std::string* out, std::string* error);
// Hash of the scene tree, every reflected field, the store and the clock.
uint64_t StateHash();

}  // namespace slabfall
