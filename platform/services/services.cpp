/*
 * Holds the one installed set of platform services and gives static access to it. Install replaces
 * the set and Uninstall drops it, while Pump, DrainEvents and Configure go through Get, which
 * creates a default set when there is none.
 */
#include "platform/services/services.h"

#include "engine/core/log.h"

namespace sf {

namespace {
std::unique_ptr<Services>& Installed() {
  static std::unique_ptr<Services> installed;
  return installed;
}
}  // namespace

Services::Services(const ServicesConfig& config)
    : sdk(events),
      analytics(events),
      haptics(events, config.vibrate),
      social(events),
      urls(events),
      bugReport(events) {
  sdk.SetCohort(config.cohort);
  urls.SetAllowedUrls(config.allowedUrls);
  if (config.launchUrls) urls.UseSystemLauncher();
  if (!config.analyticsPath.empty())
    analytics.SetOutputPath(config.analyticsPath, config.createAnalyticsFolder);
}

Services& Services::Get() {
  if (!Installed()) {
    Log::Error("Services: used before start-up installed them; using in-memory stand-ins");
    // Storing the set here means the error is logged once, not on every later call.
    Installed() = std::make_unique<Services>();
  }
  return *Installed();
}

Services& Services::Install(const ServicesConfig& config) {
  Installed().reset();  // the old analytics file is closed before a new one opens
  Installed() = std::make_unique<Services>(config);
  return *Installed();
}

void Services::Uninstall() { Installed().reset(); }

bool Services::IsInstalled() { return Installed() != nullptr; }

void Services::Pump() {
  Services& s = Get();
  s.sdk.Pump();
  s.social.Pump();
}

std::vector<std::string> Services::DrainEvents() { return Get().events.Drain(); }

bool Services::Configure(std::string_view what, std::string_view value, std::string* error) {
  // The SDK's Configure splits at the first space, so the two words are joined again: "gdpr" and
  // "applies" become "gdpr applies".
  std::string setting(what);
  setting += ' ';
  setting += value;
  std::string problem = Get().sdk.Configure(setting);
  // Also written on success, when it becomes empty.
  if (error) *error = problem;
  return problem.empty();
}

}  // namespace sf
