// The setup part of the application's windows: the one setup checklist window, made on its first
// showing and kept when closed (closing only hides it), remembering its frame; and the launch's
// decision whether it opens by itself (the first launch, and every launch while a permission is
// missing).
//
// Main thread.
#pragma once

#include <functional>
#include <memory>

#include "platform/UserDefaults.hpp"
#include "ui/widgets/SetupView.hpp"

namespace qel::host::ui {

// The window's identifier, under which its frame is kept, and the setting that says the
// checklist was shown once.
inline constexpr char kSetupWindowIdentifier[] = "SetupWindow";
inline constexpr char kSetupChecklistShownKey[] = "setupChecklistShown";

class SetupWindows {
 public:
  // Everything handed in outlives this object.
  struct Services {
    SetupServices setup;
    runtime::Executor& main;
    const android::AndroidUSBMonitor& android;
    android::ADBDownloadModel& download;
    platform::UserDefaults& defaults;
  };
  explicit SetupWindows(Services services);
  ~SetupWindows();

  // Makes the window when there is none yet and brings it to the front.
  void showSetup();
  // Shows it unless it was shown once before and nothing is missing now.
  void showSetupIfNeeded();
  // The window, once made.
  SetupView* window() const { return m_view.get(); }
  // `closed` runs each time the checklist is closed (its Done button or the window's).
  void setOnClosed(std::function<void()> closed);

 private:
  Services m_services;
  // Before the window, which calls it as it goes.
  std::function<void()> m_closed;
  std::unique_ptr<SetupView> m_view;
};

}  // namespace qel::host::ui
