// Shared pieces of the fuzz targets. Each target is one
// LLVMFuzzerTestOneInput over one loader or the driver protocol; it is linked
// either with libFuzzer (clang, -fsanitize=fuzzer) or with mutation_main.cpp,
// a small mutation loop for compilers without libFuzzer.
//
// A target must never crash, hang or trip a sanitizer on any input: every
// rejection is a clear error through the loader's own error path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz {

inline std::string_view AsText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A private scratch directory of this process (created on first use).
const std::string& ScratchDir();
// Writes data to ScratchDir()/relative (directories made) and returns the path.
std::string WriteScratch(const std::string& relative, std::string_view data);

// The full game scene, built once per process (headless, in-memory store),
// for targets that need its components. Standard output of the game is
// discarded.
void EnsureGame();

}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
