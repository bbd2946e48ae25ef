/*
 * Links the front application to the tablet and to the input profile. The app monitor reports
 * front-application, front-process and app-list changes on the main thread. Each front change sets
 * the app key, resolves that key's profile, queues it on the injector behind pending input and
 * then tells the tablet through the session outbox. A streamed window or application overrides the
 * system front application. Profile edits from either side go through the profile library and are
 * reloaded, and they reach the tablet only when its handshake declared profile support.
 */
#include "server/FrontApplication.hpp"

#include <qel/constants.hpp>

#include "protocol/LoggedDecoding.hpp"

namespace qel::host::server {

FrontApplication::FrontApplication(const ServerEnvironment& env,
                                   ports::ProfileLibraryPort& profiles,
                                   input::InputInjector& injector, ConnectionSession& session,
                                   ActiveLinkRoad& input, ServerLife life)
    : m_env(env),
      m_profiles(profiles),
      m_injector(injector),
      m_session(session),
      m_input(input),
      m_life(std::move(life)),
      m_appMonitor(profiles::AppMonitor::make(*env.platform.workspace, *env.platform.appCatalog,
                                              *env.platform.imageCodec, env.main)) {}

void FrontApplication::start() {
  m_profiles.onLocalChange = m_life.weakly(
      *this, [](FrontApplication& self, const wire::ProfileChangedMessage& message,
                bool sendSnapshot) { self.forwardProfileChange(message, sendSnapshot); });
}

void FrontApplication::applyInputProfile() {
  // With no key, the reserved key for every other app is resolved instead.
  std::string key = m_inputAppKey.value_or(std::string(constants::every_other_app_key()));
  auto profile = m_profiles.store().resolve(key);
  input::InputInjector* injector = &m_injector;
  // Queued on the ordered queue, as the pan scale is, so the profile switches between input items;
  // the profile and key are moved into the task.
  injector->ordered().enqueue(
      0, [injector, profile = std::move(profile), key = std::move(key)]() mutable {
        injector->setProfile(std::move(profile), std::move(key));
      });
}

void FrontApplication::sendFrontApp(std::int32_t pid, const std::string& fallbackName) {
  const auto app = m_env.platform.workspace->application(pid);
  // A process the workspace no longer knows is ignored, and the key, the profile and the tablet's
  // view stay as they were.
  if (!app)
    return;
  m_inputAppKey = app->appKey;
  applyInputProfile();
  // The source's own name is handed to describe as the fallback name.
  m_session.outbox().sendText(protocol::MessageType::frontApp,
                              wire::encode_front_app(m_appMonitor->describe(*app, fallbackName)));
}

void FrontApplication::reportSourceApp(const video::CaptureSource& source) {
  // Display and area sources own no application, so nothing is sent for them; reportSystemFrontApp
  // serves that case.
  if (const auto* app = source.as<video::CaptureSource::App>())
    sendFrontApp(app->target.pid, app->target.name);
  else if (const auto* window = source.as<video::CaptureSource::Window>())
    sendFrontApp(window->target.ownerPID, window->target.appName);
}

void FrontApplication::frontAppChanged(const wire::FrontAppMessage& message) {
  // A streamed window or application stays the tablet's application.
  if (m_input.contentRects().snapshot().sourceOwnerPID != 0)
    return;
  // The app key when present, otherwise the bundle id, is the key the profile is resolved by.
  m_inputAppKey = message.app_key.value_or(message.bundle_id);
  applyInputProfile();
  m_session.outbox().sendText(protocol::MessageType::frontApp, wire::encode_front_app(message));
}

// The monitor calls back on the main thread, in the order of the changes; the calls are made
// directly so that a front application reported at the start comes before what the session
// start sends for a streamed application.
void FrontApplication::startTracking() {
  m_appMonitor->onFrontAppChanged = m_life.weakly(
      *this,
      [](FrontApplication& self, const wire::FrontAppMessage& m) { self.frontAppChanged(m); });
  // Front process changes go to the active link road, not to the tablet.
  m_appMonitor->onFrontPIDChanged = m_life.weakly(
      *this,
      [](FrontApplication& self, std::int32_t pid) { self.m_input.frontProcessChanged(pid); });
  m_appMonitor->onAppListChanged = m_life.weakly(*this, [](FrontApplication& self,
                                                           const wire::AppListMessage& list) {
    self.m_session.outbox().sendText(protocol::MessageType::appList, wire::encode_app_list(list));
  });
  // The handlers are set before start, so a report made while starting is not lost.
  m_appMonitor->start();
}

void FrontApplication::stopTracking() {
  m_appMonitor->stop();
}

void FrontApplication::reportSystemFrontApp() {
  // Nothing is reported when the workspace names no front application.
  if (const auto front = m_env.platform.workspace->frontmostApplication())
    m_appMonitor->reportFrontApp(*front);
}

void FrontApplication::forwardProfileChange(const wire::ProfileChangedMessage& message,
                                            bool sendSnapshot) {
  // Only a tablet that said it takes profiles gets them; the flag is down while none is accepted.
  if (m_session.handshake().clientCapabilities().profiles) {
    const auto& outbox = m_session.outbox();
    // The change is sent before the snapshot, so the tablet gets the single edit first.
    outbox.sendText(protocol::MessageType::profileChanged, wire::encode_profile_changed(message));
    if (sendSnapshot)
      outbox.sendText(protocol::MessageType::profilesSnapshot,
                      wire::encode_profiles_snapshot(m_profiles.store().snapshot()));
  }
  // An edit takes effect here at once, tablet or not.
  applyInputProfile();
}

void FrontApplication::handleProfilesSnapshotRequest(const base::Bytes& payload) {
  // The host never takes the tablet's profiles wholesale: only a request is answered.
  if (!m_session.handshake().clientCapabilities().profiles ||
      !wire::is_profiles_snapshot_request(protocol::payloadText(payload)))
    return;
  m_session.outbox().sendText(protocol::MessageType::profilesSnapshot,
                              wire::encode_profiles_snapshot(m_profiles.store().snapshot()));
}

void FrontApplication::handleProfileUpsert(const base::Bytes& payload) {
  const auto message = protocol::decodeLogged<protocol::CoreMessage::ProfileUpsert>(
      protocol::wireLogger(*m_env.platform.logSink), payload);
  // A payload that does not decode is ignored.
  if (!message)
    return;
  const auto outcome = m_profiles.upsert(message->profile);
  // The reload comes before applyInputProfile, so the resolve that follows sees the edit.
  m_profiles.reload();
  // Changed or not, the tablet learns what applies to that application now.
  if (m_session.handshake().clientCapabilities().profiles)
    m_session.outbox().sendText(protocol::MessageType::profileChanged,
                                wire::encode_profile_changed(outcome.message));
  applyInputProfile();
}

void FrontApplication::handleProfileDelete(const base::Bytes& payload) {
  const auto appKey = protocol::decodeLogged<protocol::CoreMessage::ProfileDelete>(
      protocol::wireLogger(*m_env.platform.logSink), payload);
  if (!appKey)
    return;
  // Deletion goes through forwardProfileChange. That call sends the snapshot when the outcome asks
  // for one and applies the profile again.
  const auto outcome = m_profiles.deleteProfile(*appKey);
  m_profiles.reload();
  forwardProfileChange(outcome.message, outcome.send_snapshot);
}

}  // namespace qel::host::server
