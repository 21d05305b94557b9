#include "platform/services/analytics_sdk.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/core/files.h"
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
  if (file_ >= 0) ::close(file_);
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
  if (file_ >= 0) ::close(file_);
  file_ = -1;
  writeFailed_ = false;
  path_ = path;
  if (path.empty()) return true;
  std::error_code ec;
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (createFolder && !parent.empty()) std::filesystem::create_directories(parent, ec);
  return OpenFile();
}

bool LocalAnalytics::OpenFile() {
  std::string error;
  file_ = files::OpenForAppend(path_, &error);
  if (file_ < 0) {
    writeFailed_ = true;
    Log::Warning("Analytics: " + error + "; events are kept in memory only");
    return false;
  }
  struct stat st {};
  fileBytes_ = ::fstat(file_, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  return true;
}

void LocalAnalytics::Add(Event event) {
  ++seq_;
  if (file_ >= 0 && !writeFailed_) {
    nlohmann::json line;
    if (event.kind == Event::Kind::Progression) {
      line["type"] = "progression";
      line["status"] = JsonStatus(event.status);
      line["progression"] = event.name;
    } else {
      line["type"] = "design";
      line["event"] = event.name;
      if (event.value) line["value"] = *event.value;
    }
    line["seq"] = seq_;
    auto now = std::chrono::system_clock::now().time_since_epoch();
    line["time"] = std::chrono::duration<double>(now).count();
    // Names come from game code; bytes that are not UTF-8 are replaced, never thrown on.
    std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    if (fileBytes_ + text.size() > kMaxFileBytes) {
      // Full: the file steps aside as PATH.1 (the one before goes) and a new one begins.
      ::close(file_);
      file_ = -1;
      std::error_code ec;
      std::filesystem::rename(path_, path_ + ".1", ec);
      if (ec)
        Log::Warning("Analytics: cannot rotate " + path_ + " (" + ec.message() + "); starting it afresh");
      if (ec) std::filesystem::remove(path_, ec);
      OpenFile();
    }
    ssize_t n = file_ >= 0 ? ::write(file_, text.data(), text.size()) : -1;
    if (file_ >= 0 && n != static_cast<ssize_t>(text.size())) {
      writeFailed_ = true;
      Log::Warning("Analytics: cannot write to " + path_ + " (" + std::strerror(n < 0 ? errno : ENOSPC) +
                   "); events are kept in memory only");
    }
    fileBytes_ += text.size();
  }
  if (events_.size() >= kMaxEvents) events_.erase(events_.begin(), events_.begin() + kMaxEvents / 2);
  events_.push_back(std::move(event));
}

}  // namespace sf
