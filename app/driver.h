// The headless script protocol (docs/driver.md): one command a line, output
// one value a line, `error: line N: WHAT` on stderr and exit status 2 for a
// line that cannot be carried out.
#pragma once

#include <cstdio>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/game_app.h"

namespace slabfall {

// Runs protocol lines one at a time against one game. The command line's
// --script and the explorer (app/explorer.h) both act through it, so whatever
// the explorer does can be printed and replayed as a script.
class Driver {
 public:
  enum class Status { kOk, kQuit, kError };

  explicit Driver(GameApp& app);
  ~Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  // One line; a blank line or a `#` comment does nothing. kError leaves the
  // reason in *error (the text after "error: line N: ").
  Status Run(std::string_view line, std::string* error);
  // Where printed values go (standard output by default); nullptr drops them.
  void SetOutput(std::FILE* out);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// Runs the script to its end (or `quit`); returns the process exit status.
int RunDriver(std::istream& in, GameApp& app);

// A script line's words: split at spaces and tabs outside double quotes (the
// quotes stay on the word).
std::vector<std::string> ScriptWords(const std::string& line);
// A word without its surrounding double quotes, if it has them.
std::string ScriptUnquote(std::string s);

// "WxH" with each side a whole number from 16 to 8192 (`size` and --size).
bool ParseScreenSize(std::string_view text, int* width, int* height);

}  // namespace slabfall
