/*
 * Draws the App Profiles window from its models and sends every user action to
 * ProfilesWindowModel. Four ModelAdapters call back on model changes. Library changes refresh the
 * tablets list or refill the rows and detail pane, front-app changes refill the rows, selection
 * changes move the list's current row and the pane, and window changes show alerts or toggle the
 * sidebar. A user action changes a model, and that change comes back through an adapter.
 * m_fillingRows stops the list's own current-item signal from turning a programmatic change into a
 * new selection. The first show asks the model for the initial selection.
 */
#include "profiles/widgets/ProfilesView.hpp"

#include <QCoreApplication>
#include <QFrame>
#include <QPainter>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include <qel/constants.hpp>

#include "profiles/widgets/AppIconView.hpp"
#include "profiles/widgets/FormControls.hpp"
#include "profiles/widgets/StyledText.hpp"
#include "profiles/widgets/WrappedTextRoom.hpp"

namespace qel::host::profiles {
namespace {

using widgets::TextStyle;

// The item data role that holds each entry's key. Selection, the context menu, row() and rowKeys()
// all read the key from here.
constexpr int kKeyRole = Qt::UserRole;

// Draws two 3.5-wide round-capped strokes from 6 to 26, crossing at the pixmap's centre (16, 16),
// on a transparent 32 by 32 pixmap.
QIcon plusIcon(const QColor& colour) {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(colour, 3.5, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(16, 6), QPointF(16, 26));
  painter.drawLine(QPointF(6, 16), QPointF(26, 16));
  return QIcon(pixmap);
}

QMessageBox::ButtonRole buttonRole(AlertButton::Role role) {
  switch (role) {
    case AlertButton::Role::destructive:
      return QMessageBox::DestructiveRole;
    case AlertButton::Role::cancel:
      return QMessageBox::RejectRole;
    case AlertButton::Role::standard:
      return QMessageBox::AcceptRole;
  }
  // Reached only for a value outside the enum's three cases; such a button is treated as a plain
  // accept.
  return QMessageBox::AcceptRole;
}

}  // namespace

ProfilesView::ProfilesView(ProfilesWindowModel& model, const FrontAppTracker& frontApp,
                           const LayoutModel& layout, platform::KeyTranslator& keys,
                           ProfileDetailTab startingTab, QWidget* parent)
    : QMainWindow(parent),
      m_model(model),
      m_frontApp(frontApp),
      m_layout(layout),
      m_keys(keys),
      m_startingTab(startingTab),
      m_libraryAdapter(model.library().model(), *this,
                       [this](runtime::ModelField field) {
                         // A change to the tablets field only rebuilds the summary. Any other
                         // library field refills the rows and the detail pane.
                         if (field == runtime::modelField<&ProfileLibrary::State::tablets>) {
                           m_tablets->setTablets(m_model.library().model().state().tablets);
                           return;
                         }
                         fillRows();
                         showDetail();
                       }),
      m_frontAdapter(frontApp.model(), *this, [this](runtime::ModelField) { fillRows(); }),
      m_selectionAdapter(model.selection().model(), *this,
                         [this](runtime::ModelField) {
                           followSelection();
                           showDetail();
                         }),
      m_windowAdapter(model.model(), *this, [this](runtime::ModelField field) {
        // Any window-model field other than the alert is treated as a change to sidebar
        // visibility.
        if (field == runtime::modelField<&ProfilesWindowModel::State::alert>)
          showAlert();
        else
          m_sidebar->setVisible(m_model.model().state().sidebarVisible);
      }) {
  setAutoFillBackground(true);
  m_split = new QSplitter(Qt::Horizontal, this);
  // Dragging the splitter stops at the sidebar's 220 and the pane's 360 minimum widths instead of
  // collapsing either side.
  m_split->setChildrenCollapsible(false);
  m_split->addWidget(makeSidebar());
  m_pane = new QStackedWidget(m_split);
  m_pane->setMinimumWidth(360);
  m_placeholder = makePlaceholder();
  m_pane->addWidget(m_placeholder);
  m_split->addWidget(m_pane);
  // On resize only the pane grows or shrinks; the sidebar keeps its width.
  m_split->setStretchFactor(0, 0);
  m_split->setStretchFactor(1, 1);
  // 250 + 870 = 1120, the default width that ProfilesWindows asks fitToScreen for.
  m_split->setSizes({250, 870});
  setCentralWidget(m_split);
  makeToolbar();
  // Does once what the adapters do on later changes, so the window starts in step with its models.
  m_tablets->setTablets(m_model.library().model().state().tablets);
  fillRows();
  showDetail();
}

ProfilesView::~ProfilesView() {
  // The alert's buttons call the model; none may run while the view goes.
  if (m_alertBox)
    m_alertBox->disconnect(this);
}

QWidget* ProfilesView::makeSidebar() {
  m_sidebar = new QWidget(this);
  m_sidebar->setMinimumWidth(220);
  m_sidebar->setMaximumWidth(340);
  auto* column = new QVBoxLayout(m_sidebar);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  //: App Profiles sidebar section
  auto* section = styledLabel(QCoreApplication::translate("ProfilesView", "Apps"),
                              TextStyle::caption, m_sidebar, QFont::DemiBold, TextTone::secondary);
  section->setContentsMargins(12, 10, 12, 4);
  column->addWidget(section);
  m_list = new QListWidget(m_sidebar);
  m_list->setFrameShape(QFrame::NoFrame);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setContextMenuPolicy(Qt::CustomContextMenu);
  m_list->setMinimumHeight(0);
  m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  column->addWidget(m_list, 1);
  // Ignores changes made while rows are filled or followed, and a null item after the list is
  // cleared, so only a user's choice reaches the selection model.
  connect(m_list, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
    if (m_fillingRows || !item)
      return;
    m_model.selection().select(item->data(kKeyRole).toString().toStdString());
  });
  connect(m_list, &QListWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    auto* item = m_list->itemAt(at);
    if (!item)
      return;
    const auto entry = m_model.library().entry(item->data(kKeyRole).toString().toStdString());
    // A key that no longer resolves to an entry gets no menu.
    if (!entry)
      return;
    // rowMenu's result belongs to the caller; the unique_ptr deletes the menu once exec returns.
    std::unique_ptr<QMenu> menu(rowMenu(*entry));
    menu->exec(m_list->viewport()->mapToGlobal(at));
  });

  auto* block = new QWidget(m_sidebar);
  auto* blockColumn = new QVBoxLayout(block);
  blockColumn->setContentsMargins(12, 12, 12, 12 + 24);
  blockColumn->setSpacing(10);
  //: App Profiles: make a profile for another app
  m_newProfile = new WrappingToolButton(block);
  m_newProfile->setText(QCoreApplication::translate("ProfilesView", "New Profile for an App…"));
  m_newProfile->setAutoRaise(true);
  m_newProfile->setIcon(plusIcon(palette().color(QPalette::Highlight)));
  connect(m_newProfile, &QToolButton::clicked, this, [this] { m_model.newProfile(); });
  // Leading alignment keeps the button at its natural width at the reading start edge instead of
  // stretching it across the block.
  blockColumn->addWidget(m_newProfile, 0, Qt::AlignLeading);
  auto* divider = new QFrame(block);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Sunken);
  blockColumn->addWidget(divider);
  m_tablets = new TabletsSummary(block);
  blockColumn->addWidget(m_tablets);
  column->addWidget(block);
  keepRoomForWrappedText(*m_sidebar);
  return m_sidebar;
}

QWidget* ProfilesView::makePlaceholder() {
  auto* page = new QWidget(m_pane);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(40, 40, 40, 40);
  column->setSpacing(10);
  // The stretches above and below centre the icon, title and text vertically.
  column->addStretch(1);
  auto* icon =
      new AppIconView(m_model.identities().lookup(constants::every_other_app_key()), 44, page);
  column->addWidget(icon, 0, Qt::AlignHCenter);
  //: App Profiles: nothing selected
  auto* title = styledLabel(QCoreApplication::translate("ProfilesView", "Choose an App"),
                            TextStyle::title2, page, QFont::Bold);
  title->setAlignment(Qt::AlignCenter);
  column->addWidget(title);
  //: App Profiles: nothing selected
  auto* description = styledLabel(
      QCoreApplication::translate("ProfilesView",
                                  "Each app gets its own Quick Keys, gestures and pen settings. "
                                  "They switch when the app comes to the front."),
      TextStyle::body, page, QFont::Normal, TextTone::secondary);
  description->setAlignment(Qt::AlignCenter);
  description->setWordWrap(true);
  column->addWidget(description);
  column->addStretch(1);
  keepRoomForWrappedText(*page);
  return page;
}

void ProfilesView::makeToolbar() {
  auto* toolbar = addToolBar(QStringLiteral("App Profiles"));
  toolbar->setObjectName(QStringLiteral("toolbar"));
  toolbar->setMovable(false);
  toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  //: App Profiles sidebar section
  m_sidebarToggle = toolbar->addAction(QCoreApplication::translate("ProfilesView", "Apps"));
  m_sidebarToggle->setCheckable(true);
  // The toggle starts from the model's state. Toggling it only asks the model, and the model's
  // change then comes back through m_windowAdapter.
  m_sidebarToggle->setChecked(m_model.model().state().sidebarVisible);
  connect(m_sidebarToggle, &QAction::toggled, this,
          [this](bool on) { m_model.setSidebarVisible(on); });
  // The expanding spacer pushes Import and Export to the trailing end of the toolbar.
  auto* spacer = new QWidget(toolbar);
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  toolbar->addWidget(spacer);
  //: App Profiles toolbar: import a .qelprofile
  m_import = toolbar->addAction(QCoreApplication::translate("ProfilesView", "Import…"));
  //: Tooltip
  m_import->setToolTip(
      QCoreApplication::translate("ProfilesView", "Import a profile file (.qelprofile)"));
  connect(m_import, &QAction::triggered, this, [this] { m_model.importProfile(); });
  //: App Profiles toolbar: export a .qelprofile
  m_export = toolbar->addAction(QCoreApplication::translate("ProfilesView", "Export…"));
  //: Tooltip
  m_export->setToolTip(QCoreApplication::translate(
      "ProfilesView", "Save the selected profile as a file (.qelprofile)"));
  // Does nothing without a selection. showDetail also disables the action in that case.
  connect(m_export, &QAction::triggered, this, [this] {
    if (const auto entry = m_model.selectedEntry())
      m_model.exportProfile(*entry);
  });
}

QMenu* ProfilesView::rowMenu(const ProfileEntry& entry) {
  // The lambdas capture the entry by value, so the menu acts on the entry as it was when the menu
  // was made.
  auto* menu = new QMenu(this);
  //: App Profiles menu
  menu->addAction(QCoreApplication::translate("ProfilesView", "Duplicate for Another App…"), this,
                  [this, entry] { m_model.duplicate(entry); });
  //: App Profiles menu
  menu->addAction(QCoreApplication::translate("ProfilesView", "Export…"), this,
                  [this, entry] { m_model.exportProfile(entry); });
  // Built-in profiles get no remove action. Other profiles offer Reset when they have a preset and
  // Delete when they do not; both go through askToRemove.
  if (entry.origin != ProfileOrigin::builtIn) {
    menu->addSeparator();
    const QString remove =
        entry.hasPreset
            //: App Profiles menu: drop the user's edits, the preset applies again
            ? QCoreApplication::translate("ProfilesView", "Reset to Built-in")
            //: App Profiles menu: delete the user's profile
            : QCoreApplication::translate("ProfilesView", "Delete");
    menu->addAction(remove, this, [this, entry] { m_model.askToRemove(entry); });
  }
  return menu;
}

void ProfilesView::fillRows() {
  // The guard stays set while clear() and the new items move the current item, so the
  // currentItemChanged handler ignores those moves.
  m_fillingRows = true;
  m_list->clear();
  // Only the entry whose key equals the front key gets the Front marker.
  const auto front = m_model.frontKey();
  for (const auto& entry : m_model.library().model().state().entries) {
    const std::string key = entry.key();
    auto* item = new QListWidgetItem(m_list);
    item->setData(kKeyRole, QString::fromStdString(key));
    auto* row = new ProfileRow(m_model.identities().lookup(entry.profile.app_key),
                               m_model.displayName(entry.profile), entry.origin, front == key,
                               m_list->viewport());
    // As narrow as the row may be: the list makes every row as wide as itself.
    item->setSizeHint({row->minimumSizeHint().width(), row->sizeHint().height()});
    m_list->setItemWidget(item, row);
  }
  m_fillingRows = false;
  // clear() dropped the current row, so the row of the model's selection is made current again.
  followSelection();
}

void ProfilesView::followSelection() {
  // Guarded like fillRows, so making a row current here does not call select() again.
  m_fillingRows = true;
  const auto& id = m_model.selection().id();
  // Through the view, which then knows that no row is current on purpose: a list without a
  // current row makes its first row current when it gets the focus back (after an alert), which
  // would select another application instead of the one just deleted.
  m_list->setCurrentIndex(QModelIndex());
  m_list->clearSelection();
  // With no selected id, or an id that has no row (such as a profile just deleted), no row is
  // current.
  for (int i = 0; id && i < m_list->count(); ++i)
    if (m_list->item(i)->data(kKeyRole).toString().toStdString() == *id) {
      m_list->setCurrentRow(i);
      m_list->scrollToItem(m_list->item(i));
      break;
    }
  m_fillingRows = false;
}

void ProfilesView::showDetail() {
  const auto entry = m_model.selectedEntry();
  m_export->setEnabled(entry.has_value());
  if (!entry) {
    if (m_detail) {
      m_pane->removeWidget(m_detail);
      m_detail->deleteLater();
      m_detail = nullptr;
    }
    m_pane->setCurrentWidget(m_placeholder);
    return;
  }
  // For the same profile, the existing pane is kept and given the new entry instead of being
  // rebuilt.
  if (m_detail && m_detail->entry().key() == entry->key()) {
    m_detail->setEntry(*entry);
    return;
  }
  if (m_detail) {
    // Taken out of the stack first, so the stack stops showing it before the deferred deletion.
    m_pane->removeWidget(m_detail);
    m_detail->deleteLater();
  }
  // A newly chosen profile opens on m_startingTab.
  m_detail = new ProfileDetailView(m_model, *entry, m_layout, m_keys, m_startingTab, m_pane);
  m_pane->addWidget(m_detail);
  m_pane->setCurrentWidget(m_detail);
}

void ProfilesView::showAlert() {
  const auto& alert = m_model.model().state().alert;
  // A box still open for an alert that has gone, or has been replaced by one with another id, is
  // closed. It is disconnected first, because closing it emits finished, and that would otherwise
  // respond to or dismiss the alert.
  if (m_alertBox && (!alert || alert->id != m_alertId)) {
    m_alertBox->disconnect(this);
    m_alertBox->close();
    m_alertBox->deleteLater();
    m_alertBox = nullptr;
  }
  // Nothing to do when there is no alert, or when the box for this same alert is already up.
  if (!alert || m_alertBox)
    return;
  m_alertId = alert->id;
  m_alertBox = new QMessageBox(this);
  m_alertBox->setWindowTitle(QStringLiteral("Qelhost"));
  // Window-modal and shown with open(): the call returns at once and blocks only this window.
  m_alertBox->setWindowModality(Qt::WindowModal);
  m_alertBox->setAutoFillBackground(true);
  m_alertBox->setText(alert->title);
  m_alertBox->setInformativeText(alert->message);
  m_alertBox->setTextFormat(Qt::PlainText);
  std::vector<QPushButton*> made;
  QPushButton* safe = nullptr;
  // The safe choice goes to the last standard button, or else the first cancel button. For
  // [destructive, cancel], Cancel is safe; for [cancel, standard], the standard button is. With
  // several cancel buttons, Escape goes to the last one.
  for (const auto& button : alert->buttons) {
    made.push_back(m_alertBox->addButton(button.title, buttonRole(button.role)));
    if (button.role == AlertButton::Role::cancel) {
      m_alertBox->setEscapeButton(made.back());
      safe = safe ? safe : made.back();
    }
    if (button.role == AlertButton::Role::standard)
      safe = made.back();
  }
  // Return presses the safe button: the plain one, else Cancel; never the destructive one.
  if (safe)
    m_alertBox->setDefaultButton(safe);
  // With auto-default off on every other button, a focused destructive button still does not take
  // Return.
  for (auto* button : made)
    button->setAutoDefault(button == safe);
  // A box closes itself before the pressed button is reported: the button is read from the box.
  connect(m_alertBox, &QMessageBox::finished, this, [this, id = alert->id, made] {
    const auto pressed =
        std::ranges::find(made, static_cast<QPushButton*>(m_alertBox->clickedButton()));
    if (pressed != made.end()) {
      m_model.respond(id, static_cast<std::size_t>(pressed - made.begin()));
      return;
    }
    // Closed without a button (the window's close control): the alert is gone all the same.
    const auto& shown = m_model.model().state().alert;
    // Dismisses only if the model still shows this alert, so a newer alert is left alone.
    if (shown && shown->id == id)
      m_model.dismissAlert();
  });
  m_alertBox->open();
}

// A linear search by key; returns nullptr for a key that has no row.
ProfileRow* ProfilesView::row(const std::string& key) const {
  for (int i = 0; i < m_list->count(); ++i)
    if (m_list->item(i)->data(kKeyRole).toString().toStdString() == key)
      return static_cast<ProfileRow*>(m_list->itemWidget(m_list->item(i)));
  return nullptr;
}

// The keys in the list's display order.
std::vector<std::string> ProfilesView::rowKeys() const {
  std::vector<std::string> keys;
  for (int i = 0; i < m_list->count(); ++i)
    keys.push_back(m_list->item(i)->data(kKeyRole).toString().toStdString());
  return keys;
}

bool ProfilesView::showsPlaceholder() const {
  return m_pane->currentWidget() == m_placeholder;
}

QWidget& ProfilesView::detailPane() {
  return *m_pane;
}

void ProfilesView::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Later shows keep whatever is selected; only the first show asks the model to choose.
  if (m_shownOnce)
    return;
  m_shownOnce = true;
  m_model.chooseInitialSelection();
}

void ProfilesView::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
    // The rows and their size hints were built with the old font and palette, so they are rebuilt
    // after restyling.
    restyle(*this);
    fillRows();
  }
}

}  // namespace qel::host::profiles
