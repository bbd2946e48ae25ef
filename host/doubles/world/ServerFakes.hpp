// Fakes of the server's ports that write what they are asked into one journal, shared with the
// server's queues, so that a test sees what the server asked of them in the order it happened.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doubles/platform/TestLoop.hpp"
#include "ports/PermissionStates.hpp"
#include "ports/ServerPorts.hpp"

namespace qel::host::doubles {

using Journal = std::vector<std::string>;

// The test loop's manual queues, reachable by name.
class NamedQueues final : public runtime::QueueProvider {
 public:
  NamedQueues(doubles::TestLoop& loop, Journal& journal) : m_loop(loop), m_journal(journal) {}
  runtime::SerialQueue& makeQueue(std::string name) override;
  runtime::SerialQueue& operator[](const std::string& name) { return *m_byName.at(name); }

 private:
  doubles::TestLoop& m_loop;
  Journal& m_journal;
  std::map<std::string, runtime::SerialQueue*> m_byName;
};

class FakePermissionMonitor final : public ports::PermissionMonitorPort {
 public:
  ports::PermissionState screenState = ports::PermissionState::granted;
  ports::PermissionState accessibilityState = ports::PermissionState::notGranted;
  ports::LocalNetworkState localNetworkState = ports::LocalNetworkState::checking;
  int refreshes = 0;

  ports::PermissionState screen() const override { return screenState; }
  ports::PermissionState accessibility() const override { return accessibilityState; }
  ports::LocalNetworkState localNetwork() const override { return localNetworkState; }
  void setLocalNetwork(ports::LocalNetworkState state) override { localNetworkState = state; }
  void setListeningPorts(ports::ListeningPorts ports) override { listening = ports; }
  std::optional<ports::ListeningPorts> listening;
  bool fixed() const override { return false; }
  void refresh() override { ++refreshes; }
  void recordWorkedRequirement(ports::PermissionKind kind) override { recorded.push_back(kind); }
  std::vector<ports::PermissionKind> recorded;
};

// The profiles in memory; a save is counted where the library writes its file.
class FakeProfileLibrary final : public ports::ProfileLibraryPort {
 public:
  int saves = 0, reloads = 0;
  std::vector<ports::ProfileTablet> tablets;
  store::ProfileStore& store() override { return m_store; }
  store::UpsertOutcome upsert(const profile::Profile& profile) override {
    auto outcome = m_store.upsert(profile);
    saves += outcome.changed ? 1 : 0;
    return outcome;
  }
  store::DeleteOutcome deleteProfile(std::string_view appKey) override {
    auto outcome = m_store.delete_profile(appKey);
    saves += outcome.removed ? 1 : 0;
    return outcome;
  }
  void reload() override { ++reloads; }
  void setTablets(std::vector<ports::ProfileTablet> list) override { tablets = std::move(list); }

 private:
  store::ProfileStore m_store;
};

class FakeUsbBridge final : public ports::UsbBridgePort {
 public:
  explicit FakeUsbBridge(Journal& journal) : m_journal(journal) {}
  void start() override { m_journal.emplace_back("usb bridge start"); }
  void stopOwnServer() override { m_journal.emplace_back("usb bridge stop own server"); }
  // Answers at once with `adbKnown`.
  void rescanADB(std::function<void(bool)> done) override {
    m_journal.emplace_back("usb bridge rescan");
    done(adbKnown);
  }
  bool adbKnown = true;

 private:
  Journal& m_journal;
};

// The adb download: only the rescan the server gives it.
class FakeAdbDownload final : public ports::AdbDownloadPort {};

class FakeHotKeys final : public ports::HotKeyRegistry {
 public:
  explicit FakeHotKeys(Journal& journal) : m_journal(journal) {}
  // What each name holds now: a refused registration leaves the name without a shortcut.
  std::map<std::string, settings::RecordedShortcut> registered;
  std::map<std::string, std::function<void()>> handlers;
  // The answer to every registration, unless `refused` names the shortcut.
  int answer = 0;
  std::vector<std::pair<settings::RecordedShortcut, int>> refused;
  std::vector<settings::RecordedShortcut> systemShortcuts;
  int registerHotKey(std::string_view name, settings::RecordedShortcut shortcut,
                     std::function<void()> handler) override;
  void unregisterHotKey(std::string_view name) override;
  bool isSystemShortcut(settings::RecordedShortcut shortcut) override;
  // The user presses what `name` holds; false when it holds nothing.
  bool press(std::string_view name);

 private:
  Journal& m_journal;
};

class FakeNoticePresenter final : public ports::NoticePresenter {
 public:
  struct Shown {
    std::string message;
    bool isError = true;
    bool operator==(const Shown&) const = default;
  };
  std::vector<Shown> shown;
  void show(std::string message, bool isError) override {
    shown.push_back({std::move(message), isError});
  }
};

// The area tools as the server sees them: what they were opened with, and the callbacks a test
// then calls as the person's answer.
class FakeRegionSelector final : public ports::RegionSelectorPort {
 public:
  std::vector<std::optional<settings::ScreenArea>> shownWith;
  Completion completion;
  void show(std::optional<settings::ScreenArea> remembered, Completion done) override {
    shownWith.push_back(remembered);
    completion = std::move(done);
  }
};

class FakeQuickRegion final : public ports::QuickRegionPort {
 public:
  std::vector<base::SizeD> begunWith;
  OnResize onResize;
  OnPreview onPreview;
  Completion completion;
  void begin(base::SizeD size, OnResize resized, OnPreview preview, Completion done) override {
    begunWith.push_back(size);
    onResize = std::move(resized);
    onPreview = std::move(preview);
    completion = std::move(done);
  }
};

// The source picker as the server sees it: how often it was opened, and the completion a test
// then calls as the person's answer.
class FakeSourcePicker final : public ports::SourcePickerPort {
 public:
  int presented = 0;
  Completion completion;
  void present(Completion done) override {
    ++presented;
    completion = std::move(done);
  }
  // The combinations it takes while open (a completion is pending), and those it was offered.
  std::vector<settings::RecordedShortcut> ownShortcuts;
  std::vector<settings::RecordedShortcut> offered;
  bool takeShortcut(const settings::RecordedShortcut& shortcut) override {
    offered.push_back(shortcut);
    return completion && std::ranges::find(ownShortcuts, shortcut) != ownShortcuts.end();
  }
};

// The Fit button as the server sees it: the hooks it installed, and what it was told.
class FakeFitButton final : public ports::FitButtonPort {
 public:
  std::vector<bool> enabledChanges;
  int starts = 0, stops = 0;
  void setEnabled(bool enabled) override { enabledChanges.push_back(enabled); }
  void start() override { ++starts; }
  void stop() override { ++stops; }
};

// Listeners that bind nothing; either can be made to fail.
class FakeListeners final : public link::ListenerFactory {
 public:
  class Listener final : public link::ConnectionListener {
   public:
    explicit Listener(std::uint16_t port) : m_port(port) {}
    std::uint16_t port() const override { return m_port; }

   private:
    std::uint16_t m_port;
  };

  explicit FakeListeners(Journal& journal) : m_journal(journal) {}
  std::optional<base::PlatformError> advertisedFailure, cableFailure;
  // Told as each listener is made, before it is handed over: what a tablet connecting at once
  // would find.
  std::function<void()> onAdvertisedMade, onCableMade;
  OnConnection advertisedConnection, cableConnection;
  OnState advertisedState;

  base::Result<std::unique_ptr<link::ConnectionListener>> makeAdvertised(
      runtime::SerialQueue& network, OnConnection onConnection, OnState onState) override;
  base::Result<std::unique_ptr<link::ConnectionListener>> makeCable(
      runtime::SerialQueue& network, std::uint16_t port, OnConnection onConnection) override;

 private:
  Journal& m_journal;
};

}  // namespace qel::host::doubles
