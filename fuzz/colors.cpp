// Colour schemes (content/colors.json).
#include "fuzz/fuzz_support.h"
#include "presentation/color_manager.h"

// Whether parsing succeeds is ignored: rejecting malformed text is an ordinary outcome here.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ColorSchemes out;
  std::string error;
  ParseColorSchemes(fuzz::AsText(data, size), "colors.json", &out, &error);
  return 0;
}
