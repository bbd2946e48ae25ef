// The platform a HostContext takes over: one object per facility, real or simulated, chosen by
// whoever composes the program (the app for the real one, tests and the preview for the
// simulated one), and handed whole to the services built over it.
#pragma once

#include <concepts>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/AppCatalog.hpp"
#include "platform/AppPaths.hpp"
#include "platform/ChildProcesses.hpp"
#include "platform/CloudKeyValueStore.hpp"
#include "platform/DesktopSessionEvents.hpp"
#include "platform/DisplayCatalog.hpp"
#include "platform/EventSink.hpp"
#include "platform/HotKeys.hpp"
#include "platform/ImageCodec.hpp"
#include "platform/KeyboardLayouts.hpp"
#include "platform/LinkTypes.hpp"
#include "platform/LoginItem.hpp"
#include "platform/PenTablet.hpp"
#include "platform/Permissions.hpp"
#include "platform/PowerAssertions.hpp"
#include "platform/ScreenCapture.hpp"
#include "platform/Services.hpp"
#include "platform/UsbDevices.hpp"
#include "platform/UserDefaults.hpp"
#include "platform/VideoCompression.hpp"
#include "platform/VirtualDisplays.hpp"
#include "platform/WindowCatalog.hpp"
#include "platform/WindowControl.hpp"
#include "platform/Workspace.hpp"
#include "runtime/Logger.hpp"

namespace qel::host::platform {

// One facility: owned, and never absent once the platform is made (a platform that leaves one
// out does not compile; one handed an empty pointer throws).
template <class T>
class Facility {
 public:
  // Implicit, so that a platform is written as a list of `.facility = made` lines.
  template <class Made>
  requires std::derived_from<Made, T> Facility(std::unique_ptr<Made> made)
      : m_made(std::move(made)) {
    if (!m_made)
      throw std::invalid_argument("platform: a facility is missing");
  }

  T& operator*() const { return *m_made; }
  T* operator->() const { return m_made.get(); }

 private:
  std::unique_ptr<T> m_made;
};

struct Platform {
  // What several facilities read and none owns alone (the simulated desktop): declared first,
  // ends last.
  std::vector<std::shared_ptr<void>> shared;
  Facility<runtime::LogSink> logSink;
  Facility<AppPaths> appPaths;
  Facility<UserDefaults> userDefaults;
  Facility<CloudKeyValueStore> cloudKeyValueStore;
  Facility<KeyboardLayouts> keyboardLayouts;
  // May read keyboardLayouts: declared after it, ends first.
  Facility<KeyTranslator> keyTranslator;
  Facility<HotKeys> hotKeys;
  Facility<EventSink> eventSink;  // used on the injection queue only
  Facility<VideoCompression> videoCompression;
  Facility<DisplayCatalog> displayCatalog;
  Facility<WindowCatalog> windowCatalog;
  Facility<ScreenCapture> screenCapture;
  Facility<Permissions> permissions;
  Facility<WindowControl> windowControl;
  Facility<Workspace> workspace;
  Facility<AppCatalog> appCatalog;
  Facility<ImageCodec> imageCodec;
  Facility<VirtualDisplays> virtualDisplays;
  Facility<PowerAssertions> powerAssertions;
  Facility<LoginItem> loginItem;  // may read appPaths: declared after it, ends first
  Facility<DesktopSessionEvents> sessionEvents;
  Facility<LinkTypes> linkTypes;
  Facility<ServiceAdvertiser> serviceAdvertiser;
  Facility<ServiceBrowser> serviceBrowser;
  Facility<ChildProcesses> childProcesses;
  Facility<UsbDevices> usbDevices;
  // One line per facility saying which implementation serves it, for the start-up report.
  std::vector<std::string> choices;
  // Whether the event sink gave the pen a tablet device of its own, and if not why: the setup
  // checklist's pen tablet item.
  PenTabletStatus penTablet;
};

}  // namespace qel::host::platform
