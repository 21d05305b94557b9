#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/game_app.h"
#include "engine/core/log.h"

namespace fuzz {

const std::string& ScratchDir() {
  static const std::string dir = [] {
    auto path = std::filesystem::temp_directory_path() / ("slabfall-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    return path.string();
  }();
  return dir;
}

std::string WriteScratch(const std::string& relative, std::string_view data) {
  const std::filesystem::path path = std::filesystem::path(ScratchDir()) / relative;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(data.data(), static_cast<std::streamsize>(data.size()));
  return path.string();
}

void EnsureGame() {
  // Kept for the whole process and never destroyed: the game is torn down in
  // main's scope in the real program, before the statics it relies on, and a
  // destructor running among the statics at exit would not be.
  static slabfall::GameApp* app = nullptr;
  if (app) return;
  app = new slabfall::GameApp(slabfall::FreshHeadlessConfig());
  app->Start();
  sf::Log::SetEcho(false);
}

}  // namespace fuzz
