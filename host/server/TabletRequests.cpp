#include "server/TabletRequests.hpp"

#include <qel/wire_messages.hpp>

#include "protocol/LinkPayloads.hpp"
#include "protocol/LoggedDecoding.hpp"

namespace qel::host {

namespace {

// The display a tablet gets when it asks for one without saying its size.
constexpr std::int64_t kVirtualDisplayWidth = 2732;
constexpr std::int64_t kVirtualDisplayHeight = 2048;
// The new display needs a moment before the system lists it and it can be captured.
constexpr platform::Duration kVirtualDisplaySettle = std::chrono::milliseconds(600);
constexpr std::string_view kVirtualDisplayFailed = "Could not create the virtual display.";

}  // namespace

TabletRequests::TabletRequests(const ServerEnvironment& env, PublishedModel& model,
                               ServerComponents& components, const SessionMonitor& monitor,
                               ConnectionSession& session, InputRoad& input,
                               FrontApplication& frontApp, StreamControl& stream, ServerLife life)
    : m_env(env),
      m_model(model),
      m_components(components),
      m_monitor(monitor),
      m_session(session),
      m_input(input),
      m_frontApp(frontApp),
      m_stream(stream),
      m_life(std::move(life)) {}

void TabletRequests::handleMessage(MessageType type, const platform::Bytes& payload) {
  // A tablet that has not been let in learns nothing of this computer and changes nothing on
  // it: what the table gates waits for its accepted hello, and before it is not even read.
  if (needsAcceptedHello(type) && !m_session.helloAccepted())
    return;
  const auto wire = wireLogger(*m_env.platform.logSink);
  switch (type) {
    case MessageType::hello:
      m_session.handleHello(payload);
      return;
    case MessageType::requestTCPVideo:
      requestTCPVideo();
      return;
    case MessageType::nack:
      if (auto request = readNack(payload); request && m_components.videoUDP)
        m_components.videoUDP->retransmit(request->frameID, request->indexes);
      return;
    case MessageType::requestWake:
      m_input.wakeDisplays(m_monitor.locked());
      return;
    case MessageType::selectDisplay:
      if (auto message = decodePayload<SelectDisplayMessage>(wire, payload))
        selectDisplay(*message);
      return;
    case MessageType::clientSettings:
      if (auto settings = decodePayload<ClientSettings>(wire, payload))
        m_input.applyClientSettings(*settings);
      return;
    case MessageType::activateApp:
      if (auto message = decodePayload<ActivateAppMessage>(wire, payload))
        activateApp(*message);
      return;
    case MessageType::requestSources:
      m_stream.sendSourceCatalog();
      return;
    case MessageType::selectSource:
      if (auto message = decodePayload<SelectSourceMessage>(wire, payload))
        m_stream.selectSource(*message);
      return;
    case MessageType::screenInfo:
      // A screen without a size would make the aspect and the pan scale nonsense.
      if (auto message = decodePayload<ScreenInfoMessage>(wire, payload);
          message && message->pointsWide > 0 && message->pointsHigh > 0)
        m_input.screenChanged({message->pointsWide, message->pointsHigh});
      return;
    case MessageType::fitToScreen:
      if (auto message = decodePayload<FitToScreenMessage>(wire, payload))
        m_input.setAutoFit(message->enabled);
      return;
    case MessageType::profilesSnapshot:
      m_frontApp.handleProfilesSnapshotRequest(payload);
      return;
    case MessageType::profileUpsert:
      m_frontApp.handleProfileUpsert(payload);
      return;
    case MessageType::profileDelete:
      m_frontApp.handleProfileDelete(payload);
      return;
    case MessageType::openSetup:
      openSetup(payload);
      return;
    default:
      // The table hands nothing else to the main thread.
      return;
  }
}

void TabletRequests::requestTCPVideo() {
  m_session.forceTCPVideo();
  m_stream.video().kickKeyframe();
}

void TabletRequests::selectDisplay(const SelectDisplayMessage& message) {
  if (message.mode == SelectDisplayMessage::Mode::mirror) {
    m_stream.setActiveSource(video::CaptureSource::display(
        message.displayID.value_or(m_env.platform.displayCatalog->mainDisplayId())));
    return;
  }
  // Sides outside what a display can have make nothing and leave a held display alone.
  const auto display = m_components.virtualDisplay->createRequested(
      message.pixelsWide.value_or(kVirtualDisplayWidth),
      message.pixelsHigh.value_or(kVirtualDisplayHeight), message.hiDPI.value_or(true));
  if (!display) {
    m_model.set<&PublishedState::lastError>(std::string(kVirtualDisplayFailed));
    m_session.sendServerState();
    return;
  }
  m_env.main.postAfter(kVirtualDisplaySettle,
                       m_life.weakly(*this, [id = *display](TabletRequests& self) {
                         self.m_stream.refreshDisplays();
                         self.m_stream.setActiveSource(video::CaptureSource::display(id));
                       }));
}

void TabletRequests::activateApp(const ActivateAppMessage& message) {
  if (message.bundleID.empty())
    return;
  const std::int32_t owner = m_input.contentRects().snapshot().sourceOwnerPID;
  const auto apps = m_env.platform.workspace->applications(message.bundleID);
  if (apps.empty())
    return;
  const auto& app = apps.front();
  if (owner != 0) {
    // An application or one of its windows is streamed: the stream follows to this one.
    m_stream.streamApp(app.pid, message.bundleID,
                       normalizedAppName(app.localizedName, message.bundleID));
    return;
  }
  // A display or an area is streamed: the application comes forward inside it.
  m_env.platform.workspace->activate(app.pid);
}

void TabletRequests::openSetup(const platform::Bytes& payload) {
  if (!m_session.handshake().clientSupportsSetup())
    return;
  if (decodeLogged<CoreMessage::OpenSetup>(wireLogger(*m_env.platform.logSink), payload) &&
      onOpenSetup)
    onOpenSetup();
}

}  // namespace qel::host
