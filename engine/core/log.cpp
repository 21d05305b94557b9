#include "engine/core/log.h"

#include <cstdio>

namespace sf {

namespace {
// The log is process-wide by nature (written from every layer, before and
// after any scene exists), so it lives in one function-local object.
struct LogState {
  std::vector<std::string> lines;
  size_t drained = 0;
  bool echo = false;
};
LogState& State() {
  static LogState state;
  return state;
}
constexpr size_t kMaxLines = 20000;  // oldest lines are dropped past this

void Write(const char* level, std::string_view line) {
  LogState& s = State();
  if (s.lines.size() >= kMaxLines) {
    size_t drop = kMaxLines / 2;
    s.lines.erase(s.lines.begin(), s.lines.begin() + drop);
    s.drained = s.drained > drop ? s.drained - drop : 0;
  }
  s.lines.emplace_back(line);
  if (s.echo) std::fprintf(stderr, "[%s] %.*s\n", level, static_cast<int>(line.size()), line.data());
}
}  // namespace

void Log::Info(std::string_view line) { Write("info", line); }
void Log::Warning(std::string_view line) { Write("warn", line); }
void Log::Error(std::string_view line) { Write("error", line); }

std::vector<std::string> Log::Drain() {
  LogState& s = State();
  std::vector<std::string> out(s.lines.begin() + static_cast<long>(s.drained), s.lines.end());
  s.drained = s.lines.size();
  return out;
}

const std::vector<std::string>& Log::Lines() { return State().lines; }

void Log::Clear() {
  State().lines.clear();
  State().drained = 0;
}

void Log::SetEcho(bool echo) { State().echo = echo; }

}  // namespace sf
