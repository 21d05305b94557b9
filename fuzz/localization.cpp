// A localisation table (content/Localization/<table>.json), read by the
// scene's own LocalizationManager from a scratch content root.
#include "engine/content/json.h"
#include "fuzz/fuzz_support.h"
#include "services/localization_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::EnsureGame();
  fuzz::WriteScratch("Localization/Fuzz.json", fuzz::AsText(data, size));
  sf::SetContentRoot(fuzz::ScratchDir());
  if (LocalizationManager* lm = LocalizationManager::instance) lm->LoadLocalizedText("Fuzz");
  sf::SetContentRoot("");
  return 0;
}
