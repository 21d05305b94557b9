// Pattern content: one JSON file per difficulty tier in content/patterns/,
// readable by a designer:
//
//   { "patterns": [
//       { "name": "Single_1",
//         "RingList": [ { "partArray": "111111111111000000111111111111000000",
//                         "rotationType": 0, "rotationDuration": 800 } ] } ] }
//
// `partArray` is the ring's 36 ten-degree cells, '1' solid and '0' open (a
// closed ring is allowed). `rotationDuration` is in hundredths of a second,
// 0 … kMaxRotationDuration (0: the ring stands still). `HitCounter` may be
// given (the composer overwrites it; default 0). Errors name the file, the
// place in it (a JSON pointer such as
// /patterns/3/RingList/0/partArray), the pattern's name and what is wrong. A
// bad pattern is left out and the rest of its file kept; a file that cannot
// be read as a whole yields no patterns.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.h"
#include "tower/preset_pattern.h"

namespace sf {
class Node;
}

// The shipped tiers leave every ring a gap of at least this many open cells
// (a content rule their tests hold, not a loader's).
inline constexpr int kMinGapCells = 2;
inline constexpr int32_t kMaxRotationDuration = 1000000;  // hundredths of a second

struct PatternSpec {
  std::string name;
  int32_t HitCounter = 0;
  std::vector<Parts> RingList;
};

// Parses and validates the text of one tier file; fileName is used in errors.
// False when anything was wrong: *error then holds one line per problem and
// *out the patterns that were read without one.
bool ParsePatterns(std::string_view text, std::string_view fileName, std::vector<PatternSpec>* out,
                   std::string* error);
// Reads and validates a tier file.
bool LoadPatternFile(const std::string& path, std::vector<PatternSpec>* out, std::string* error);

// A template node named after the pattern, holding a PresetPattern.
sf::Node* CreatePatternTemplate(const PatternSpec& spec);

// content/patterns/<tier>.json for "easy", "medium", "hard", "expert".
std::string PatternFilePath(std::string_view tier);
// Loads a tier file into templates, logging every problem; the list holds
// the patterns read without one.
std::vector<sf::Ref<PresetPattern>> LoadPatternTemplates(std::string_view tier);

struct PatternTiers {
  std::vector<sf::Ref<PresetPattern>> easy, medium, hard, expert;
};
// The four tiers; a tier left without patterns uses its neighbour's (logged).
PatternTiers LoadPatternTiers();
