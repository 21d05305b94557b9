// Pattern tier files (content/patterns/<tier>.json).
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tower/pattern_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<PatternSpec> out;
  std::string error;
  ParsePatterns(fuzz::AsText(data, size), "patterns.json", &out, &error);
  return 0;
}
