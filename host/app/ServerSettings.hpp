// The settings window's service over the one server: what the server and its headless support
// publish, mirrored into the window's model, and the window's changes handed to them, which store
// them. Main thread.
#pragma once

#include "platform/ObservableModel.hpp"
#include "server/ServerController.hpp"
#include "ui/SettingsModel.hpp"

namespace qel::host::app {

class ServerSettings final : public ui::SettingsService {
 public:
  // The server outlives this object.
  explicit ServerSettings(server::ServerController& server);

  const platform::ObservableModel<ui::SettingsState>& published() const override { return m_model; }
  std::optional<std::string> assignHotKey(settings::HotKeyAction action,
                                          settings::RecordedShortcut shortcut) override;
  void restoreDefaultHotKeys() override;
  void setQuickRegionWidth(double width) override;
  void setQuickRegionHeight(double height) override;
  void setKeepAvailable(bool keepAvailable) override;
  void setOpensAtLogin(bool opensAtLogin) override;

 private:
  // The member just assigned copied into the window's model; every member when `all`.
  void mirrorServer(platform::ModelField changed, bool all = false);
  void mirrorHeadless(platform::ModelField changed, bool all = false);

  server::ServerController& m_server;
  platform::ObservableModel<ui::SettingsState> m_model;
  platform::Subscription m_serverSubscription;
  platform::Subscription m_headlessSubscription;
};

}  // namespace qel::host::app
