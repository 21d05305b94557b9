/*
 * Records each analytics event in up to three places: the shared service log, a list in memory
 * and, when a path is set, a file of JSON lines. The public event methods log the call, then pass
 * an Event to Add, which numbers it, writes its line and stores it. SetOutputPath opens the file
 * Add writes to; they share writeFailed_, which stops file output after a failure until
 * SetOutputPath is called again.
 */
#include "platform/services/analytics_sdk.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"

namespace sf {

namespace {
constexpr size_t kMaxEvents = 20000;

const char* JsonStatus(ProgressionStatus status) {
  switch (status) {
    case ProgressionStatus::Start:
      return "start";
    case ProgressionStatus::Fail:
      return "fail";
    case ProgressionStatus::Complete:
      return "complete";
    case ProgressionStatus::Undefined:
      break;
  }
  return "undefined";
}
}  // namespace

const char* ProgressionStatusName(ProgressionStatus status) {
  switch (status) {
    case ProgressionStatus::Start:
      return "Start";
    case ProgressionStatus::Fail:
      return "Fail";
    case ProgressionStatus::Complete:
      return "Complete";
    case ProgressionStatus::Undefined:
      break;
  }
  return "Undefined";
}

LocalAnalytics::~LocalAnalytics() {
  if (file_) std::fclose(file_);
}

void LocalAnalytics::ProgressionEvent(ProgressionStatus status, std::string_view progression) {
  log_.Record("progression", {ProgressionStatusName(status), progression});
  Add(Event{.kind = Event::Kind::Progression, .status = status, .name = std::string(progression)});
}

void LocalAnalytics::DesignEvent(std::string_view name) {
  log_.Record("design", {name});
  Add(Event{.kind = Event::Kind::Design, .name = std::string(name)});
}

void LocalAnalytics::DesignEvent(std::string_view name, float value) {
  log_.Record("design", {name, ServiceEventLog::Float(value)});
  Add(Event{.kind = Event::Kind::Design, .name = std::string(name), .value = value});
}

bool LocalAnalytics::SetOutputPath(const std::string& path, bool createFolder) {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  writeFailed_ = false;
  path_ = path;
  if (path.empty()) return true;
  std::error_code ec;
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // A failure lands in ec instead of throwing; if the folder is still missing, the fopen below
  // fails and reports it.
  if (createFolder && !parent.empty()) std::filesystem::create_directories(parent, ec);
  file_ = std::fopen(path.c_str(), "a");
  if (!file_) {
    writeFailed_ = true;
    Log::Warning("Analytics: cannot open " + path + " for appending (" + std::strerror(errno) +
                 "); events are kept in memory only");
    return false;
  }
  return true;
}

void LocalAnalytics::Add(Event event) {
  // Counted even with no file open and not reset by Clear or a new path, so a file opened after
  // two events starts at seq 3.
  ++seq_;
  if (file_ && !writeFailed_) {
    nlohmann::json line;
    if (event.kind == Event::Kind::Progression) {
      line["type"] = "progression";
      line["status"] = JsonStatus(event.status);
      line["progression"] = event.name;
    } else {
      line["type"] = "design";
      line["event"] = event.name;
      // Tests for presence, not for the number, so a value of 0 is still written.
      if (event.value) line["value"] = *event.value;
    }
    line["seq"] = seq_;
    auto now = std::chrono::system_clock::now().time_since_epoch();
    line["time"] = std::chrono::duration<double>(now).count();
    // Names come from game code; bytes that are not UTF-8 are replaced, never thrown on.
    std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    // Flushing every line makes a write error show up at the event that hit it, not at some later
    // one.
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fflush(file_) != 0) {
      writeFailed_ = true;
      Log::Warning("Analytics: cannot write to " + path_ + " (" + std::strerror(errno) +
                   "); events are kept in memory only");
    }
  }
  // Dropping half at once keeps the shift of the whole vector rare: with 20000 stored, the next
  // event erases 10000 and leaves 10001.
  if (events_.size() >= kMaxEvents) events_.erase(events_.begin(), events_.begin() + kMaxEvents / 2);
  events_.push_back(std::move(event));
}

}  // namespace sf
