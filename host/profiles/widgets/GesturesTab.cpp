/*
 * Builds the Gestures tab from four form sections and keeps every control a mirror of the profile
 * entry it holds. Each control's callback hands write a change to the profile; write stores it
 * through the writer, fetches the stored entry back and refills all controls from it. fill reads
 * most values through profile_defaults, so absent settings show their defaults, but reads the
 * fallback shortcuts from the profile itself, so an absent one shows Set Shortcut. Radio and
 * pop-up indices are cast straight to and from the vocabulary enumerations, so each list must
 * follow its enumeration's order.
 */
#include "profiles/widgets/GesturesTab.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLocale>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include <qel/modifiers.hpp>
#include <qel/vocabulary.hpp>

#include "input/KeyCombinations.hpp"

namespace qel::host::profiles {
namespace {

using actions::ActionSlot;

// Creates an empty gestures block when the profile has none, so a change can assign one field
// without first checking for the block.
profile::ProfileGestures& gesturesOf(profile::Profile& profile) {
  if (!profile.gestures)
    profile.gestures.emplace();
  return *profile.gestures;
}

// Likewise creates the fallbacks block on first use, for the shortcut and step writers.
profile::Fallbacks& fallbacksOf(profile::Profile& profile) {
  if (!profile.fallbacks)
    profile.fallbacks.emplace();
  return *profile.fallbacks;
}

// ⌘=, what "Set Shortcut" starts every row with.
profile::Shortcut commandEquals() {
  profile::Shortcut shortcut;
  shortcut.key = profile::key_spec_with_char("=");
  shortcut.modifiers = 8;
  return shortcut;
}

QString degrees(double value) {
  // Within 1e-9 of a whole number shows no decimals: 45 gives "45°", 22.5 gives "22.5°"; the
  // digits follow the current locale.
  const bool whole = std::abs(value - std::round(value)) < 1e-9;
  return QLocale().toString(value, 'f', whole ? 0 : 1) + QStringLiteral("°");
}

QString percent(double value) {
  // A fraction written as a whole percent: 0.05 gives 5 followed by the locale's percent sign.
  return QLocale().toString(static_cast<int>(std::lround(value * 100))) + QLocale().percent();
}

QComboBox* popUp(const std::vector<QString>& options, QWidget* parent) {
  auto* box = new QComboBox(parent);
  // Each pop-up is as wide as its longest option, so translations are not cut off.
  box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  for (const auto& option : options)
    box->addItem(option);
  return box;
}

template <class Enum>
int indexOf(std::optional<Enum> value, Enum fallback) {
  // An absent or unknown name shows the fallback; the enumerator's value is used as the list
  // position.
  return static_cast<int>(value.value_or(fallback));
}

}  // namespace

FallbackShortcut::FallbackShortcut(platform::KeyTranslator& keys,
                                   std::function<void(std::optional<profile::Shortcut>)> onChange,
                                   QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  // The field starts out with the same shortcut Set Shortcut offers; each edit is reported as the
  // row's new shortcut.
  m_field = new ShortcutField(
      keys, commandEquals(), [onChange](const profile::Shortcut& edited) { onChange(edited); },
      this);
  m_clear = new QToolButton(this);
  m_clear->setText(QStringLiteral("✕"));
  m_clear->setAutoRaise(true);
  //: Clears a fallback shortcut
  m_clear->setAccessibleName(QCoreApplication::translate("GesturesTab", "Clear"));
  m_clear->setToolTip(m_clear->accessibleName());
  //: Adds a fallback shortcut
  m_set = new QPushButton(QCoreApplication::translate("GesturesTab", "Set Shortcut"), this);
  m_set->setAutoDefault(false);
  row->addWidget(m_field, 0, Qt::AlignVCenter);
  row->addWidget(m_clear, 0, Qt::AlignVCenter);
  row->addWidget(m_set, 0, Qt::AlignVCenter);
  // Neither button changes what is shown: the owner stores the change and shows it again through
  // setShortcut.
  connect(m_clear, &QToolButton::clicked, this, [onChange] { onChange(std::nullopt); });
  connect(m_set, &QPushButton::clicked, this, [onChange] { onChange(commandEquals()); });
}

void FallbackShortcut::setShortcut(const std::optional<profile::Shortcut>& shortcut) {
  // Without a shortcut the field keeps whatever it last showed, hidden.
  if (shortcut)
    m_field->setShortcut(*shortcut);
  m_field->setVisible(shortcut.has_value());
  m_clear->setVisible(shortcut.has_value());
  m_set->setVisible(!shortcut.has_value());
}

GesturesTab::GesturesTab(const ProfileWriter& writer, platform::KeyTranslator& keys,
                         ProfileEntry entry, QWidget* parent)
    : QWidget(parent), m_writer(writer), m_entry(std::move(entry)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto* form = new ProfileForm(this);
  column->addWidget(form);

  m_first = form->addSection(std::nullopt);
  m_twoFinger = new RadioOptions(
      {//: Gestures: two fingers go to the app
       {QCoreApplication::translate("GesturesTab", "Send to the app"),
        //: Gestures option detail
        QCoreApplication::translate(
            "GesturesTab",
            "Pinch zooms, twist rotates and drag pans the app’s canvas, like a trackpad.")},
       //: Gestures: two fingers zoom the tablet's picture
       {QCoreApplication::translate("GesturesTab", "Zoom the tablet’s view"),
        //: Gestures option detail
        QCoreApplication::translate(
            "GesturesTab", "Magnifies the picture on the tablet only. The app doesn’t move.")}},
      [this](int index) {
        // The option's position is taken as the enumerator, and the mode is stored under its
        // vocabulary name.
        const auto mode = static_cast<vocabulary::TwoFingerMode>(index);
        write([&](profile::Profile& p) {
          gesturesOf(p).two_finger = std::string(vocabulary::two_finger_mode_name(mode));
        });
      },
      this);
  //: Gestures section
  m_first->addRow(new ProfileFieldRow(QCoreApplication::translate("GesturesTab", "Two fingers"),
                                      std::nullopt, m_twoFinger));
  m_lock = new QCheckBox(this);
  //: Gestures toggle
  m_lock->setAccessibleName(QCoreApplication::translate("GesturesTab", "Lock the view zoom"));
  // clicked, unlike toggled, fires only on a person's click, so setChecked in fill does not write
  // the value back.
  connect(m_lock, &QCheckBox::clicked, this, [this](bool on) {
    write([&](profile::Profile& p) { gesturesOf(p).view_zoom_locked = on; });
  });
  m_lockRow = new ProfileFieldRow(
      m_lock->accessibleName(),
      //: Gestures toggle detail
      QCoreApplication::translate("GesturesTab",
                                  "Keeps the picture whole. Two fingers still scroll the app."),
      m_lock);
  m_first->addRow(m_lockRow);

  //: Gestures section
  auto* fallbacks = form->addSection(QCoreApplication::translate(
      "GesturesTab", "If the app ignores a gesture, use its shortcut instead"));
  m_delivery = popUp(
      {//: Gesture delivery: native magnify and rotate events
       QCoreApplication::translate("GesturesTab", "Trackpad gestures"),
       //: Gesture delivery: fallback shortcuts
       QCoreApplication::translate("GesturesTab", "The app’s shortcuts below"),
       //: Gesture delivery: the Qel 1.2 behavior
       QCoreApplication::translate("GesturesTab", "Scroll with a modifier key")},
      this);
  // activated fires only on a person's choice, not on setCurrentIndex in fill, so refilling never
  // stores anything.
  connect(m_delivery, &QComboBox::activated, this, [this](int index) {
    const auto delivery = static_cast<vocabulary::GestureDelivery>(index);
    write([&](profile::Profile& p) {
      gesturesOf(p).delivery = std::string(vocabulary::gesture_delivery_name(delivery));
    });
  });
  //: Gestures: delivery picker
  fallbacks->addRow(
      new ProfileFieldRow(QCoreApplication::translate("GesturesTab", "Pinch and rotate arrive as"),
                          std::nullopt, m_delivery));
  m_pan = popUp(
      {//: Pan delivery: a two-finger drag scrolls the app
       QCoreApplication::translate("GesturesTab", "Scrolling"),
       //: Pan delivery: a drag with the middle mouse button held
       QCoreApplication::translate("GesturesTab", "Middle-button drag"),
       //: Pan delivery: a drag with the Space bar held (the hand tool)
       QCoreApplication::translate("GesturesTab", "Space + drag")},
      this);
  connect(m_pan, &QComboBox::activated, this, [this](int index) {
    const auto pan = static_cast<vocabulary::PanDelivery>(index);
    write([&](profile::Profile& p) {
      gesturesOf(p).pan = std::string(vocabulary::pan_delivery_name(pan));
    });
  });
  fallbacks->addRow(new ProfileFieldRow(
      //: Gestures: pan delivery picker
      QCoreApplication::translate("GesturesTab", "Two-finger drag arrives as"),
      //: Gestures: pan delivery picker detail
      QCoreApplication::translate(
          "GesturesTab", "For apps that zoom when you scroll, such as Krita, a drag pans instead."),
      m_pan));

  struct ShortcutRow {
    Member member;
    QString title;
    std::optional<QString> detail;
  };
  // The order here is the order of m_shortcuts and of the member list in fill; each row pairs a
  // Fallbacks member with its title.
  const std::array<ShortcutRow, kShortcutRows> rows{{
      //: Fallback shortcut
      {&profile::Fallbacks::zoom_in, QCoreApplication::translate("GesturesTab", "Zoom in"),
       std::nullopt},
      //: Fallback shortcut
      {&profile::Fallbacks::zoom_out, QCoreApplication::translate("GesturesTab", "Zoom out"),
       std::nullopt},
      //: Fallback shortcut
      {&profile::Fallbacks::rotate_left, QCoreApplication::translate("GesturesTab", "Rotate left"),
       std::nullopt},
      //: Fallback shortcut
      {&profile::Fallbacks::rotate_right,
       QCoreApplication::translate("GesturesTab", "Rotate right"), std::nullopt},
      //: Fallback shortcut: the app's redo
      {&profile::Fallbacks::redo, QCoreApplication::translate("GesturesTab", "Redo"),
       //: Fallback redo detail; the placeholder is the redo shortcut, e.g. “Ctrl+Shift+Z”
       QCoreApplication::translate("GesturesTab", "Empty uses %1, or the app’s usual redo.")
           .arg(QString::fromStdString(
               input::combinationLabel(modifiers::kCommand | modifiers::kShift, "Z")))},
  }};
  for (std::size_t i = 0; i < kShortcutRows; ++i) {
    const Member member = rows[i].member;
    // Each row's callback stores into its own Fallbacks member through the captured member
    // pointer, storing an absent shortcut when cleared.
    m_shortcuts[i] = new FallbackShortcut(
        keys,
        [this, member](std::optional<profile::Shortcut> shortcut) {
          write([&](profile::Profile& p) { fallbacksOf(p).*member = shortcut; });
        },
        this);
  }
  // Only the four zoom and rotate rows go here; the two steppers follow them and the redo row is
  // added after the steppers.
  for (std::size_t i = 0; i < 4; ++i)
    fallbacks->addRow(new ProfileFieldRow(rows[i].title, rows[i].detail, m_shortcuts[i]));
  // From 1° to 90° in steps of 1°.
  m_rotateStep = new Stepper({1, 90, 1}, degrees, [this](double value) {
    write([&](profile::Profile& p) { fallbacksOf(p).rotate_step_degrees = value; });
  });
  //: Fallback: degrees per rotate shortcut
  fallbacks->addRow(new ProfileFieldRow(QCoreApplication::translate("GesturesTab", "Rotate step"),
                                        std::nullopt, m_rotateStep));
  // From 1% to 100% in steps of 1%, stored as a fraction.
  m_zoomStep = new Stepper({0.01, 1.0, 0.01}, percent, [this](double value) {
    write([&](profile::Profile& p) { fallbacksOf(p).zoom_step = value; });
  });
  //: Fallback: magnification change per zoom shortcut
  fallbacks->addRow(new ProfileFieldRow(QCoreApplication::translate("GesturesTab", "Zoom step"),
                                        std::nullopt, m_zoomStep));
  fallbacks->addRow(new ProfileFieldRow(rows[4].title, rows[4].detail, m_shortcuts[4]));

  //: Gestures section
  auto* taps = form->addSection(QCoreApplication::translate("GesturesTab", "Taps"));
  // m_slots gets the tap rows first and the held-finger rows after them, the order slotRow indexes
  // by.
  for (const auto slot : {ActionSlot::Tap2, ActionSlot::Tap3, ActionSlot::Tap4}) {
    m_slots.push_back(new SlotRow(writer, keys, m_entry, slot));
    taps->addRow(m_slots.back());
  }
  //: Gestures section
  auto* held =
      form->addSection(QCoreApplication::translate("GesturesTab", "Fingers held while you draw"));
  for (const auto slot : {ActionSlot::FingerPen1, ActionSlot::FingerPen2, ActionSlot::FingerPen3}) {
    m_slots.push_back(new SlotRow(writer, keys, m_entry, slot));
    held->addRow(m_slots.back());
  }
  // Runs once every control exists, since it sets them all.
  fill();
}

SlotRow& GesturesTab::slotRow(actions::ActionSlot slot) {
  // The slot's numeric value is used as the index into m_slots; std::vector::at throws for an
  // index past the rows built.
  const std::size_t index = static_cast<std::size_t>(slot);
  return *m_slots.at(index);
}

void GesturesTab::setEntry(ProfileEntry entry) {
  m_entry = std::move(entry);
  fill();
}

void GesturesTab::write(const std::function<void(profile::Profile&)>& change) {
  m_writer.write(m_entry.profile.app_key, change);
  // When no stored entry comes back, the controls are refilled from the entry still held, so they
  // show it rather than the change just made.
  if (auto fresh = m_writer.fetch(m_entry.profile.app_key))
    setEntry(std::move(*fresh));
  else
    fill();
}

void GesturesTab::fill() {
  const auto& profile = m_entry.profile;
  // The values in force, with defaults where the profile says nothing.
  const auto defaults = profile::profile_defaults(profile);
  const auto mode = indexOf(vocabulary::two_finger_mode_from_name(defaults.two_finger),
                            vocabulary::TwoFingerMode::SendToApp);
  m_twoFinger->setCurrent(mode);
  // The view-zoom lock only matters when two fingers zoom the tablet's view, so its row shows only
  // then.
  m_first->setRowVisible(m_lockRow, mode == static_cast<int>(vocabulary::TwoFingerMode::ZoomView));
  m_lock->setChecked(defaults.view_zoom_locked);
  m_delivery->setCurrentIndex(indexOf(vocabulary::gesture_delivery_from_name(defaults.delivery),
                                      vocabulary::GestureDelivery::Native));
  m_pan->setCurrentIndex(
      indexOf(vocabulary::pan_delivery_from_name(defaults.pan), vocabulary::PanDelivery::Scroll));
  // Same order as the rows table and m_shortcuts.
  const std::array<Member, kShortcutRows> members{
      &profile::Fallbacks::zoom_in, &profile::Fallbacks::zoom_out, &profile::Fallbacks::rotate_left,
      &profile::Fallbacks::rotate_right, &profile::Fallbacks::redo};
  // Read from the profile, not its defaults, so an absent shortcut shows Set Shortcut instead of a
  // field.
  for (std::size_t i = 0; i < kShortcutRows; ++i)
    m_shortcuts[i]->setShortcut(profile.fallbacks ? (*profile.fallbacks).*members[i]
                                                  : std::nullopt);
  // After visibility is set, since hidden fields are left out of the measurement.
  alignShortcutFields();
  m_rotateStep->setValue(defaults.rotate_step_degrees);
  m_zoomStep->setValue(defaults.zoom_step);
  for (auto* row : m_slots)
    row->setEntry(m_entry);
}

void GesturesTab::alignShortcutFields() {
  // Stays 0 when every field is hidden.
  int widest = 0;
  for (auto* row : m_shortcuts)
    if (!row->field().isHidden())
      widest = std::max(widest, row->field().naturalKeyWidth());
  for (auto* row : m_shortcuts)
    row->field().setLeastKeyWidth(widest);
}

void GesturesTab::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The fields have measured their texts in the new font by now: they line up again.
  if (event->type() == QEvent::FontChange)
    alignShortcutFields();
}

}  // namespace qel::host::profiles
