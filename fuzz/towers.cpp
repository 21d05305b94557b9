// Tower templates (content/towers.json).
#include "fuzz/fuzz_support.h"
#include "tower/stack_tower.h"

// Parses the input in memory as tower lists; the results and error text are discarded.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TowerLists out;
  std::string error;
  ParseTowerLists(fuzz::AsText(data, size), "towers.json", &out, &error);
  return 0;
}
