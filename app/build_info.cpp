/*
 * Identifies the program for a replay. The stamp and commit are fixed at compile time, while the
 * digest is worked out on each call by folding file names, content bytes and font files into one
 * running 64-bit hash, each step starting from the last one's result.
 */
#include "app/build_info.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/content/json.h"
#include "engine/core/hash.h"
#include "engine/render/font.h"

#ifndef SLABFALL_VERSION
#define SLABFALL_VERSION "0.0.0"
#endif
#ifndef SLABFALL_COMMIT
#define SLABFALL_COMMIT "unknown"
#endif

namespace slabfall {

namespace {
uint64_t HashFile(const std::filesystem::path& path, uint64_t h) {
  std::ifstream in(path, std::ios::binary);
  char buf[65536];
  // The last read comes up short and ends the loop, yet gcount still gives its bytes, so they are
  // hashed too. A file that cannot be opened leaves h unchanged.
  while (in) {
    in.read(buf, sizeof buf);
    h = sf::Fnv1a({buf, static_cast<size_t>(in.gcount())}, h);
  }
  return h;
}
}  // namespace

std::string BuildStamp() {
#ifdef __EMSCRIPTEN__
  return std::string("slabfall ") + SLABFALL_VERSION + " web-wasm32";
#elif defined(__x86_64__)
  return std::string("slabfall ") + SLABFALL_VERSION + " linux-x86_64";
#elif defined(__aarch64__)
  return std::string("slabfall ") + SLABFALL_VERSION + " linux-aarch64";
#else
  return std::string("slabfall ") + SLABFALL_VERSION + " linux-other";
#endif
}

std::string BuildCommit() { return SLABFALL_COMMIT; }

std::string ContentDigest() {
  namespace fs = std::filesystem;
  const fs::path root = sf::ContentRoot();
  std::vector<std::string> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) files.push_back(it->path().lexically_relative(root).generic_string());
  // Directory iteration has no fixed order; sorting makes equal trees give equal digests.
  std::sort(files.begin(), files.end());
  uint64_t h = sf::kFnv1aOffset;
  for (const std::string& f : files) {
    h = sf::Fnv1a(f, h);
    // The zero byte ends the name, so "a" holding "bc" hashes unlike "ab" holding "c".
    h = sf::Fnv1a({"\0", 1}, h);
    h = HashFile(root / f, h);
  }
  // The faces the text renderer loads: glyph metrics lay out the UI.
  for (const char* name : {"Comfortaa-Bold.ttf", "Comfortaa-Regular.ttf", "DejaVuSans-Bold.ttf",
                           "DejaVuSans.ttf", "DroidSansFallbackFull.ttf", "DroidSansFallback.ttf"}) {
    const std::string path = sf::FindFontFile(name, {});
    h = sf::Fnv1a(name, h);
    if (!path.empty()) h = HashFile(path, h);
  }
  char hex[17];
  // Filled from the right, since h gives up its lowest digit first.
  for (int i = 15; i >= 0; --i, h >>= 4) hex[i] = "0123456789abcdef"[h & 15];
  hex[16] = 0;
  return hex;
}

}  // namespace slabfall
