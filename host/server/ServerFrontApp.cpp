// The server's front application and statistics: which application the tablet works on, the
// input profile that follows it, the running applications, and the host statistics.
#include <qel/constants.hpp>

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
void ServerController::sendFrontApp(std::int32_t, const std::string&) {}

void ServerController::frontAppChanged(const wire::FrontAppMessage&) {}

void ServerController::frontPIDChanged(std::int32_t) {}

void ServerController::appListChanged(const wire::AppListMessage&) {}

void ServerController::startFrontAppTracking() {}

void ServerController::stopFrontAppTracking() {}

void ServerController::reportSystemFrontApp() {}

void ServerController::startStatsTimer() {}

void ServerController::stopStatsTimer() {}

}  // namespace qel::host
