// Opening a web or store page outside the game.
//
// LocalUrlOpener opens only URLs equal to one on its allow-list (the game's
// configured store links) and records every request ("url open URL" or
// "url refused URL"). Launching is off unless enabled: then the desktop hands
// the URL to `xdg-open` as a single argument (fork and exec, no shell, so the
// text is never interpreted), and the web build calls window.open. Tests can
// put their own launcher in place of the system's.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/event_log.h"

namespace sf {

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // True when the URL was accepted for opening.
  virtual bool OpenUrl(std::string_view url) = 0;
};

class LocalUrlOpener final : public UrlOpener {
 public:
  using Launcher = std::function<bool(const std::string& url)>;

  explicit LocalUrlOpener(ServiceEventLog& log) : log_(log) {}

  bool OpenUrl(std::string_view url) override;

  void SetAllowedUrls(std::vector<std::string> urls) { allowed_ = std::move(urls); }
  void AllowUrl(std::string url) { allowed_.push_back(std::move(url)); }
  const std::vector<std::string>& AllowedUrls() const { return allowed_; }
  bool IsAllowed(std::string_view url) const;

  // nullptr (the default): accepted URLs are only recorded.
  void SetLauncher(Launcher launcher) { launcher_ = std::move(launcher); }
  // Use the platform's own way of opening a page.
  void UseSystemLauncher() { launcher_ = LaunchWithSystem; }

  // xdg-open (desktop) or window.open (web). Refuses text that could be
  // mistaken for an option or holds control characters.
  static bool LaunchWithSystem(const std::string& url);

 private:
  ServiceEventLog& log_;
  std::vector<std::string> allowed_;
  Launcher launcher_;
};

}  // namespace sf
