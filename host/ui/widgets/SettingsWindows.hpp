// The settings window: made on its first showing and kept when closed (closing hides it, which
// ends a recording), remembering its frame.
//
// Main thread.
#pragma once

#include <functional>
#include <memory>

#include "platform/KeyboardLayouts.hpp"
#include "platform/UserDefaults.hpp"
#include "platform/Workspace.hpp"
#include "ui/SettingsModel.hpp"
#include "ui/widgets/SettingsView.hpp"

namespace qel::host::ui {

// The window's identifier, under which its frame is kept.
inline constexpr char kSettingsWindowIdentifier[] = "SettingsWindow";

class SettingsWindows {
 public:
  // Everything handed in outlives this object. `service` is asked for the first time the window
  // is made (making the server, in the program, if nothing did yet).
  struct Services {
    platform::KeyTranslator& keys;
    platform::Workspace& workspace;
    platform::UserDefaults& defaults;
    std::function<SettingsService&()> service;
  };
  explicit SettingsWindows(Services services);
  ~SettingsWindows();

  // Makes the window when there is none yet and brings it to the front.
  void showSettings();
  // The window, once made.
  SettingsView* window() const { return m_view.get(); }

 private:
  Services m_services;
  std::unique_ptr<SettingsView> m_view;
};

}  // namespace qel::host::ui
