/*
 * Shows one profile's Quick Keys in a four-column table, with key buttons, a Groups menu, a
 * context menu and a footer. Every user action goes through run: it applies the action to
 * QuickKeysModel, reloads the entry from the writer's library, rebuilds the table and calls
 * followModel. followModel opens whichever dialog the model now asks for: the key editor, the
 * group name prompt or the delete confirmation, each open at most once at a time. The table is
 * rebuilt from scratch on each fill, with m_filling muting selection signals meanwhile. Column
 * widths are recomputed after each fill, on viewport resizes and on font or palette changes.
 */
#include "profiles/widgets/QuickKeysTab.hpp"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <numeric>

#include "profiles/widgets/FlowLayout.hpp"
#include "profiles/widgets/ProfileForm.hpp"
#include "profiles/widgets/StyledText.hpp"
#include "widgets/Texts.hpp"

namespace qel::host::profiles {
namespace {

// Each row's id is stored in column 0 under this role. Selection, activation, the context menu and
// shownRowIDs all read it back from there.
constexpr int kIdRole = Qt::UserRole;
constexpr int kColumns = 4;
// How the width left after the columns' titles and texts is shared.
constexpr std::array<double, kColumns> kColumnShares{0.23, 0.17, 0.4, 0.2};

// Takes the view's size explicitly, so `text` need not end in a null character.
QString utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QStringList columnTitles() {
  return {//: Quick Keys column: the key's name
          QCoreApplication::translate("QuickKeysTab", "Key"),
          //: Quick Keys column
          QCoreApplication::translate("QuickKeysTab", "Shortcut"),
          //: Quick Keys column: the key Qelhost presses on this computer's layout
          QCoreApplication::translate("QuickKeysTab", "Pressed on this computer"),
          //: Quick Keys column
          QCoreApplication::translate("QuickKeysTab", "Group")};
}

using Widths = std::array<int, kColumns>;

// fitWidest's result can fall short of `room` through integer division; sizeColumns hands the
// shortfall to the last column.
int sum(const Widths& widths) {
  return std::accumulate(widths.begin(), widths.end(), 0);
}

// `wants` where `room` holds them all; otherwise the widest are cut down, to one width, until
// they fit.
Widths fitWidest(Widths wants, int room) {
  // Walks the wants from smallest up, giving each an equal share of the room still left. The first
  // want larger than its share caps every want at that share. Example: wants {50, 100, 300, 40}
  // with room 300 have shares 75, 86, 105 and 110. Only 300 exceeds its share, so the result is
  // {50, 100, 110, 40}.
  Widths sorted = wants;
  std::ranges::sort(sorted);
  // Negative room counts as none, which caps every positive want at zero.
  int rest = std::max(0, room);
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    const int share = rest / static_cast<int>(sorted.size() - i);
    if (sorted[i] > share) {
      for (auto& want : wants)
        want = std::min(want, share);
      break;
    }
    rest -= sorted[i];
  }
  return wants;
}

// The footer's text on a faintly filled, rounded rectangle.
QWidget* footer(QWidget* parent) {
  // The footer explains when the third column changes and how edits reach tablets.
  auto* box = new FilledBox(0.05, 10, parent);
  auto* pad = new QVBoxLayout(box);
  pad->setContentsMargins(12, 12, 12, 12);
  auto* label = styledLabel(
      //: Quick Keys footer
      QCoreApplication::translate(
          "QuickKeysTab",
          "The “Pressed on this computer” column updates when you switch keyboards. Edit keys here "
          "or on any tablet: a connected tablet gets the change right away, the others when "
          "they connect."),
      widgets::TextStyle::callout, box, QFont::Normal, TextTone::secondary);
  label->setWordWrap(true);
  pad->addWidget(label);
  return box;
}

}  // namespace

// A layout model change refills the table, so the third column follows the current keyboard
// layout.
QuickKeysTab::QuickKeysTab(const ProfileWriter& writer, const LayoutModel& layout,
                           platform::KeyTranslator& keys, ProfileEntry entry, QWidget* parent)
    : QWidget(parent),
      m_layout(layout),
      m_keys(keys),
      m_model(writer, std::move(entry)),
      m_layoutAdapter(layout.model(), *this, [this](runtime::ModelField) { fillTable(); }) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);

  m_table = new QTreeWidget(this);
  m_table->setColumnCount(kColumns);
  m_table->setHeaderLabels(columnTitles());
  m_table->setRootIsDecorated(false);
  m_table->setUniformRowHeights(true);
  m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_table->setContextMenuPolicy(Qt::CustomContextMenu);
  m_table->setTextElideMode(Qt::ElideRight);
  m_table->setIconSize(QSize(8, 8));
  m_table->header()->setStretchLastSection(false);
  m_table->header()->setSectionResizeMode(QHeaderView::Fixed);
  m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The view narrows when its vertical scroll bar appears, which the tab's own size does not show.
  m_table->viewport()->installEventFilter(this);
  m_table->setMinimumHeight(120);
  m_table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  column->addWidget(m_table, 1);
  // fillTable's clear and setSelected calls fire this signal, and without the guard they would
  // overwrite the model's selection midway.
  connect(m_table, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (m_filling)
      return;
    QuickKeysModel::RowIDs ids;
    for (auto* item : m_table->selectedItems())
      ids.insert(item->data(0, kIdRole).toString().toStdString());
    m_model.setSelection(std::move(ids));
    updateButtons();
  });
  // Activating a row (double-click or Enter) asks the model to edit it; run opens the editor if
  // the model then asks for one.
  connect(m_table, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
    const auto id = item->data(0, kIdRole).toString().toStdString();
    run([&](QuickKeysModel& model) { model.edit(id); });
  });
  connect(m_table, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // Right-clicking a selected row acts on the whole selection. Right-clicking any other row acts
    // on that row alone, without changing the selection.
    auto* item = m_table->itemAt(at);
    if (!item)
      return;
    QuickKeysModel::RowIDs ids{item->data(0, kIdRole).toString().toStdString()};
    if (item->isSelected())
      ids = m_model.selection();
    auto menu = contextMenu(ids);
    // exec blocks until the menu closes, and the unique_ptr then deletes the menu.
    menu->exec(m_table->viewport()->mapToGlobal(at));
  });

  // Add and Delete share one widget with no spacing, as do Up and Down, so the flow layout wraps
  // each pair as a unit.
  auto* buttons = new FlowLayout(8, 8);
  auto* keyButtons = new QWidget(this);
  auto* keyRow = new QHBoxLayout(keyButtons);
  keyRow->setContentsMargins(0, 0, 0, 0);
  keyRow->setSpacing(0);
  //: Quick Keys button
  m_add = new QPushButton(
      QStringLiteral("+ ") + QCoreApplication::translate("QuickKeysTab", "Add Key"), keyButtons);
  //: Quick Keys button
  m_delete = new QPushButton(
      QStringLiteral("− ") + QCoreApplication::translate("QuickKeysTab", "Delete Key"), keyButtons);
  keyRow->addWidget(m_add);
  keyRow->addWidget(m_delete);
  buttons->addWidget(keyButtons);
  //: Quick Keys button
  m_edit = new QPushButton(QCoreApplication::translate("QuickKeysTab", "Edit…"), this);
  buttons->addWidget(m_edit);
  auto* moveButtons = new QWidget(this);
  auto* moveRow = new QHBoxLayout(moveButtons);
  moveRow->setContentsMargins(0, 0, 0, 0);
  moveRow->setSpacing(0);
  m_up = new QToolButton(moveButtons);
  m_up->setText(QStringLiteral("↑"));
  //: Quick Keys button
  m_up->setAccessibleName(QCoreApplication::translate("QuickKeysTab", "Move Up"));
  m_up->setToolTip(m_up->accessibleName());
  m_down = new QToolButton(moveButtons);
  m_down->setText(QStringLiteral("↓"));
  //: Quick Keys button
  m_down->setAccessibleName(QCoreApplication::translate("QuickKeysTab", "Move Down"));
  m_down->setToolTip(m_down->accessibleName());
  moveRow->addWidget(m_up);
  moveRow->addWidget(m_down);
  buttons->addWidget(moveButtons);
  m_groups = new QToolButton(this);
  //: Quick Keys: menu to add, rename and delete groups
  m_groups->setText(QCoreApplication::translate("QuickKeysTab", "Groups"));
  m_groups->setPopupMode(QToolButton::InstantPopup);
  m_groupsMenu = new QMenu(m_groups);
  m_groups->setMenu(m_groupsMenu);
  // The Groups menu is rebuilt each time it opens, so it always lists the current groups.
  connect(m_groupsMenu, &QMenu::aboutToShow, this, [this] { fillGroupsMenu(); });
  buttons->addWidget(m_groups);
  auto* buttonBox = new QWidget(this);
  buttonBox->setLayout(buttons);
  column->addWidget(buttonBox);
  for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{m_add, m_delete, m_edit})
    static_cast<QPushButton*>(button)->setAutoDefault(false);
  connect(m_add, &QPushButton::clicked, this, [this] { run([](auto& model) { model.addKey(); }); });
  connect(m_delete, &QPushButton::clicked, this, [this] {
    // The selection is copied before run, because the operation changes the model it came from.
    const auto ids = m_model.selection();
    run([&](QuickKeysModel& model) { model.deleteKeys(ids); });
  });
  connect(m_edit, &QPushButton::clicked, this, [this] {
    if (const auto id = m_model.selectedKeyID())
      run([&](QuickKeysModel& model) { model.edit(*id); });
  });
  connect(m_up, &QToolButton::clicked, this, [this] { run([](auto& model) { model.move(-1); }); });
  connect(m_down, &QToolButton::clicked, this, [this] { run([](auto& model) { model.move(1); }); });

  column->addWidget(footer(this));
  fillGroupsMenu();
  fillTable();
}

QuickKeysTab::~QuickKeysTab() = default;

// Unlike run, this does not call followModel, so a new entry opens no dialog by itself.
void QuickKeysTab::setEntry(ProfileEntry entry) {
  m_model.setEntry(std::move(entry));
  fillTable();
}

std::vector<std::string> QuickKeysTab::shownRowIDs() const {
  std::vector<std::string> ids;
  for (int i = 0; i < m_table->topLevelItemCount(); ++i)
    ids.push_back(m_table->topLevelItem(i)->data(0, kIdRole).toString().toStdString());
  return ids;
}

void QuickKeysTab::editFirstKey() {
  const auto& groups = m_model.profile().groups;
  // Does nothing while an editor is open, or when the first group is missing or has no keys.
  if (m_editor || groups.empty() || groups.front().keys.empty())
    return;
  const std::string first = rowID(groups.front().id, groups.front().keys.front().id);
  run([&](QuickKeysModel& model) { model.edit(first); });
}

// After the operation, the entry is reread from the library under the normalised app key. If the
// library no longer has it, the model keeps its own.
void QuickKeysTab::run(const std::function<void(QuickKeysModel&)>& operation) {
  operation(m_model);
  const auto& writer = m_model.writer();
  if (auto fresh = writer.library().entry(profile::normalize_app_key(m_model.profile().app_key)))
    m_model.setEntry(std::move(*fresh));
  fillTable();
  followModel();
}

// Rows are built against both the current layout and the ASCII layout held in the layout model.
void QuickKeysTab::fillTable() {
  const auto& state = m_layout.model().state();
  const auto rows = m_model.rows(state.current.get(), state.ascii.get());
  m_filling = true;
  m_table->clear();
  for (const auto& row : rows) {
    auto* item = new QTreeWidgetItem(m_table);
    // Key combinations read left to right in every language: "Ctrl+Z", never "Z+Ctrl".
    const QString shortcut = QChar(0x2066) + row.shortcut + QChar(0x2069);
    // The key a layout presses reads in its text's own direction, whatever the window's: its
    // symbols do not trade places around the words.
    const QString pressed = QChar(0x2068) + row.pressed + QChar(0x2069);
    const QString texts[] = {row.name, shortcut, pressed, row.group};
    for (int c = 0; c < kColumns; ++c) {
      item->setText(c, texts[c]);
      item->setToolTip(c, texts[c]);
    }
    item->setData(0, kIdRole, utf8(row.id));
    // Only a non-neutral colour gets a dot; keys without a colour show no icon.
    if (row.color && *row.color != vocabulary::KeyColor::Neutral)
      item->setIcon(0, keyColorDot(*row.color, 8));
    const QColor secondary = secondaryText(palette());
    item->setForeground(2, secondary);
    item->setForeground(3, secondary);
    // The model's selection is restored row by row, with m_filling still set so the restore does
    // not feed back into the model.
    item->setSelected(m_model.selection().contains(row.id));
  }
  m_filling = false;
  sizeColumns();
  updateButtons();
}

// `padding` is four header margins; half of it is kept clear when a title is elided.
void QuickKeysTab::sizeColumns() {
  // The columns fill the view exactly, so it never scrolls sideways. Each wants the width of its
  // title, then of its longest text; where the view holds all that, the rest is shared, and where
  // it does not, the titles come first and the widest wants give way first. The last column takes
  // what rounding leaves. A title cut short ends in an ellipsis; the header draws none of its own.
  const QStringList titles = columnTitles();
  auto& header = *m_table->header();
  const int padding = 4 * header.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
  const int room = m_table->viewport()->width();
  Widths title{}, text{};  // text: what the longest text wants beyond the title
  for (std::size_t c = 0; c < title.size(); ++c) {
    const int column = static_cast<int>(c);
    title[c] = header.fontMetrics().horizontalAdvance(titles[column]) + padding;
    for (int row = 0; row < m_table->topLevelItemCount(); ++row) {
      const auto* item = m_table->topLevelItem(row);
      // A cell's icon adds the icon width plus half the padding to what its text wants.
      const int icon = item->icon(column).isNull() ? 0 : m_table->iconSize().width() + padding / 2;
      text[c] =
          std::max(text[c], icon + m_table->fontMetrics().horizontalAdvance(item->text(column)) +
                                padding - title[c]);
    }
  }
  // Titles are fitted first and the text extras only into what the titles leave. This puts titles
  // ahead of texts when room is short.
  Widths widths = fitWidest(title, room);
  const Widths more = fitWidest(text, room - sum(widths));
  for (std::size_t c = 0; c < widths.size(); ++c)
    widths[c] += more[c];
  // The spare room is split by kColumnShares, which add up to 1. Example: 7 spare pixels truncate
  // to 1, 1, 2 and 1. The last column is then recomputed from `room`, so the columns fill the view
  // exactly.
  const int left = std::max(0, room - sum(widths));
  for (std::size_t c = 0; c < widths.size(); ++c)
    widths[c] += static_cast<int>(kColumnShares[c] * left);
  widths.back() = room - std::accumulate(widths.begin(), widths.end() - 1, 0);
  for (std::size_t c = 0; c < widths.size(); ++c) {
    const int column = static_cast<int>(c);
    // The last column can come out negative when the view is very narrow, so widths are clamped to
    // zero.
    m_table->setColumnWidth(column, std::max(0, widths[c]));
    m_table->headerItem()->setText(
        column,
        header.fontMetrics().elidedText(titles[column], Qt::ElideRight, widths[c] - padding / 2));
    m_table->headerItem()->setToolTip(column, titles[column]);
  }
}

// Delete needs only one editable row in the selection. Edit and both moves need the single key the
// model reports as selected.
void QuickKeysTab::updateButtons() {
  const bool keySelected = m_model.selectedKeyID().has_value();
  m_delete->setEnabled(!QuickKeysModel::editableIDs(m_model.selection()).empty());
  m_edit->setEnabled(keySelected);
  m_up->setEnabled(keySelected);
  m_down->setEnabled(keySelected);
}

void QuickKeysTab::fillGroupsMenu() {
  // Clearing first keeps the menu from repeating its actions each time it opens.
  m_groupsMenu->clear();
  //: Quick Keys groups menu
  m_groupsMenu->addAction(QCoreApplication::translate("QuickKeysTab", "Add Group…"), this,
                          [this] { run([](auto& model) { model.startAddingGroup(); }); });
  const auto& groups = m_model.profile().groups;
  if (groups.empty())
    return;
  m_groupsMenu->addSeparator();
  // Each submenu captures its group by value, so Rename and Delete act on the group as it was when
  // the menu was filled.
  for (const auto& group : groups) {
    auto* submenu = m_groupsMenu->addMenu(utf8(group.name));
    //: Quick Keys groups menu
    submenu->addAction(QCoreApplication::translate("QuickKeysTab", "Rename…"), this,
                       [this, group] { run([&](auto& model) { model.startRenaming(group); }); });
    //: Quick Keys groups menu
    submenu->addAction(QCoreApplication::translate("QuickKeysTab", "Delete"), this,
                       [this, group] { run([&](auto& model) { model.deleteGroup(group); }); });
  }
}

std::unique_ptr<QMenu> QuickKeysTab::contextMenu(const QuickKeysModel::RowIDs& ids) {
  auto menu = std::make_unique<QMenu>();
  // No ids, or a first id that is a fixed row, gives a menu with no actions.
  if (ids.empty() || isFixedRow(*ids.begin()))
    return menu;
  // Edit and Duplicate act on the first id only; Delete acts on all of them.
  const std::string first = *ids.begin();
  //: Quick Keys menu
  menu->addAction(QCoreApplication::translate("QuickKeysTab", "Edit…"), this,
                  [this, first] { run([&](auto& model) { model.edit(first); }); });
  //: Quick Keys menu
  menu->addAction(QCoreApplication::translate("QuickKeysTab", "Duplicate"), this,
                  [this, first] { run([&](auto& model) { model.duplicate(first); }); });
  menu->addSeparator();
  //: Quick Keys menu
  menu->addAction(QCoreApplication::translate("QuickKeysTab", "Delete"), this,
                  [this, ids] { run([&](auto& model) { model.deleteKeys(ids); }); });
  return menu;
}

// Each show step returns early unless the model asks for it and its dialog is not already open, so
// calling this after every run is harmless.
void QuickKeysTab::followModel() {
  showEditor();
  showGroupPrompt();
  showDeleteConfirmation();
}

void QuickKeysTab::showEditor() {
  if (!m_model.editing() || m_editor)
    return;
  const auto& shown = m_model.profile();
  // The editor is cleared before run, because run's followModel checks m_editor and would not open
  // a new editor while the old pointer remained. deleteLater keeps the dialog alive until its
  // finished signal returns.
  auto finish = [this] {
    if (m_editor) {
      m_editor->deleteLater();
      m_editor = nullptr;
    }
  };
  m_editor = new QuickKeyEditor(*m_model.editing(), shown.groups, shown, m_layout, m_keys,
                                {.onSave =
                                     [this, finish](const KeyDraft& draft) {
                                       finish();
                                       run([&](QuickKeysModel& model) { model.saveDraft(draft); });
                                     },
                                 .onCancel =
                                     [this, finish] {
                                       finish();
                                       run([](QuickKeysModel& model) { model.cancelEditing(); });
                                     }},
                                this);
  // open returns at once; the editor blocks only its window, and its callbacks carry the result.
  m_editor->setWindowModality(Qt::WindowModal);
  m_editor->open();
}

void QuickKeysTab::showGroupPrompt() {
  const auto& prompt = m_model.groupPrompt();
  if (!prompt || m_prompt)
    return;
  m_prompt = new QDialog(this);
  m_prompt->setAutoFillBackground(true);
  m_prompt->setWindowTitle(prompt->kind == GroupPrompt::Kind::rename
                               //: Alert title
                               ? QCoreApplication::translate("QuickKeysTab", "Rename Group")
                               //: Alert title
                               : QCoreApplication::translate("QuickKeysTab", "New Group"));
  auto* form = new QFormLayout(m_prompt);
  // The field starts with the name the model holds for the prompt.
  m_promptField = new QLineEdit(m_model.groupName(), m_prompt);
  //: Group name field
  form->addRow(QCoreApplication::translate("QuickKeysTab", "Name"), m_promptField);
  auto* buttons = new QDialogButtonBox(m_prompt);
  //: Alert button
  auto* ok = buttons->addButton(QCoreApplication::translate("QuickKeysTab", "OK"),
                                QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  //: Alert button
  buttons->addButton(QCoreApplication::translate("QuickKeysTab", "Cancel"),
                     QDialogButtonBox::RejectRole);
  form->addRow(buttons);
  connect(buttons, &QDialogButtonBox::accepted, m_prompt, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, m_prompt, &QDialog::reject);
  connect(m_prompt, &QDialog::finished, this, [this](int result) {
    // The text is read before the dialog is scheduled for deletion. The pointers are cleared
    // before run so followModel can open a new prompt.
    const QString name = m_promptField->text();
    m_prompt->deleteLater();
    m_prompt = nullptr;
    m_promptField = nullptr;
    run([&](QuickKeysModel& model) {
      // The typed name reaches the model on cancel too, before the prompt is cancelled.
      model.setGroupName(name);
      if (result == QDialog::Accepted)
        model.commitGroupPrompt();
      else
        model.cancelGroupPrompt();
    });
  });
  m_prompt->open();
}

void QuickKeysTab::showDeleteConfirmation() {
  const auto& group = m_model.confirmDeleteGroup();
  if (!group || m_confirm)
    return;
  // The key count chooses between the singular and plural texts and fills %n.
  const auto count = static_cast<int>(group->keys.size());
  m_confirm = new QMessageBox(this);
  m_confirm->setWindowTitle(QStringLiteral("Qelhost"));
  //: Delete group confirmation
  m_confirm->setText(QCoreApplication::translate("QuickKeysTab", "Delete the group and its keys?"));
  m_confirm->setInformativeText(
      // The English singular, until a translation gives its own plural forms.
      (count == 1
           //: Delete group confirmation, for a group of one key
           ? QCoreApplication::translate(
                 "QuickKeysTab", "“%1” and its key are removed on this computer and every tablet.")
           //: Delete group confirmation (plural)
           : QCoreApplication::translate(
                 "QuickKeysTab",
                 "“%1” and its %n keys are removed on this computer and every tablet.", nullptr,
                 count))
          .arg(widgets::isolated(utf8(group->name))));
  //: Delete group confirmation button
  auto* remove = m_confirm->addButton(QCoreApplication::translate("QuickKeysTab", "Delete"),
                                      QMessageBox::DestructiveRole);
  remove->setAutoDefault(false);
  // Return keeps the group: Cancel is the default button.
  m_confirm->setDefaultButton(m_confirm->addButton(QMessageBox::Cancel));
  // A copy is made because the model's group may change before the box closes. removeGroup
  // receives the group as it was shown.
  const profile::ProfileGroup presented = *group;
  connect(m_confirm, &QMessageBox::finished, this, [this, remove, presented] {
    // Any close other than the Delete button, including Escape, keeps the group.
    const bool confirmed = m_confirm->clickedButton() == remove;
    m_confirm->deleteLater();
    m_confirm = nullptr;
    run([&](QuickKeysModel& model) {
      if (confirmed)
        model.removeGroup(presented);
      else
        model.dismissDeleteGroup();
    });
  });
  m_confirm->open();
}

// Resizes of the table's viewport refit the columns; the event then goes on to normal handling.
bool QuickKeysTab::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_table->viewport() && event->type() == QEvent::Resize)
    sizeColumns();
  return QWidget::eventFilter(watched, event);
}

void QuickKeysTab::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The secondary text colour comes from the palette and the column widths from font metrics, so
  // either change restyles the tab and rebuilds the table.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
    restyle(*this);
    fillTable();
  }
}

}  // namespace qel::host::profiles
