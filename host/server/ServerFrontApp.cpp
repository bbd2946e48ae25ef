// The server's front application and statistics: which application the tablet works on, the
// input profile that follows it, the running applications, and the host statistics.
#include <qel/constants.hpp>

#include "profiles/AppMonitor.hpp"
#include "server/ServerController.hpp"

namespace qel::host {

void ServerController::applyInputProfile() {
  std::string key = m_inputAppKey.value_or(std::string(constants::every_other_app_key()));
  auto profile = m_ports.profiles.store().resolve(key);
  InputInjector* injector = m_injector.get();
  injector->ordered().enqueue(
      0, [injector, profile = std::move(profile), key = std::move(key)]() mutable {
        injector->setProfile(std::move(profile), std::move(key));
      });
}

void ServerController::sendFrontApp(std::int32_t pid, const std::string& fallbackName) {
  const auto app = m_env.platform.workspace->application(pid);
  if (!app)
    return;
  m_inputAppKey = app->appKey;
  applyInputProfile();
  wire::FrontAppMessage message;
  message.bundle_id = app->appKey.value_or(fallbackName);
  message.name = normalizedAppName(app->localizedName, fallbackName);
  message.app_key = message.bundle_id;
  m_outbox.sendText(MessageType::frontApp, wire::encode_front_app(message));
}

void ServerController::frontAppChanged(const wire::FrontAppMessage& message) {
  // A streamed window or application stays the tablet's application.
  if (m_contentRects.snapshot().sourceOwnerPID != 0)
    return;
  m_inputAppKey = message.app_key.value_or(message.bundle_id);
  applyInputProfile();
  m_outbox.sendText(MessageType::frontApp, wire::encode_front_app(message));
}

void ServerController::frontPIDChanged(std::int32_t pid) {
  m_contentRects.setFrontmostPID(pid);
  InputInjector* injector = m_injector.get();
  injector->ordered().enqueue(0, [injector] { injector->reannounceProximity(); });
}

void ServerController::appListChanged(const wire::AppListMessage& list) {
  m_outbox.sendText(MessageType::appList, wire::encode_app_list(list));
}

// The monitor calls back on the main thread, in the order of the changes; the calls are made
// directly so that a front application reported at the start comes before what the session
// start sends for a streamed application.
void ServerController::startFrontAppTracking() {
  m_appMonitor->onFrontAppChanged = weakly(
      [](ServerController& self, const wire::FrontAppMessage& m) { self.frontAppChanged(m); });
  m_appMonitor->onFrontPIDChanged =
      weakly([](ServerController& self, std::int32_t pid) { self.frontPIDChanged(pid); });
  m_appMonitor->onAppListChanged =
      weakly([](ServerController& self, const wire::AppListMessage& l) { self.appListChanged(l); });
  m_appMonitor->start();
}

void ServerController::stopFrontAppTracking() {
  m_appMonitor->stop();
}

void ServerController::reportSystemFrontApp() {
  if (const auto front = m_env.platform.workspace->frontmostApplication())
    m_appMonitor->reportFrontApp(*front);
}

void ServerController::startStatsTimer() {
  stopStatsTimer();
  m_statsTimer = std::make_unique<platform::RepeatingTimer>(
      m_env.main, StatsAccumulator::kPeriod,
      weakly([](ServerController& self) { self.statsTick(); }));
}

void ServerController::stopStatsTimer() {
  if (m_statsTimer) {
    m_statsTimer->cancel();
    m_statsTimer.reset();
  }
  m_pub.set<&PublishedState::hostStats>(std::nullopt);
}

void ServerController::statsTick() {
  if (!m_outbox.helloAccepted() || !m_pub.state().isStreaming) {
    m_pub.set<&PublishedState::hostStats>(std::nullopt);
    return;
  }
  const auto totals = m_stats.take();
  const auto encoderInfo = m_encoder->encoderInfo();
  auto stats =
      makeHostStats(totals, encoderInfo, m_pub.state().encodedFPS, m_pub.state().linkTransport);
  m_pub.set<&PublishedState::hostStats>(stats);
  if (m_session->clientCapabilities().host_stats)
    m_outbox.sendText(MessageType::hostStats, wire::encode_host_stats(stats));
}

}  // namespace qel::host
