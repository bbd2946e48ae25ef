// The menu window's view of the program's server: the server's published state, read as it is,
// and the window's controls as the server's operations. Main thread.
#pragma once

#include "server/ServerController.hpp"
#include "ui/MenuBarServer.hpp"

namespace qel::host::app {

class ServerMenuBar final : public ui::MenuBarServer {
 public:
  // `server` outlives this.
  explicit ServerMenuBar(server::ServerController& server) : m_server(server) {}

  const server::PublishedModel& published() const override { return m_server.published(); }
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
