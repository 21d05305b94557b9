// The engine log. Lines are kept in memory so tests and the headless driver
// can read back what was written since they last looked. Warnings and errors
// are always echoed to stderr (a broken content file must be seen); info
// lines only when echo is on (--verbose).
//
// Writing is safe from any thread (start-up builds the game on a worker
// while the window opens); Lines() hands out the store itself, so read it
// only while no other thread writes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sf {

class Log {
 public:
  static void Info(std::string_view line);
  static void Warning(std::string_view line);
  static void Error(std::string_view line);

  // Lines written since the previous Drain (or since start), oldest first.
  static std::vector<std::string> Drain();
  // Every line still held, without consuming them.
  static const std::vector<std::string>& Lines();
  static void Clear();
  static void SetEcho(bool echo);
  // Warnings and errors to stderr even with echo off (on by default); the test
  // suite turns it off, its checks read the lines themselves.
  static void SetProblemEcho(bool echo);
  // While held (counted), echoed lines wait and are written when the last
  // hold ends: for code that points stderr elsewhere for a moment.
  static void HoldEcho();
  static void ReleaseEcho();
  // Called after every Error line is kept (on the writing thread, outside
  // the log's lock); nullptr removes it. A bug report hangs off this.
  static void SetErrorHook(void (*hook)(std::string_view line));
};

}  // namespace sf
