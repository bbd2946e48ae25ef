/*
 * Builds each shared service over the platform's facilities, in member order, and hands out
 * references to them and loggers over the platform's sink. The platform is moved in first, so
 * every later initializer, the logger the cloud store is given included, reads an already built
 * m_platform.
 */
#include "context/HostContext.hpp"

#include <utility>

namespace qel::host::context {

HostContext::HostContext(runtime::Clock& clock, runtime::Executor& main,
                         platform::Platform platform)
    : m_clock(clock),
      m_main(main),
      m_platform(std::move(platform)),
      m_cloudStore(std::make_unique<settings::CloudStore>(
          *m_platform.cloudKeyValueStore, *m_platform.userDefaults,
          logger(runtime::kHostSubsystem, "session"))),
      m_layoutService(
          std::make_unique<input::LayoutService>(*m_platform.keyboardLayouts, *m_platform.logSink)),
      m_hotKeyCenter(std::make_unique<sources::HotKeyCenter>(*m_platform.hotKeys)),
      m_noticeHUD(std::make_unique<ui::NoticeHUD>(main, *m_platform.displayCatalog)),
      m_appIdentities(std::make_unique<profiles::AppIdentities>(*m_platform.appCatalog)) {}

// Members end in reverse order, so the services end before the platform they were built from.
HostContext::~HostContext() = default;

void HostContext::reportPlatformChoices() {
  const auto log = logger(runtime::kHostSubsystem, "platform");
  for (const auto& choice : m_platform.choices)
    log.info("%{public}s", choice);
}

server::ServerEnvironment HostContext::serverEnvironment(runtime::QueueProvider& queues) {
  return {.main = m_main,
          .queues = queues,
          .platform = m_platform,
          .cloudStore = *m_cloudStore,
          .layoutService = *m_layoutService};
}

// Each call makes a new logger over the same sink; the two strings are moved into it.
runtime::Logger HostContext::logger(std::string subsystem, std::string category) {
  return runtime::Logger(*m_platform.logSink, std::move(subsystem), std::move(category));
}

}  // namespace qel::host::context
