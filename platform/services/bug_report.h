// Hands the player the current play session's replay, to attach to a bug
// report. The browser page downloads it (the desktop keeps its sessions in
// the data folder, where a crash names them). app/ installs what does it;
// without that there is nothing to hand over and the settings panel shows
// no button for it.
#pragma once

#include <functional>
#include <utility>

#include "platform/services/event_log.h"

namespace sf {

class BugReport {
 public:
  explicit BugReport(ServiceEventLog& log) : log_(log) {}
  void SetReplaySaver(std::function<void()> saver) { saver_ = std::move(saver); }
  bool CanSaveReplay() const { return static_cast<bool>(saver_); }
  // Recorded as the event "bugreport SaveReplay".
  void SaveReplay() {
    log_.Record("bugreport", {"SaveReplay"});
    if (saver_) saver_();
  }

 private:
  ServiceEventLog& log_;
  std::function<void()> saver_;
};

}  // namespace sf
