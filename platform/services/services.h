// The platform services the game reaches: publisher SDK, analytics, haptics,
// social service and URL opener, one local implementation each, all writing
// to one event log (format in event_log.h).
//
// app/ installs one set at start-up (Services::Install), calls
// sdk.Initialize() and then Services::Pump() once per frame; game code reaches it through Services::Get().
// Tests install a fresh set per case. Each member is the local stand-in, so tests and the headless driver can
// configure what it answers; game code should only use the interface operations.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/analytics_sdk.h"
#include "platform/services/bug_report.h"
#include "platform/services/event_log.h"
#include "platform/services/haptics_plugin.h"
#include "platform/services/publisher_sdk.h"
#include "platform/services/social_service.h"
#include "platform/services/url_opener.h"

namespace sf {

struct ServicesConfig {
  std::string analyticsPath{};             // JSON-lines file for analytics; empty: memory only
  bool createAnalyticsFolder = true;       // false: the file's folder must exist (beside a --prefs FILE)
  std::vector<std::string> allowedUrls{};  // the store links the URL opener may open
  bool launchUrls = false;                 // hand allowed URLs to the system (windowed desktop, web)
  bool vibrate = false;                    // web: pulse through navigator.vibrate
  std::string cohort = "default";          // the publisher SDK's player cohort
};

class Services {
 public:
  explicit Services(const ServicesConfig& config = {});
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  // The installed set. Reaching it before Install is a start-up-order
  // mistake: it logs an error and installs a default in-memory set.
  static Services& Get();
  // Replaces the installed set (pending callbacks of the old one are dropped).
  static Services& Install(const ServicesConfig& config = {});
  static void Uninstall();
  static bool IsInstalled();

  // The three below act on the installed set.
  // Delivers due callbacks of the SDK and the social service; once per frame.
  static void Pump();
  // Events since the previous drain, in the format of event_log.h.
  static std::vector<std::string> DrainEvents();
  // A driver `sdk WHAT VALUE` line (see LocalPublisherSdk::Configure); false
  // with *error set when the setting is not understood.
  static bool Configure(std::string_view what, std::string_view value, std::string* error);

  ServiceEventLog events;  // first: the services below record into it
  LocalPublisherSdk sdk;
  LocalAnalytics analytics;
  LocalHaptics haptics;
  LocalSocialService social;
  LocalUrlOpener urls;
  BugReport bugReport;
};

}  // namespace sf
