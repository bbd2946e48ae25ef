// The one object that knows, for the whole process, the states of the three permissions. The
// desktop's answers to this running copy may be out of date, and a grant may belong to an earlier
// build, so the monitor weighs several signals: this copy's own answers, a live accessibility
// query, whether other programs' window names show, what a freshly started copy of the program
// says (the "--probe-permissions" child, at most once every 3 s), markers in the user defaults
// naming the build under which each permission last worked, and a capture the user just
// declined. It also carries the actions that help: ask, open the settings, repair, relaunch.
//
// Main thread; the child probe and the reset tool run on the utility queue.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ChildProcesses.hpp"
#include "platform/Permissions.hpp"
#include "platform/UserDefaults.hpp"
#include "platform/Workspace.hpp"
#include "ports/ServerPorts.hpp"
#include "runtime/Executor.hpp"
#include "runtime/Logger.hpp"
#include "runtime/ObservableModel.hpp"
#include "ui/PermissionModel.hpp"

namespace qel::host::ui {

using ports::PermissionKind;

// The user-defaults key remembering the build under which the permission last worked.
std::string_view markerKey(PermissionKind kind);
// The name the reset tool knows the permission by.
std::string_view resetServiceName(PermissionKind kind);
SetupItem paneItem(PermissionKind kind);

struct PermissionPublished {
  PermissionState screen = PermissionState::notGranted;
  PermissionState accessibility = PermissionState::notGranted;
  LocalNetworkState localNetwork = LocalNetworkState::checking;
  SetupFacts facts = {};
};

class PermissionMonitor final : public ports::PermissionMonitorPort {
 public:
  // Everything here outlives the monitor; the executors' jobs that outlive it do nothing.
  struct Services {
    runtime::Executor& main;
    runtime::Executor& utility;
    platform::Permissions& permissions;
    platform::UserDefaults& defaults;
    platform::ChildProcesses& processes;
    platform::Workspace& workspace;
    ports::NoticePresenter& notices;
    runtime::LogSink& logs;
    // The program's executable, which the fresh probe runs; none: no fresh probe.
    std::optional<std::filesystem::path> executable = std::nullopt;
    // Ends this copy of the program (after a relaunch started the next one).
    std::function<void()> quit = {};
    // The pen's tablet device as the program found it at start-up.
    platform::PenTabletStatus penTablet = {};
  };
  inline static constexpr auto kProbeInterval = std::chrono::seconds(3);
  inline static constexpr auto kDeclineMemory = std::chrono::seconds(30);
  inline static constexpr auto kResetTimeLimit = 10.0;  // seconds, then SIGTERM, then SIGKILL

  // Reads the states once (a first refresh) before it returns.
  explicit PermissionMonitor(Services services);
  ~PermissionMonitor() override;
  PermissionMonitor(const PermissionMonitor&) = delete;
  PermissionMonitor& operator=(const PermissionMonitor&) = delete;

  const runtime::ObservableModel<PermissionPublished>& published() const { return m_published; }
  SetupStatus status() const;

  // The port.
  PermissionState screen() const override { return m_published.state().screen; }
  PermissionState accessibility() const override { return m_published.state().accessibility; }
  LocalNetworkState localNetwork() const override { return m_published.state().localNetwork; }
  // The local-network probe's answer; the published state is denied instead while the
  // discovery daemon does not answer.
  void setLocalNetwork(LocalNetworkState state) override;
  void setListeningPorts(ports::ListeningPorts ports) override;
  const SetupFacts& facts() const { return m_published.state().facts; }
  bool fixed() const override { return m_fixed; }
  // Recomputes the permission states and this desktop's facts (asking the discovery daemon).
  void refresh() override;
  void recordWorkedRequirement(PermissionKind kind) override;

  // Pins sample states (the preview): refresh and setLocalNetwork change nothing afterwards.
  void fix(PermissionPublished states);

  // Asks the desktop for the permission and brings its settings forward.
  void requestAccess(PermissionKind kind);
  // Clears the desktop's entry for this program with the reset tool (off the main thread, under
  // a time limit), then forgets the marker and asks again; `done` gets whether the tool
  // succeeded. Without an identifier for this program nothing happens and `done` gets false.
  void reset(PermissionKind kind, std::function<void(bool)> done = {});
  // Opens the settings for the kind's item; where they cannot be opened a notice says where to go.
  void openSettingsPane(PermissionKind kind);
  // Opens the settings for a setup item (the local network has no kind).
  void openSettings(SetupItem item);
  // Starts a new copy of the program and quits this one once it started; otherwise this copy
  // keeps running, logs and shows a notice.
  void relaunch();
  // Starts the fresh probe unless both permissions are granted, one runs, or the last started
  // less than 3 s ago.
  void scheduleFreshProbe();

  const std::optional<FreshPermissionProbe>& freshProbe() const { return m_freshProbe; }
  bool freshProbeRunning() const { return m_freshProbeRunning; }

 private:
  PermissionState computeAccessibility();
  PermissionState computeScreenRecording();
  bool requirementChanged(PermissionKind kind);
  // Publishes the local network as the probe and the daemon make it; true when it changed.
  bool publishLocalNetwork();
  void applyFreshProbe(std::optional<FreshPermissionProbe> answer);
  // `job` on the main executor later, unless the monitor has gone by then.
  void later(base::Duration delay, std::function<void(PermissionMonitor&)> job);

  Services m_services;
  runtime::Logger m_log;
  runtime::ObservableModel<PermissionPublished> m_published;
  bool m_fixed = false;
  LocalNetworkState m_probedLocalNetwork = LocalNetworkState::checking;
  std::optional<std::string> m_signature;
  std::optional<FreshPermissionProbe> m_freshProbe;
  bool m_freshProbeRunning = false;
  std::optional<base::MonoTime> m_lastFreshProbe;
  base::Subscription m_accessibilityChanged;
  std::shared_ptr<PermissionMonitor*> m_alive = std::make_shared<PermissionMonitor*>(this);
};

}  // namespace qel::host::ui
