/*
 * Edits one Quick Key as a draft in a dialog, with helpers that map a stored action to one of the
 * editor's kinds and each key colour to a swatch. The constructor builds fixed rows for name,
 * kind, preview, colour, repeat and group; buildKindRow swaps in the single row that belongs to
 * the current kind. Every control writes straight into m_draft and then calls refresh, which
 * pushes the whole draft back into the controls, the preview and the Save button's state. Layout
 * model changes also call refresh, so the preview follows the keyboard layout. Closing the dialog
 * calls onSave on accept and onCancel otherwise; forStoredKey wires onSave to a ProfileWriter.
 */
#include "profiles/widgets/QuickKeyEditor.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include <qel/vocabulary.hpp>

#include "profiles/KeyLabels.hpp"
#include "profiles/ProfileDetail.hpp"
#include "profiles/QuickKeysModel.hpp"
#include "profiles/widgets/ProfileForm.hpp"
#include "profiles/widgets/StyledText.hpp"

namespace qel::host::profiles {
namespace {

using vocabulary::KeyColor;

// The dialog opens at the ideal width and at the minimum height, and can be narrowed to the
// minimum width.
constexpr int kMinimumWidth = 560;
constexpr int kIdealWidth = 600;
constexpr int kMinimumHeight = 520;

// The order here is the picker's order: a picker index maps back to its choice through m_choices.
constexpr ProfileActionChoice kClickChoices[] = {ProfileActionChoice::leftClick,
                                                 ProfileActionChoice::rightClick,
                                                 ProfileActionChoice::middleClick};
// The list for the tablet-action kind; its first entry is what startingChoice gives that kind.
constexpr ProfileActionChoice kTabletChoices[] = {
    ProfileActionChoice::undo,          ProfileActionChoice::redo,
    ProfileActionChoice::eraserToggle,  ProfileActionChoice::previousTool,
    ProfileActionChoice::keyboard,      ProfileActionChoice::toggleControls,
    ProfileActionChoice::zoomViewReset, ProfileActionChoice::fit};

}  // namespace

// Neutral, and any value without a case of its own, falls through to the grey after the switch.
QColor keyColorSwatch(KeyColor color) {
  switch (color) {
    case KeyColor::Red:
      return QColor(0xff, 0x3b, 0x30);
    case KeyColor::Blue:
      return QColor(0x00, 0x7a, 0xff);
    case KeyColor::Green:
      return QColor(0x34, 0xc7, 0x59);
    case KeyColor::Amber:
      return QColor(0xff, 0x95, 0x00);
    case KeyColor::Purple:
      return QColor(0xaf, 0x52, 0xde);
    case KeyColor::Neutral:
      break;
  }
  return QColor(0x8e, 0x8e, 0x93);
}

// The pixmap starts transparent, so only the circle shows; with no pen the circle fills exactly
// `diameter` pixels.
QIcon keyColorDot(KeyColor color, int diameter) {
  QPixmap pixmap(diameter, diameter);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(keyColorSwatch(color));
  painter.drawEllipse(QRectF(0, 0, diameter, diameter));
  return QIcon(pixmap);
}

// An action type name that does not parse becomes NoAction and reaches the default case, so it
// reads as the tablet-action kind.
ProfileActionKind actionKind(const profile::ProfileAction& action) {
  using vocabulary::ActionType;
  switch (vocabulary::action_type_from_name(action.action_type).value_or(ActionType::NoAction)) {
    case ActionType::Shortcut:
      return ProfileActionKind::shortcut;
    case ActionType::Text:
      return ProfileActionKind::text;
    case ActionType::Click:
      return ProfileActionKind::click;
    case ActionType::Hold:
      return ProfileActionKind::hold;
    default:
      return ProfileActionKind::qel;
  }
}

// Switching to the click kind starts on a right click, the second of the click choices. The
// tablet-action kind starts on undo.
ProfileActionChoice startingChoice(ProfileActionKind kind) {
  switch (kind) {
    case ProfileActionKind::shortcut:
      return ProfileActionChoice::shortcut;
    case ProfileActionKind::text:
      return ProfileActionChoice::text;
    case ProfileActionKind::click:
      return ProfileActionChoice::rightClick;
    case ProfileActionKind::hold:
      return ProfileActionChoice::hold;
    case ProfileActionKind::qel:
      break;
  }
  return ProfileActionChoice::undo;
}

// The layout adapter calls refresh on every change of the layout model, so the preview and layout
// line follow the current keyboard.
QuickKeyEditor::QuickKeyEditor(KeyDraft draft, std::vector<profile::ProfileGroup> groups,
                               profile::Profile profile, const LayoutModel& layout,
                               platform::KeyTranslator& keys, Callbacks callbacks, QWidget* parent)
    : QDialog(parent),
      m_draft(std::move(draft)),
      m_groups(std::move(groups)),
      m_profile(std::move(profile)),
      m_layout(layout),
      m_keys(keys),
      m_callbacks(std::move(callbacks)),
      m_layoutAdapter(layout.model(), *this, [this](runtime::ModelField) { refresh(); }) {
  setAutoFillBackground(true);
  setWindowTitle(m_draft.isNew
                     //: Key editor title
                     ? QCoreApplication::translate("QuickKeyEditor", "New Key")
                     //: Key editor title
                     : QCoreApplication::translate("QuickKeyEditor", "Edit Key"));
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  resize(kIdealWidth, kMinimumHeight);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* form = new ProfileForm(this);
  form->setContentsMargins(20, 20, 20, 0);
  column->addWidget(form, 1);

  // The button ids are the ProfileActionKind values. refresh checks the button with id m_kind, and
  // the group's exclusivity clears the others.
  auto* what = form->addSection(std::nullopt);
  m_name = new QLineEdit(QString::fromStdString(m_draft.key.name), this);
  m_name->setMinimumWidth(220);
  // textEdited fires only for typing, so refresh setting controls does not loop back here.
  connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
    m_draft.key.name = text.toStdString();
    refresh();
  });
  //: Key editor field
  what->addRow(new ProfileFieldRow(QCoreApplication::translate("QuickKeyEditor", "Name"),
                                   std::nullopt, m_name));
  auto* segments = new ToggleRow(this);
  segments->layout()->setSpacing(0);
  m_kinds = new QButtonGroup(this);
  for (const auto kind : allActionKinds()) {
    auto* button = new QPushButton(title(kind), segments);
    button->setCheckable(true);
    button->setAutoDefault(false);
    segments->addButton(button);
    m_kinds->addButton(button, static_cast<int>(kind));
  }
  // Clicking a kind replaces the action with that kind's starting choice. For example, Click gives
  // rightClick, which changes the kind and rebuilds the kind row.
  connect(m_kinds, &QButtonGroup::idClicked, this, [this](int id) {
    changeAction(
        makeAction(startingChoice(static_cast<ProfileActionKind>(id)), m_draft.key.action));
  });
  //: Key editor field
  what->addRow(new ProfileFieldRow(QCoreApplication::translate("QuickKeyEditor", "Action"),
                                   std::nullopt, segments));
  // The host holds the kind row that buildKindRow replaces whenever the kind changes.
  m_kindHost = new QWidget(this);
  auto* host = new QVBoxLayout(m_kindHost);
  host->setContentsMargins(0, 0, 0, 0);
  what->addRow(m_kindHost);

  auto* preview = form->addSection(std::nullopt);
  m_preview = styledLabel({}, widgets::TextStyle::body, this);
  m_preview->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* previewRow = new ProfileFieldRow(
      //: Key editor preview
      QCoreApplication::translate("QuickKeyEditor", "What this computer receives"), QString(),
      m_preview);
  // The preview row's detail line shows the current keyboard layout and is filled by refresh.
  m_layoutLine = previewRow->detailLabel();
  preview->addRow(previewRow);

  auto* look = form->addSection(std::nullopt);
  m_color = new QComboBox(this);
  m_color->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // The combo index equals the KeyColor value, because items are added in enum order. refresh and
  // the activated handler both depend on this.
  for (std::size_t i = 0; i < vocabulary::key_color_names().size(); ++i) {
    const auto color = static_cast<KeyColor>(i);
    m_color->addItem(keyColorDot(color, 10), keyColorTitle(color));
  }
  // Neutral is stored as no colour at all rather than as a colour name.
  connect(m_color, &QComboBox::activated, this, [this](int index) {
    const auto color = static_cast<KeyColor>(index);
    if (color == KeyColor::Neutral)
      m_draft.key.color.reset();
    else
      m_draft.key.color = std::string(vocabulary::key_color_name(color));
    refresh();
  });
  //: Key editor field
  look->addRow(new ProfileFieldRow(QCoreApplication::translate("QuickKeyEditor", "Color"),
                                   std::nullopt, m_color));
  m_repeat = new QCheckBox(this);
  //: Key editor toggle
  m_repeat->setAccessibleName(QCoreApplication::translate("QuickKeyEditor", "Repeat while held"));
  // Turning repeat off removes the setting instead of storing false; refresh reads a missing
  // setting as off.
  connect(m_repeat, &QCheckBox::clicked, this, [this](bool on) {
    if (on)
      m_draft.key.auto_repeat = true;
    else
      m_draft.key.auto_repeat.reset();
    refresh();
  });
  look->addRow(new ProfileFieldRow(m_repeat->accessibleName(), std::nullopt, m_repeat));
  // The group picker exists only when there are groups, so m_group may stay null; refresh and
  // groupPicker allow for that.
  if (!m_groups.empty()) {
    m_group = new QComboBox(this);
    m_group->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const auto& group : m_groups)
      m_group->addItem(QString::fromStdString(group.name));
    connect(m_group, &QComboBox::activated, this, [this](int index) {
      // A picked index outside the groups leaves groupID unchanged.
      if (index >= 0 && static_cast<std::size_t>(index) < m_groups.size())
        m_draft.groupID = m_groups[static_cast<std::size_t>(index)].id;
      refresh();
    });
    //: Key editor field
    look->addRow(new ProfileFieldRow(QCoreApplication::translate("QuickKeyEditor", "Group"),
                                     std::nullopt, m_group));
  }

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(20, 12, 20, 16);
  buttons->addStretch(1);
  //: Key editor button
  m_cancel = new QPushButton(QCoreApplication::translate("QuickKeyEditor", "Cancel"), this);
  m_cancel->setAutoDefault(false);
  //: Key editor button
  m_save = new QPushButton(QCoreApplication::translate("QuickKeyEditor", "Save"), this);
  m_save->setDefault(true);
  buttons->addWidget(m_cancel);
  buttons->addWidget(m_save);
  column->addLayout(buttons);
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Save accepts only when the draft can be saved, although refresh also disables it otherwise.
  connect(m_save, &QPushButton::clicked, this, [this] {
    if (canSave(m_draft))
      accept();
  });
  // Escape and Cancel both end in reject, so either leads to onCancel. Each callback may be empty.
  connect(this, &QDialog::finished, this, [this](int result) {
    if (result == QDialog::Accepted) {
      if (m_callbacks.onSave)
        m_callbacks.onSave(m_draft);
    } else if (m_callbacks.onCancel) {
      m_callbacks.onCancel();
    }
  });
  // refresh reads m_kind and the choice picker, so the kind row must exist first.
  buildKindRow();
  refresh();
}

// The old row is hidden at once but deleted later. This call can come from a signal of one of that
// row's own controls, which must outlive its handler.
void QuickKeyEditor::buildKindRow() {
  if (m_kindRow) {
    m_kindRow->hide();
    m_kindRow->deleteLater();
  }
  // The pointers are cleared so refresh and changeAction never reach the old row's controls.
  m_choicePicker = nullptr;
  m_detail = nullptr;
  m_kind = actionKind(m_draft.key.action);
  auto onChange = [this](const profile::ProfileAction& action) { changeAction(action); };
  switch (m_kind) {
    case ProfileActionKind::shortcut:
    case ProfileActionKind::text:
    case ProfileActionKind::hold: {
      m_detail = new ActionDetailEditor(m_keys, m_draft.key.action, onChange);
      if (m_kind == ProfileActionKind::shortcut)
        m_kindRow = new ProfileFieldRow(
            //: Key editor field
            QCoreApplication::translate("QuickKeyEditor", "Shortcut"),
            //: Key editor help
            QCoreApplication::translate(
                "QuickKeyEditor",
                "Pick a character or a named key (arrows, F-keys, Esc), or record it. Qel stores "
                "what the shortcut means, so it keeps working if this computer’s keyboard "
                "changes."),
            m_detail);
      else
        m_kindRow = new ProfileFieldRow(title(m_kind), std::nullopt, m_detail);
      break;
    }
    case ProfileActionKind::click:
    case ProfileActionKind::qel: {
      const bool click = m_kind == ProfileActionKind::click;
      // m_choices keeps the list of the kind just built, so picker indices always map into it.
      m_choices = click ? std::vector(std::begin(kClickChoices), std::end(kClickChoices))
                        : std::vector(std::begin(kTabletChoices), std::end(kTabletChoices));
      m_choicePicker = new QComboBox;
      m_choicePicker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
      for (const auto choice : m_choices)
        m_choicePicker->addItem(title(choice));
      connect(m_choicePicker, &QComboBox::activated, this, [this](int index) {
        // Picking a choice may change the kind: the new action's kind is compared in changeAction.
        if (index >= 0 && static_cast<std::size_t>(index) < m_choices.size())
          changeAction(makeAction(m_choices[static_cast<std::size_t>(index)], m_draft.key.action));
      });
      m_kindRow =
          new ProfileFieldRow(click
                                  //: Key editor: which mouse button
                                  ? QCoreApplication::translate("QuickKeyEditor", "Button")
                                  //: Key editor field
                                  : QCoreApplication::translate("QuickKeyEditor", "Qel action"),
                              std::nullopt, m_choicePicker);
      break;
    }
  }
  m_kindHost->layout()->addWidget(m_kindRow);
  m_kindHost->updateGeometry();
}

// A new kind rebuilds the row. Within the same kind, only the detail editor is told, because the
// choice picker is brought in line by refresh.
void QuickKeyEditor::changeAction(const profile::ProfileAction& action) {
  m_draft.key.action = action;
  if (actionKind(action) != m_kind)
    buildKindRow();
  else if (m_detail)
    m_detail->setAction(action);
  refresh();
}

void QuickKeyEditor::refresh() {
  const auto& action = m_draft.key.action;
  if (auto* button = m_kinds->button(static_cast<int>(m_kind)))
    button->setChecked(true);
  // setCurrentIndex on the picker runs with its signals blocked. When the action is not among the
  // listed choices, the picker shows no selection (index -1).
  if (m_choicePicker) {
    const QSignalBlocker blocker(m_choicePicker);
    const auto found = std::ranges::find(m_choices, actionChoice(action));
    m_choicePicker->setCurrentIndex(
        found == m_choices.end() ? -1 : static_cast<int>(found - m_choices.begin()));
  }
  const auto& state = m_layout.model().state();
  m_layoutLine->setText(keyboardLayoutLine(state.current.get()));
  m_preview->setText(actionEffectText(m_profile.app_key, m_profile, state.current.get(),
                                      state.ascii.get(), action));
  // A colour name that does not parse shows as Neutral.
  const auto color =
      m_draft.key.color ? vocabulary::key_color_from_name(*m_draft.key.color) : std::nullopt;
  m_color->setCurrentIndex(static_cast<int>(color.value_or(KeyColor::Neutral)));
  m_repeat->setChecked(m_draft.key.auto_repeat.value_or(false));
  if (m_group) {
    const auto found = std::ranges::find(m_groups, m_draft.groupID, &profile::ProfileGroup::id);
    m_group->setCurrentIndex(found == m_groups.end() ? -1
                                                     : static_cast<int>(found - m_groups.begin()));
  }
  // Save follows the draft on every refresh, so any edit can enable or disable it.
  m_save->setEnabled(canSave(m_draft));
}

// Keys are searched group by group in profile order, and the first key with the id wins. The draft
// records that key's group id.
std::unique_ptr<QuickKeyEditor> QuickKeyEditor::forStoredKey(
    const ProfileWriter& writer, std::string_view appKey, std::string_view keyID,
    const LayoutModel& layout, platform::KeyTranslator& keys, QWidget* parent) {
  const auto entry = writer.fetch(appKey);
  if (!entry)
    return nullptr;
  for (const auto& group : entry->profile.groups)
    for (const auto& key : group.keys)
      if (key.id == keyID) {
        // The app key is copied so the save callback does not depend on `entry`, which ends with
        // this call.
        const std::string stored = entry->profile.app_key;
        return std::make_unique<QuickKeyEditor>(
            storedKeyDraft(key, group.id), entry->profile.groups, entry->profile, layout, keys,
            Callbacks{.onSave =
                          [&writer, stored](const KeyDraft& draft) {
                            // The save rereads nothing here: it applies the draft inside the
                            // writer's own update of the stored profile.
                            writer.write(stored, [&](profile::Profile& profile) {
                              applyDraft(profile, draft);
                            });
                          },
                      .onCancel = {}},
            parent);
      }
  // Returns null both when the profile is missing and when no group holds the key.
  return nullptr;
}

}  // namespace qel::host::profiles
