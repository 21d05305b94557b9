// Where the game's code finds the publisher SDK and the analytics SDK.
//
// app/ installs the running game's services with Install(); until then (unit
// tests, tools) calls go to local stand-ins owned here, which record into
// their own event log. The pump module delivers the SDK's deferred callbacks
// (initialisation finished, advertisement closed) once per frame, at the
// input stage; whoever installs a publisher relies on it and does not pump
// that publisher again.
#pragma once

#include "engine/core/engine.h"
#include "platform/services/analytics_sdk.h"
#include "platform/services/event_log.h"
#include "platform/services/publisher_sdk.h"

class ServiceLinks {
 public:
  static sf::PublisherSdk& Publisher();
  static sf::AnalyticsSdk& Analytics();
  // The log the local stand-ins record into (the installed one's, if given).
  static sf::ServiceEventLog& EventLog();
  // The publisher as the local stand-in, for configuring its answers; nullptr
  // when another implementation is installed.
  static sf::LocalPublisherSdk* LocalPublisher();

  // Services not owned here; they must outlive their use. nullptr arguments
  // keep the local stand-in for that service.
  static void Install(sf::PublisherSdk* publisher, sf::AnalyticsSdk* analytics, sf::ServiceEventLog* log);
  // Back to fresh local stand-ins (between tests).
  static void Reset();
};

// Pumps ServiceLinks::Publisher() at the start of every frame.
class ServicePumpModule : public sf::EngineModule {
 public:
  void Step(sf::FrameStage stage) override;
};
