#include "server/TabletRequests.hpp"

#include <qel/wire_messages.hpp>

#include "protocol/LinkPayloads.hpp"
#include "protocol/LoggedDecoding.hpp"

namespace qel::host::server {

namespace {

// The display a tablet gets when it asks for one without saying its size.
constexpr std::int64_t kVirtualDisplayWidth = 2732;
constexpr std::int64_t kVirtualDisplayHeight = 2048;
// The new display needs a moment before the system lists it and it can be captured.
constexpr base::Duration kVirtualDisplaySettle = std::chrono::milliseconds(600);
constexpr std::string_view kVirtualDisplayFailed = "Could not create the virtual display.";

}  // namespace

TabletRequests::TabletRequests(const ServerEnvironment& env,
                               video::VirtualDisplayController& virtualDisplay,
                               const SessionMonitor& monitor, ConnectionSession& session,
                               ActiveLinkRoad& input, FrontApplication& frontApp,
                               StreamControl& stream, HeadlessDisplayManager& headlessDisplay,
                               ServerLife life)
    : m_env(env),
      m_virtualDisplay(virtualDisplay),
      m_monitor(monitor),
      m_session(session),
      m_input(input),
      m_frontApp(frontApp),
      m_stream(stream),
      m_headlessDisplay(headlessDisplay),
      m_life(std::move(life)) {}

void TabletRequests::handleMessage(protocol::MessageType type, const base::Bytes& payload) {
  // A tablet that has not been let in learns nothing of this computer and changes nothing on
  // it: what the table gates waits for its accepted hello, and before it is not even read.
  if (needsAcceptedHello(type) && !m_session.helloAccepted())
    return;
  const auto wire = protocol::wireLogger(*m_env.platform.logSink);
  switch (type) {
    case protocol::MessageType::hello:
      m_session.handleHello(payload);
      return;
    case protocol::MessageType::requestTCPVideo:
      requestTCPVideo();
      return;
    case protocol::MessageType::nack:
      if (auto request = protocol::readNack(payload))
        m_stream.video().retransmit(*request);
      return;
    case protocol::MessageType::requestWake:
      m_input.wakeDisplays(m_monitor.locked());
      return;
    case protocol::MessageType::selectDisplay:
      if (auto message = protocol::decodePayload<protocol::SelectDisplayMessage>(wire, payload))
        selectDisplay(*message);
      return;
    case protocol::MessageType::clientSettings:
      if (auto settings = protocol::decodePayload<protocol::ClientSettings>(wire, payload))
        m_input.applyClientSettings(*settings);
      return;
    case protocol::MessageType::activateApp:
      if (auto message = protocol::decodePayload<protocol::ActivateAppMessage>(wire, payload))
        activateApp(*message);
      return;
    case protocol::MessageType::requestSources:
      m_stream.sendSourceCatalog();
      return;
    case protocol::MessageType::selectSource:
      if (auto message = protocol::decodePayload<protocol::SelectSourceMessage>(wire, payload))
        m_stream.selectSource(*message);
      return;
    case protocol::MessageType::screenInfo:
      if (auto message = protocol::decodePayload<protocol::ScreenInfoMessage>(wire, payload))
        screenInfo(*message);
      return;
    case protocol::MessageType::fitToScreen:
      if (auto message = protocol::decodePayload<protocol::FitToScreenMessage>(wire, payload))
        m_input.setAutoFit(message->enabled);
      return;
    case protocol::MessageType::profilesSnapshot:
      m_frontApp.handleProfilesSnapshotRequest(payload);
      return;
    case protocol::MessageType::profileUpsert:
      m_frontApp.handleProfileUpsert(payload);
      return;
    case protocol::MessageType::profileDelete:
      m_frontApp.handleProfileDelete(payload);
      return;
    case protocol::MessageType::openSetup:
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

void TabletRequests::selectDisplay(const protocol::SelectDisplayMessage& message) {
  if (message.mode == protocol::SelectDisplayMessage::Mode::mirror) {
    m_stream.setActiveSource(video::CaptureSource::display(
        message.displayID.value_or(m_env.platform.displayCatalog->mainDisplayId())));
    return;
  }
  // Sides outside what a display can have make nothing and leave a held display alone.
  const auto display = m_virtualDisplay.createRequested(
      message.pixelsWide.value_or(kVirtualDisplayWidth),
      message.pixelsHigh.value_or(kVirtualDisplayHeight), message.hiDPI.value_or(true));
  if (!display) {
    m_session.reportError(std::string(kVirtualDisplayFailed));
    m_session.sendServerState();
    return;
  }
  m_env.main.postAfter(kVirtualDisplaySettle,
                       m_life.weakly(*this, [id = *display](TabletRequests& self) {
                         self.m_stream.refreshDisplays();
                         self.m_stream.setActiveSource(video::CaptureSource::display(id));
                       }));
}

void TabletRequests::screenInfo(const protocol::ScreenInfoMessage& message) {
  // A screen without a size would make the aspect and the pan scale nonsense.
  if (message.pointsWide <= 0 || message.pointsHigh <= 0)
    return;
  const auto previous = m_session.handshake().clientAspect();
  m_input.screenChanged({message.pointsWide, message.pointsHigh});
  m_headlessDisplay.tabletShapeChanged(previous, message.pointsWide / message.pointsHigh);
}

void TabletRequests::activateApp(const protocol::ActivateAppMessage& message) {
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
                       profiles::normalizedAppName(app.localizedName, message.bundleID));
    return;
  }
  // A display or an area is streamed: the application comes forward inside it.
  m_env.platform.workspace->activate(app.pid);
}

void TabletRequests::openSetup(const base::Bytes& payload) {
  if (!m_session.handshake().clientSupportsSetup())
    return;
  if (protocol::decodeLogged<protocol::CoreMessage::OpenSetup>(
          protocol::wireLogger(*m_env.platform.logSink), payload) &&
      onOpenSetup)
    onOpenSetup();
}

}  // namespace qel::host::server
