/*
 * Builds the pane for one profile entry: a header whose identity, tab picker and menu button are
 * rearranged by width, an "Applies to" block of app chips, and an area holding the selected tab's
 * editor. The constructor builds the widgets, fillFromEntry fills the name, caption, menu and
 * chips, and setTab creates the editor. setEntry refills those and passes the entry to the
 * existing editor instead of recreating it. Resizes and font or palette changes rerun
 * arrangeHeader, which rebuilds the rows only when its one-row or segmented choice changes.
 * AppChip sizes itself from its labels' font metrics.
 */
#include "profiles/widgets/ProfileDetailView.hpp"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "profiles/widgets/AppIconView.hpp"
#include "profiles/widgets/FlowLayout.hpp"
#include "profiles/widgets/GesturesTab.hpp"
#include "profiles/widgets/PenTab.hpp"
#include "profiles/widgets/QuickKeysTab.hpp"
#include "profiles/widgets/StyledText.hpp"
#include "profiles/widgets/WrappedTextRoom.hpp"
#include "widgets/Painting.hpp"
#include "widgets/Texts.hpp"

namespace qel::host::profiles {
namespace {

using widgets::TextStyle;

// Used both as the header layouts' spacing and in arrangeHeader's fit sum, so the measured width
// matches the laid-out one.
constexpr int kHeaderSpacing = 12;

// Takes every item out of `layout` without deleting the widgets.
void empty(QLayout& layout) {
  // takeAt returns null once the layout is empty. Deleting the layout item frees only its wrapper:
  // the widgets stay children of the view, so arrangeHeader can add them to a row again.
  while (auto* item = layout.takeAt(0))
    delete item;
}

}  // namespace

// With an installed name the chip shows two lines, the name as a callout over the detail as a
// secondary caption; without one it shows the detail alone as a callout. m_texts keeps them top
// first for texts, sizing and wrapping.
AppChip::AppChip(const AppIdentity& identity, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 6, 10, 6);
  row->setSpacing(8);
  row->addWidget(new AppIconView(identity, 20, this), 0, Qt::AlignVCenter);
  auto* column = new QVBoxLayout;
  column->setSpacing(0);
  const QString detail = QString::fromStdString(detailText(identity));
  if (identity.installedName) {
    m_texts.push_back(
        styledLabel(widgets::text(*identity.installedName), TextStyle::callout, this));
    m_texts.push_back(
        styledLabel(detail, TextStyle::caption, this, QFont::Normal, TextTone::secondary));
  } else {
    m_texts.push_back(styledLabel(detail, TextStyle::callout, this));
  }
  for (auto* label : m_texts)
    column->addWidget(label);
  row->addLayout(column);
  // The shown texts are joined with spaces, so a screen reader reads the chip as one item.
  setAccessibleName(texts().join(QLatin1Char(' ')));
}

QStringList AppChip::texts() const {
  QStringList shown;
  for (const auto* label : m_texts)
    shown.push_back(label->text());
  return shown;
}

namespace {
// These repeat the chip's margins (10, 6), icon size (20) and spacing (8) set in the constructor;
// the size methods depend on them matching.
constexpr int kChipPadX = 10, kChipPadY = 6, kChipIcon = 20, kChipGap = 8;
}  // namespace

// The width is the padding, icon and gap plus the widest label; the height is the labels' line
// heights summed, or the icon if taller. For labels 120 and 90 wide, with heights 17 and 14: {20 +
// 20 + 8 + 120, 12 + max(20, 31)} = {168, 43}.
QSize AppChip::sizeHint() const {
  int widest = 0, height = 0;
  for (const auto* label : m_texts) {
    // The bounding width, as the label itself asks: a glyph's overhang can pass its advance.
    const auto metrics = label->fontMetrics();
    widest =
        std::max({widest, metrics.horizontalAdvance(label->text()),
                  metrics.boundingRect(QRect(0, 0, 100000, 1000), Qt::TextSingleLine, label->text())
                      .width()});
    height += label->fontMetrics().height();
  }
  return {2 * kChipPadX + kChipIcon + kChipGap + widest,
          2 * kChipPadY + std::max(kChipIcon, height)};
}

// Leaves 40 px for text at the narrowest. The height is the one-line height, since the flow layout
// asks heightForWidth for the height at the width it gives.
QSize AppChip::minimumSizeHint() const {
  return {2 * kChipPadX + kChipIcon + kChipGap + 40, sizeHint().height()};
}

int AppChip::heightForWidth(int width) const {
  // The room for text is the width less padding, icon and gap, and at least 1. At width 100 that
  // is 100 − 20 − 20 − 8 = 52 px, and each label's height is measured wrapped within it.
  const int room = std::max(1, width - 2 * kChipPadX - kChipIcon - kChipGap);
  int height = 0;
  for (const auto* label : m_texts)
    height += label->fontMetrics()
                  .boundingRect(QRect(0, 0, room, 100000), Qt::TextWordWrap, label->text())
                  .height();
  return 2 * kChipPadY + std::max(kChipIcon, height);
}

void AppChip::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Labels wrap only below the natural width, so at full width each stays on one line, as sizeHint
  // assumes.
  const bool wrap = width() < sizeHint().width();
  for (auto* label : m_texts)
    label->setWordWrap(wrap);
}

void AppChip::paintEvent(QPaintEvent*) {
  // A faint tint of the text colour, so the chip follows light and dark palettes.
  QColor fill = palette().color(QPalette::WindowText);
  fill.setAlphaF(0.06f);
  widgets::paintRoundedFill(*this, fill, 8);
}

ProfileDetailView::ProfileDetailView(ProfilesWindowModel& window, ProfileEntry entry,
                                     const LayoutModel& layout, platform::KeyTranslator& keys,
                                     ProfileDetailTab tab, QWidget* parent)
    : QWidget(parent),
      m_window(window),
      m_entry(std::move(entry)),
      m_layout(layout),
      m_keys(keys),
      m_tab(tab),
      m_layoutAdapter(layout.model(), *this, [this](runtime::ModelField) {
        m_layoutLine->setText(keyboardLayoutLine(m_layout.model().state().current.get()));
      }) {
  setAutoFillBackground(true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(22, 18, 22, 18);
  column->setSpacing(14);
  buildHeader();
  // The header chooses its arrangement by the width it gets, so it must not hold the pane wide.
  auto* headerBox = new QWidget(this);
  headerBox->setLayout(m_header);
  // A minimum of 1 keeps the header's own size hint from setting the pane's minimum width.
  headerBox->setMinimumWidth(1);
  column->addWidget(headerBox);
  // buildAppliesTo appends to this widget's layout, so it needs the column made above and comes
  // after the header.
  buildAppliesTo();
  m_tabContent = new QWidget(this);
  m_tabContent->setObjectName(QStringLiteral("tabContent"));
  m_tabContent->setMinimumHeight(0);
  m_tabContent->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  auto* tabColumn = new QVBoxLayout(m_tabContent);
  tabColumn->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_tabContent, 1);
  // m_tab already equals `tab` here, but setTab still builds the editor because none exists yet.
  fillFromEntry();
  setTab(tab);
  keepRoomForWrappedText(*this);
}

// Both pickers, the segmented buttons and the pop-up, are built here. arrangeHeader later shows
// one of them and places the identity, the picker and the menu button into the two rows.
void ProfileDetailView::buildHeader() {
  m_identity = new QWidget(this);
  auto* identity = new QHBoxLayout(m_identity);
  identity->setContentsMargins(0, 0, 0, 0);
  identity->setSpacing(12);
  identity->addWidget(
      new AppIconView(m_window.identities().lookup(m_entry.profile.app_key), 40, m_identity));
  auto* names = new QVBoxLayout;
  names->setSpacing(2);
  // One line: a name longer than a narrow pane ends in an ellipsis, as in the sidebar.
  m_name = new ElidedLabel(m_identity);
  setTextStyle(*m_name, TextStyle::title2, QFont::Bold);
  m_name->setAccessibleDescription(QStringLiteral("heading"));
  m_layoutLine = styledLabel(keyboardLayoutLine(m_layout.model().state().current.get()),
                             TextStyle::callout, m_identity, QFont::Normal, TextTone::secondary);
  m_layoutLine->setWordWrap(true);
  names->addWidget(m_name);
  names->addWidget(m_layoutLine);
  identity->addLayout(names, 1);

  // The tab picker, as buttons side by side where they fit and as a pop-up where they do not.
  m_segmented = new QWidget(this);
  auto* segments = new QHBoxLayout(m_segmented);
  segments->setContentsMargins(0, 0, 0, 0);
  segments->setSpacing(0);
  m_segments = new QButtonGroup(this);
  m_popup = new QComboBox(this);
  //: Screen reader label for the tab picker
  const QString pickerName = QCoreApplication::translate("ProfileDetailView", "Profile sections");
  m_segmented->setAccessibleName(pickerName);
  m_popup->setAccessibleName(pickerName);
  for (const auto tab : allDetailTabs()) {
    auto* button = new QPushButton(profiles::title(tab), m_segmented);
    button->setCheckable(true);
    segments->addWidget(button);
    // Each button's id is the tab's enum value, so idClicked and setTab's button(id) map straight
    // to tabs.
    m_segments->addButton(button, static_cast<int>(tab));
    m_popup->addItem(profiles::title(tab));
  }
  connect(m_segments, &QButtonGroup::idClicked, this,
          [this](int id) { setTab(static_cast<ProfileDetailTab>(id)); });
  // Popup indexes are cast straight to tabs, so allDetailTabs must list them in enum order from 0.
  // activated fires only on a user's choice, not on setTab's setCurrentIndex.
  connect(m_popup, &QComboBox::activated, this,
          [this](int index) { setTab(static_cast<ProfileDetailTab>(index)); });

  m_menuButton = new QToolButton(this);
  m_menuButton->setText(QStringLiteral("⋯"));
  //: Screen reader label for the profile menu
  m_menuButton->setAccessibleName(
      QCoreApplication::translate("ProfileDetailView", "Profile actions"));
  m_menuButton->setAutoRaise(true);
  m_menuButton->setPopupMode(QToolButton::InstantPopup);
  m_menu = new QMenu(this);
  m_menuButton->setMenu(m_menu);

  m_header = new QVBoxLayout;
  m_header->setSpacing(kHeaderSpacing);
  m_topRow = new QHBoxLayout;
  m_bottomRow = new QHBoxLayout;
  m_header->addLayout(m_topRow);
  m_header->addLayout(m_bottomRow);
  // Width is not yet final here; resizeEvent arranges again once the pane is sized.
  arrangeHeader(width());
}

void ProfileDetailView::buildAppliesTo() {
  auto* block = new QVBoxLayout;
  block->setSpacing(8);
  auto* heading = new QHBoxLayout;
  heading->setSpacing(6);
  //: App Profiles: the apps a profile covers
  auto* appliesTo = styledLabel(QCoreApplication::translate("ProfileDetailView", "Applies to"),
                                TextStyle::callout, this, QFont::DemiBold);
  m_caption = styledLabel({}, TextStyle::callout, this, QFont::Normal, TextTone::secondary);
  m_caption->setWordWrap(true);
  heading->addWidget(appliesTo, 0, Qt::AlignTop);
  heading->addWidget(m_caption, 1, Qt::AlignTop);
  block->addLayout(heading);
  m_chipLayout = new FlowLayout(8, 8);
  block->addLayout(m_chipLayout);
  // layout() is the column set up in the constructor.
  static_cast<QVBoxLayout*>(layout())->addLayout(block);
}

void ProfileDetailView::setEntry(ProfileEntry entry) {
  // The header, menu and chips are refilled; the existing editor receives the new entry instead of
  // being recreated, so its controls remain.
  m_entry = std::move(entry);
  fillFromEntry();
  if (m_quickKeys)
    m_quickKeys->setEntry(m_entry);
  if (m_gestures)
    m_gestures->setEntry(m_entry);
  if (m_pen)
    m_pen->setEntry(m_entry);
}

void ProfileDetailView::showTabContent() {
  // Old editors are hidden at once and deleted only once control returns to the event loop, so the
  // new one replaces them on screen immediately.
  for (QWidget* old : {static_cast<QWidget*>(m_quickKeys), static_cast<QWidget*>(m_gestures),
                       static_cast<QWidget*>(m_pen)})
    if (old) {
      old->hide();
      old->deleteLater();
    }
  m_quickKeys = nullptr;
  m_gestures = nullptr;
  m_pen = nullptr;
  const auto& writer = m_window.writer();
  QWidget* content = nullptr;
  switch (m_tab) {
    case ProfileDetailTab::quickKeys:
      content = m_quickKeys = new QuickKeysTab(writer, m_layout, m_keys, m_entry, m_tabContent);
      break;
    case ProfileDetailTab::gestures:
      content = m_gestures = new GesturesTab(writer, m_keys, m_entry, m_tabContent);
      break;
    case ProfileDetailTab::pen:
      content = m_pen = new PenTab(writer, m_keys, m_entry, m_tabContent);
      break;
  }
  // m_tabContent holds the editor in its margin-free column.
  m_tabContent->layout()->addWidget(content);
}

void ProfileDetailView::fillFromEntry() {
  m_name->setText(m_window.displayName(m_entry.profile));
  m_caption->setText(originCaption(m_entry.origin));
  fillMenu();
  fillChips();
}

void ProfileDetailView::fillMenu() {
  // Cleared first, so refilling after setEntry adds no duplicate items.
  m_menu->clear();
  //: App Profiles menu
  m_menu->addAction(QCoreApplication::translate("ProfileDetailView", "Rename…"), this,
                    [this] { startRename(); });
  // Built-in entries offer only Rename. Others add Reset to Built-in when a preset exists,
  // otherwise Delete.
  if (m_entry.origin == ProfileOrigin::builtIn)
    return;
  m_menu->addSeparator();
  const QString remove = m_entry.hasPreset
                             //: App Profiles menu: drop the user's edits, the preset applies again
                             ? QCoreApplication::translate("ProfilesView", "Reset to Built-in")
                             //: App Profiles menu: delete the user's profile
                             : QCoreApplication::translate("ProfilesView", "Delete");
  // The lambda reads m_entry when triggered, so it acts on the latest entry handed in by setEntry.
  m_menu->addAction(remove, this, [this] { m_window.askToRemove(m_entry); });
}

void ProfileDetailView::fillChips() {
  // Old chips leave the flow layout now and are deleted once control returns to the event loop.
  for (auto* chip : m_chips) {
    m_chipLayout->removeWidget(chip);
    chip->deleteLater();
  }
  m_chips.clear();
  // The app key comes first, then each alias in order; a repeated key gets its own chip.
  std::vector<std::string> keys{m_entry.profile.app_key};
  if (m_entry.profile.aliases)
    keys.insert(keys.end(), m_entry.profile.aliases->begin(), m_entry.profile.aliases->end());
  for (const auto& key : keys) {
    auto* chip = new AppChip(m_window.identities().lookup(key), this);
    m_chipLayout->addWidget(chip);
    m_chips.push_back(chip);
  }
}

void ProfileDetailView::setTab(ProfileDetailTab tab) {
  // Also true when no editor exists, which the constructor's first call depends on.
  const bool changed = tab != m_tab || !(m_quickKeys || m_gestures || m_pen);
  m_tab = tab;
  if (changed)
    showTabContent();
  // Both pickers are updated on every call, so whichever one was used, the other shows the same
  // tab.
  m_segments->button(static_cast<int>(tab))->setChecked(true);
  m_popup->setCurrentIndex(static_cast<int>(tab));
}

void ProfileDetailView::startRename() {
  // Only one rename alert at a time; a second request while it is up does nothing.
  if (m_rename)
    return;
  m_rename = new QDialog(this);
  m_rename->setAutoFillBackground(true);
  // Wide enough for its title in the window's title bar and for a long name.
  m_rename->setMinimumWidth(360);
  //: Rename alert title
  m_rename->setWindowTitle(QCoreApplication::translate("ProfileDetailView", "Rename Profile"));
  auto* form = new QFormLayout(m_rename);
  auto* field = new QLineEdit(QString::fromStdString(m_entry.profile.name), m_rename);
  field->setObjectName(QStringLiteral("name"));
  //: Rename field
  form->addRow(QCoreApplication::translate("ProfileDetailView", "Name"), field);
  auto* buttons = new QDialogButtonBox(m_rename);
  //: Rename alert button
  auto* rename = buttons->addButton(QCoreApplication::translate("ProfileDetailView", "Rename"),
                                    QDialogButtonBox::AcceptRole);
  rename->setDefault(true);
  //: Alert button
  buttons->addButton(QCoreApplication::translate("ProfilesView", "Cancel"),
                     QDialogButtonBox::RejectRole);
  form->addRow(buttons);
  connect(buttons, &QDialogButtonBox::accepted, m_rename, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, m_rename, &QDialog::reject);
  connect(m_rename, &QDialog::finished, this, [this, field](int result) {
    // The text is read while the field still exists; the dialog and its field are deleted
    // afterwards.
    const QString text = field->text();
    m_rename->deleteLater();
    m_rename = nullptr;
    // The window may make a new pane for the renamed entry: nothing of this one is used after.
    if (result == QDialog::Accepted)
      m_window.rename(m_entry, text);
  });
  m_rename->open();
}

void ProfileDetailView::arrangeHeader(int width) {
  // 44 is the column's left and right margins (22 + 22).
  const int inner = width - 44;
  // The identity keeps its full width: its lines unwrapped.
  const int identity =
      40 + 12 +
      std::max(m_name->sizeHint().width(),
               m_layoutLine->fontMetrics().horizontalAdvance(m_layoutLine->text()));
  const int segmented = m_segmented->sizeHint().width();
  const int menu = m_menuButton->sizeHint().width();
  // Example: at width 700, inner is 656; with identity 300, segmented 250 and menu 30, the sum 300
  // + 12 + 250 + 12 + 30 = 604 fits on one row. At width 600 (inner 556) it does not, and the
  // segmented picker goes on a second row, since 250 ≤ 556.
  const bool oneRow = identity + kHeaderSpacing + segmented + kHeaderSpacing + menu <= inner;
  const bool segmentedFits = oneRow || segmented <= inner;
  // On one row the identity keeps its full width; on two it may wrap its lines.
  m_identity->setMinimumWidth(oneRow ? identity : 0);
  // The minimum width above is still set on every call; the rows are rebuilt only when the choice
  // changes, not on every resize.
  if (m_topRow->count() > 0 && oneRow == m_oneRow && segmentedFits == m_segmentedShown)
    return;
  m_oneRow = oneRow;
  m_segmentedShown = segmentedFits;
  empty(*m_topRow);
  empty(*m_bottomRow);
  // The pop-up takes the picker's place only when even a row of its own is too narrow for the
  // buttons.
  QWidget* picker = segmentedFits ? m_segmented : static_cast<QWidget*>(m_popup);
  m_segmented->setVisible(segmentedFits);
  m_popup->setVisible(!segmentedFits);
  m_topRow->setSpacing(kHeaderSpacing);
  m_topRow->addWidget(m_identity, 0);
  if (oneRow) {
    m_topRow->addStretch(1);
    m_topRow->addSpacing(kHeaderSpacing);
    m_topRow->addWidget(picker, 0, Qt::AlignVCenter);
    m_topRow->addWidget(m_menuButton, 0, Qt::AlignVCenter);
  } else {
    // On two rows the menu button stays at the top right, and the picker starts the second row at
    // the left.
    m_topRow->addStretch(1);
    m_topRow->addSpacing(8);
    m_topRow->addWidget(m_menuButton, 0, Qt::AlignVCenter);
    m_bottomRow->addWidget(picker, 0);
    m_bottomRow->addStretch(1);
  }
}

void ProfileDetailView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrangeHeader(width());
}

void ProfileDetailView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
    // A new font or palette changes every measure arrangeHeader uses, so the labels are restyled
    // and the top row's cached sizes dropped before measuring again.
    restyle(*this);
    m_topRow->invalidate();
    arrangeHeader(width());
  }
}

}  // namespace qel::host::profiles
