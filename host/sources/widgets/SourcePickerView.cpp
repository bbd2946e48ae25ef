/*
 * Builds the picker's content from a PickerModel and keeps it in step: a model adapter calls
 * follow on each field change, which rebuilds the list and updates the section highlight or the
 * scroll position when their field changed. User input goes the other way, into the model: edits
 * set the query, section buttons and Ctrl+1 to Ctrl+3 set the tab, and arrows and Tab move the
 * selection. Choices leave through m_onResult: a source on Return or a row's activation,
 * PickRegion for "Select Area", and nothing for Escape.
 */
#include "sources/widgets/SourcePickerView.hpp"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>

#include "sources/widgets/PickerControls.hpp"
#include "sources/widgets/PickerList.hpp"
#include "widgets/Fonts.hpp"
#include "widgets/Look.hpp"
#include "widgets/Painting.hpp"

namespace qel::host::sources {
namespace {

using Tab = PickerModel::Tab;

// Indexed by a tab's integer value, so the names must stay in the order of the Tab values.
constexpr const char* kSectionNames[] = {"Displays", "Apps", "Windows"};

// A magnifier before the search field, as large as the text beside it.
class SearchSymbol final : public QWidget {
 public:
  explicit SearchSymbol(QWidget* parent) : QWidget(parent) { fitToText(); }

 protected:
  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
      fitToText();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    paintPickerSymbol(painter, PickerSymbol::magnifier, QRectF(rect()).adjusted(2, 2, -2, -2),
                      secondaryColour(palette()));
  }

 private:
  // 20 pixels beside text of the ordinary size.
  void fitToText() {
    // The side scales with the font: with the font at twice the body pixel size, 20 * 2 rounds to
    // 40 pixels.
    const int side = static_cast<int>(
        std::lround(20.0 * QFontInfo(font()).pixelSize() / widgets::kBodyPixelSize));
    setFixedSize(side, side);
  }
};

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFixedHeight(1);
  line->setAutoFillBackground(false);
  line->setStyleSheet(QStringLiteral("background: rgba(128, 128, 128, 0.4); border: none;"));
  return line;
}

}  // namespace

SourcePickerView::SourcePickerView(std::shared_ptr<PickerModel> model,
                                   PickerPanels::OnResult onResult, QWidget* parent)
    : QWidget(parent),
      m_model(std::move(model)),
      m_onResult(std::move(onResult)),
      m_search(new QLineEdit(this)),
      m_scroll(new QScrollArea(this)),
      m_list(new PickerList(
          m_model, [this] { commitSelection(); }, nullptr)),
      m_adapter(m_model->observable(), *this,
                [this](runtime::ModelField field) { follow(field); }) {
  resize(kWidth, kHeight);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* searchRow = new QHBoxLayout;
  searchRow->setContentsMargins(16, 14, 16, 0);
  searchRow->setSpacing(8);
  searchRow->addWidget(new SearchSymbol(this));
  m_search->setPlaceholderText(
      QCoreApplication::translate("SourcePickerView", "Search windows, apps, displays…"));
  m_search->setFrame(false);
  styleSearchField();
  // The filter sees the field's key presses before QLineEdit does, so the picker's keys act even
  // while typing.
  m_search->installEventFilter(this);
  // textEdited fires only for the user's edits, not for text set by code, so only typing changes
  // the query.
  connect(m_search, &QLineEdit::textEdited,
          [this](const QString& text) { m_model->setQuery(text.toStdString()); });
  searchRow->addWidget(m_search, 1);
  column->addLayout(searchRow);
  column->addSpacing(10);

  auto* sectionRow = new QHBoxLayout;
  sectionRow->setContentsMargins(14, 0, 14, 10);
  sectionRow->setSpacing(6);
  // Buttons are pushed in kTabs order, which lets refreshSections pair m_sections[i] with
  // kTabs[i].
  for (const Tab tab : PickerModel::kTabs) {
    auto* button = new CapsuleButton(QString::fromUtf8(kSectionNames[static_cast<int>(tab)]),
                                     std::nullopt, this);
    connect(button, &QAbstractButton::clicked, [this, tab] { m_model->setTab(tab); });
    m_sections.push_back(button);
    sectionRow->addWidget(button);
  }
  sectionRow->addStretch(1);
  auto* selectArea =
      new CapsuleButton(QCoreApplication::translate("SourcePickerView", "Select Area"),
                        PickerSymbol::dashedRectangle, this);
  // A faint fill taken from the text colour at 8 percent opacity, so it stays visible in light and
  // dark palettes.
  QColor areaFill = palette().color(QPalette::WindowText);
  areaFill.setAlphaF(0.08f);
  selectArea->setLook(areaFill, false);
  connect(selectArea, &QAbstractButton::clicked,
          [this] { m_onResult(ports::SourcePickerPort::PickRegion{}); });
  sectionRow->addWidget(selectArea);
  column->addLayout(sectionRow);

  column->addWidget(divider(this));
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setWidgetResizable(true);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->setWidget(m_list);
  m_scroll->viewport()->setAutoFillBackground(false);
  m_list->setAutoFillBackground(false);
  column->addWidget(m_scroll, 1);
  column->addWidget(divider(this));
  column->addWidget(new PickerHintBar(this));

  // Sets the highlight for the model's current tab before any change arrives.
  refreshSections();
}

SourcePickerView::~SourcePickerView() = default;

void SourcePickerView::follow(runtime::ModelField field) {
  // The list is rebuilt for every field; the section bar and the scroll position only for their
  // own fields.
  m_list->rebuild();
  if (field == runtime::modelField<&PickerModel::State::tab>)
    refreshSections();
  if (field == runtime::modelField<&PickerModel::State::selectionIndex>)
    scrollToSelection();
}

void SourcePickerView::refreshSections() {
  for (std::size_t i = 0; i < m_sections.size(); ++i) {
    const bool current = PickerModel::kTabs[i] == m_model->state().tab;
    m_sections[i]->setLook(current ? accentColour(palette(), 0.8) : QColor(Qt::transparent),
                           current);
  }
}

void SourcePickerView::scrollToSelection() {
  const QRect row = m_list->rowRect(m_model->state().selectionIndex);
  // An empty rectangle means the index has no row, e.g. when the selection lies outside the list.
  // The vertical margin of half a row around the centre keeps the whole row in view: a 40-pixel
  // row gets 20 pixels above and below its centre.
  if (!row.isEmpty())
    m_scroll->ensureVisible(row.center().x(), row.center().y(), 0, row.height() / 2);
}

void SourcePickerView::commitSelection() {
  if (auto source = m_model->selectedSource())
    m_onResult(std::move(*source));
}

bool SourcePickerView::handleKey(const QKeyEvent& key) {
  // The keypad flag is dropped so the keypad's Enter, arrows and digits count as the plain keys.
  const auto modifiers = key.modifiers() & ~Qt::KeypadModifier;
  // The desktop's Control stands for the Mac's command key, and Meta (the logo key) for its
  // control key.
  if (modifiers == Qt::ControlModifier && key.key() >= Qt::Key_1 && key.key() <= Qt::Key_3) {
    // Key_1 to Key_3 are consecutive codes, so Ctrl+2 gives raw 1; the dereference relies on
    // tabFromRaw accepting 0 to 2.
    m_model->setTab(*PickerModel::tabFromRaw(key.key() - Qt::Key_1));
    return true;
  }
  if (modifiers == (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier) &&
      key.key() == Qt::Key_R) {
    m_onResult(ports::SourcePickerPort::PickRegion{});
    return true;
  }
  // Any other combination is left to the field, so its own shortcuts keep working.
  if (modifiers != Qt::NoModifier)
    return false;
  switch (key.key()) {
    case Qt::Key_Up:
      m_model->moveSelection(PickerModel::Direction::up);
      return true;
    case Qt::Key_Down:
      m_model->moveSelection(PickerModel::Direction::down);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      commitSelection();
      return true;
    case Qt::Key_Escape:
      m_onResult(std::nullopt);
      return true;
    case Qt::Key_Tab:
      m_model->cycleTab();
      return true;
    default:
      return false;
  }
}

bool SourcePickerView::eventFilter(QObject* watched, QEvent* event) {
  // Returning true swallows the key; false lets the field handle it as ordinary typing.
  if (watched == m_search && event->type() == QEvent::KeyPress)
    return handleKey(static_cast<const QKeyEvent&>(*event));
  return QWidget::eventFilter(watched, event);
}

void SourcePickerView::keyPressEvent(QKeyEvent* event) {
  if (!handleKey(*event))
    QWidget::keyPressEvent(event);
}

void SourcePickerView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Focus returns to the field on every show, not only the first.
  m_search->setFocus(Qt::OtherFocusReason);
}

// The field draws no box of its own; a style sheet does that, and then takes the text colour from
// it too, so the colour follows the palette by hand; its font follows the text size.
void SourcePickerView::styleSearchField() {
  m_search->setStyleSheet(QStringLiteral("background: transparent; color: %1;")
                              .arg(palette().color(QPalette::WindowText).name()));
  m_search->setFont(widgets::styledFont(*this, widgets::TextStyle::title3));
}

void SourcePickerView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
    styleSearchField();
}

void SourcePickerView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Inset by half a pixel so the 1-pixel antialiased outline lies wholly inside the widget.
  const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setBrush(widgets::materialColour(palette()));
  QColor outline = palette().color(QPalette::WindowText);
  outline.setAlphaF(0.12f);
  painter.setPen(QPen(outline, 1));
  painter.drawRoundedRect(frame, 18, 18);
}

// The panel moves when its background is dragged.
void SourcePickerView::mousePressEvent(QMouseEvent* event) {
  // Remembers the pointer's offset from the window's top-left corner; moving the window to pointer
  // minus offset keeps that point under the pointer.
  m_dragOffset = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
}

void SourcePickerView::mouseMoveEvent(QMouseEvent* event) {
  // Only while the left button is held; moves without it do nothing.
  if (event->buttons() & Qt::LeftButton)
    window()->move(event->globalPosition().toPoint() - m_dragOffset);
}

}  // namespace qel::host::sources
