/*
 * Each fake writes its request into the shared journal before acting on it. The fakes then either
 * store the callbacks and handlers for a test to call, or fail as the test's fields script them.
 */
#include "doubles/world/ServerFakes.hpp"

#include <algorithm>
#include <utility>

namespace qel::host::doubles {

runtime::SerialQueue& NamedQueues::makeQueue(std::string name) {
  m_journal.push_back("queue " + name);
  auto& queue = m_loop.makeQueue(name);
  // Asking for the same name again points the name at the newest queue; the earlier queue stays in
  // the loop.
  m_byName[name] = &queue;
  return queue;
}

int FakeHotKeys::registerHotKey(std::string_view name, settings::RecordedShortcut shortcut,
                                std::function<void()> handler) {
  m_journal.push_back("hot key " + std::string(name));
  // Clearing first means a refused registration leaves the name with nothing.
  registered.erase(std::string(name));
  handlers.erase(std::string(name));
  int status = answer;
  // The loop does not stop at a match, so the last matching `refused` entry decides the status.
  for (const auto& [refusedShortcut, code] : refused)
    if (refusedShortcut == shortcut)
      status = code;
  // Only status 0 counts as success.
  if (status == 0) {
    registered[std::string(name)] = shortcut;
    handlers[std::string(name)] = std::move(handler);
  }
  return status;
}

void FakeHotKeys::unregisterHotKey(std::string_view name) {
  m_journal.push_back("hot key released " + std::string(name));
  registered.erase(std::string(name));
  handlers.erase(std::string(name));
}

bool FakeHotKeys::isSystemShortcut(settings::RecordedShortcut shortcut) {
  return std::find(systemShortcuts.begin(), systemShortcuts.end(), shortcut) !=
         systemShortcuts.end();
}

bool FakeHotKeys::press(std::string_view name) {
  const auto handler = handlers.find(std::string(name));
  if (handler == handlers.end())
    return false;
  // A copy runs, so the handler may re-register or release its own name while it runs.
  auto run = handler->second;
  run();
  return true;
}

base::Result<std::unique_ptr<link::ConnectionListener>> FakeListeners::makeAdvertised(
    runtime::SerialQueue& network, OnConnection onConnection, OnState onState) {
  m_journal.push_back("advertised listener on " + network.name());
  // The hook runs before the failure check, so it runs even when the call fails.
  if (onAdvertisedMade)
    onAdvertisedMade();
  // A failure stores no callbacks, so those of an earlier call stay in place.
  if (advertisedFailure)
    return std::unexpected(*advertisedFailure);
  advertisedConnection = std::move(onConnection);
  advertisedState = std::move(onState);
  return std::make_unique<Listener>(50000);
}

base::Result<std::unique_ptr<link::ConnectionListener>> FakeListeners::makeCable(
    runtime::SerialQueue& network, std::uint16_t port, OnConnection onConnection) {
  m_journal.push_back("cable listener " + std::to_string(port) + " on " + network.name());
  if (onCableMade)
    onCableMade();
  if (cableFailure)
    return std::unexpected(*cableFailure);
  cableConnection = std::move(onConnection);
  return std::make_unique<Listener>(port);
}

}  // namespace qel::host::doubles
