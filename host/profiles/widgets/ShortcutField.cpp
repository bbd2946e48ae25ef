/*
 * Builds the shortcut editor's widgets. ToggleRow keeps its checkable buttons styled from the
 * current palette, and ModifierToggles turns one toggle per modifier into a bit mask.
 * ShortcutField joins those toggles with a key field, a named-keys menu, a Record button and a
 * per-computer caption. Every edit path (a toggle click, typing, a menu pick or a recorded press)
 * ends in store(), which replaces the held shortcut, calls sync() to redraw every part from it,
 * then hands it to the owner's callback. setShortcut() only syncs, so a value the owner pushes in
 * is not reported back to it.
 */
#include "profiles/widgets/ShortcutField.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "input/KeyCombinations.hpp"
#include "profiles/KeyLabels.hpp"
#include "profiles/ShortcutEditing.hpp"
#include "profiles/widgets/StyledText.hpp"
#include "widgets/KeyMonitor.hpp"

namespace qel::host::profiles {
namespace {

// The key box is never narrower than kMinimumKeyWidth, and kKeyPadding is added to the text's
// advance. For example, text 20px wide gives max(44, 36) = 44, and text 40px wide gives 56.
constexpr int kMinimumKeyWidth = 44;
constexpr int kKeyPadding = 16;

// The same button starts and cancels a recording, so its title changes while a KeyMonitor is
// running.
QString recordTitle(bool recording) {
  return recording
             //: Shortcut recorder while waiting for keys; esc cancels
             ? QCoreApplication::translate("ShortcutField", "Press a Shortcut…")
             //: Shortcut recorder: press the shortcut on this computer's keyboard
             : QCoreApplication::translate("ShortcutField", "Record");
}

// Unchecked buttons get a border in the window text colour at 35% alpha, and checked ones take the
// highlight colours. The colours are written into the sheet as literals, so the sheet goes stale
// when the palette changes and has to be rebuilt.
QString toggleStyle(const QPalette& palette) {
  QColor border = palette.color(QPalette::WindowText);
  border.setAlphaF(0.35f);
  return QStringLiteral(
             "QAbstractButton { padding: 2px 5px; border: 1px solid %1; border-radius: 4px; "
             "background: transparent; color: %2; }"
             "QAbstractButton:checked { background: %3; color: %4; border-color: %3; }")
      .arg(border.name(QColor::HexArgb), palette.color(QPalette::ButtonText).name(),
           palette.color(QPalette::Highlight).name(),
           palette.color(QPalette::HighlightedText).name());
}

}  // namespace

// Zero margins and 2px spacing keep the toggles packed together as one group.
ToggleRow::ToggleRow(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
}

// layout() is the QHBoxLayout made in the constructor. Keeping the button in m_buttons lets
// restyleButtons reach it after a palette change.
void ToggleRow::addButton(QAbstractButton* button) {
  button->setParent(this);
  layout()->addWidget(button);
  m_buttons.push_back(button);
  button->setStyleSheet(toggleStyle(palette()));
}

void ToggleRow::restyleButtons() {
  const QString sheet = toggleStyle(palette());
  for (auto* button : m_buttons)
    button->setStyleSheet(sheet);
}

void ToggleRow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The buttons' sheets hold the palette's colours: made again for the new palette.
  if (event->type() == QEvent::PaletteChange)
    restyleButtons();
}

// Makes one checkable button per entry of input::kModifierNames, in that order. m_toggles[i]
// matches kModifierNames[i], and setModifiers and toggle() depend on that pairing.
ModifierToggles::ModifierToggles(std::uint8_t modifiers, OnChange onChange, QWidget* parent)
    : QWidget(parent), m_modifiers(modifiers), m_onChange(std::move(onChange)) {
  auto* column = new QHBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto* toggles = new ToggleRow(this);
  column->addWidget(toggles);
  for (const auto& entry : input::kModifierNames) {
    auto* button = new QToolButton(toggles);
    button->setText(
        QString::fromUtf8(entry.label.data(), static_cast<qsizetype>(entry.label.size())));
    button->setCheckable(true);
    button->setAccessibleName(modifierName(entry.literalBit));
    button->setToolTip(modifierName(entry.literalBit));
    QFont font = button->font();
    font.setWeight(QFont::DemiBold);
    button->setFont(font);
    button->setMinimumWidth(18);
    const std::uint8_t bit = entry.literalBit;
    // A click flips only its own bit and keeps all the others, including bits that have no toggle.
    // For example, a mask of 18 with the 2 toggle turned off becomes 16.
    connect(button, &QToolButton::clicked, this, [this, bit](bool on) {
      m_modifiers = static_cast<std::uint8_t>(on ? (m_modifiers | bit) : (m_modifiers & ~bit));
      if (m_onChange)
        m_onChange(m_modifiers);
    });
    toggles->addButton(button);
    m_toggles.push_back(button);
  }
  // setChecked does not emit clicked, so setting the initial states here does not call the owner's
  // callback.
  setModifiers(modifiers);
}

// Replaces the whole mask and updates only the check states; no callback fires.
void ModifierToggles::setModifiers(std::uint8_t modifiers) {
  m_modifiers = modifiers;
  for (std::size_t i = 0; i < m_toggles.size(); ++i)
    m_toggles[i]->setChecked((modifiers & input::kModifierNames[i].literalBit) != 0);
}

// Searches linearly by bit and returns nullptr for a bit that has no toggle, such as 16.
QToolButton* ModifierToggles::toggle(std::uint8_t bit) const {
  for (std::size_t i = 0; i < m_toggles.size(); ++i)
    if (input::kModifierNames[i].literalBit == bit)
      return m_toggles[i];
  return nullptr;
}

ShortcutField::ShortcutField(platform::KeyTranslator& keys, profile::Shortcut stored,
                             OnChange onChange, QWidget* parent)
    : QWidget(parent), m_keys(keys), m_stored(std::move(stored)), m_onChange(std::move(onChange)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  auto* row = new QHBoxLayout;
  row->setSpacing(6);
  // The toggles start from this computer's view of the stored modifiers. A toggle change rebuilds
  // the shortcut with withModifiers and goes through store like every other edit.
  m_toggles = new ModifierToggles(
      macView(m_stored).modifiers,
      [this](std::uint8_t bits) { store(withModifiers(m_stored, bits)); }, this);
  row->addWidget(m_toggles, 0, Qt::AlignVCenter);
  auto* plus = styledLabel(QStringLiteral("+"), widgets::TextStyle::body, this, QFont::Normal,
                           TextTone::secondary);
  plus->setAccessibleName(QString());
  row->addWidget(plus, 0, Qt::AlignVCenter);
  auto* keyBox = new QHBoxLayout;
  keyBox->setSpacing(2);
  m_key = new QLineEdit(this);
  m_key->setAlignment(Qt::AlignCenter);
  //: Shortcut editor: the character the shortcut presses
  m_key->setAccessibleName(QCoreApplication::translate("ShortcutField", "Key"));
  // textEdited is emitted only for the user's edits, not for setText, so sync() writing the field
  // does not loop back into typed().
  connect(m_key, &QLineEdit::textEdited, this, [this] { typed(); });
  connect(m_key, &QLineEdit::returnPressed, this, [this] { typed(); });
  keyBox->addWidget(m_key);
  m_named = new QToolButton(this);
  m_named->setText(QStringLiteral("⌨"));
  //: Shortcut editor: menu of keys without a character (arrows, F-keys)
  const QString namedTitle = QCoreApplication::translate("ShortcutField", "Named keys");
  m_named->setAccessibleName(namedTitle);
  m_named->setToolTip(namedTitle);
  m_named->setAutoRaise(true);
  m_named->setPopupMode(QToolButton::InstantPopup);
  // The menu is parented to the button, which owns it.
  m_named->setMenu(new QMenu(m_named));
  fillNamedKeys();
  keyBox->addWidget(m_named);
  row->addLayout(keyBox);
  m_record = new QPushButton(recordTitle(false), this);
  //: Tooltip
  m_record->setToolTip(QCoreApplication::translate(
      "ShortcutField", "Press the shortcut on this computer’s keyboard. Esc cancels."));
  // With auto-default off, the button does not become a dialog's default button on focus and so
  // does not take Return presses meant for the key field.
  m_record->setAutoDefault(false);
  connect(m_record, &QPushButton::clicked, this, [this] {
    if (recording())
      stopRecording();
    else
      startRecording();
  });
  row->addWidget(m_record, 0, Qt::AlignVCenter);
  column->addLayout(row);
  m_caption =
      styledLabel({}, widgets::TextStyle::caption, this, QFont::Normal, TextTone::secondary);
  column->addWidget(m_caption, 0, Qt::AlignTrailing);
  // Fills the key text, toggles, key width and caption from the initial shortcut.
  sync();
}

// Ending the monitor here keeps its callback, which captures this, from running after the field is
// gone.
ShortcutField::~ShortcutField() {
  stopRecording();
}

// Each index of named_key_names() is cast to a NamedKey. Names that start with "keypad" go into a
// submenu, and each pick stores the shortcut rebuilt with withNamedKey.
void ShortcutField::fillNamedKeys() {
  auto* menu = m_named->menu();
  //: Shortcut editor, Named keys menu: submenu of the numeric keypad's keys
  auto* keypad = new QMenu(QCoreApplication::translate("ShortcutField", "Keypad"), menu);
  for (std::size_t i = 0; i < keys::named_key_names().size(); ++i) {
    const auto key = static_cast<keys::NamedKey>(i);
    // This computer presses the Help key as Insert: one entry for the one key.
    if (key == keys::NamedKey::Help)
      continue;
    auto* target = keys::named_key_name(key).starts_with("keypad") ? keypad : menu;
    target->addAction(namedKeyLabel(key), this,
                      [this, key] { store(withNamedKey(m_stored, key)); });
  }
  // The Keypad submenu is added after all the plain named keys.
  menu->addMenu(keypad);
}

void ShortcutField::setShortcut(profile::Shortcut stored) {
  m_stored = std::move(stored);
  sync();
}

// The owner is notified last, so by then m_stored and the shown widgets already hold the edit.
void ShortcutField::store(profile::Shortcut edited) {
  m_stored = std::move(edited);
  sync();
  if (m_onChange)
    m_onChange(m_stored);
}

// The text is set only when it differs, because setText moves the cursor and would disturb typing.
// The caption shows only when perHostShortcutText returns a value.
void ShortcutField::sync() {
  const QString shown = keyFieldText(m_stored);
  if (m_key->text() != shown)
    m_key->setText(shown);
  m_toggles->setModifiers(macView(m_stored).modifiers);
  fitKeyField();
  const auto perHost = perHostShortcutText(m_stored);
  m_caption->setText(perHost.value_or(QString()));
  m_caption->setVisible(perHost.has_value());
}

// The advance is rounded up before padding. For example, 27.3px becomes 28, plus 16 gives 44.
int ShortcutField::naturalKeyWidth() const {
  const int text =
      static_cast<int>(std::ceil(m_key->fontMetrics().horizontalAdvance(m_key->text())));
  return std::max(kMinimumKeyWidth, text + kKeyPadding);
}

void ShortcutField::setLeastKeyWidth(int width) {
  m_leastKeyWidth = width;
  fitKeyField();
}

// Takes the larger of the natural width and the least width; a least width of 0 leaves the natural
// width.
void ShortcutField::fitKeyField() {
  m_key->setFixedWidth(std::max(naturalKeyWidth(), m_leastKeyWidth));
}

// typeIntoKeyField returns the text the field should show and, optionally, a new shortcut. The
// field is corrected first, and store runs only when a shortcut came out, so text that names no
// key leaves m_stored unchanged.
void ShortcutField::typed() {
  const auto result = typeIntoKeyField(m_stored, m_key->text());
  if (m_key->text() != result.field)
    m_key->setText(result.field);
  if (result.stored)
    store(*result.stored);
}

// Stopping any earlier monitor first keeps at most one running. Any key event ends the recording,
// and only an event that recordedShortcut accepts is stored, as an edit for the Mac side.
void ShortcutField::startRecording() {
  stopRecording();
  m_monitor = new widgets::KeyMonitor(m_keys, [this](const platform::MacKeyEvent& event) {
    if (const auto recorded = recordedShortcut(event))
      store(m_stored.with_host_edit(*recorded, modifiers::HostOs::Mac));
    stopRecording();
    return true;
  });
  m_monitor->holdKeyboard(*this);
  m_record->setText(recordTitle(true));
}

// deleteLater is used rather than delete because this can run inside the monitor's own callback.
// Nulling m_monitor makes recording() false.
void ShortcutField::stopRecording() {
  if (m_monitor) {
    m_monitor->stop();
    m_monitor->deleteLater();
    m_monitor = nullptr;
  }
  if (m_record)
    m_record->setText(recordTitle(false));
}

// Hiding the field ends a recording, so a widget that is no longer shown does not keep holding the
// keyboard.
void ShortcutField::hideEvent(QHideEvent* event) {
  stopRecording();
  QWidget::hideEvent(event);
}

// After a font change, restyle resets the styled labels from the new font, and sync refits the key
// box to the new font metrics.
void ShortcutField::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    restyle(*this);
    sync();
  }
}

}  // namespace qel::host::profiles
