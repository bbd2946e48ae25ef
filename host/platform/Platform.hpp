// The platform objects a HostContext takes over: one per facility, real or simulated, chosen by
// whoever composes the program (the app for the real one, tests for the simulated one).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/AppPaths.hpp"
#include "platform/CloudKeyValueStore.hpp"
#include "platform/DisplayCatalog.hpp"
#include "platform/EventSink.hpp"
#include "platform/KeyboardLayouts.hpp"
#include "platform/LinkTypes.hpp"
#include "platform/Logger.hpp"
#include "platform/LoginItem.hpp"
#include "platform/Permissions.hpp"
#include "platform/PowerAssertions.hpp"
#include "platform/ScreenCapture.hpp"
#include "platform/Services.hpp"
#include "platform/SessionEvents.hpp"
#include "platform/UserDefaults.hpp"
#include "platform/VideoCompression.hpp"
#include "platform/VirtualDisplays.hpp"
#include "platform/WindowCatalog.hpp"
#include "platform/WindowControl.hpp"
#include "platform/Workspace.hpp"

namespace qel::platform {

struct PlatformParts {
  // What several parts read and none owns alone (the simulated desktop): declared first, ends last.
  std::vector<std::shared_ptr<void>> shared;
  std::unique_ptr<LogSink> logSink;
  std::unique_ptr<AppPaths> appPaths;
  std::unique_ptr<UserDefaults> userDefaults;
  std::unique_ptr<CloudKeyValueStore> cloudKeyValueStore;
  std::unique_ptr<KeyboardLayouts> keyboardLayouts;
  std::unique_ptr<KeyTranslator>
      keyTranslator;                     // may read keyboardLayouts: declared after it, ends first
  std::unique_ptr<EventSink> eventSink;  // used on the injection queue only
  std::unique_ptr<VideoCompression> videoCompression;
  std::unique_ptr<DisplayCatalog> displayCatalog;
  std::unique_ptr<WindowCatalog> windowCatalog;
  std::unique_ptr<ScreenCapture> screenCapture;
  std::unique_ptr<Permissions> permissions;
  std::unique_ptr<WindowControl> windowControl;
  std::unique_ptr<Workspace> workspace;
  std::unique_ptr<VirtualDisplays> virtualDisplays;
  std::unique_ptr<PowerAssertions> powerAssertions;
  std::unique_ptr<LoginItem> loginItem;  // may read appPaths: declared after it, ends first
  std::unique_ptr<SessionEvents> sessionEvents;
  std::unique_ptr<LinkTypes> linkTypes;
  std::unique_ptr<ServiceAdvertiser> serviceAdvertiser;
  std::unique_ptr<ServiceBrowser> serviceBrowser;
  // One line per facility saying which implementation serves it, for the start-up report.
  std::vector<std::string> choices;
};

}  // namespace qel::platform
