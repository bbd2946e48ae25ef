/*
 * Implements the shortcut recorder's transitions and the reading of size-button labels. The
 * recorder keeps the action being recorded and the last refusal in one observable model: starting
 * clears both, and a recorded key goes to the service while the refusal is kept after recording
 * ends. sizePreset splits a label at each "×" into numbers, and applySizePreset writes the width
 * and then the height.
 */
#include "ui/SettingsModel.hpp"

#include <charconv>
#include <cmath>
#include <vector>

#include "sources/RecordedShortcuts.hpp"

namespace qel::host::ui {

namespace {

// Shift, control, option and command in the literal bits; Caps Lock is not among them.
constexpr std::uint8_t kShortcutModifiers = 0x0F;

std::optional<double> number(std::string_view piece) {
  double value = 0;
  const auto* end = piece.data() + piece.size();
  // A piece counts only when all of it is a finite number: "800" passes; "800px", " 800", "inf"
  // and the empty piece give none.
  const auto [stop, error] = std::from_chars(piece.data(), end, value);
  if (piece.empty() || error != std::errc() || stop != end || !std::isfinite(value))
    return std::nullopt;
  return value;
}

}  // namespace

void ShortcutRecorder::startRecording(settings::HotKeyAction action) {
  stopRecording(false);
  m_model.set<&State::recordingAction>(action);
  m_model.set<&State::errorText>(std::nullopt);
}

void ShortcutRecorder::stopRecording(bool keepError) {
  m_model.set<&State::recordingAction>(std::nullopt);
  if (!keepError)
    m_model.set<&State::errorText>(std::nullopt);
}

void ShortcutRecorder::toggleRecording(settings::HotKeyAction action) {
  if (state().recordingAction == action)
    stopRecording(false);
  else
    startRecording(action);
}

bool ShortcutRecorder::handleRecordedKey(const platform::MacKeyEvent& press) {
  const auto action = state().recordingAction;
  if (!action)
    return false;
  // Caps Lock is outside the mask, so Escape with Caps Lock on still cancels; Escape with shift is
  // recorded as a shortcut.
  if (press.keyCode == kEscapeKeyCode && (press.modifiers & kShortcutModifiers) == 0) {
    stopRecording(false);
    return true;
  }
  m_model.set<&State::errorText>(m_service.assignHotKey(*action, sources::recordedShortcut(press)));
  // The refusal just stored survives the stop; a successful assignment has already set it to none.
  stopRecording(true);
  return true;
}

void ShortcutRecorder::restoreDefaults() {
  stopRecording(false);
  m_service.restoreDefaultHotKeys();
  m_model.set<&State::errorText>(std::nullopt);
}

std::optional<std::pair<double, double>> sizePreset(std::string_view label) {
  static constexpr std::string_view kTimes = "×";
  std::vector<double> numbers;
  // "1280×800" yields the pieces "1280" and "800", giving the pair. Non-numeric pieces are
  // dropped, so "a×1×2" still gives (1, 2), while "1×2×3" gives none.
  while (true) {
    const auto at = label.find(kTimes);
    const auto piece = label.substr(0, at);
    if (const auto value = number(piece))
      numbers.push_back(*value);
    if (at == std::string_view::npos)
      break;
    label.remove_prefix(at + kTimes.size());
  }
  if (numbers.size() != 2)
    return std::nullopt;
  return std::pair{numbers[0], numbers[1]};
}

void applySizePreset(SettingsService& service, std::string_view label) {
  if (const auto size = sizePreset(label)) {
    service.setQuickRegionWidth(size->first);
    service.setQuickRegionHeight(size->second);
  }
}

}  // namespace qel::host::ui
