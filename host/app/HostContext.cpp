/*
 * Builds the composition root from the platform parts it is given and hands out references to
 * them. The constructor refuses any set of parts with one of the required facilities missing, then
 * makes the two shared services over those parts. Every later accessor, serverEnvironment()
 * included, dereferences the parts without checking again, so it relies on that first check. The
 * services are members declared after the parts, so they are made from the parts and destroyed
 * before them.
 */
#include "app/HostContext.hpp"

#include <stdexcept>

namespace qel::host {

HostContext::HostContext(platform::Clock& clock, platform::Executor& main,
                         platform::PlatformParts parts)
    : m_clock(clock), m_main(main), m_parts(std::move(parts)) {
  // The check reads m_parts after the move, so it sees exactly what the caller passed. A null
  // among the facilities listed here throws std::invalid_argument before any service is made, so
  // no half-built context is left behind.
  if (!m_parts.logSink || !m_parts.appPaths || !m_parts.userDefaults ||
      !m_parts.cloudKeyValueStore || !m_parts.keyboardLayouts || !m_parts.keyTranslator ||
      !m_parts.displayCatalog || !m_parts.windowCatalog || !m_parts.screenCapture ||
      !m_parts.permissions || !m_parts.eventSink || !m_parts.videoCompression ||
      !m_parts.windowControl || !m_parts.workspace || !m_parts.virtualDisplays ||
      !m_parts.powerAssertions || !m_parts.loginItem || !m_parts.sessionEvents ||
      !m_parts.linkTypes || !m_parts.serviceAdvertiser || !m_parts.serviceBrowser)
    throw std::invalid_argument("HostContext: a platform part is missing");
  // logger() dereferences m_parts.logSink, so this line must come after the check above.
  m_cloudStore = std::make_unique<CloudStore>(*m_parts.cloudKeyValueStore, *m_parts.userDefaults,
                                              logger(platform::kHostSubsystem, "session"));
  m_layoutService = std::make_unique<LayoutService>(*m_parts.keyboardLayouts, *m_parts.logSink);
}

HostContext::~HostContext() = default;

// Writes one info line for each entry in the parts' choices, in the order the platform recorded
// them, through the "platform" category.
void HostContext::reportPlatformChoices() {
  const auto log = logger(platform::kHostSubsystem, "platform");
  for (const auto& choice : m_parts.choices)
    log.info("%{public}s", choice);
}

// Every field is a reference into objects the context owns, or into the caller's `queues`, so the
// environment is only valid while both live.
ServerEnvironment HostContext::serverEnvironment(platform::QueueProvider& queues) {
  return {.main = m_main,
          .queues = queues,
          .logs = *m_parts.logSink,
          .userDefaults = *m_parts.userDefaults,
          .cloudStore = *m_cloudStore,
          .layoutService = *m_layoutService,
          .displays = *m_parts.displayCatalog,
          .windows = *m_parts.windowCatalog,
          .windowControl = *m_parts.windowControl,
          .workspace = *m_parts.workspace,
          .screenCapture = *m_parts.screenCapture,
          .videoCompression = *m_parts.videoCompression,
          .eventSink = *m_parts.eventSink,
          .virtualDisplays = *m_parts.virtualDisplays,
          .powerAssertions = *m_parts.powerAssertions,
          .loginItem = *m_parts.loginItem,
          .sessionEvents = *m_parts.sessionEvents,
          .appPaths = *m_parts.appPaths,
          .linkTypes = *m_parts.linkTypes,
          .serviceAdvertiser = *m_parts.serviceAdvertiser,
          .serviceBrowser = *m_parts.serviceBrowser};
}

// Each call makes a new logger over the shared sink; the two names are moved into it.
platform::Logger HostContext::logger(std::string subsystem, std::string category) {
  return platform::Logger(*m_parts.logSink, std::move(subsystem), std::move(category));
}

}  // namespace qel::host
