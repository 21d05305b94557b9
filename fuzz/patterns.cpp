// Pattern tier files (content/patterns/<tier>.json): any input is read or
// refused through the loader's own errors, and whatever it reads survives a
// round trip through the writer the editor saves with (parse, write, parse:
// the same patterns, with no error the second time).
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tower/pattern_file.h"
#include "tower/pattern_loader.h"

namespace {

bool Same(const PatternSpec& a, const PatternSpec& b) {
  if (a.name != b.name || a.HitCounter != b.HitCounter || a.RingList.size() != b.RingList.size())
    return false;
  for (size_t i = 0; i < a.RingList.size(); ++i) {
    const Parts& x = a.RingList[i];
    const Parts& y = b.RingList[i];
    if (x.partArray != y.partArray || x.rotationType != y.rotationType ||
        x.rotationDuration != y.rotationDuration)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<PatternSpec> out;
  std::string error;
  ParsePatterns(fuzz::AsText(data, size), "patterns.json", &out, &error);
  if (out.empty()) return 0;
  std::vector<PatternSpec> again;
  const std::string text = PatternFileText(out);
  if (!ParsePatterns(text, "written.json", &again, &error) || again.size() != out.size()) std::abort();
  for (size_t i = 0; i < out.size(); ++i)
    if (!Same(out[i], again[i])) std::abort();
  return 0;
}
