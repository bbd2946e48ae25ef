// The host's hub: one per process. Building it builds the capture, encoding, sending and
// injection components, loads the settings, wires every callback and starts listening; from then
// on it routes between the components, the tablet and the windows. Its state belongs to the main
// thread; other queues reach it by posting there, holding it weakly.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <qel/typing.hpp>
#include <qel/wire_messages.hpp>

#include "input/InputInjector.hpp"
#include "input/LayoutService.hpp"
#include "link/ConnectionAcceptor.hpp"
#include "link/PeerConnection.hpp"
#include "platform/Executor.hpp"
#include "platform/Logger.hpp"
#include "platform/ObservableModel.hpp"
#include "platform/Platform.hpp"
#include "platform/QueueProvider.hpp"
#include "platform/TaskHandle.hpp"
#include "ports/ServerPorts.hpp"
#include "profiles/AppMonitor.hpp"
#include "protocol/ControlRecords.hpp"
#include "protocol/SessionRecords.hpp"
#include "server/ActivationGate.hpp"
#include "server/AutoFit.hpp"
#include "server/ClientSession.hpp"
#include "server/ContentRectKeeper.hpp"
#include "server/ContentRectShare.hpp"
#include "server/InputFastPath.hpp"
#include "server/KeyframeKicker.hpp"
#include "server/LocalNetworkPermissionProbe.hpp"
#include "server/NoticeBook.hpp"
#include "server/OutputRoute.hpp"
#include "server/PairingPolicy.hpp"
#include "server/SelectSourceMapper.hpp"
#include "server/ServerStateBuilder.hpp"
#include "server/SessionAvailability.hpp"
#include "server/SourceTracker.hpp"
#include "server/StatsAccumulator.hpp"
#include "server/TabletOutbox.hpp"
#include "settings/CloudStore.hpp"
#include "settings/HotKeyTypes.hpp"
#include "settings/SettingKeys.hpp"
#include "ui/PermissionModel.hpp"
#include "video/CaptureEngine.hpp"
#include "video/CaptureSource.hpp"
#include "video/HeadlessSupport.hpp"
#include "video/VideoEncoder.hpp"
#include "video/VideoUDPSender.hpp"
#include "video/VirtualDisplayController.hpp"

namespace qel::host {

class ServerObserver;

// What the server is built over; everything outlives it.
struct ServerEnvironment {
  platform::Executor& main;
  platform::QueueProvider& queues;
  platform::Platform& platform;
  CloudStore& cloudStore;
  LayoutService& layoutService;
};

class ServerController : public std::enable_shared_from_this<ServerController> {
 public:
  using Quality = StreamQuality;
  // The bit rate aimed at, in bits per second.
  static std::int64_t targetBitrate(Quality quality);
  // The longest side of the captured picture in pixels; 0: no limit.
  static int longestCaptureSide(Quality quality);

  static constexpr platform::Duration kFrameRateTickInterval = std::chrono::seconds(1);

  // The state the windows show; each assignment notifies, changed or not.
  struct PublishedState {
    bool isAdvertising = false;
    std::optional<std::string> connectedDeviceName;
    std::optional<LinkTransport> linkTransport;
    bool isStreaming = false;
    std::vector<DisplayInfo> displays;
    std::optional<std::string> pairingCode;
    std::optional<std::string> lastError;
    std::int64_t encodedFPS = 0;
    bool hasScreenRecording = false;
    bool hasAccessibility = false;
    ui::PermissionState screenRecordingState = ui::PermissionState::notGranted;
    ui::PermissionState accessibilityState = ui::PermissionState::notGranted;
    Quality quality = kStreamQuality.defaultValue;
    bool requirePairingCode = kRequirePairingCode.defaultValue;
    bool showFitButton = kShowFitButton.defaultValue;
    double quickRegionWidth = kQuickRegionWidth.defaultValue;
    double quickRegionHeight = kQuickRegionHeight.defaultValue;
    video::CaptureSource activeSource = video::CaptureSource::display(0);
    std::int64_t pairedDeviceCount = 0;
    std::map<HotKeyAction, RecordedShortcut> hotKeys;
    std::optional<wire::HostStatsMessage> hostStats;
  };

  // Main thread. Builds the server and starts it listening. `observer` hears each step of the
  // construction (tests only).
  static std::shared_ptr<ServerController> make(ServerEnvironment env, ServerPorts ports,
                                                ServerObserver* observer = nullptr);
  ~ServerController();
  ServerController(const ServerController&) = delete;
  ServerController& operator=(const ServerController&) = delete;

  // Main thread.
  const platform::ObservableModel<PublishedState>& published() const { return m_pub; }

  // Main thread. Copies the permission monitor's states into the published state.
  void refreshPermissionState();
  // Main thread. The permission monitor's states changed.
  void permissionsChanged();
  // Main thread. Sends a profile edited on this computer to the tablet that takes profiles, and
  // makes the injector use what applies now.
  void forwardProfileChange(const wire::ProfileChangedMessage& message, bool sendSnapshot);
  // Main thread. Resolves the profile of the application input goes to and hands it to the
  // injector, between the input before and after.
  void applyInputProfile();
  // Network queue. The tablet's video flow is up: it needs a keyframe, asked for on the main
  // thread while the server exists.
  static void udpFlowReady(platform::Executor& main, std::weak_ptr<ServerController> server);
  // Main thread. The stream quality: publishes it, stores it and applies its bit rate.
  void setQuality(Quality quality);
  // Main thread. Publishes and stores whether new devices need a pairing code.
  void setRequirePairingCode(bool required);

  // The components, for the Parts that route between them. Main thread unless noted.
  video::CaptureEngine& capture() { return *m_capture; }
  video::VideoEncoder& encoder() { return *m_encoder; }
  InputInjector& injector() { return *m_injector; }
  video::VirtualDisplayController& virtualDisplay() { return *m_virtualDisplay; }
  video::HeadlessSupport& headless() { return *m_headless; }
  const SessionMonitor& sessionMonitor() const { return m_sessionAvailability->monitor(); }
  // None when the UDP socket could not be made: video then travels on the control link.
  video::VideoUDPSender* videoUDP() { return m_videoUDP.get(); }
  platform::SerialQueue& networkQueue() { return *m_networkQueue; }
  UsbBridgePort& usbBridge() { return m_ports.usbBridge; }
  ProfileLibraryPort& profiles() { return m_ports.profiles; }
  // The listeners made at start-up; none when making one failed.
  const ConnectionListener* listener() const {
    return m_acceptor ? m_acceptor->listener() : nullptr;
  }
  const ConnectionListener* usbListener() const {
    return m_acceptor ? m_acceptor->usbListener() : nullptr;
  }
  // The slots and the handshake, for the Parts that route the tablet's messages.
  ConnectionAcceptor& acceptor() { return *m_acceptor; }
  ClientSession& session() { return *m_session; }
  // Main thread. The server state the tablet would be sent now.
  ServerState buildServerState();
  // Main thread. Records an error for the next server state and its notice.
  void showErrorNotice(std::string text, wire::ServerNotice notice);
  bool videoSuspended() const { return m_route.load()->videoSuspended; }
  bool forceTCPVideo() const { return m_route.load()->forceTCPVideo; }

  // Streaming: what is streamed and the stream's life. Main thread.
  // Makes `source` the active source; once a tablet's hello is accepted the stream restarts on it.
  void setActiveSource(video::CaptureSource source);
  // Asynchronous: `done` runs on the main thread once this start has ended (started, failed, or
  // absorbed by a start still running).
  void startStreaming(video::CaptureSource source, std::function<void()> done = {});
  // Asynchronous: `done` runs on the main thread once capture and encoder have stopped.
  void stopStreaming(std::function<void()> done = {});
  // Points the active source at the main display, quietly: no restart, no server state.
  void fallBackToMainDisplay();
  // The tablet's source choice.
  void selectSource(const SelectSourceMessage& message);
  // Answers the tablet's request for the source catalog.
  void sendSourceCatalog();
  void streamApp(std::int32_t pid, std::optional<std::string> bundleID, std::string name);
  void streamPickedWindow(video::CaptureSource::WindowTarget target);

  // The front application and the statistics. Main thread.
  void sendFrontApp(std::int32_t pid, const std::string& fallbackName);
  void frontAppChanged(const wire::FrontAppMessage& message);
  void frontPIDChanged(std::int32_t pid);
  void appListChanged(const wire::AppListMessage& list);
  void startStatsTimer();
  void stopStatsTimer();
  // Ends the front-application tracking of the session (the stream stopped).
  void stopFrontAppTracking();
  // Tells the tablet the system's front application again (a display or area is streamed once
  // more after an application or window).
  void reportSystemFrontApp();
  // Any thread: frames refused by a congested link and the latency of those that left, which the
  // video output adds to and the statistics empty.
  StatsAccumulator& statistics() { return m_stats; }

  // The content rectangle, window tracking and auto-fit. Main thread.
  void updateContentRect();
  void startSourceTracking(const video::CaptureSource& source);
  void stopSourceTracking();
  void updatePanScale();
  void fitNow();
  // A window the user just chose: fitted to the tablet's shape when auto-fit is on, and the
  // resize it causes is not taken for the user's hand for a while.
  void fitWindowForChoice(const video::CaptureSource::WindowTarget& target);
  bool autoFitEnabled() const { return m_autoFit->enabled(); }

  // Main thread. A message of the active link that the input fast path does not handle itself.
  void handleMessage(MessageType type, const platform::Bytes& payload);
  // Set by the application at launch: opens the setup checklist when the tablet asks for it.
  std::function<void()> onOpenSetup;

 private:
  ServerController(ServerEnvironment env, ServerPorts ports, ServerObserver* observer);
  void construct();
  void note(std::string_view step);
  // Handlers installed on components and shared services hold the server weakly: once it is
  // gone they do nothing. Only for handlers that run on the main thread.
  template <class F>
  auto weakly(F&& body) {
    return [weak = weak_from_this(), body = std::forward<F>(body)](auto&&... args) {
      if (auto self = weak.lock())
        body(*self, std::forward<decltype(args)>(args)...);
    };
  }

  // The construction steps.
  void loadPublishedDefaults();
  void makeComponents();
  void loadSyncedSettings();
  void reloadSyncedSettings(const std::vector<std::string>& changedKeys);
  void applyQuality();
  void saveRequirePairingCode();
  void installPermissionHandler();
  void installProfileHandler();
  void refreshDisplays();
  void wireVideoCallbacks();
  void makeVideoUDP();
  void startAdvertising();
  void startUSBListener();
  void makeAcceptorAndSession();
  void installSessionHooks();
  void localNetworkProbeChanged(ui::LocalNetworkState state);
  // Network queue: a message of the active link.
  void handleIncoming(MessageType type, platform::Bytes payload);
  void publishSessionFields();
  void startFPSTimer();
  void frameRateTick();
  // The active link and its handshake, published for the network and encoder queues.
  void publishRoute();
  // The session's start and end beyond the handshake (front application, statistics, display
  // sleep, the stream).
  void sessionBegan();
  void sessionEnded();
  void startFrontAppTracking();
  void statsTick();
  void holdDisplaySleep();
  void releaseDisplaySleep();
  void startStreamingForSession();
  void loadHotKeys();
  void hotKeyPressed(HotKeyAction action);
  SessionAvailability::Hooks sessionHooks();
  void startSessionMonitor();
  void installLayoutHandler();
  void layoutChanged();
  void installInputNoticeHandlers();
  void handleInputNotice(const wire::ServerNotice& notice);
  void observeScreenParameters();
  void screenParametersChanged();
  // What the tablet is sent; nothing until a tablet's hello has been accepted.
  void sendServerState();
  void sendLayoutInfo();
  void kickKeyframe();

  ServerEnvironment m_env;
  ServerPorts m_ports;
  ServerObserver* m_observer;
  platform::Logger m_log;
  platform::ObservableModel<PublishedState> m_pub;

  // Components, made in this order.
  platform::SerialQueue* m_captureQueue = nullptr;
  platform::SerialQueue* m_encoderQueue = nullptr;
  platform::SerialQueue* m_injectQueue = nullptr;
  platform::SerialQueue* m_networkQueue = nullptr;
  std::unique_ptr<video::CaptureEngine> m_capture;
  std::unique_ptr<video::VideoEncoder> m_encoder;
  std::unique_ptr<InputInjector> m_injector;
  std::unique_ptr<SessionAvailability> m_sessionAvailability;
  std::unique_ptr<video::VirtualDisplayController> m_virtualDisplay;
  std::unique_ptr<video::HeadlessSupport> m_headless;
  std::shared_ptr<video::VideoUDPSender> m_videoUDP;

  SecureRandomSource m_random;
  std::shared_ptr<ConnectionAcceptor> m_acceptor;
  std::unique_ptr<ClientSession> m_session;
  std::shared_ptr<LocalNetworkPermissionProbe> m_localNetworkProbe;
  NoticeBook m_notices;

  // Read on the network and encoder queues.
  SharedOutputRoute m_route;
  // Every send to the tablet, behind its accepted hello.
  TabletOutbox m_outbox{m_route};
  ContentRectShare m_contentRects;
  StatsAccumulator m_stats;

  // Streaming and the video output (ServerStreaming.cpp, ServerVideoOutput.cpp). Main thread.
  struct StreamState {
    bool isStartingStream = false;
    // Capture starts that failed since the last success.
    std::int64_t captureFailureCount = 0;
    // The streamed display while a whole display streams.
    std::optional<std::uint32_t> activeDisplayID;
    // When the running stream started; none once the watchdog gave up on it.
    std::optional<platform::MonoTime> streamStartTime;
    bool gotFrameSinceStart = false;
    // Frames handed to a transport this second, and in all.
    std::int64_t fpsCounter = 0;
    std::uint64_t encodedFrameCount = 0;
  };
  void streamStarted(const video::CaptureSource& source);
  void streamFailed(const video::CaptureSource& source, const platform::PlatformError& error);
  void pickWindow(const video::CaptureSource::WindowTarget& target);
  std::vector<SelectSourceMapper::DisplayBounds> displayBounds();
  // Encoder queue.
  void sendEncodedFrame(video::VideoEncoder::Output output);
  void noteFrameSent();
  void captureStopped(std::optional<platform::PlatformError> error);
  void noVideoWatchdog();
  StreamState m_stream;
  std::unique_ptr<KeyframeKicker> m_keyframeKicker;
  // Made on the first catalog request: the window list is not read on the main thread.
  platform::SerialQueue* m_catalogQueue = nullptr;

  // The tablet's messages, the content rectangle, window tracking and auto-fit.
  void makeInputPath();
  void makeContentRectParts();
  bool handshakeDone() const { return m_acceptor && m_acceptor->handshakeDone(); }
  void requestTCPVideo();
  void handleSelectDisplay(const SelectDisplayMessage& message);
  void handleActivateApp(const ActivateAppMessage& message);
  void handleScreenInfo(const ScreenInfoMessage& message);
  void handleFitToScreen(const FitToScreenMessage& message);
  void handleClientSettings(const ClientSettings& settings);
  void handleProfilesSnapshotRequest(const platform::Bytes& payload);
  void handleProfileUpsert(const platform::Bytes& payload);
  void handleProfileDelete(const platform::Bytes& payload);
  void handleOpenSetup(const platform::Bytes& payload);
  void sendFitToScreen(bool enabled);
  std::shared_ptr<ActivationGate> m_activationGate;
  std::shared_ptr<InputFastPath> m_fastPath;
  std::unique_ptr<ContentRectKeeper> m_contentRectKeeper;
  std::unique_ptr<AutoFit> m_autoFit;
  std::unique_ptr<SourceTracker> m_sourceTracker;

  // The front application and the statistics (ServerFrontApp.cpp). None: the "*" profile.
  std::optional<std::string> m_inputAppKey;
  std::shared_ptr<AppMonitor> m_appMonitor;
  std::unique_ptr<platform::RepeatingTimer> m_statsTimer;
  std::unique_ptr<platform::RepeatingTimer> m_fpsTimer;
  platform::Subscription m_screenParameters;
};

}  // namespace qel::host
