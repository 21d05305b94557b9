// Pattern tier files (content/patterns/<tier>.json).
#include <vector>

#include "flow/pattern_loader.h"
#include "fuzz/fuzz_support.h"

// Parses the input bytes in memory as pattern text, with fresh output and error objects for each
// run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<PatternSpec> out;
  std::string error;
  ParsePatterns(fuzz::AsText(data, size), "patterns.json", &out, &error);
  return 0;
}
