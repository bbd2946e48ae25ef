/*
 * Builds the three parts of the menu window (header, sources box and settings column), along with
 * a label that elides its text and a few helpers. Each constructor lays out its widgets and sends
 * clicks straight to `MenuBarServer` calls. `present` then writes the server's state into those
 * widgets, and `restyle` reapplies fonts and colours taken from a root widget. User changes reach
 * the server only through `clicked` or `activated` signals, which Qt emits for user actions and
 * not for the setters `present` calls, so presenting state never feeds back to the server.
 */
#include "ui/widgets/MenuBarSections.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/widgets/MenuBarTexts.hpp"
#include "widgets/Fonts.hpp"
#include "widgets/Painting.hpp"
#include "widgets/Texts.hpp"

namespace qel::host::ui {
namespace {

// A button that is only its symbol.
class GlyphButton final : public QAbstractButton {
 public:
  // The symbol view fills the button with no margins, so the clickable area is exactly the glyph's
  // size.
  GlyphButton(MenuGlyph glyph, int size, QWidget* parent) : QAbstractButton(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_glyph = new MenuGlyphView(glyph, size, this);
    layout->addWidget(m_glyph);
    setCursor(Qt::PointingHandCursor);
  }
  MenuGlyphView& glyph() { return *m_glyph; }

 protected:
  // QAbstractButton's paintEvent is pure virtual and must be overridden; drawing nothing here
  // leaves the child MenuGlyphView as the only thing that shows.
  void paintEvent(QPaintEvent*) override {}

 private:
  MenuGlyphView* m_glyph;
};

// The window text colour at 62% opacity: opaque black becomes black with alpha 0.62, which reads
// as grey on a light background.
QColor secondaryColour(const QWidget& widget) {
  QColor colour = widget.palette().color(QPalette::WindowText);
  colour.setAlphaF(0.62f);
  return colour;
}

}  // namespace

// The colour is baked into the sheet as its name (for example "#0a84ff"), so the button keeps it
// until this is called again after a palette change, as `MenuBarSettings::restyle` does.
void tintLinkButton(QPushButton& button, const QWidget& root) {
  // A style sheet's palette(link) keeps the colour of the palette it was first read with.
  button.setStyleSheet(
      QStringLiteral("QPushButton { color: %1; border: none; padding: 0; text-align: left; }")
          .arg(root.palette().color(QPalette::Link).name()));
}

// `area`, and any value outside the named cases, falls out of the switch to the area symbol.
MenuGlyph streamedGlyph(StreamedKind kind) {
  switch (kind) {
    case StreamedKind::display:
      return MenuGlyph::display;
    case StreamedKind::window:
      return MenuGlyph::window;
    case StreamedKind::app:
      return MenuGlyph::app;
    case StreamedKind::area:
      break;
  }
  return MenuGlyph::area;
}

// The Ignored horizontal policy lets the layout shrink the label below its text width, which is
// what makes elision happen; plain text stops a window title that looks like markup from being
// rendered as rich text.
ElidedLabel::ElidedLabel(QWidget* parent, Qt::TextElideMode mode) : QLabel(parent), m_mode(mode) {
  setTextFormat(Qt::PlainText);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text) {
  m_full = text;
  setToolTip(text);
  elide();
}

// A zero minimum width, so a long text never widens the menu; the height stays one line.
QSize ElidedLabel::minimumSizeHint() const {
  return {0, fontMetrics().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  // The width has changed, so the shown text is recomputed from the full text.
  elide();
}

void ElidedLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  // A new font changes text widths even when the label's size is unchanged.
  if (event->type() == QEvent::FontChange)
    elide();
}

// Always elides from `m_full`, never from the shown text, so growing the label brings the hidden
// characters back; in the default middle mode, a long device name keeps its start and end joined
// by "…".
void ElidedLabel::elide() {
  setText(fontMetrics().elidedText(m_full, m_mode, std::max(0, width())));
}

// Row: pair icon, the title/status column (stretch 1, so it takes the spare width), link symbol,
// disconnect button, status dot.
MenuBarHeader::MenuBarHeader(MenuBarServer& server, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  row->addWidget(new MenuGlyphView(MenuGlyph::tabletAndComputer, 24, this), 0, Qt::AlignVCenter);
  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  auto* title =
      new widgets::StyledLabel(widgets::TextStyle::headline, QFont::DemiBold, false, this);
  title->setText(QCoreApplication::translate("MenuBarView", "Qelhost"));
  column->addWidget(title);
  m_status = new ElidedLabel(this);
  column->addWidget(m_status);
  row->addLayout(column, 1);
  m_link = new MenuGlyphView(MenuGlyph::cable, 12, this);
  row->addWidget(m_link, 0, Qt::AlignVCenter);
  auto* disconnect = new GlyphButton(MenuGlyph::closeCircle, 14, this);
  // Kept as a plain QAbstractButton; `restyle` casts it back to GlyphButton, which holds only
  // because this constructor is the one place it is created.
  m_disconnect = disconnect;
  m_disconnect->setToolTip(QCoreApplication::translate("MenuBarView", "Disconnect the device"));
  m_disconnect->setAccessibleName(m_disconnect->toolTip());
  // `server` is captured by reference, so it must outlive this header.
  QObject::connect(m_disconnect, &QAbstractButton::clicked, [&server] { server.disconnect(); });
  row->addWidget(m_disconnect, 0, Qt::AlignVCenter);
  m_dot = new widgets::StatusDot(9, {}, this);
  row->addWidget(m_dot, 0, Qt::AlignVCenter);
}

// Wired shows a green cable, Wi-Fi a grey Wi-Fi symbol and any other transport a grey network
// symbol; with no transport the view is hidden and keeps its last glyph, colour and tooltip.
void MenuBarHeader::present(const server::PublishedState& state) {
  m_status->setFullText(menuStatusText(state));
  m_link->setVisible(state.linkTransport.has_value());
  if (state.linkTransport) {
    const auto transport = *state.linkTransport;
    m_link->setGlyph(transport == link::LinkTransport::wired  ? MenuGlyph::cable
                     : transport == link::LinkTransport::wifi ? MenuGlyph::wifi
                                                              : MenuGlyph::network);
    m_link->setColour(transport == link::LinkTransport::wired ? widgets::systemGreen()
                                                              : secondaryColour(*this));
    m_link->setToolTip(linkLabel(transport));
  }
  // The disconnect button exists only while a device is connected.
  m_disconnect->setVisible(state.connectedDeviceName.has_value());
  m_dot->setColour(statusDotColour(state));
}

void MenuBarHeader::restyle(const QWidget& root) {
  m_status->setFont(widgets::styledFont(root, widgets::TextStyle::footnote));
  QPalette palette = root.palette();
  palette.setColor(QPalette::WindowText, secondaryColour(root));
  m_status->setPalette(palette);
  static_cast<GlyphButton*>(m_disconnect)->glyph().setColour(secondaryColour(root));
}

void MenuBarHeader::paintEvent(QPaintEvent*) {}

MenuBarSources::MenuBarSources(MenuBarServer& server, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(10, 10, 10, 10);
  column->setSpacing(8);
  auto* current = new QHBoxLayout;
  current->setSpacing(8);
  m_glyph = new MenuGlyphView(MenuGlyph::display, 14, this);
  current->addWidget(m_glyph, 0, Qt::AlignVCenter);
  // One line: a long window title ends in "…", its whole text in the tooltip.
  m_streamed = new ElidedLabel(this, Qt::ElideRight);
  current->addWidget(m_streamed, 1);
  column->addLayout(current);

  struct Tile {
    settings::HotKeyAction action;
    QString title;
    MenuGlyph glyph;
  };
  // Each tile ties a source action to its title and symbol; this array sets the order of the
  // buttons in the row.
  const std::array<Tile, 4> tiles{{
      {settings::HotKeyAction::picker, QCoreApplication::translate("MenuBarView", "Source…"),
       MenuGlyph::sources},
      {settings::HotKeyAction::region, QCoreApplication::translate("MenuBarView", "Select Area"),
       MenuGlyph::area},
      {settings::HotKeyAction::quickRegion,
       QCoreApplication::translate("MenuBarView", "Quick Area"), MenuGlyph::cursorRays},
      {settings::HotKeyAction::fullDisplay,
       QCoreApplication::translate("MenuBarView", "Full Screen"), MenuGlyph::display},
  }};
  auto* row = new QHBoxLayout;
  row->setSpacing(6);
  for (const auto& tile : tiles) {
    auto* button = new SourceButton(tile.title, tile.glyph, this);
    const auto action = tile.action;
    QObject::connect(button, &QAbstractButton::clicked,
                     [&server, action] { server.chooseSource(action); });
    // Slots are indexed by the action's enum value, which `button(action)` depends on; each value
    // must be below the array's size.
    m_buttons[static_cast<std::size_t>(action)] = button;
    row->addWidget(button, 1);
  }
  column->addLayout(row);
}

// An action with no shortcut gets an empty string, which clears any shortcut text shown before.
void MenuBarSources::present(const MenuBarState& state) {
  m_glyph->setGlyph(ui::streamedGlyph(state.streamedKind));
  m_streamed->setFullText(widgets::text(state.streamedDescription));
  for (auto action : settings::kAllHotKeyActions) {
    const auto found = state.shortcuts.find(action);
    button(action).setShortcutText(found == state.shortcuts.end() ? QString()
                                                                  : widgets::text(found->second));
  }
}

void MenuBarSources::restyle(const QWidget& root) {
  m_streamed->setFont(widgets::styledFont(root, widgets::TextStyle::callout, QFont::Medium));
  for (auto* button : m_buttons)
    button->setTitleTint(root.palette().color(QPalette::Highlight));
}

// The box's faint background, with corners of radius 8.
void MenuBarSources::paintEvent(QPaintEvent*) {
  widgets::paintRoundedFill(*this, widgets::faintFill(palette()), 8);
}

MenuBarSettings::MenuBarSettings(MenuBarServer& server, std::function<void()> showProfiles,
                                 std::function<void()> showSetup, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  auto* qualityRow = new QHBoxLayout;
  auto* qualityTitle =
      new widgets::StyledLabel(widgets::TextStyle::body, QFont::Normal, false, this);
  qualityTitle->setText(QCoreApplication::translate("MenuBarView", "Quality"));
  qualityRow->addWidget(qualityTitle);
  m_quality = new QComboBox(this);
  for (auto quality : {settings::StreamQuality::retina, settings::StreamQuality::balanced,
                       settings::StreamQuality::performance})
    m_quality->addItem(qualityLabel(quality), static_cast<int>(quality));
  qualityTitle->setBuddy(m_quality);
  qualityRow->addWidget(m_quality, 1);
  column->addLayout(qualityRow);
  // Reads the quality from the item's data at `index`, not from the index itself.
  QObject::connect(m_quality, &QComboBox::activated, [this, &server](int index) {
    server.setQuality(static_cast<settings::StreamQuality>(m_quality->itemData(index).toInt()));
  });

  m_requirePairing = new QCheckBox(
      QCoreApplication::translate("MenuBarView", "Require pairing code for new devices"), this);
  QObject::connect(m_requirePairing, &QCheckBox::clicked,
                   [&server](bool checked) { server.setRequirePairingCode(checked); });
  column->addWidget(m_requirePairing);
  m_forget = new QPushButton(this);
  QObject::connect(m_forget, &QPushButton::clicked, [&server] { server.forgetPairedDevices(); });
  column->addWidget(m_forget, 0, Qt::AlignLeading);
  m_fit = new QCheckBox(
      QCoreApplication::translate("MenuBarView", "\"Fit\" button on window title bars"), this);
  QObject::connect(m_fit, &QCheckBox::clicked,
                   [&server](bool checked) { server.setShowFitButton(checked); });
  column->addWidget(m_fit);
  m_stats = new widgets::StyledLabel(widgets::TextStyle::caption, QFont::Normal, true, this);
  column->addWidget(m_stats);

  auto* links = new QHBoxLayout;
  links->setSpacing(12);
  //: Menu bar: opens the App Profiles window
  m_profiles = new QPushButton(QCoreApplication::translate("MenuBarView", "App Profiles…"), this);
  //: Menu bar: opens the setup checklist
  m_setup = new QPushButton(QCoreApplication::translate("MenuBarView", "Set Up Qelhost…"), this);
  for (auto* button : {m_profiles, m_setup}) {
    widgets::makeLinkButton(*button);
    widgets::setButtonStyle(*button, widgets::TextStyle::footnote);
    links->addWidget(button);
  }
  links->addStretch(1);
  QObject::connect(m_profiles, &QPushButton::clicked, std::move(showProfiles));
  QObject::connect(m_setup, &QPushButton::clicked, std::move(showSetup));
  column->addLayout(links);
  widgets::setButtonStyle(*m_forget, widgets::TextStyle::footnote);
}

void MenuBarSettings::restyle(const QWidget& root) {
  // Check boxes are not among the buttons every window restyles.
  for (auto* box : {m_requirePairing, m_fit})
    box->setFont(widgets::styledFont(root, widgets::TextStyle::footnote));
  for (auto* button : {m_profiles, m_setup})
    tintLinkButton(*button, root);
}

void MenuBarSettings::present(const server::PublishedState& state) {
  // `findData` returns -1 for a quality that is not listed, and setting -1 leaves the combo box
  // with no selection.
  m_quality->setCurrentIndex(m_quality->findData(static_cast<int>(state.quality)));
  m_requirePairing->setChecked(state.requirePairingCode);
  // Hidden when no device is paired; the text is still set, so a count of 1 uses the singular
  // wording.
  m_forget->setVisible(state.pairedDeviceCount >= 1);
  m_forget->setText(forgetDevicesText(state.pairedDeviceCount));
  m_fit->setChecked(state.showFitButton);
  // `nullopt` (no statistics) hides the line and empties it.
  const auto stats = encoderStatsLine(state.hostStats);
  m_stats->setVisible(stats.has_value());
  m_stats->setText(stats.value_or(QString()));
}

}  // namespace qel::host::ui
