// The analytics SDK: progression events (a status and a progression name) and
// design events (a name and an optional value).
//
// LocalAnalytics keeps every event in memory and, once an output path is set,
// appends each one as a JSON line to that file, e.g.
//   {"type":"progression","status":"fail","progression":"Level_12","seq":3,"time":1718000000.25}
//   {"type":"design","event":"Whale_unlocked","seq":4,"time":1718000001.5}
//   {"type":"design","event":"Gems","value":50,"seq":5,"time":1718000002}
// `seq` counts events from 1 in this run; `time` is Unix seconds. A file that
// cannot be opened or written is reported once in the log, naming it, and the
// events stay in memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/event_log.h"

namespace sf {

enum class ProgressionStatus { Start, Fail, Complete, Undefined };

// "Start", "Fail", "Complete", "Undefined".
const char* ProgressionStatusName(ProgressionStatus status);

class AnalyticsSdk {
 public:
  virtual ~AnalyticsSdk() = default;
  virtual void ProgressionEvent(ProgressionStatus status, std::string_view progression) = 0;
  virtual void DesignEvent(std::string_view name) = 0;
  virtual void DesignEvent(std::string_view name, float value) = 0;
};

class LocalAnalytics final : public AnalyticsSdk {
 public:
  struct Event {
    enum class Kind { Progression, Design } kind = Kind::Design;
    ProgressionStatus status = ProgressionStatus::Undefined;  // progression events
    std::string name;              // the progression name, or the design event's name
    std::optional<float> value{};  // design events
  };

  explicit LocalAnalytics(ServiceEventLog& log) : log_(log) {}
  ~LocalAnalytics() override;
  LocalAnalytics(const LocalAnalytics&) = delete;
  LocalAnalytics& operator=(const LocalAnalytics&) = delete;

  void ProgressionEvent(ProgressionStatus status, std::string_view progression) override;
  void DesignEvent(std::string_view name) override;
  void DesignEvent(std::string_view name, float value) override;

  // Where the JSON lines go from now on (appended; missing folders are made).
  // Empty: memory only. Returns false, with one log warning, when the file
  // cannot be opened; its folder is made first when createFolder.
  bool SetOutputPath(const std::string& path, bool createFolder = true);
  const std::string& OutputPath() const { return path_; }

  // Every event of this run, oldest first (the oldest half is dropped past 20000).
  const std::vector<Event>& Events() const { return events_; }
  void Clear() { events_.clear(); }

 private:
  void Add(Event event);

  ServiceEventLog& log_;
  std::vector<Event> events_;
  std::string path_;
  std::FILE* file_ = nullptr;
  bool writeFailed_ = false;  // warned once; no further writes
  uint64_t seq_ = 0;
};

}  // namespace sf
