/*
 * Builds the menu window's single column of sections and keeps it in step with two models: the
 * server's published state and the permission monitor. The constructor lays out every widget once,
 * then both subscriptions call refresh, which copies the server state, hands it to each section,
 * rebuilds the permission rows and fits the height. restyle runs on font and palette changes and
 * re-derives fonts and colours from this widget's own font and palette. Both paths end in
 * fitHeight, which sizes the view at once and queues a single second pass for after the sections'
 * layouts settle.
 */
#include "ui/widgets/MenuBarView.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

#include "ui/widgets/MenuBarTexts.hpp"
#include "widgets/Fonts.hpp"
#include "widgets/Look.hpp"
#include "widgets/Painting.hpp"
#include "widgets/StatusSymbols.hpp"
#include "widgets/Texts.hpp"

namespace qel::host::ui {
namespace {

// A plain horizontal rule in the palette's Mid role, placed between sections.
QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  line->setForegroundRole(QPalette::Mid);
  return line;
}

// The box of missing permissions: red at a tenth over the window.
class AttentionBox final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // Rounded corners of radius 8 and no border. The rows and button inside paint over this fill.
  void paintEvent(QPaintEvent*) override {
    widgets::paintRoundedFill(*this, widgets::accentRed(0.10), 8);
  }
};

}  // namespace

// m_monitorAdapter is built in the initialiser list. The server subscription is made only at the
// end of the body, once every widget refresh touches exists.
MenuBarView::MenuBarView(MenuBarServer& server, PermissionMonitor& monitor, Actions actions,
                         QWidget* parent)
    : QWidget(parent),
      m_server(server),
      m_monitor(monitor),
      m_actions(std::move(actions)),
      m_monitorAdapter(monitor.published(), *this, [this](runtime::ModelField) { refresh(); }) {
  // The scroll area's viewport in MenuBarWindow does not fill its background, so the window colour
  // comes from this view.
  setAutoFillBackground(true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 14, 14, 14);
  column->setSpacing(14);

  m_header = new MenuBarHeader(server, this);
  column->addWidget(m_header);
  column->addWidget(divider(this));

  // rebuildPermissionRows inserts its rows from index 0 of this layout, so the setup button added
  // here always stays last.
  m_permissionBox = new AttentionBox(this);
  auto* permissions = new QVBoxLayout(m_permissionBox);
  permissions->setContentsMargins(10, 10, 10, 10);
  permissions->setSpacing(8);
  //: Menu bar: opens the setup checklist
  m_permissionsSetup = new QPushButton(
      QCoreApplication::translate("MenuBarView", "Set Up Qelhost…"), m_permissionBox);
  widgets::makeLinkButton(*m_permissionsSetup);
  widgets::setButtonStyle(*m_permissionsSetup, widgets::TextStyle::footnote);
  QObject::connect(m_permissionsSetup, &QPushButton::clicked, [this] { m_actions.showSetup(); });
  permissions->addWidget(m_permissionsSetup, 0, Qt::AlignLeading);
  column->addWidget(m_permissionBox);

  // Visible only while the state carries a pairing code (see refresh).
  m_pairingBox = new QWidget(this);
  auto* pairing = new QVBoxLayout(m_pairingBox);
  pairing->setContentsMargins(0, 0, 0, 0);
  pairing->setSpacing(4);
  auto* pairingTitle =
      new widgets::StyledLabel(widgets::TextStyle::footnote, QFont::Normal, true, m_pairingBox);
  pairingTitle->setText(QCoreApplication::translate("MenuBarView", "Pairing code"));
  pairing->addWidget(pairingTitle);
  m_code = new QLabel(m_pairingBox);
  m_code->setTextFormat(Qt::PlainText);
  m_code->setAlignment(Qt::AlignCenter);
  // Selectable so the code can be copied.
  m_code->setTextInteractionFlags(Qt::TextSelectableByMouse);
  pairing->addWidget(m_code);
  auto* pairingHint =
      new widgets::StyledLabel(widgets::TextStyle::caption, QFont::Normal, true, m_pairingBox);
  pairingHint->setText(
      QCoreApplication::translate("MenuBarView", "Enter this code on your device."));
  pairing->addWidget(pairingHint);
  column->addWidget(m_pairingBox);

  // The sign and the text are shown and hidden together in refresh. The text takes the row's
  // stretch and wraps.
  auto* errorRow = new QHBoxLayout;
  errorRow->setSpacing(6);
  auto* sign = new widgets::WarningSign(this);
  sign->setFixedSize(14, 14);
  errorRow->addWidget(sign, 0, Qt::AlignTop);
  m_error = new widgets::StyledLabel(widgets::TextStyle::footnote, QFont::Normal, false, this);
  m_error->setTint(widgets::systemOrange());
  m_error->setWordWrap(true);
  errorRow->addWidget(m_error, 1);
  column->addLayout(errorRow);

  m_sources = new MenuBarSources(server, this);
  column->addWidget(m_sources);
  column->addWidget(divider(this));
  m_settings = new MenuBarSettings(
      server, [this] { m_actions.showProfiles(); }, [this] { m_actions.showSetup(); }, this);
  column->addWidget(m_settings);
  column->addWidget(divider(this));

  auto* footer = new QHBoxLayout;
  // With stretch 1 the label takes the room the buttons leave and elides within it.
  m_displays = new ElidedLabel(this);
  footer->addWidget(m_displays, 1);
  m_settingsButton = new QPushButton(QCoreApplication::translate("MenuBarView", "Settings…"), this);
  m_quitButton = new QPushButton(QCoreApplication::translate("MenuBarView", "Quit"), this);
  footer->addWidget(m_settingsButton);
  footer->addWidget(m_quitButton);
  column->addLayout(footer);
  QObject::connect(m_settingsButton, &QPushButton::clicked, [this] { m_actions.openSettings(); });
  QObject::connect(m_quitButton, &QPushButton::clicked, [this] { m_actions.quit(); });
  // Command-comma and command-Q, with the desktop's primary modifier.
  auto* settingsKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), this);
  // click() emits clicked, so the shortcut runs the same action as the button.
  QObject::connect(settingsKey, &QShortcut::activated, m_settingsButton, &QPushButton::click);
  auto* quitKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
  QObject::connect(quitKey, &QShortcut::activated, m_quitButton, &QPushButton::click);

  // Set only here. refresh, called just below, relies on it.
  m_errorSign = sign;
  m_serverSubscription = server.published().subscribe([this](runtime::ModelField) { refresh(); });
  // Fonts first, so the first refresh measures the texts in their final fonts.
  restyle();
  refresh();
}

// Finds rows by type among the box's direct children, which skips the setup button. The rows come
// in creation order, which is the order of status.missing().
std::vector<PermissionRow*> MenuBarView::permissionRows() const {
  std::vector<PermissionRow*> rows;
  for (auto* child : m_permissionBox->children())
    if (auto* row = dynamic_cast<PermissionRow*>(child))
      rows.push_back(row);
  return rows;
}

// This reads the widget's own visibility, so it reports what refresh last showed. isHidden works
// before the window is shown, unlike isVisible.
std::optional<QString> MenuBarView::pairingCode() const {
  if (m_pairingBox->isHidden())
    return std::nullopt;
  return m_code->text();
}

std::optional<QString> MenuBarView::errorText() const {
  if (m_error->isHidden())
    return std::nullopt;
  return m_error->text();
}

// The whole text, not the elided one on screen.
QString MenuBarView::displaysText() const {
  return m_displays->fullText();
}

// The layout's height at this width, including labels that wrap.
int MenuBarView::heightForWidth(int width) const {
  return layout()->totalHeightForWidth(width);
}

void MenuBarView::showEvent(QShowEvent* event) {
  // Fresh whenever the user looks.
  m_monitor.refresh();
  m_server.refreshPermissionState();
  // The base handler runs after both refresh requests.
  QWidget::showEvent(event);
}

// Fonts and colours are derived from this widget's font and palette, so either change needs a
// restyle and a new fit.
void MenuBarView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
    restyle();
  }
}

void MenuBarView::refresh() {
  // A copy: what the sections do may reach the server and change what it publishes.
  const auto state = m_server.published().state();
  // The derived state feeds the sources section and the displays line. The other sections read the
  // raw state.
  const auto derived = menuBarState(state);
  m_header->present(state);
  // The rows are rebuilt on every change of either model, not only on permission changes.
  rebuildPermissionRows(m_monitor.status());
  m_pairingBox->setVisible(state.pairingCode.has_value());
  // Without a code the label is emptied as well as hidden.
  m_code->setText(widgets::text(state.pairingCode.value_or("")));
  m_error->setVisible(state.lastError.has_value());
  m_errorSign->setVisible(state.lastError.has_value());
  m_error->setText(widgets::text(state.lastError.value_or("")));
  m_sources->present(derived);
  m_settings->present(state);
  m_displays->setFullText(displaysLine(derived.displayNames));
  fitHeight();
}

// Scales the width with the font. For example, text at twice the body pixel size gives 600, and
// smaller text stays at 300. The multiplication comes before the integer division, so the result
// is truncated only once.
int MenuBarView::menuWidth() const {
  return std::max(kMenuBarWidth,
                  kMenuBarWidth * QFontInfo(font()).pixelSize() / widgets::kBodyPixelSize);
}

// The width is fixed first, so the height is computed for that width. activate applies the layout
// now instead of on a later event. m_fitPending keeps to one queued pass however many fits happen
// before the event loop runs.
void MenuBarView::fitHeight() {
  setFixedWidth(menuWidth());
  layout()->activate();
  setFixedHeight(heightForWidth(menuWidth()));
  // Once more when the sections' own layouts have settled: their new texts and fonts wait in the
  // event queue, and only then does a tile's title wrap onto its second line.
  if (!m_fitPending) {
    m_fitPending = true;
    QMetaObject::invokeMethod(
        this, [this] { fitSettledHeight(); }, Qt::QueuedConnection);
  }
}

// The flag is cleared first, so a fit made during this pass can queue another. A null receiver
// delivers pending layout requests for every object now.
void MenuBarView::fitSettledHeight() {
  m_fitPending = false;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  // The sizes the layouts keep of each widget, asked for again.
  for (auto* child : findChildren<QWidget*>())
    child->updateGeometry();
  layout()->activate();
  setFixedHeight(heightForWidth(menuWidth()));
}

// Deleting a row also removes it from the box's layout.
void MenuBarView::rebuildPermissionRows(const SetupStatus& status) {
  for (auto* row : permissionRows())
    delete row;
  const auto missing = status.missing();
  m_permissionBox->setVisible(!missing.empty());
  // This is the QVBoxLayout made for the box in the constructor.
  auto* box = static_cast<QVBoxLayout*>(m_permissionBox->layout());
  int at = 0;
  for (auto item : missing) {
    auto* row = new PermissionRow(item, status, m_monitor, m_permissionBox);
    const auto name = rawValue(item);
    // Each row is named by its item's raw value, so it can be found by name.
    row->setObjectName(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    box->insertWidget(at++, row);
    // Shown now, not once the event loop comes round: the height fitted next counts it.
    row->show();
  }
  // New rows pick up the current fonts. This is skipped when there are no rows.
  if (!missing.empty())
    widgets::restyleLabels(*m_permissionBox);
}

// Each section gets this view as the source of its font and palette.
void MenuBarView::restyle() {
  widgets::restyleLabels(*this);
  m_header->restyle(*this);
  m_sources->restyle(*this);
  m_settings->restyle(*this);
  tintLinkButton(*m_permissionsSetup, *this);
  QFont code = font();
  // 28 px at the body size, scaled like the width: text at twice the body size gives 56. There is
  // no lower bound, so smaller text shrinks the code.
  code.setPixelSize(28 * QFontInfo(font()).pixelSize() / widgets::kBodyPixelSize);
  code.setBold(true);
  code.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
  code.setStyleHint(QFont::Monospace);
  m_code->setFont(code);
  m_displays->setFont(widgets::styledFont(*this, widgets::TextStyle::caption));
  // Secondary text is the window text at 62% opacity, set on the displays label's palette only.
  QColor secondary = palette().color(QPalette::WindowText);
  secondary.setAlphaF(0.62f);
  QPalette displays = palette();
  displays.setColor(QPalette::WindowText, secondary);
  m_displays->setPalette(displays);
  // New fonts change every size, so the height is fitted again.
  fitHeight();
}

}  // namespace qel::host::ui
