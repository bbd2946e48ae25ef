// The settings window's model. The window owns no setting: it reads what the server and the
// headless support publish, as they publish it, and writes through them, which store them, by
// SettingsService (the program implements it over the one server). Its own logic is the shortcut
// recorder, which takes the next key press inside the program for one global shortcut and hands
// it to the server to assign.
//
// Main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/KeyboardLayouts.hpp"
#include "runtime/ObservableModel.hpp"
#include "server/ServerModel.hpp"
#include "settings/HotKeyTypes.hpp"
#include "video/HeadlessSupport.hpp"

namespace qel::host::ui {

// Where the settings live. Each setter stores the value and publishes it.
class SettingsService {
 public:
  virtual ~SettingsService() = default;
  // What the server publishes: the global shortcuts and the quick-stamp size among it.
  virtual const server::PublishedModel& published() const = 0;
  // What the headless support publishes: keeping this computer available, opening at login.
  virtual const runtime::ObservableModel<video::HeadlessSupport::PublishedState>& headless()
      const = 0;
  // Whether this copy may capture the screen without the desktop asking again now and then.
  virtual bool hasPersistentContentCapture() const = 0;

  // None on success, else the text that says why not (the earlier shortcut then stays bound).
  virtual std::optional<std::string> assignHotKey(settings::HotKeyAction action,
                                                  settings::RecordedShortcut shortcut) = 0;
  virtual void restoreDefaultHotKeys() = 0;
  virtual void setQuickRegionWidth(double width) = 0;
  virtual void setQuickRegionHeight(double height) = 0;
  virtual void setKeepAvailable(bool keepAvailable) = 0;
  // The state then shows what the desktop reports back, and loginItemError any failure.
  virtual void setOpensAtLogin(bool opensAtLogin) = 0;
};

// The Escape key's code, which cancels a recording when pressed without modifiers.
inline constexpr std::uint16_t kEscapeKeyCode = 53;

// Records one global shortcut at a time. The window watches the program's key presses exactly
// while `recordingAction` is set and hands each to handleRecordedKey.
class ShortcutRecorder {
 public:
  struct State {
    // The action whose shortcut is being recorded.
    std::optional<settings::HotKeyAction> recordingAction;
    // The last refusal, shown until the next recording starts, Escape cancels one, or the
    // defaults are restored.
    std::optional<std::string> errorText;
  };

  // The service outlives the recorder.
  explicit ShortcutRecorder(SettingsService& service) : m_service(service) {}

  const runtime::ObservableModel<State>& published() const { return m_model; }
  const State& state() const { return m_model.state(); }

  // Ends any recording (dropping its error) and records `action`.
  void startRecording(settings::HotKeyAction action);
  void stopRecording(bool keepError);
  // A click on an action's shortcut button: ends its own recording, else records it.
  void toggleRecording(settings::HotKeyAction action);
  // A key press while recording: Escape alone cancels; any other press is assigned to the action
  // being recorded and its refusal, if any, kept. Answers whether the press was consumed: every
  // press is, while a recording runs.
  bool handleRecordedKey(const platform::MacKeyEvent& press);
  // Every action back on its default shortcut; the error goes.
  void restoreDefaults();

 private:
  SettingsService& m_service;
  runtime::ObservableModel<State> m_model;
};

// The width and height a size button's label ("1280×800") names: the label split at "×", the
// pieces that are numbers read as such; none unless exactly two numbers result.
std::optional<std::pair<double, double>> sizePreset(std::string_view label);
// Sets the quick-stamp width and then the height to the label's numbers, if it names two.
void applySizePreset(SettingsService& service, std::string_view label);

// The size buttons' labels.
inline constexpr std::string_view kSizePresets[] = {"960×720", "1280×800", "800×600", "640×1000"};

}  // namespace qel::host::ui
