/*
 * Builds the controls that edit one profile action and sends every edit to an owner's callback.
 * ActionDetailEditor keeps its own copy of the action and shows at most one detail control, picked
 * by the action's kind. An edit copies that action, changes one field, stores it and reports it.
 * ActionPicker puts a combo box of kinds above a detail editor and gives both the same callback,
 * so a picked kind and an edited detail reach the owner the same way. SlotRow is such an owner: it
 * writes each change for its app key and slot, fetches the profile back and passes it in through
 * setEntry.
 */
#include "profiles/widgets/ActionEditors.hpp"

#include <QCoreApplication>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

namespace qel::host::profiles {
namespace {

constexpr int kTextFieldWidth = 180;

// What a shortcut action without a shortcut shows: command-Z, Ctrl+Z here.
profile::Shortcut shownWhenMissing() {
  return *makeAction(ProfileActionChoice::shortcut, std::nullopt).shortcut;
}

}  // namespace

ActionDetailEditor::ActionDetailEditor(platform::KeyTranslator& keys, profile::ProfileAction action,
                                       ActionChanged onChange, QWidget* parent)
    : QWidget(parent), m_keys(keys), m_action(std::move(action)), m_onChange(std::move(onChange)) {
  // The layout is created with this widget as its parent, so it becomes the widget's layout; build
  // reaches it through layout(), so it must exist before build runs.
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  build();
}

void ActionDetailEditor::change(profile::ProfileAction action) {
  // The action is stored before the callback runs, so an owner that reads action() during the
  // callback already sees the edit.
  m_action = std::move(action);
  if (m_onChange)
    m_onChange(m_action);
}

void ActionDetailEditor::build() {
  for (QWidget* old : {static_cast<QWidget*>(m_shortcut), static_cast<QWidget*>(m_modifiers),
                       static_cast<QWidget*>(m_text)})
    if (old) {
      old->hide();
      // The old control is deleted later, not at once. Its own signal may still be running, for
      // example when an edit leads the owner to call setAction with a different kind of action.
      old->deleteLater();
    }
  m_shortcut = nullptr;
  m_modifiers = nullptr;
  m_text = nullptr;
  // The kind shown is remembered so setAction can tell a new kind, which needs a rebuild, from the
  // same kind, which only needs an update.
  m_shown = actionChoice(m_action);
  auto* column = static_cast<QVBoxLayout*>(layout());
  switch (m_shown) {
    case ProfileActionChoice::hold:
      m_modifiers = new ModifierToggles(
          m_action.modifiers.value_or(0),
          [this](std::uint8_t bits) {
            // Copies m_action as it is when the edit happens, not as it was at build time, so
            // changes made since through setAction are kept.
            auto edited = m_action;
            edited.modifiers = bits;
            change(std::move(edited));
          },
          this);
      column->addWidget(m_modifiers, 0, Qt::AlignTrailing);
      break;
    case ProfileActionChoice::shortcut:
      m_shortcut = new ShortcutField(
          m_keys, m_action.shortcut.value_or(shownWhenMissing()),
          [this](const profile::Shortcut& recorded) {
            auto edited = m_action;
            edited.shortcut = recorded;
            change(std::move(edited));
          },
          this);
      column->addWidget(m_shortcut, 0, Qt::AlignTrailing);
      break;
    case ProfileActionChoice::text:
      m_text = new QLineEdit(QString::fromStdString(m_action.text.value_or(std::string())), this);
      //: Action editor: the text a Type Text action types
      m_text->setPlaceholderText(QCoreApplication::translate("ActionEditors", "Text to type"));
      m_text->setAccessibleName(m_text->placeholderText());
      m_text->setMinimumWidth(kTextFieldWidth);
      connect(m_text, &QLineEdit::textEdited, this, [this](const QString& text) {
        auto edited = m_action;
        edited.text = text.toStdString();
        change(std::move(edited));
      });
      column->addWidget(m_text);
      break;
    // Kinds with no details get no control, and the editor then hides itself so it takes no room
    // in the picker's column.
    default:
      break;
  }
  setVisible(m_shortcut || m_modifiers || m_text);
  updateGeometry();
}

void ActionDetailEditor::setAction(profile::ProfileAction action) {
  m_action = std::move(action);
  // Only a change of kind rebuilds the controls; the same kind updates the existing control in
  // place.
  if (actionChoice(m_action) != m_shown) {
    build();
    return;
  }
  if (m_shortcut)
    m_shortcut->setShortcut(m_action.shortcut.value_or(shownWhenMissing()));
  if (m_modifiers)
    m_modifiers->setModifiers(m_action.modifiers.value_or(0));
  if (m_text) {
    const QString text = QString::fromStdString(m_action.text.value_or(std::string()));
    // The stored text comes back after each keystroke. Setting the same text again would move the
    // cursor to the end while the person is typing.
    if (m_text->text() != text)
      m_text->setText(text);
  }
}

ActionPicker::ActionPicker(platform::KeyTranslator& keys,
                           std::span<const ProfileActionChoice> choices,
                           profile::ProfileAction action, ActionChanged onChange, QWidget* parent)
    : QWidget(parent), m_choices(choices.begin(), choices.end()), m_onChange(std::move(onChange)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  m_picker = new QComboBox(this);
  m_picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  column->addWidget(m_picker, 0, Qt::AlignTrailing);
  // The detail editor gets the owner's callback directly, so detail edits never pass through the
  // picker.
  m_detail = new ActionDetailEditor(keys, std::move(action), m_onChange, this);
  column->addWidget(m_detail, 0, Qt::AlignTrailing);
  fill();
  // activated fires only for a person's choice, not for setCurrentIndex in fill; the bounds check
  // ignores indices outside the listed choices.
  connect(m_picker, &QComboBox::activated, this, [this](int index) {
    if (index >= 0 && static_cast<std::size_t>(index) < m_listed.size())
      choose(m_listed[static_cast<std::size_t>(index)]);
  });
}

void ActionPicker::fill() {
  const auto current = actionChoice(m_detail->action());
  // The current kind is appended when the slot does not offer it, so the combo box can always show
  // the stored action. Example: choices {a, b} with a current c gives {a, b, c} and index 2.
  auto listed = m_choices;
  if (std::ranges::find(listed, current) == listed.end())
    listed.push_back(current);
  // The blocker stops the clear and refill from emitting index-change signals.
  const QSignalBlocker blocker(m_picker);
  if (listed != m_listed || m_picker->count() == 0) {
    m_listed = std::move(listed);
    m_picker->clear();
    for (const auto choice : m_listed)
      m_picker->addItem(title(choice));
  }
  m_picker->setCurrentIndex(
      static_cast<int>(std::ranges::find(m_listed, current) - m_listed.begin()));
}

void ActionPicker::choose(ProfileActionChoice choice) {
  // Builds the new action from the chosen kind and the current action and only reports it. The
  // combo box and the detail editor change once the owner calls setAction back.
  auto made = makeAction(choice, m_detail->action());
  if (m_onChange)
    m_onChange(made);
}

void ActionPicker::setAction(profile::ProfileAction action) {
  m_detail->setAction(std::move(action));
  fill();
}

// The finger and stylus-button slots get the held choices; every other slot gets the gesture
// choices.
std::span<const ProfileActionChoice> slotChoices(actions::ActionSlot slot) {
  using actions::ActionSlot;
  switch (slot) {
    case ActionSlot::FingerPen1:
    case ActionSlot::FingerPen2:
    case ActionSlot::FingerPen3:
    case ActionSlot::LowerButton:
    case ActionSlot::UpperButton:
    case ActionSlot::EraserEnd:
      return heldChoices();
    default:
      return gestureChoices();
  }
}

SlotRow::SlotRow(const ProfileWriter& writer, platform::KeyTranslator& keys,
                 const ProfileEntry& entry, actions::ActionSlot slot,
                 const std::optional<QString>& detail, QWidget* parent)
    : QWidget(parent), m_writer(writer), m_appKey(entry.profile.app_key), m_slot(slot) {
  m_picker = new ActionPicker(
      keys, slotChoices(slot), actions::effective_action(entry.profile, slot),
      [this](const profile::ProfileAction& action) {
        m_writer.write(m_appKey,
                       [&](profile::Profile& profile) { setAction(profile, action, m_slot); });
        // The stored profile is read back and shown, so the picker shows what was written. If the
        // fetch returns nothing, the picker keeps its old action.
        if (const auto fresh = m_writer.fetch(m_appKey))
          setEntry(*fresh);
      });
  m_row = new ProfileFieldRow(title(slot), detail, m_picker, this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_row);
}

void SlotRow::setEntry(const ProfileEntry& entry) {
  // The app key is replaced too, so later writes go to the new entry's profile.
  m_appKey = entry.profile.app_key;
  m_picker->setAction(actions::effective_action(entry.profile, m_slot));
}

}  // namespace qel::host::profiles
