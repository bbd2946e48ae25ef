// A server for the menu window's tests: its state is whatever the test sets, and every control's
// call is recorded.
#pragma once

#include <string>
#include <vector>

#include "platform/ObservableModel.hpp"
#include "ui/MenuBarServer.hpp"

namespace qel::host::ui {

class FakeMenuBarServer final : public MenuBarServer {
 public:
  MenuBarState state() const override { return m_model.state().state; }
  platform::Subscription subscribe(std::function<void()> onChange) const override {
    return m_model.subscribe(
        [onChange = std::move(onChange)](platform::ModelField) { onChange(); });
  }
  // Changes the state and tells the viewers.
  void change(const std::function<void(MenuBarState&)>& edit) {
    auto state = m_model.state().state;
    edit(state);
    m_model.set<&Holder::state>(std::move(state));
  }

  void refreshPermissionState() override { calls.push_back("refreshPermissionState"); }
  void disconnect() override { calls.push_back("disconnect"); }
  void chooseSource(settings::HotKeyAction action) override {
    calls.push_back("chooseSource " + std::to_string(static_cast<int>(action)));
  }
  void setQuality(settings::StreamQuality quality) override {
    calls.push_back("setQuality " + std::to_string(static_cast<int>(quality)));
  }
  void setRequirePairingCode(bool required) override {
    calls.push_back(std::string("setRequirePairingCode ") + (required ? "true" : "false"));
  }
  void setShowFitButton(bool show) override {
    calls.push_back(std::string("setShowFitButton ") + (show ? "true" : "false"));
  }
  void forgetPairedDevices() override { calls.push_back("forgetPairedDevices"); }

  std::vector<std::string> calls;

 private:
  struct Holder {
    MenuBarState state;
  };
  platform::ObservableModel<Holder> m_model;
};

}  // namespace qel::host::ui
