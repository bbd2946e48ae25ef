// The settings window's own rules: the size buttons' labels read as two numbers, and the
// recorder's states (the server's rules on shortcuts are the server's tests).
#include <gtest/gtest.h>

#include "ui/SettingsModel.hpp"

namespace qel::host::ui {
namespace {

using settings::HotKeyAction;
using settings::RecordedShortcut;

// A service that refuses every shortcut with one text and records the rest.
class RefusingSettings final : public SettingsService {
 public:
  // Both model getters return default-constructed members. The tests here check only what the
  // setters and assignHotKey record into the public fields below.
  const server::PublishedModel& published() const override { return model; }
  const runtime::ObservableModel<video::HeadlessSupport::PublishedState>& headless()
      const override {
    return headlessModel;
  }
  bool hasPersistentContentCapture() const override { return false; }
  // Records every request, then returns the text "refused" each time. The recorder shows this text
  // as its errorText (see the check after the shift+Escape press).
  std::optional<std::string> assignHotKey(HotKeyAction action, RecordedShortcut shortcut) override {
    assigned.emplace_back(action, shortcut);
    return "refused";
  }
  void restoreDefaultHotKeys() override { ++restored; }
  // Width and height go into one vector, so the tests can check the order of the calls as well as
  // the values.
  void setQuickRegionWidth(double width) override { sizes.push_back(width); }
  void setQuickRegionHeight(double height) override { sizes.push_back(height); }
  void setKeepAvailable(bool) override {}
  void setOpensAtLogin(bool) override {}

  server::PublishedModel model;
  runtime::ObservableModel<video::HeadlessSupport::PublishedState> headlessModel;
  std::vector<std::pair<HotKeyAction, RecordedShortcut>> assigned;
  std::vector<double> sizes;
  int restored = 0;
};

// The expected cases split a label on the "×" sign, not the letter x. Empty pieces and the word in
// "wide×1280×800" still yield a size. A missing second number, a third number, an empty label or
// "inf" yield none.
TEST(SizePresetTest, ALabelGivesASizeOnlyWhenItHoldsExactlyTwoNumbers) {
  using Size = std::optional<std::pair<double, double>>;
  const std::vector<std::pair<std::string_view, Size>> cases{
      {"960×720", std::pair{960.0, 720.0}},
      {"640×1000", std::pair{640.0, 1000.0}},
      {"×1280××800×", std::pair{1280.0, 800.0}},
      {"wide×1280×800", std::pair{1280.0, 800.0}},
      {"1280x800", {}},
      {"1280×", {}},
      {"1×2×3", {}},
      {"", {}},
      {"inf×800", {}},
  };
  // Streaming the label names the failing case in the gtest output.
  for (const auto& [label, size] : cases)
    EXPECT_EQ(sizePreset(label), size) << label;

  // applySizePreset must leave the service untouched when sizePreset finds no size, and must set
  // the width before the height.
  RefusingSettings service;
  applySizePreset(service, "1280×");
  EXPECT_TRUE(service.sizes.empty()) << "a label without two numbers changes nothing";
  applySizePreset(service, "640×1000");
  EXPECT_EQ(service.sizes, (std::vector<double>{640, 1000})) << "the width first";
}

TEST(ShortcutRecorderTest, OnlyAPressDuringARecordingIsTakenAndEscapeAloneCancels) {
  RefusingSettings service;
  ShortcutRecorder recorder(service);
  // With no recording started, handleRecordedKey returns false, so the caller lets the key event
  // continue.
  EXPECT_FALSE(recorder.handleRecordedKey(
      {.keyCode = 13, .modifiers = 8, .charsNoModifiers = {}, .charsIgnoringModifiers = {}}))
      << "no recording: the press goes on";
  // Each recording names the action that a taken press is assigned to.
  recorder.startRecording(HotKeyAction::fullDisplay);
  // Escape alone cancels; with shift it is a shortcut like any other.
  EXPECT_TRUE(recorder.handleRecordedKey(
      {.keyCode = 53, .modifiers = 0, .charsNoModifiers = {}, .charsIgnoringModifiers = {}}));
  // The cancelling press still returns true, clears recordingAction and assigns nothing.
  EXPECT_FALSE(recorder.state().recordingAction);
  EXPECT_TRUE(service.assigned.empty());
  recorder.startRecording(HotKeyAction::fullDisplay);
  // Modifiers value 1 comes back as RecordedShortcut::kShift in the assigned pair, so shift+Escape
  // is passed to the service.
  EXPECT_TRUE(recorder.handleRecordedKey(
      {.keyCode = 53, .modifiers = 1, .charsNoModifiers = {}, .charsIgnoringModifiers = {}}));
  ASSERT_EQ(service.assigned.size(), 1u);
  EXPECT_EQ(service.assigned[0].second, (RecordedShortcut{53, RecordedShortcut::kShift}));
  // A refusal from the service is kept as the recorder's error text.
  EXPECT_EQ(recorder.state().errorText, "refused");

  // restoreDefaults forwards once to the service and clears any earlier error text.
  recorder.restoreDefaults();
  EXPECT_EQ(service.restored, 1);
  EXPECT_FALSE(recorder.state().errorText);
}

}  // namespace
}  // namespace qel::host::ui
