#include "server/app/HostContext.hpp"

#include <stdexcept>

namespace qel::host {

HostContext::HostContext(platform::Clock& clock, platform::Executor& main,
                         platform::PlatformParts parts)
    : m_clock(clock), m_main(main), m_parts(std::move(parts)) {
  if (!m_parts.logSink || !m_parts.appPaths || !m_parts.userDefaults ||
      !m_parts.cloudKeyValueStore || !m_parts.keyboardLayouts || !m_parts.keyTranslator ||
      !m_parts.displayCatalog || !m_parts.windowCatalog || !m_parts.screenCapture ||
      !m_parts.windowControl || !m_parts.virtualDisplays || !m_parts.powerAssertions ||
      !m_parts.loginItem || !m_parts.sessionEvents)
    throw std::invalid_argument("HostContext: a platform part is missing");
  m_cloudStore = std::make_unique<CloudStore>(*m_parts.cloudKeyValueStore, *m_parts.userDefaults,
                                              logger("com.vosk.qelhost", "session"));
  m_layoutService = std::make_unique<LayoutService>(*m_parts.keyboardLayouts, *m_parts.logSink);
}

HostContext::~HostContext() = default;

platform::Logger HostContext::logger(std::string subsystem, std::string category) {
  return platform::Logger(*m_parts.logSink, std::move(subsystem), std::move(category));
}

}  // namespace qel::host
