// The composition root: owns the platform and the one instance of each service the whole host
// shares, and hands them out. There are no static singletons: a process makes one context in
// main(), and every test (and the preview) makes its own fresh one over the simulated platform.
#pragma once

#include <memory>
#include <string>

#include "input/LayoutService.hpp"
#include "platform/Platform.hpp"
#include "profiles/AppIdentity.hpp"
#include "runtime/Clock.hpp"
#include "runtime/Executor.hpp"
#include "runtime/Logger.hpp"
#include "server/ServerController.hpp"
#include "settings/CloudStore.hpp"
#include "sources/HotKeyCenter.hpp"
#include "ui/NoticeHUD.hpp"

namespace qel::host::context {

// Main thread. The platform goes with the context: every queue whose jobs may still refer to it
// (the server's, the self-test's) is stopped before the context ends.
class HostContext {
 public:
  // `clock` and `main` are the process's run loop (or a test's loop); they outlive the context.
  HostContext(runtime::Clock& clock, runtime::Executor& main, platform::Platform platform);
  ~HostContext();
  HostContext(const HostContext&) = delete;
  HostContext& operator=(const HostContext&) = delete;

  runtime::Clock& clock() { return m_clock; }
  runtime::Executor& main() { return m_main; }
  // The facilities, whole: what the services are built over.
  platform::Platform& platform() { return m_platform; }
  // A logger over the platform's sink.
  runtime::Logger logger(std::string subsystem, std::string category);
  // Logs which implementation serves each facility, one line each; once, at start-up.
  void reportPlatformChoices();

  // What the server is built over, with its queues from `queues`.
  server::ServerEnvironment serverEnvironment(runtime::QueueProvider& queues);

  // The shared services.
  settings::CloudStore& cloudStore() { return *m_cloudStore; }
  // Not started: the server starts it as it is built.
  input::LayoutService& layoutService() { return *m_layoutService; }
  // The program's global shortcuts, over the platform's.
  sources::HotKeyCenter& hotKeyCenter() { return *m_hotKeyCenter; }
  // The notice panel's state and timing; the program shows it in a window.
  ui::NoticeHUD& noticeHUD() { return *m_noticeHUD; }
  // What app keys stand for (names, icons), asked once per key and process.
  profiles::AppIdentities& appIdentities() { return *m_appIdentities; }

 private:
  runtime::Clock& m_clock;
  runtime::Executor& m_main;
  platform::Platform m_platform;
  // Services after the platform: they are made from it and end before it.
  std::unique_ptr<settings::CloudStore> m_cloudStore;
  std::unique_ptr<input::LayoutService> m_layoutService;
  std::unique_ptr<sources::HotKeyCenter> m_hotKeyCenter;
  std::unique_ptr<ui::NoticeHUD> m_noticeHUD;
  std::unique_ptr<profiles::AppIdentities> m_appIdentities;
};

}  // namespace qel::host::context
