// The integrity-store key file (content/config/integrity.json).
#include "engine/store/integrity_prefs.h"
#include "fuzz/fuzz_support.h"

// Runs the input through sf::LoadIntegrityKeys, which takes a path, so the bytes go to a scratch
// file first.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteScratch("config/integrity.json", fuzz::AsText(data, size));
  std::string error;
  sf::LoadIntegrityKeys(path, &error);
  return 0;
}
