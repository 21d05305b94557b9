// Scene values (content/scene.json) applied over the built scene.
#include "app/scene_builder.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::EnsureGame();
  std::string error;
  ApplySceneValues(fuzz::AsText(data, size), "scene.json", &error);
  return 0;
}
