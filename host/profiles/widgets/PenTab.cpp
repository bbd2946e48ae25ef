/*
 * Builds the Pen tab: one section for the pencil's double-tap and squeeze with the barrel-roll
 * toggle, one for the pen's buttons with the hovering toggle, and one for the palm toggle. As in
 * the Gestures tab, each control hands write a change to the profile's pen block; write stores it,
 * fetches the stored entry and refills every control from it through fill. The double-tap and
 * squeeze rows are shown only while the profile does not follow the tablet's own settings.
 */
#include "profiles/widgets/PenTab.hpp"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace qel::host::profiles {
namespace {

using actions::ActionSlot;

}  // namespace

PenTab::PenTab(const ProfileWriter& writer, platform::KeyTranslator& keys, ProfileEntry entry,
               QWidget* parent)
    : QWidget(parent), m_writer(writer), m_entry(std::move(entry)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto* form = new ProfileForm(this);
  column->addWidget(form);

  //: Pen section
  m_pencil = form->addSection(QCoreApplication::translate("PenTab", "Apple Pencil"));
  m_follow = new RadioOptions(
      {//: Pen: double-tap and squeeze follow iPadOS Settings › Apple Pencil
       {QCoreApplication::translate("PenTab", "Use the tablet’s settings"), {}},
       //: Pen: double-tap and squeeze use this profile's actions
       {QCoreApplication::translate("PenTab", "Custom for this app"), {}}},
      [this](int index) {
        // Option 0 follows the tablet's settings; any other choice turns following off.
        write([&](profile::ProfilePen& pen) { pen.follow_system = index == 0; });
      },
      this);
  m_pencil->addRow(new ProfileFieldRow(
      //: Pen section
      QCoreApplication::translate("PenTab", "Double-tap and squeeze"), std::nullopt, m_follow));
  // These two rows are kept in their own members for the visibility switch in fill and for
  // slotRow.
  m_doubleTap = new SlotRow(writer, keys, m_entry, ActionSlot::DoubleTap);
  m_squeeze = new SlotRow(writer, keys, m_entry, ActionSlot::Squeeze);
  m_pencil->addRow(m_doubleTap);
  m_pencil->addRow(m_squeeze);
  m_barrelRoll = new QCheckBox(this);
  //: Pen toggle (Apple Pencil Pro)
  m_barrelRoll->setAccessibleName(
      QCoreApplication::translate("PenTab", "Barrel roll rotates the brush"));
  // clicked fires only on a person's click, so setChecked in fill writes nothing back.
  connect(m_barrelRoll, &QCheckBox::clicked, this, [this](bool on) {
    write([&](profile::ProfilePen& pen) { pen.barrel_roll_rotates_brush = on; });
  });
  m_pencil->addRow(new ProfileFieldRow(m_barrelRoll->accessibleName(), std::nullopt, m_barrelRoll));
  m_pencil->setFooter(
      //: Pen section footer
      QCoreApplication::translate("PenTab",
                                  "With the tablet’s settings, double-tap and squeeze do what "
                                  "was chosen in iPadOS Settings › Apple Pencil."));

  //: Pen section (Android styluses, Samsung S Pen)
  auto* buttons = form->addSection(QCoreApplication::translate("PenTab", "Pen buttons"));
  m_slots.push_back(new SlotRow(writer, keys, m_entry, ActionSlot::LowerButton));
  //: Pen: upper button detail
  m_slots.push_back(new SlotRow(writer, keys, m_entry, ActionSlot::UpperButton,
                                QCoreApplication::translate("PenTab", "Not every pen has one")));
  m_slots.push_back(new SlotRow(writer, keys, m_entry, ActionSlot::EraserEnd));
  for (auto* row : m_slots)
    buttons->addRow(row);
  m_hovering = new QCheckBox(this);
  //: Pen toggle
  m_hovering->setAccessibleName(
      QCoreApplication::translate("PenTab", "Buttons work while hovering"));
  connect(m_hovering, &QCheckBox::clicked, this, [this](bool on) {
    write([&](profile::ProfilePen& pen) { pen.buttons_while_hovering = on; });
  });
  buttons->addRow(new ProfileFieldRow(
      m_hovering->accessibleName(),
      //: Pen toggle detail
      QCoreApplication::translate("PenTab", "Like a Wacom pen: right-click without touching."),
      m_hovering));

  auto* palm = form->addSection(std::nullopt);
  m_palm = new QCheckBox(this);
  //: Pen toggle
  m_palm->setAccessibleName(QCoreApplication::translate("PenTab", "Ignore my palm"));
  connect(m_palm, &QCheckBox::clicked, this, [this](bool on) {
    // The palm toggle is stored as undo_cancelled_strokes.
    write([&](profile::ProfilePen& pen) { pen.undo_cancelled_strokes = on; });
  });
  palm->addRow(new ProfileFieldRow(
      m_palm->accessibleName(),
      //: Pen toggle detail
      QCoreApplication::translate("PenTab", "A stroke your palm started is undone, not finished."),
      m_palm));
  // Appended only after the button rows were added to their section, so fill refreshes these two
  // as well without them being added there a second time.
  m_slots.push_back(m_doubleTap);
  m_slots.push_back(m_squeeze);
  fill();
}

SlotRow& PenTab::slotRow(actions::ActionSlot slot) {
  // m_slots holds the lower button, upper button and eraser end at 0, 1 and 2; any other slot gets
  // the lower button's row.
  switch (slot) {
    case ActionSlot::DoubleTap:
      return *m_doubleTap;
    case ActionSlot::Squeeze:
      return *m_squeeze;
    case ActionSlot::UpperButton:
      return *m_slots[1];
    case ActionSlot::EraserEnd:
      return *m_slots[2];
    default:
      return *m_slots[0];
  }
}

void PenTab::setEntry(ProfileEntry entry) {
  m_entry = std::move(entry);
  fill();
}

void PenTab::write(const std::function<void(profile::ProfilePen&)>& change) {
  m_writer.write(m_entry.profile.app_key, [&](profile::Profile& p) {
    // Creates the pen block when the profile has none, so each change can assign one field.
    if (!p.pen)
      p.pen.emplace();
    change(*p.pen);
  });
  // When no stored entry comes back, the controls are refilled from the entry still held, showing
  // it rather than the change just made.
  if (auto fresh = m_writer.fetch(m_entry.profile.app_key))
    setEntry(std::move(*fresh));
  else
    fill();
}

void PenTab::fill() {
  const auto& profile = m_entry.profile;
  const auto defaults = profile::profile_defaults(profile);
  const bool follows = actions::follows_system(profile);
  // Position 0 is following the tablet's settings, 1 the custom actions, matching the radio
  // options' order.
  m_follow->setCurrent(follows ? 0 : 1);
  m_pencil->setRowVisible(m_doubleTap, !follows);
  m_pencil->setRowVisible(m_squeeze, !follows);
  m_barrelRoll->setChecked(defaults.barrel_roll_rotates_brush);
  m_hovering->setChecked(defaults.buttons_while_hovering);
  m_palm->setChecked(defaults.undo_cancelled_strokes);
  // Every slot row, shown or hidden, gets the new entry, so a hidden row is current when it
  // appears.
  for (auto* row : m_slots)
    row->setEntry(m_entry);
}

}  // namespace qel::host::profiles
