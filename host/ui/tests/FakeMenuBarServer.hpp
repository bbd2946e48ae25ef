// A server for the menu window's tests: its published state is whatever the test sets, and every
// control's call is recorded.
#pragma once

#include <string>
#include <vector>

#include "ui/MenuBarServer.hpp"

namespace qel::host::ui {

class FakeMenuBarServer final : public MenuBarServer {
 public:
  const server::PublishedModel& published() const override { return model; }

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

  // What the window reads; the test assigns it, as the server's parts do.
  server::PublishedModel model;
  std::vector<std::string> calls;
};

}  // namespace qel::host::ui
