// The App Profiles window's world for tests: a profile library over a real profiles file in a
// temporary folder, installed applications and a front application as the test scripts them,
// keyboard layouts, and dialogs that answer what the test says.
#pragma once

#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ProfileFixtures.hpp"
#include "TempHome.hpp"
#include "doubles/platform/FakeClock.hpp"
#include "doubles/platform/SimAppCatalog.hpp"
#include "doubles/platform/SimKeyboardLayouts.hpp"
#include "doubles/platform/SimWorkspace.hpp"
#include "doubles/platform/TestLoop.hpp"
#include "doubles/runtime/RecordingLogSink.hpp"
#include "input/LayoutService.hpp"
#include "profiles/LayoutModel.hpp"
#include "profiles/ProfileDialogs.hpp"
#include "profiles/ProfilesWindowModel.hpp"
#include "runtime/Logger.hpp"

namespace qel::host::profiles {

// Answers each question with the next scripted answer (none when the script has run out), and
// keeps the messages and proposed names it was shown.
class ScriptedDialogs final : public ProfileDialogs {
 public:
  std::deque<std::optional<ChosenApp>> apps;
  std::deque<std::optional<std::filesystem::path>> files;
  std::vector<QString> shown;

  std::optional<ChosenApp> chooseApp(const QString& message) override {
    shown.push_back(message);
    return next(apps);
  }
  std::optional<std::filesystem::path> chooseFileToImport(const QString& message) override {
    shown.push_back(message);
    return next(files);
  }
  std::optional<std::filesystem::path> chooseExportFile(const QString& fileName) override {
    shown.push_back(fileName);
    return next(files);
  }

 private:
  template <class T>
  static T next(std::deque<T>& answers) {
    if (answers.empty())
      return T{};
    T answer = std::move(answers.front());
    answers.pop_front();
    return answer;
  }
};

// The notices shown to the person, and whether every one had the error look.
class RecordedNotices final : public ports::NoticePresenter {
 public:
  void show(std::string message, bool isError) override {
    shown.push_back(std::move(message));
    errors = errors && isError;
  }
  std::vector<std::string> shown;
  bool errors = true;
};

struct LocalChange {
  wire::ProfileChangedMessage message;
  bool sendSnapshot = false;
};

class ProfilesWindowWorld {
 public:
  ProfilesWindowWorld() {
    layouts.addLayout({"xkb:fr", "Français", true}, letters("azerty"));
    layouts.setCurrent("xkb:fr");
    layouts.setCurrentAsciiCapable("xkb:fr");
    layoutService.start();
    layout.refresh();
  }

  ProfileLibrary& library() {
    if (!m_library) {
      m_library = std::make_unique<ProfileLibrary>(
          std::make_unique<HostProfileStore>(path, presets::PresetLibrary::builtin(), logs, saves));
      m_library->onLocalChange = [this](const wire::ProfileChangedMessage& message, bool snapshot) {
        changes.push_back({message, snapshot});
      };
    }
    return *m_library;
  }
  ProfilesWindowModel& window() {
    if (!m_window)
      m_window = std::make_unique<ProfilesWindowModel>(library(), selection, frontApp, identities,
                                                       dialogs, ProfileFileQueues{main, files});
    return *m_window;
  }
  // A user profile stored as a tablet would store it.
  void store(profile::Profile profile) {
    library().upsert(profile);
    library().reload();
  }
  std::optional<ProfileEntry> entry(std::string_view key) { return library().entry(key); }
  // The profiles file once the saves asked for so far are written.
  std::string savedFile() {
    loop.advanceBy(kSaveDelay);
    return readFile(path);
  }
  // Makes `appKey` the application in front.
  void bringToFront(std::int32_t pid, std::string appKey) {
    workspace.launch({.pid = pid,
                      .appKey = std::move(appKey),
                      .localizedName = {},
                      .policy = platform::ActivationPolicy::Regular});
    workspace.activate(pid);
    loop.runUntilIdle();
  }

  testing::TempHome home;
  std::filesystem::path path = home.data() / "Qelhost/profiles.json";
  doubles::FakeClock clock;
  doubles::RecordingLogSink logs;
  doubles::TestLoop loop;
  runtime::SerialQueue& main = loop.makeQueue("main");
  runtime::SerialQueue& files = loop.makeQueue("files");
  runtime::SerialQueue& saves = loop.makeQueue("saves");
  doubles::SimWorkspace workspace{main};
  doubles::SimAppCatalog catalog;
  AppIdentities identities{catalog};
  doubles::SimKeyboardLayouts layouts;
  doubles::SimKeyTranslator keys;
  input::LayoutService layoutService{layouts, logs};
  LayoutModel layout{layoutService};
  ProfilesSelection selection;
  FrontAppTracker frontApp{workspace, "com.vosk.qelhost"};
  ScriptedDialogs dialogs;
  std::vector<LocalChange> changes;

  // A layout's keys with `row` on the Q W E R T Y positions, which the family is read from.
  static platform::LayerTexts letters(std::string_view row) {
    platform::LayerTexts texts{};
    const std::uint16_t positions[] = {12, 13, 14, 15, 17, 16};
    for (std::size_t i = 0; i < row.size() && i < 6; ++i)
      texts[0][positions[i]] = std::string(1, row[i]);
    return texts;
  }

 private:
  std::unique_ptr<ProfileLibrary> m_library;
  std::unique_ptr<ProfilesWindowModel> m_window;
};

}  // namespace qel::host::profiles
