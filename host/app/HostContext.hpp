// The composition root: owns the platform objects and the one instance of each service the whole
// host shares, and hands out references. There are no static singletons: a process makes one
// context in main(), and every test makes its own fresh one.
#pragma once

#include <memory>
#include <string>

#include "input/LayoutService.hpp"
#include "platform/Clock.hpp"
#include "platform/Executor.hpp"
#include "platform/Logger.hpp"
#include "platform/Platform.hpp"
#include "server/ServerController.hpp"
#include "settings/CloudStore.hpp"

namespace qel::host {

// Main thread.
class HostContext {
 public:
  // `clock` and `main` are the process's run loop (or a test's loop); they outlive the context.
  HostContext(platform::Clock& clock, platform::Executor& main, platform::PlatformParts parts);
  ~HostContext();
  HostContext(const HostContext&) = delete;
  HostContext& operator=(const HostContext&) = delete;

  platform::Clock& clock() { return m_clock; }
  platform::Executor& main() { return m_main; }
  platform::LogSink& logSink() { return *m_parts.logSink; }
  // A logger over the context's sink.
  platform::Logger logger(std::string subsystem, std::string category);
  platform::AppPaths& appPaths() { return *m_parts.appPaths; }
  platform::UserDefaults& userDefaults() { return *m_parts.userDefaults; }
  platform::CloudKeyValueStore& cloudKeyValueStore() { return *m_parts.cloudKeyValueStore; }
  platform::KeyboardLayouts& keyboardLayouts() { return *m_parts.keyboardLayouts; }
  platform::KeyTranslator& keyTranslator() { return *m_parts.keyTranslator; }
  platform::VideoCompression& videoCompression() { return *m_parts.videoCompression; }
  platform::DisplayCatalog& displayCatalog() { return *m_parts.displayCatalog; }
  platform::WindowCatalog& windowCatalog() { return *m_parts.windowCatalog; }
  platform::ScreenCapture& screenCapture() { return *m_parts.screenCapture; }
  platform::Permissions& permissions() { return *m_parts.permissions; }
  platform::WindowControl& windowControl() { return *m_parts.windowControl; }
  platform::Workspace& workspace() { return *m_parts.workspace; }
  platform::VirtualDisplays& virtualDisplays() { return *m_parts.virtualDisplays; }
  platform::PowerAssertions& powerAssertions() { return *m_parts.powerAssertions; }
  platform::LoginItem& loginItem() { return *m_parts.loginItem; }
  platform::SessionEvents& sessionEvents() { return *m_parts.sessionEvents; }
  const std::vector<std::string>& platformChoices() const { return m_parts.choices; }
  // Logs which implementation serves each facility, one line each; once, at start-up.
  void reportPlatformChoices();
  platform::EventSink& eventSink() { return *m_parts.eventSink; }

  // What the server is built over, with its queues from `queues`.
  ServerEnvironment serverEnvironment(platform::QueueProvider& queues);

  // The shared services.
  CloudStore& cloudStore() { return *m_cloudStore; }
  // Not started: the server starts it as it is built.
  LayoutService& layoutService() { return *m_layoutService; }

 private:
  platform::Clock& m_clock;
  platform::Executor& m_main;
  platform::PlatformParts m_parts;
  // Services after the platform: they are made from it and end before it.
  std::unique_ptr<CloudStore> m_cloudStore;
  std::unique_ptr<LayoutService> m_layoutService;
};

}  // namespace qel::host
