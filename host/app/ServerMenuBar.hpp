// The menu window's view of the program's server: its published state as the window shows it,
// and the window's controls as the server's operations. Main thread.
#pragma once

#include "server/ServerController.hpp"
#include "ui/MenuBarServer.hpp"

namespace qel::host::app {

// The window's state from the server's published state.
ui::MenuBarState menuBarState(const server::PublishedState& published);

class ServerMenuBar final : public ui::MenuBarServer {
 public:
  // `server` outlives this.
  explicit ServerMenuBar(server::ServerController& server) : m_server(server) {}

  ui::MenuBarState state() const override;
  platform::Subscription subscribe(std::function<void()> onChange) const override;
  void refreshPermissionState() override;
  void disconnect() override;
  void chooseSource(settings::HotKeyAction action) override;
  void setQuality(settings::StreamQuality quality) override;
  void setRequirePairingCode(bool required) override;
  void setShowFitButton(bool show) override;
  void forgetPairedDevices() override;

 private:
  server::ServerController& m_server;
};

}  // namespace qel::host::app
