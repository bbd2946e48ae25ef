/*
 * Polls adb and the USB devices on the bridge's queue and publishes the resulting Android USB
 * state to the monitor on the main queue. start posts one tick at once and then one every
 * kTickSeconds. Each tick stops leftover servers of the own copy once, locates adb until it is
 * found, lists devices, sets up the cable port's reverse for each ready one and publishes the
 * decision. Every posted task holds the bridge weakly, so a task for a destroyed bridge does
 * nothing; the located own copy is shared with stopOwnServer under m_ownServerLock.
 */
#include "android/USBBridge.hpp"

#include "protocol/CablePort.hpp"
#include "runtime/Clock.hpp"

namespace qel::host::android {

namespace {

constexpr double kListingSeconds = 20;
constexpr double kReverseSeconds = 10;
constexpr double kKillServerSeconds = 3;
// A device that the own copy's server does not list is shown as held from this many ticks on.
constexpr std::int64_t kHeldAfterTicks = 2;

std::optional<std::string> valueOf(const Environment& environment, const std::string& name) {
  const auto found = environment.find(name);
  if (found == environment.end())
    return std::nullopt;
  return found->second;
}

}  // namespace

// The constructor is private, so every bridge is owned by a shared_ptr, which weak_from_this
// needs.
std::shared_ptr<USBBridge> USBBridge::make(Services services) {
  return std::shared_ptr<USBBridge>(new USBBridge(std::move(services)));
}

USBBridge::USBBridge(Services services)
    : m_services(std::move(services)), m_log(m_services.logs, runtime::kHostSubsystem, "usb") {}

USBBridge::~USBBridge() = default;

void USBBridge::start() {
  // A second start while the timer exists does nothing.
  if (m_timer)
    return;
  m_polling = true;
  const auto tickWeakly = [weak = weak_from_this()] {
    if (auto self = weak.lock(); self && self->m_polling)
      self->tick();
  };
  m_services.queue.post(tickWeakly);
  m_timer = std::make_unique<runtime::RepeatingTimer>(
      m_services.queue, runtime::durationFromSeconds(kTickSeconds), tickWeakly);
}

void USBBridge::stopOwnServer() {
  // Cleared first so that ticks already queued skip their work.
  m_polling = false;
  if (m_timer)
    m_timer->cancel();
  m_timer.reset();
  std::optional<std::filesystem::path> ownServer;
  {
    std::lock_guard lock(m_ownServerLock);
    ownServer = m_ownServerADB;
  }
  // Only the own copy's server is killed; the server of another adb is left running.
  if (!ownServer)
    return;
  runProcess(m_services.processes, *ownServer, {"kill-server"},
             adbEnvironment(true, m_services.paths.environment()), kKillServerSeconds);
  m_log.info("stopped Qelhost's adb server on port %ld", kOwnServerPort);
}

void USBBridge::rescanADB(std::function<void(bool)> done) {
  m_services.queue.post(
      [weak = weak_from_this(), &main = m_services.main, done = std::move(done)]() mutable {
        bool known = false;
        if (auto self = weak.lock()) {
          // An adb already found is kept and only a missing one is searched for again; a destroyed
          // bridge reports false.
          if (!self->m_adbPath)
            self->locateADB();
          known = self->m_adbPath.has_value();
        }
        main.post([done = std::move(done), known] { done(known); });
      });
}

void USBBridge::tick() {
  // Done on the first tick only, before this bridge runs any adb.
  if (!m_leftoverServersStopped) {
    m_leftoverServersStopped = true;
    stopLeftoverServers();
  }
  if (!m_adbPath)
    locateADB();
  if (!m_adbPath) {
    publish(decideAndroidUSBState(false, {}, m_services.usbDevices.enumerate(), false));
    return;
  }
  const auto environment = adbEnvironment(m_ownADB, m_services.paths.environment());
  const auto listing =
      runProcess(m_services.processes, *m_adbPath, {"devices", "-l"}, environment, kListingSeconds);
  // A listing that could not be run counts as empty, so it lists no devices.
  const auto listed = parseADBDevices(listing ? listing->output : std::string());
  const std::string port = "tcp:" + std::to_string(protocol::kCablePort);
  // Each ready device gets the reverse of the cable port again on every tick.
  for (const auto& device : listed)
    if (device.state == "device")
      runProcess(m_services.processes, *m_adbPath, {"-s", device.serial, "reverse", port, port},
                 environment, kReverseSeconds);
  auto decision = decideAndroidUSBState(true, listed, m_services.usbDevices.enumerate(), m_ownADB);
  if (decision.kind() == AndroidUSBState::Kind::heldByOtherADB) {
    // Right after the cable goes in, the own server may simply not have seen the device yet.
    if (m_heldStreak++ < kHeldAfterTicks)
      decision = AndroidUSBState::offline(decision.name());
  } else {
    m_heldStreak = 0;
  }
  publish(std::move(decision));
}

void USBBridge::locateADB() {
  const auto support = applicationSupportFolder(m_services.paths);
  const auto& folders = m_services.adbFolders;
  // When adbFolders is set, it serves as the search path and the common folders are left out;
  // otherwise PATH and the default common folders are used.
  const auto candidates = folders ? knownADBPaths(support, m_services.paths.home(), *folders, {})
                                  : knownADBPaths(support, m_services.paths.home(),
                                                  valueOf(m_services.paths.environment(), "PATH"));
  // The first executable candidate wins; when there is none, m_adbPath stays empty and the next
  // tick searches again.
  for (const auto& candidate : candidates) {
    if (!isExecutableFile(candidate))
      continue;
    m_adbPath = candidate;
    m_ownADB = isOwnADB(candidate, support);
    {
      std::lock_guard lock(m_ownServerLock);
      m_ownServerADB = m_ownADB ? std::optional(candidate) : std::nullopt;
    }
    if (m_ownADB)
      m_log.info("adb at %{public}s (Qelhost's, server port %ld)", candidate.string(),
                 kOwnServerPort);
    else
      m_log.info("adb at %{public}s (its own server)", candidate.string());
    return;
  }
}

void USBBridge::stopLeftoverServers() {
  const auto own = ownADBPaths(applicationSupportFolder(m_services.paths));
  const auto self = m_services.processes.selfPid();
  // Terminates running processes of the own file or folder, skipping this process itself.
  for (const auto pid : runningADBProcesses(m_services.processes, own)) {
    if (pid == self)
      continue;
    m_log.info("stopping a leftover adb server of Qelhost's (pid %d)", pid);
    m_services.processes.terminate(pid);
  }
}

void USBBridge::publish(AndroidUSBState state) {
  m_services.main.post([weak = weak_from_this(), state = std::move(state)]() mutable {
    auto self = weak.lock();
    // An unchanged state is not set again, so setState runs only on a change.
    if (self && self->m_services.monitor.state() != state)
      self->m_services.monitor.setState(std::move(state));
  });
}

}  // namespace qel::host::android
