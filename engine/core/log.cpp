#include "engine/core/log.h"

#include <cstdio>
#include <mutex>

namespace sf {

namespace {
// The log is process-wide by nature (written from every layer, before and
// after any scene exists), so it lives in one function-local object.
struct LogState {
  std::mutex mutex;
  std::vector<std::string> lines;
  std::vector<std::string> held;  // echoes waiting for ReleaseEcho
  size_t drained = 0;
  bool echo = false;         // every line (--verbose)
  bool echoProblems = true;  // warnings and errors, even without echo
  int holds = 0;
  void (*errorHook)(std::string_view) = nullptr;
};
LogState& State() {
  static LogState state;
  return state;
}
constexpr size_t kMaxLines = 20000;  // oldest lines are dropped past this

void Echo(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

void Write(const char* level, std::string_view line) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  if (s.lines.size() >= kMaxLines) {
    size_t drop = kMaxLines / 2;
    s.lines.erase(s.lines.begin(), s.lines.begin() + drop);
    s.drained = s.drained > drop ? s.drained - drop : 0;
  }
  s.lines.emplace_back(line);
  // A user who broke a content file must see it without --verbose: errors
  // and warnings always reach stderr, the rest only with echo on.
  const bool info = level[0] == 'i';
  if (info && !s.echo) return;
  if (!s.echoProblems && !info) return;
  std::string text = std::string("[") + level + "] ";
  text += line;
  if (s.holds > 0)
    s.held.push_back(std::move(text));
  else
    Echo(text);
}
}  // namespace

void Log::Info(std::string_view line) { Write("info", line); }
void Log::Warning(std::string_view line) { Write("warn", line); }
void Log::Error(std::string_view line) {
  Write("error", line);
  void (*hook)(std::string_view) = nullptr;
  {
    std::lock_guard lock(State().mutex);
    hook = State().errorHook;
  }
  if (hook) hook(line);
}

void Log::SetErrorHook(void (*hook)(std::string_view line)) {
  std::lock_guard lock(State().mutex);
  State().errorHook = hook;
}

std::vector<std::string> Log::Drain() {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  std::vector<std::string> out(s.lines.begin() + static_cast<long>(s.drained), s.lines.end());
  s.drained = s.lines.size();
  return out;
}

const std::vector<std::string>& Log::Lines() { return State().lines; }

void Log::Clear() {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  s.lines.clear();
  s.drained = 0;
}

void Log::SetEcho(bool echo) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  s.echo = echo;
}

void Log::SetProblemEcho(bool echo) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  s.echoProblems = echo;
}

void Log::HoldEcho() {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  ++s.holds;
}

void Log::ReleaseEcho() {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  // A release without a hold does nothing, and of nested holds only the last one to end prints the
  // queue.
  if (s.holds == 0 || --s.holds > 0) return;
  for (const std::string& text : s.held) Echo(text);
  s.held.clear();
}

}  // namespace sf
