// Pattern files as the editor writes them: the same JSON as the shipped tier
// files (content/patterns/), one pattern per file, keys in a fixed order and
// one ring a line, so that a designer's change reads as a small diff:
//
//   {
//     "patterns": [
//       {
//         "name": "Double_3",
//         "RingList": [
//           {"partArray": "111100000000111100000000111100000000", "rotationType": 2, "rotationDuration":
//           300},
//           {"partArray": "...", "rotationType": 0, "rotationDuration": 1000}
//         ]
//       }
//     ]
//   }
//
// Saving validates the text with the game's own pattern loader before
// anything is written, writes through a temporary file and a rename, never
// replaces an existing file and refuses any folder inside the shipped content.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tower/pattern_loader.h"

// The text of a pattern file holding these patterns.
std::string PatternFileText(const std::vector<PatternSpec>& patterns);

// Name prefix by ring count: 1 "Single_", 2 "Double_", 3 "Tripple_", any other "Single".
std::string_view PatternNamePrefix(size_t ringCount);

// The folder saved patterns go to when none is given: the user data folder's
// "patterns" subfolder.
std::string DefaultPatternSaveFolder();

// Whether `folder` is, or lies inside, the shipped content folder.
bool IsInsideShippedContent(const std::string& folder);

// Saves `spec` as <folder>/<prefix><n>.json with the first n >= *number whose
// file does not exist yet; spec.name is set to that name and *number to n + 1.
// False with *error (naming the folder or file and what is wrong) when the
// pattern does not pass the loader, the folder is shipped content or the file
// cannot be written; nothing is written then and *number is unchanged.
bool SaveEditorPattern(PatternSpec* spec, const std::string& folder, int* number, std::string* path,
                       std::string* error);

// "FILE" or "FILE#NAME": the named pattern of the file (the first without a
// name), read through the game's loader. The file part is the shortest
// prefix before a '#' that names a file, so a name may hold '#'. Entries the
// loader leaves out do not stop the others: *warnings (when given) lists
// them when the pattern is found anyway. Messages are valid UTF-8.
bool LoadPatternReference(std::string_view reference, PatternSpec* out, std::string* error,
                          std::string* warnings = nullptr);
void SplitPatternReference(std::string_view reference, std::string* file, std::string* name);
