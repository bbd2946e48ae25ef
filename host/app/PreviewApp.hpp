// The preview application: the setup checklist and the App Profiles window filled with sample
// states, in the look and width the options ask for, without a server: nothing listens, no global
// shortcut is taken, no USB bridge runs and the permissions stay on their samples. With a snapshot
// folder it writes a picture of every window it shows and quits.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "android/ADBDownloadModel.hpp"
#include "android/AndroidUSBMonitor.hpp"
#include "app/AppWindows.hpp"
#include "app/UIPreview.hpp"
#include "input/LayoutService.hpp"
#include "profiles/ProfileLibrary.hpp"
#include "runtime/Executor.hpp"
#include "ui/PermissionMonitor.hpp"

class QWidget;
namespace qel::host::profiles {
class ProfileDetailView;
}

namespace qel::host::app {

// The failure line of a snapshot run, on standard error.
inline constexpr char kSnapshotFailurePrefix[] = "UI preview snapshot failed: ";
// How long the windows settle before their pictures are taken.
inline constexpr auto kSnapshotDelay = std::chrono::milliseconds(2500);

class PreviewDelegate {
 public:
  // Everything here outlives the delegate. `quit` ends the application with an exit status.
  struct Parts {
    AppWindows& windows;
    ui::PermissionMonitor& permissions;
    android::AndroidUSBMonitor& android;
    android::ADBDownloadModel& download;
    input::LayoutService& layouts;
    runtime::Executor& main;
    runtime::LogSink& logs;
    const runtime::Clock& clock;
    std::filesystem::path temporaryFolder;
    std::function<void(int status)> quit;
  };
  PreviewDelegate(UIPreview preview, Parts parts);

  // Renders the preview.
  void applicationDidFinishLaunching() { render(); }
  // The sample states, the sample library, the windows asked for and, with a snapshot folder,
  // their pictures 2.5 s later.
  void render();
  // Writes a picture of every visible window and sheet and quits: with status 1 when a failure
  // line was written, else 0.
  void writeSnapshots();

  profiles::ProfileLibrary* library() const { return m_library.get(); }

 private:
  // The Quick Key editor on the first key of the first group, when the Quick Keys tab shows and
  // no key is being edited.
  void openKeyEditor(profiles::ProfileDetailView& detail);
  // The window as the options ask: its width, centred.
  void place(QWidget& window) const;
  void fail(const std::string& description);

  UIPreview m_preview;
  Parts m_parts;
  std::unique_ptr<profiles::ProfileLibrary> m_library;
  bool m_failed = false;
};

// The visible sheets of the program: its dialogs that sit on another window.
std::vector<QWidget*> visibleSheets();

// Runs the preview application until it quits; its exit status.
int runPreview(int argc, char** argv, const UIPreview& preview, const char* version);

}  // namespace qel::host::app
