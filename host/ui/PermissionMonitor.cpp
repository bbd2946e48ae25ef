/*
 * Works out the published states of the three permissions and carries the actions that help with
 * them. refresh gathers this desktop's facts, computes accessibility and screen recording from
 * this copy's answers, the build markers in the user defaults, a recently declined capture and the
 * last fresh probe, then republishes the local network. It calls onChange once, and only when a
 * published state changed. A refresh may start the fresh probe on the utility queue; its answer
 * returns through applyFreshProbe, which refreshes again when the answer differs. Delayed jobs
 * hold a weak pointer to m_alive, so any that run after the monitor is destroyed do nothing.
 */
#include "ui/PermissionMonitor.hpp"

namespace qel::host::ui {

using namespace std::chrono_literals;

namespace {

// The owner of the desktop's own accessibility request window: while it shows, the settings are
// not opened over it.
constexpr std::string_view kRequestWindowOwner = "universalAccessAuthWarn";

}  // namespace

std::string_view markerKey(PermissionKind kind) {
  return kind == PermissionKind::accessibility ? "permission.accessibility.workedWithRequirement"
                                               : "permission.screen.workedWithRequirement";
}

std::string_view resetServiceName(PermissionKind kind) {
  return kind == PermissionKind::accessibility ? "Accessibility" : "ScreenCapture";
}

SetupItem paneItem(PermissionKind kind) {
  return kind == PermissionKind::accessibility ? SetupItem::accessibility
                                               : SetupItem::screenRecording;
}

PermissionMonitor::PermissionMonitor(Services services)
    : m_services(std::move(services)),
      m_log(m_services.logs, runtime::kHostSubsystem, "permissions"),
      m_signature(m_services.permissions.codeRequirement()) {
  // The desktop's change notice is followed only after 700 ms, and through later, so a notice that
  // arrives after the monitor is gone runs nothing.
  m_accessibilityChanged = m_services.permissions.onAccessibilityChanged(
      [this] { later(700ms, [](PermissionMonitor& self) { self.refresh(); }); });
  refresh();
}

PermissionMonitor::~PermissionMonitor() = default;

SetupStatus PermissionMonitor::status() const {
  const auto& state = m_published.state();
  // The facts are not part of SetupStatus; only the three states are copied.
  return {state.accessibility, state.screen, state.localNetwork};
}

void PermissionMonitor::later(base::Duration delay, std::function<void(PermissionMonitor&)> job) {
  // m_alive is a member, so it dies with the monitor; lock then yields null and the job is dropped
  // instead of touching a destroyed object.
  std::weak_ptr<PermissionMonitor*> alive = m_alive;
  m_services.main.postAfter(delay, [alive, job = std::move(job)] {
    if (const auto monitor = alive.lock())
      job(**monitor);
  });
}

// No onChange is called here. m_probedLocalNetwork keeps its value, and every later refresh or
// setter returns early because m_fixed is set.
void PermissionMonitor::fix(PermissionPublished states) {
  m_published.set<&PermissionPublished::screen>(states.screen);
  m_published.set<&PermissionPublished::accessibility>(states.accessibility);
  m_published.set<&PermissionPublished::localNetwork>(states.localNetwork);
  m_published.set<&PermissionPublished::facts>(states.facts);
  m_fixed = true;
}

bool PermissionMonitor::publishLocalNetwork() {
  // While the daemon is silent, the probe's answer is kept in m_probedLocalNetwork and denied is
  // published. When the daemon answers again, the next refresh publishes the kept answer.
  const auto state = facts().discoveryDaemon ? m_probedLocalNetwork : LocalNetworkState::denied;
  if (state == localNetwork())
    return false;
  m_published.set<&PermissionPublished::localNetwork>(state);
  return true;
}

void PermissionMonitor::setLocalNetwork(LocalNetworkState state) {
  if (m_fixed)
    return;
  m_probedLocalNetwork = state;
  // onChange runs only when the published value moved; for example, a granted answer while the
  // daemon is silent still publishes denied, and no callback fires.
  if (publishLocalNetwork() && onChange)
    onChange();
}

void PermissionMonitor::setListeningPorts(ports::ListeningPorts ports) {
  // Equal ports are ignored. The new ports reach observers through the model only; onChange is not
  // called.
  if (m_fixed || facts().ports == ports)
    return;
  auto changed = facts();
  changed.ports = ports;
  m_published.set<&PermissionPublished::facts>(std::move(changed));
}

void PermissionMonitor::refresh() {
  if (m_fixed)
    return;
  auto& permissions = m_services.permissions;
  // The published facts are the starting point, so the ports, which refresh does not read,
  // survive.
  SetupFacts found = facts();
  found.session = permissions.displaySession();
  found.penTablet = m_services.penTablet;
  found.discoveryDaemon = permissions.discoveryDaemonAnswers();
  if (found != facts())
    m_published.set<&PermissionPublished::facts>(std::move(found));
  const auto a = computeAccessibility();
  const auto s = computeScreenRecording();
  // changed gathers both the local network and the permission states, so onChange fires at most
  // once per refresh.
  bool changed = publishLocalNetwork();
  if (a != accessibility() || s != screen()) {
    m_published.set<&PermissionPublished::accessibility>(a);
    m_published.set<&PermissionPublished::screen>(s);
    changed = true;
  }
  if (changed && onChange)
    onChange();
  // This runs even when nothing changed; the probe's own interval and running flag keep it from
  // starting too often.
  scheduleFreshProbe();
}

PermissionState PermissionMonitor::computeAccessibility() {
  auto& permissions = m_services.permissions;
  const bool trusted = permissions.processTrusted();
  const bool post = permissions.postEventPreflight();
  const auto live = permissions.liveAccessibilityQuery(250ms);
  const bool changed = requirementChanged(PermissionKind::accessibility);
  const bool denied = live == platform::LiveAccessibility::denied;
  // A trusted copy is granted only when it may post events and the live query does not say denied.
  // Trusted with the live query denied gives stale, whether or not posting is allowed. Trusted
  // without posting and without a live denial falls through to the checks below.
  if (trusted && (post || denied)) {
    if (denied)
      return PermissionState::stale;
    // The marker is written only on a real grant, so requirementChanged later compares against the
    // last build under which input actually worked.
    recordWorkedRequirement(PermissionKind::accessibility);
    return PermissionState::granted;
  }
  if (m_freshProbe && m_freshProbe->accessibility)
    return PermissionState::needsRelaunch;
  if (!trusted && changed)
    return PermissionState::stale;
  return PermissionState::notGranted;
}

PermissionState PermissionMonitor::computeScreenRecording() {
  // A passing preflight reads as stale for kDeclineMemory after a declined capture: declined 10 s
  // ago gives stale, 40 s ago gives granted.
  const bool recent =
      captureDeclinedAt() && m_services.main.clock().now() - *captureDeclinedAt() < kDeclineMemory;
  if (m_services.permissions.screenCapturePreflight())
    return recent ? PermissionState::stale : PermissionState::granted;
  if (m_freshProbe && m_freshProbe->screenRecording)
    return PermissionState::needsRelaunch;
  // Other programs' window names showing counts like a fresh probe's yes and also gives
  // needsRelaunch.
  if (m_services.permissions.otherWindowNames() == platform::OtherWindowNames::shown)
    return PermissionState::needsRelaunch;
  if (requirementChanged(PermissionKind::screen))
    return PermissionState::stale;
  return PermissionState::notGranted;
}

bool PermissionMonitor::requirementChanged(PermissionKind kind) {
  const auto stored = m_services.defaults.string(markerKey(kind));
  // True only when a marker and this build's signature both exist and differ. A permission that
  // never worked has no marker, and gives false.
  return stored && m_signature && *stored != *m_signature;
}

void PermissionMonitor::recordWorkedRequirement(PermissionKind kind) {
  // Rewriting is skipped when the stored marker already names this build, so repeated grants leave
  // the defaults untouched.
  if (!m_signature || m_services.defaults.string(markerKey(kind)) == m_signature)
    return;
  m_services.defaults.set(markerKey(kind), platform::DefaultsValue(*m_signature));
}

void PermissionMonitor::scheduleFreshProbe() {
  if (accessibility() == PermissionState::granted && screen() == PermissionState::granted) {
    // The old answer is dropped so that a later loss is not read as needsRelaunch on the strength
    // of a stale probe.
    m_freshProbe.reset();
    return;
  }
  const auto now = m_services.main.clock().now();
  // The interval counts from the start of the last probe, not its end.
  if (m_freshProbeRunning || (m_lastFreshProbe && now - *m_lastFreshProbe < kProbeInterval) ||
      !m_services.executable)
    return;
  m_freshProbeRunning = true;
  m_lastFreshProbe = now;
  std::weak_ptr<PermissionMonitor*> alive = m_alive;
  // The job captures the executors and the process runner by reference, which Services guarantees
  // outlive the monitor, plus a copy of the path; it never captures this.
  m_services.utility.post([alive, &processes = m_services.processes, &main = m_services.main,
                           executable = *m_services.executable] {
    std::optional<FreshPermissionProbe> answer;
    // The child is this program, which prints one line and ends; the limit only guards against
    // one that hangs.
    const auto result = processes.run(
        {.executable = executable, .arguments = {"--probe-permissions"}, .timeLimit = 10});
    // A run that fails or prints unreadable output yields no answer. applyFreshProbe then only
    // clears the running flag and keeps the previous answer.
    if (result)
      answer = parseProbeOutput(result->output);
    // The answer is handed back to the main thread, where all monitor state lives.
    main.post([alive, answer] {
      if (const auto monitor = alive.lock())
        (*monitor)->applyFreshProbe(answer);
    });
  });
}

void PermissionMonitor::applyFreshProbe(std::optional<FreshPermissionProbe> answer) {
  m_freshProbeRunning = false;
  if (!answer)
    return;
  // Refreshing only on a new or different answer stops the probe and refresh from feeding each
  // other.
  if (!m_freshProbe || *m_freshProbe != *answer) {
    m_freshProbe = answer;
    refresh();
  }
}

void PermissionMonitor::requestAccess(PermissionKind kind) {
  auto& permissions = m_services.permissions;
  const bool trusted = permissions.processTrusted();
  const bool post = permissions.postEventPreflight();
  if (kind == PermissionKind::accessibility) {
    // Input that is already trusted and allowed to post needs no request, so the settings come
    // forward at once. Otherwise trust is asked for first, and posting only once trust is there.
    if (trusted && post) {
      openSettingsPane(kind);
      return;
    }
    if (!trusted)
      permissions.requestTrust();
    else
      permissions.requestPostEvent();
  } else {
    permissions.requestScreenCapture();
  }
  // After a second the settings are opened, unless the desktop's own request window is on screen.
  later(1s, [kind](PermissionMonitor& self) {
    const auto owners = self.m_services.permissions.onScreenWindowOwners();
    if (std::find(owners.begin(), owners.end(), kRequestWindowOwner) == owners.end())
      self.openSettingsPane(kind);
  });
}

void PermissionMonitor::openSettingsPane(PermissionKind kind) {
  openSettings(paneItem(kind));
}

void PermissionMonitor::openSettings(SetupItem item) {
  // openUrl reports whether anything opened the address; only a failure logs and shows the notice.
  if (m_services.workspace.openUrl(settingsURL(item)))
    return;
  m_log.info("no program opens the desktop's settings for %{public}s", title(item));
  m_services.notices.show(
      "Couldn't open the desktop's settings. Qelhost's setup window says what to do.", true);
}

void PermissionMonitor::reset(PermissionKind kind, std::function<void(bool)> done) {
  const auto identifier = m_services.permissions.bundleIdentifier();
  if (!identifier) {
    // Here done is called synchronously, before reset returns.
    if (done)
      done(false);
    return;
  }
  const auto tool = m_services.permissions.resetToolPath();
  std::weak_ptr<PermissionMonitor*> alive = m_alive;
  m_services.utility.post([alive, kind, tool, identifier = *identifier,
                           &processes = m_services.processes, &main = m_services.main,
                           done = std::move(done)]() mutable {
    bool succeeded = false;
    // An empty tool path counts as failure without running anything.
    if (!tool.empty()) {
      const auto result =
          processes.run({.executable = tool,
                         .arguments = {"reset", std::string(resetServiceName(kind)), identifier},
                         .timeLimit = kResetTimeLimit});
      // Success needs a normal exit with status 0; a signal, such as the time limit's kill, counts
      // as failure.
      succeeded = result && !result->signalled && result->status == 0;
    }
    main.post([alive, kind, succeeded, done = std::move(done)] {
      if (const auto monitor = alive.lock()) {
        auto& self = **monitor;
        if (!succeeded)
          self.m_log.error("resetting %{public}s did not succeed", resetServiceName(kind));
        // Whether or not the tool succeeded, the marker and the declined capture are forgotten,
        // access is asked again, and a refresh follows a second later.
        self.m_services.defaults.remove(markerKey(kind));
        self.forgetCaptureDeclined();
        self.requestAccess(kind);
        self.later(1s, [](PermissionMonitor& later) { later.refresh(); });
      }
      // done runs on the main thread even when the monitor is gone, but the monitor's steps are
      // then skipped.
      if (done)
        done(succeeded);
    });
  });
}

void PermissionMonitor::relaunch() {
  if (m_services.workspace.launchNewInstanceOfSelf()) {
    // quit is posted rather than called, so it runs after relaunch returns; an empty quit leaves
    // this copy running.
    m_services.main.post([quit = m_services.quit] {
      if (quit)
        quit();
    });
    return;
  }
  m_log.error("relaunch: a new copy of the program could not be started; this one keeps running");
  m_services.notices.show("Couldn't start Qelhost again. Quit it and open it yourself.", true);
}

}  // namespace qel::host::ui
