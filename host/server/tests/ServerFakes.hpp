// Fakes of the server's ports that write what they are asked into one journal, shared with the
// server's construction observer, so that a test sees every step in the order it happened.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/sim/TestLoop.hpp"
#include "ports/ServerPorts.hpp"
#include "server/internal/ServerObserver.hpp"
#include "ui/PermissionModel.hpp"

namespace qel::host::fakes {

using Journal = std::vector<std::string>;

class JournalObserver final : public ServerObserver {
 public:
  explicit JournalObserver(Journal& journal) : m_journal(journal) {}
  void step(std::string_view name) override { m_journal.emplace_back(name); }

 private:
  Journal& m_journal;
};

// The test loop's manual queues, reachable by name.
class NamedQueues final : public platform::QueueProvider {
 public:
  NamedQueues(platform::TestLoop& loop, Journal& journal) : m_loop(loop), m_journal(journal) {}
  platform::SerialQueue& makeQueue(std::string name) override {
    m_journal.push_back("queue " + name);
    auto& queue = m_loop.makeQueue(name);
    m_byName[name] = &queue;
    return queue;
  }
  platform::SerialQueue& operator[](const std::string& name) { return *m_byName.at(name); }

 private:
  platform::TestLoop& m_loop;
  Journal& m_journal;
  std::map<std::string, platform::SerialQueue*> m_byName;
};

class FakePermissionMonitor final : public PermissionMonitorPort {
 public:
  ui::PermissionState screenState = ui::PermissionState::granted;
  ui::PermissionState accessibilityState = ui::PermissionState::notGranted;
  ui::LocalNetworkState localNetworkState = ui::LocalNetworkState::checking;
  int refreshes = 0;

  ui::PermissionState screen() const override { return screenState; }
  ui::PermissionState accessibility() const override { return accessibilityState; }
  ui::LocalNetworkState localNetwork() const override { return localNetworkState; }
  void setLocalNetwork(ui::LocalNetworkState state) override { localNetworkState = state; }
  bool fixed() const override { return false; }
  void refresh() override { ++refreshes; }
};

class FakeProfileLibrary final : public ProfileLibraryPort {
 public:
  int saves = 0, reloads = 0;
  store::ProfileStore& store() override { return m_store; }
  void save() override { ++saves; }
  void reload() override { ++reloads; }

 private:
  store::ProfileStore m_store;
};

class FakeUsbBridge final : public UsbBridgePort {
 public:
  explicit FakeUsbBridge(Journal& journal) : m_journal(journal) {}
  void start() override { m_journal.emplace_back("usb bridge start"); }
  void stopOwnServer() override { m_journal.emplace_back("usb bridge stop own server"); }

 private:
  Journal& m_journal;
};

class FakeHotKeys final : public HotKeyRegistry {
 public:
  explicit FakeHotKeys(Journal& journal) : m_journal(journal) {}
  std::map<std::string, RecordedShortcut> registered;
  std::map<std::string, std::function<void()>> handlers;
  int answer = 0;
  int registerHotKey(std::string_view name, RecordedShortcut shortcut,
                     std::function<void()> handler) override {
    m_journal.push_back("hot key " + std::string(name));
    if (answer == 0) {
      registered[std::string(name)] = shortcut;
      handlers[std::string(name)] = std::move(handler);
    }
    return answer;
  }

 private:
  Journal& m_journal;
};

// Listeners that bind nothing; either can be made to fail.
class FakeListeners final : public ListenerFactory {
 public:
  class Listener final : public ConnectionListener {
   public:
    explicit Listener(std::uint16_t port) : m_port(port) {}
    std::uint16_t port() const override { return m_port; }

   private:
    std::uint16_t m_port;
  };

  explicit FakeListeners(Journal& journal) : m_journal(journal) {}
  std::optional<platform::PlatformError> advertisedFailure, cableFailure;
  OnConnection advertisedConnection, cableConnection;
  OnState advertisedState;

  platform::Result<std::unique_ptr<ConnectionListener>> makeAdvertised(
      platform::SerialQueue& network, OnConnection onConnection, OnState onState) override {
    m_journal.push_back("advertised listener on " + network.name());
    if (advertisedFailure)
      return std::unexpected(*advertisedFailure);
    advertisedConnection = std::move(onConnection);
    advertisedState = std::move(onState);
    return std::make_unique<Listener>(50000);
  }
  platform::Result<std::unique_ptr<ConnectionListener>> makeCable(
      platform::SerialQueue& network, std::uint16_t port, OnConnection onConnection) override {
    m_journal.push_back("cable listener " + std::to_string(port) + " on " + network.name());
    if (cableFailure)
      return std::unexpected(*cableFailure);
    cableConnection = std::move(onConnection);
    return std::make_unique<Listener>(port);
  }

 private:
  Journal& m_journal;
};

}  // namespace qel::host::fakes
