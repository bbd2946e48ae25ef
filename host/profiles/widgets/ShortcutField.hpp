// The shortcut recorder of the profile editors, and its row of modifier toggles. The field shows
// and edits this computer's view of a shortcut and hands every change to its owner, who stores
// it; the key comes from a press on this computer's keyboard (Record), a character typed into the
// key field, or the named keys menu. ModifierToggles is also the hold action's editor.
//
//   auto* field = new ShortcutField(keys, action.shortcut.value_or(fallback),
//       [this](const profile::Shortcut& edited) { store(edited); }, parent);
//
// Main thread.
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

#include <qel/profile.hpp>

#include "platform/KeyboardLayouts.hpp"

namespace qel::host::widgets {
class KeyMonitor;
}

namespace qel::host::profiles {

// A row of toggle buttons whose look, on or off, follows the window's palette (a toggle that is
// on stands out in the dark palette too).
class ToggleRow final : public QWidget {
 public:
  explicit ToggleRow(QWidget* parent = nullptr);
  // Adds a checkable button at the end of the row.
  void addButton(QAbstractButton* button);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void restyleButtons();
  std::vector<QAbstractButton*> m_buttons;
};

class ModifierToggles final : public QWidget {
 public:
  using OnChange = std::function<void(std::uint8_t)>;
  // `modifiers`: literal or stored bits; bits without a toggle (platformKey 16) are kept.
  ModifierToggles(std::uint8_t modifiers, OnChange onChange, QWidget* parent = nullptr);

  std::uint8_t modifiers() const { return m_modifiers; }
  void setModifiers(std::uint8_t modifiers);
  // The toggle of one bit (2, 4, 1 or 8).
  QToolButton* toggle(std::uint8_t bit) const;

 private:
  std::uint8_t m_modifiers;
  OnChange m_onChange;
  std::vector<QToolButton*> m_toggles;
};

class ShortcutField final : public QWidget {
 public:
  using OnChange = std::function<void(const profile::Shortcut&)>;
  // `keys` outlives the field.
  ShortcutField(platform::KeyTranslator& keys, profile::Shortcut stored, OnChange onChange,
                QWidget* parent = nullptr);
  ~ShortcutField() override;

  const profile::Shortcut& shortcut() const { return m_stored; }
  // The owner's shortcut changed: the field shows it.
  void setShortcut(profile::Shortcut stored);

  // The key box at least `width` wide, so that fields one under another line up; 0: as wide as
  // its text.
  void setLeastKeyWidth(int width);
  // The key box's width for its text alone.
  int naturalKeyWidth() const;

  bool recording() const { return m_monitor != nullptr; }
  void startRecording();
  void stopRecording();

  // Parts, for tests.
  ModifierToggles& toggles() { return *m_toggles; }
  QLineEdit& keyField() { return *m_key; }
  QToolButton& namedKeys() { return *m_named; }
  QPushButton& recordButton() { return *m_record; }
  // The per-computer text under the row; hidden for a shortcut without per-computer keys.
  QLabel& perHostCaption() { return *m_caption; }

 protected:
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void store(profile::Shortcut edited);
  void sync();
  void fitKeyField();
  void typed();
  void fillNamedKeys();

  platform::KeyTranslator& m_keys;
  profile::Shortcut m_stored;
  OnChange m_onChange;
  ModifierToggles* m_toggles = nullptr;
  QLineEdit* m_key = nullptr;
  QToolButton* m_named = nullptr;
  QPushButton* m_record = nullptr;
  QLabel* m_caption = nullptr;
  widgets::KeyMonitor* m_monitor = nullptr;
  int m_leastKeyWidth = 0;
};

}  // namespace qel::host::profiles
