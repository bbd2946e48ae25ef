// What the server is built over: the platform's facilities and the shared services, each of
// which outlives the server.
#pragma once

#include "input/LayoutService.hpp"
#include "platform/AppPaths.hpp"
#include "platform/DisplayCatalog.hpp"
#include "platform/EventSink.hpp"
#include "platform/Executor.hpp"
#include "platform/LinkTypes.hpp"
#include "platform/Logger.hpp"
#include "platform/LoginItem.hpp"
#include "platform/PowerAssertions.hpp"
#include "platform/QueueProvider.hpp"
#include "platform/ScreenCapture.hpp"
#include "platform/Services.hpp"
#include "platform/SessionEvents.hpp"
#include "platform/UserDefaults.hpp"
#include "platform/VideoCompression.hpp"
#include "platform/VirtualDisplays.hpp"
#include "platform/WindowCatalog.hpp"
#include "platform/WindowControl.hpp"
#include "platform/Workspace.hpp"
#include "settings/CloudStore.hpp"

namespace qel::host {

struct ServerEnvironment {
  platform::Executor& main;
  platform::QueueProvider& queues;
  platform::LogSink& logs;
  platform::UserDefaults& userDefaults;
  CloudStore& cloudStore;
  LayoutService& layoutService;
  platform::DisplayCatalog& displays;
  platform::WindowCatalog& windows;
  platform::WindowControl& windowControl;
  platform::Workspace& workspace;
  platform::ScreenCapture& screenCapture;
  platform::VideoCompression& videoCompression;
  platform::EventSink& eventSink;
  platform::VirtualDisplays& virtualDisplays;
  platform::PowerAssertions& powerAssertions;
  platform::LoginItem& loginItem;
  platform::SessionEvents& sessionEvents;
  platform::AppPaths& appPaths;
  platform::LinkTypes& linkTypes;
  platform::ServiceAdvertiser& serviceAdvertiser;
  platform::ServiceBrowser& serviceBrowser;
};

}  // namespace qel::host
