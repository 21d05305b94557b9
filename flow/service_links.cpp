#include "flow/service_links.h"

#include <memory>

namespace {

struct Links {
  sf::ServiceEventLog ownLog;
  std::unique_ptr<sf::LocalPublisherSdk> ownPublisher;
  std::unique_ptr<sf::LocalAnalytics> ownAnalytics;
  sf::PublisherSdk* publisher = nullptr;
  sf::AnalyticsSdk* analytics = nullptr;
  sf::ServiceEventLog* log = nullptr;

  Links() { MakeOwn(); }
  void MakeOwn() {
    ownLog.Clear();
    ownPublisher = std::make_unique<sf::LocalPublisherSdk>(ownLog);
    ownPublisher->Initialize();
    ownAnalytics = std::make_unique<sf::LocalAnalytics>(ownLog);
    publisher = ownPublisher.get();
    analytics = ownAnalytics.get();
    log = &ownLog;
  }
};

Links& Get() {
  static Links links;
  return links;
}

}  // namespace

sf::PublisherSdk& ServiceLinks::Publisher() { return *Get().publisher; }
sf::AnalyticsSdk& ServiceLinks::Analytics() { return *Get().analytics; }
sf::ServiceEventLog& ServiceLinks::EventLog() { return *Get().log; }

sf::LocalPublisherSdk* ServiceLinks::LocalPublisher() {
  // The cast tests the type, so an installed LocalPublisherSdk is returned too.
  return dynamic_cast<sf::LocalPublisherSdk*>(Get().publisher);
}

void ServiceLinks::Install(sf::PublisherSdk* publisher, sf::AnalyticsSdk* analytics,
                           sf::ServiceEventLog* log) {
  Links& l = Get();
  l.publisher = publisher ? publisher : l.ownPublisher.get();
  l.analytics = analytics ? analytics : l.ownAnalytics.get();
  l.log = log ? log : &l.ownLog;
}

void ServiceLinks::Reset() { Get().MakeOwn(); }

void ServicePumpModule::Step(sf::FrameStage stage) {
  if (stage == sf::FrameStage::Input) ServiceLinks::Publisher().Pump();
}
