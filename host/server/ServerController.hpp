// The host's hub: one per process. Building it makes the components, then the server's parts (the
// local preferences, the session's availability, the connection session, the active link road, the
// front application, the stream, the headless display, the tablet's requests and the source
// choice), each given the parts made before it, then starts them in order, the listeners last. It
// coordinates the parts at a session's events (`TabletSessionEvents`) and carries to a part made
// later what one made earlier tells it (`ActiveLinkRoadEvents`, `HeadlessScreen`,
// `StreamedDisplaySource`). It publishes the synced settings and the global shortcuts; each other
// published field is the part's that owns it. Its state belongs to the main thread; other queues
// reach it by posting there, holding it weakly.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ports/ServerPorts.hpp"
#include "server/ActiveLinkRoad.hpp"
#include "server/ConnectionSession.hpp"
#include "server/FrontApplication.hpp"
#include "server/HeadlessDisplayManager.hpp"
#include "server/LocalPreferences.hpp"
#include "server/ServerComponents.hpp"
#include "server/ServerEnvironment.hpp"
#include "server/ServerModel.hpp"
#include "server/SessionAvailability.hpp"
#include "server/SourceChoice.hpp"
#include "server/StreamControl.hpp"
#include "server/TabletRequests.hpp"
#include "server/TabletSessionEvents.hpp"
#include "settings/HotKeyTypes.hpp"
#include "sources/GlobalShortcuts.hpp"

namespace qel::host::server {

class ServerController : public std::enable_shared_from_this<ServerController>,
                         private TabletSessionEvents,
                         private ActiveLinkRoadEvents,
                         private HeadlessScreen,
                         private StreamedDisplaySource {
 public:
  using Quality = host::server::Quality;
  using PublishedState = host::server::PublishedState;

  // Main thread. Builds the server and starts it listening.
  static std::shared_ptr<ServerController> make(ServerEnvironment env, ports::ServerPorts ports);
  ~ServerController();
  ServerController(const ServerController&) = delete;
  ServerController& operator=(const ServerController&) = delete;

  // Main thread.
  const PublishedModel& published() const { return m_pub; }

  // Main thread. The stream quality: publishes it, stores it and applies its bit rate.
  void setQuality(server::Quality quality);
  // Main thread. Publishes and stores whether new devices need a pairing code.
  void setRequirePairingCode(bool required);
  // Main thread. The host's own settings, each published and stored.
  void setShowFitButton(bool show);
  void setQuickRegionWidth(double width);
  void setQuickRegionHeight(double height);
  // Main thread. Forgets every paired tablet: each needs the code again when one is required.
  void forgetPairedDevices();
  // Main thread. Binds `action` to `shortcut` system-wide and stores the bindings; none, or the
  // text that says why not (the earlier shortcut then stays bound).
  std::optional<std::string> assignHotKey(settings::HotKeyAction action,
                                          settings::RecordedShortcut shortcut);
  // Main thread. Every action back on its default shortcut, bound and stored.
  void restoreDefaultHotKeys();
  // Main thread. What an action's global shortcut does; the menu window's source tiles do the
  // same.
  void hotKeyPressed(settings::HotKeyAction action);
  // Main thread. The menu's Disconnect: goodbye to the tablet, its link ended shortly after.
  void disconnectTablet();
  // Main thread. Reads every permission again into the published state.
  void refreshPermissionState();

  // The parts. Main thread unless their members say otherwise.
  ConnectionSession& connection() { return *m_connection; }
  ActiveLinkRoad& input() { return *m_input; }
  FrontApplication& frontApp() { return *m_frontApp; }
  StreamControl& stream() { return *m_stream; }
  HeadlessDisplayManager& headlessDisplay() { return *m_headlessDisplay; }
  TabletRequests& requests() { return *m_requests; }
  SourceChoice& sourceChoice() { return *m_sourceChoice; }

  // The components, for the parts that route between them. Main thread unless noted.
  video::CaptureEngine& capture() { return *m_components.capture; }
  video::VideoEncoder& encoder() { return *m_components.encoder; }
  input::InputInjector& injector() { return *m_components.injector; }
  video::VirtualDisplayController& virtualDisplay() { return *m_components.virtualDisplay; }
  video::HeadlessSupport& headless() { return *m_components.headless; }
  const SessionMonitor& sessionMonitor() const { return m_sessionAvailability->monitor(); }
  // None when the UDP socket could not be made: video then travels on the control link.
  video::VideoUDPSender* videoUDP() { return m_components.videoUDP.get(); }
  runtime::SerialQueue& networkQueue() { return *m_components.networkQueue; }
  ports::UsbBridgePort& usbBridge() { return m_ports.usbBridge; }
  ports::ProfileLibraryPort& profiles() { return m_ports.profiles; }
  // The listeners made at start-up; none when making one failed.
  const link::ConnectionListener* listener() const { return m_connection->acceptor().listener(); }
  const link::ConnectionListener* usbListener() const {
    return m_connection->acceptor().usbListener();
  }

 private:
  ServerController(ServerEnvironment env, ports::ServerPorts ports);
  void construct();
  // Handlers installed on shared services hold the server weakly: once it is gone they do
  // nothing. Only for handlers that run on the main thread.
  template <class F>
  auto weakly(F&& body) {
    return ServerLife(weak_from_this()).weakly(*this, std::forward<F>(body));
  }

  // The construction, in this order.
  void makeComponents();
  void makeParts();
  void startParts();
  SessionAvailability::Hooks sessionHooks();

  // The session's events, raised by the handshake (TabletSessionEvents.hpp). Its start beyond the
  // handshake, in its order: what the tablet works on first, then the stream.
  void sessionBegan() override;
  void sessionEnded() override;
  void resetInput() override;
  void newViewer() override;
  void clientScreenChanged() override;

  // What the active link road hands on (ActiveLinkRoad.hpp): to the stream and the tablet's
  // requests.
  void keyframeAsked() override;
  void controlMessage(protocol::MessageType type, const base::Bytes& payload) override;
  void streamedWindowResized() override;
  // What the stream asks of the headless display (StreamControl.hpp).
  bool headlessDisplayActive() const override;
  void screensChanged() override;
  // What the connection's server state asks of the stream (ConnectionSession.hpp).
  std::optional<std::uint32_t> streamedDisplay() const override;

  // The settings (ServerControllerSettings.cpp).
  void loadSyncedSettings();
  void reloadSyncedSettings(const std::vector<std::string>& changedKeys);
  void applyQuality();
  void saveRequirePairingCode();
  void loadHotKeys();
  // Installs the Fit button's hooks and starts it, shown as the setting says.
  void startFitButton();

  ServerEnvironment m_env;
  ports::ServerPorts m_ports;
  PublishedModel m_pub;
  // The fields the server publishes itself; every other one is a part's.
  PublishedFields<&PublishedState::quality, &PublishedState::requirePairingCode,
                  &PublishedState::hotKeys>
      m_settings{m_pub};
  std::unique_ptr<sources::GlobalShortcuts> m_shortcuts;
  ServerComponents m_components;
  std::unique_ptr<LocalPreferences> m_preferences;
  std::unique_ptr<SessionAvailability> m_sessionAvailability;
  std::unique_ptr<ConnectionSession> m_connection;
  std::unique_ptr<ActiveLinkRoad> m_input;
  std::unique_ptr<FrontApplication> m_frontApp;
  std::unique_ptr<StreamControl> m_stream;
  std::unique_ptr<HeadlessDisplayManager> m_headlessDisplay;
  std::unique_ptr<TabletRequests> m_requests;
  std::unique_ptr<SourceChoice> m_sourceChoice;
};

}  // namespace qel::host::server
