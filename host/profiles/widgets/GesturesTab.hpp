// The Gestures tab of a profile: where two-finger pinch, twist and drag go, how pinch, rotate and
// pan reach the application, the shortcuts that stand in for them (with the zoom and rotate step
// per press), and what taps and fingers held while the pen draws do. Every control shows the
// value in force and stores each change at once through the writer; the tab keeps nothing of its
// own.
//
// Main thread.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QWidget>
#include <array>
#include <functional>

#include "platform/KeyboardLayouts.hpp"
#include "profiles/ProfileWriter.hpp"
#include "profiles/widgets/ActionEditors.hpp"
#include "profiles/widgets/FormControls.hpp"
#include "profiles/widgets/ProfileForm.hpp"

namespace qel::host::profiles {

// A fallback shortcut's control: the shortcut with a Clear button, or Set Shortcut when the
// profile has none.
class FallbackShortcut final : public QWidget {
 public:
  FallbackShortcut(platform::KeyTranslator& keys,
                   std::function<void(std::optional<profile::Shortcut>)> onChange,
                   QWidget* parent = nullptr);
  void setShortcut(const std::optional<profile::Shortcut>& shortcut);

  ShortcutField& field() { return *m_field; }
  QToolButton& clearButton() { return *m_clear; }
  QPushButton& setButton() { return *m_set; }

 private:
  ShortcutField* m_field = nullptr;
  QToolButton* m_clear = nullptr;
  QPushButton* m_set = nullptr;
};

class GesturesTab final : public QWidget {
 public:
  using Member = std::optional<profile::Shortcut> profile::Fallbacks::*;
  static constexpr std::size_t kShortcutRows = 5;  // zoom in, zoom out, rotate left and right, redo

  // `writer` and `keys` outlive the tab.
  GesturesTab(const ProfileWriter& writer, platform::KeyTranslator& keys, ProfileEntry entry,
              QWidget* parent = nullptr);

  void setEntry(ProfileEntry entry);

  // Controls, for tests.
  RadioOptions& twoFinger() { return *m_twoFinger; }
  QCheckBox& viewZoomLock() { return *m_lock; }
  bool viewZoomLockShown() const { return !m_lockRow->parentWidget()->isHidden(); }
  QComboBox& delivery() { return *m_delivery; }
  QComboBox& pan() { return *m_pan; }
  FallbackShortcut& shortcutRow(std::size_t index) { return *m_shortcuts[index]; }
  Stepper& rotateStep() { return *m_rotateStep; }
  Stepper& zoomStep() { return *m_zoomStep; }
  SlotRow& slotRow(actions::ActionSlot slot);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void write(const std::function<void(profile::Profile&)>& change);
  void fill();
  // The shortcut rows' key boxes as wide as the widest, so that the fields, right-aligned one
  // under another, start at one line ("Right" is wider than "Left").
  void alignShortcutFields();

  const ProfileWriter& m_writer;
  ProfileEntry m_entry;
  ProfileFormSection* m_first = nullptr;
  RadioOptions* m_twoFinger = nullptr;
  QCheckBox* m_lock = nullptr;
  QWidget* m_lockRow = nullptr;
  QComboBox* m_delivery = nullptr;
  QComboBox* m_pan = nullptr;
  std::array<FallbackShortcut*, kShortcutRows> m_shortcuts{};
  Stepper* m_rotateStep = nullptr;
  Stepper* m_zoomStep = nullptr;
  std::vector<SlotRow*> m_slots;
};

}  // namespace qel::host::profiles
