// The headless driver protocol: a script run against a fresh game.
//
// Inputs that only ask for long runs are cut down rather than run: every
// line may advance at most a short while, and the whole script a few hundred
// frames, so the target measures robustness, not patience: a frame time below
// 1/480 s is raised to it, a tower has at most 300 slabs, a screen at most
// 2400 pixels a side, and one screenshot is taken per script, into the
// scratch folder whatever the name asked for.
#include <cstdio>
#include <sstream>
#include <string>

#include "app/driver.h"
#include "app/game_app.h"
#include "engine/core/log.h"
#include "engine/store/prefs.h"
#include "fuzz/fuzz_support.h"
#include "presentation/display_settings.h"

namespace {

constexpr size_t kMaxLines = 64;
constexpr long kMaxFramesPerLine = 240;             // 2 s of 1/120 s frames
constexpr double kShortestFuzzedFrame = 1.0 / 480;  // seconds
constexpr long kMostSlabs = 300;
constexpr int kLargestSide = 2400;  // pixels

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The number after the command word clamped to `limit` (the rest of the line kept).
std::string Clamp(const std::string& line, size_t wordEnd, long limit) {
  size_t start = line.find_first_not_of(' ', wordEnd);
  if (start == std::string::npos) return line;
  size_t end = line.find(' ', start);
  const std::string number = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
  char* stop = nullptr;
  const double value = std::strtod(number.c_str(), &stop);
  if (stop == number.c_str() || !(value <= static_cast<double>(limit))) {
    return line.substr(0, start) + std::to_string(limit) + (end == std::string::npos ? "" : line.substr(end));
  }
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] { return std::freopen("/dev/null", "w", stdout) != nullptr; }();
  (void)quiet;
  std::istringstream in{std::string(fuzz::AsText(data, size))};
  std::string script, line;
  size_t lines = 0;
  bool shot = false;
  while (lines < kMaxLines && std::getline(in, line)) {
    ++lines;
    if (StartsWith(line, "screenshot")) {
      if (shot) continue;
      shot = true;
      line = "screenshot " + fuzz::ScratchDir() + "/shot.png";
    }
    if (StartsWith(line, "dt ")) {
      // The driver refuses below its floor; between it and the fuzz floor
      // only the run's length would grow.
      const double d = std::strtod(line.c_str() + 3, nullptr);
      if (d >= 1e-4 && d < kShortestFuzzedFrame) line = "dt " + std::to_string(kShortestFuzzedFrame);
    }
    if (StartsWith(line, "size ")) {
      // A size the driver takes but a screenshot of it would be huge; sizes
      // it refuses go through to be refused.
      int w = 0, h = 0;
      const size_t end = line.find(' ', 5);
      if (slabfall::ParseScreenSize(line.substr(5, end == std::string::npos ? std::string::npos : end - 5),
                                    &w, &h) &&
          (w > kLargestSide || h > kLargestSide))
        line = "size 540x1170";
    }
    if (StartsWith(line, "call ") && line.find("GenerateStack") != std::string::npos)
      line = Clamp(line, line.find("GenerateStack") + 13, kMostSlabs);
    if (StartsWith(line, "step ")) line = Clamp(line, 4, kMaxFramesPerLine);
    if (StartsWith(line, "hold ")) line = Clamp(line, 4, kMaxFramesPerLine);
    if (StartsWith(line, "wait ")) line = Clamp(line, 4, 2);
    if (StartsWith(line, "until ")) {
      // until PATH OP VALUE SECONDS: the last word is the time limit.
      const size_t last = line.find_last_of(' ');
      if (last != std::string::npos) line = line.substr(0, last) + " 2";
    }
    script += line + "\n";
  }
  // Each script starts from nothing, as a new process would.
  sf::PlayerPrefs::SetStore(sf::MakeMemoryStore());
  DisplaySettings::Reset();
  sf::Log::Clear();
  slabfall::GameApp app(slabfall::FreshHeadlessConfig());
  std::istringstream run(script);
  slabfall::RunDriver(run, app);
  return 0;
}
