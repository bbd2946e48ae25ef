// The settings window's service over the one server: what the server and its headless support
// publish, read as they publish it, and the window's changes handed to them, which store them.
// Main thread.
#pragma once

#include "server/ServerController.hpp"
#include "ui/SettingsModel.hpp"

namespace qel::host::app {

class ServerSettings final : public ui::SettingsService {
 public:
  // The server outlives this object.
  explicit ServerSettings(server::ServerController& server);

  const server::PublishedModel& published() const override { return m_server.published(); }
  const runtime::ObservableModel<video::HeadlessSupport::PublishedState>& headless()
      const override {
    return m_server.headless().published();
  }
  bool hasPersistentContentCapture() const override { return m_hasPersistentContentCapture; }
  std::optional<std::string> assignHotKey(settings::HotKeyAction action,
                                          settings::RecordedShortcut shortcut) override;
  void restoreDefaultHotKeys() override;
  void setQuickRegionWidth(double width) override;
  void setQuickRegionHeight(double height) override;
  void setKeepAvailable(bool keepAvailable) override;
  void setOpensAtLogin(bool opensAtLogin) override;

 private:
  server::ServerController& m_server;
  // Asked once, as the window is made.
  bool m_hasPersistentContentCapture;
};

}  // namespace qel::host::app
