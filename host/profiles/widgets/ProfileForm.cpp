/*
 * Lays out profile settings as grouped forms: ProfileForm is a scroll area stacking
 * ProfileFormSections above a final stretch. Each section is a tinted FilledBox whose rows are
 * padded and separated by Dividers. ProfileFieldRow places its label and control by hand: side by
 * side when the label's unwrapped width, a 12 px gap and the control's natural width fit,
 * otherwise the wrapped label above a full-width control. heightForWidth and place make the same
 * test, so the height reported matches the placement.
 */
#include "profiles/widgets/ProfileForm.hpp"

#include <QEvent>
#include <QFrame>
#include <QPainter>
#include <algorithm>

#include "profiles/widgets/StyledText.hpp"
#include "widgets/Painting.hpp"

namespace qel::host::profiles {
namespace {

using widgets::TextStyle;

constexpr int kGap = 12;
constexpr int kStackSpacing = 8;
constexpr int kRowPadX = 12;
constexpr int kRowPadY = 8;

// The widest of the text's explicit lines plus one pixel; 0 for a null or hidden label, so a row
// with no detail is not widened by one.
int idealTextWidth(const QLabel* label) {
  if (!label || label->isHidden())
    return 0;
  int widest = 0;
  for (const auto& line : label->text().split(QLatin1Char('\n')))
    widest = std::max(widest, label->fontMetrics().horizontalAdvance(line));
  return widest + 1;
}

// The height of a label's text wrapped within `width`, whether or not it wraps yet.
int wrappedHeight(const QLabel* label, int width) {
  const QMargins margins = label->contentsMargins();
  // Margins are taken from the width and added back to the height; 100000 leaves the height
  // unbounded, and the width is at least 1.
  const QRect bounds = label->fontMetrics().boundingRect(
      QRect(0, 0, std::max(1, width - margins.left() - margins.right()), 100000), Qt::TextWordWrap,
      label->text());
  return bounds.height() + margins.top() + margins.bottom();
}

class Divider final : public QWidget {
 public:
  explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.12f);
    // The line starts kRowPadX in from the left edge, where the rows' padded content begins.
    painter.fillRect(rect().adjusted(kRowPadX, 0, 0, 0), line);
  }
};

}  // namespace

FilledBox::FilledBox(double opacity, double radius, QWidget* parent)
    : QWidget(parent), m_opacity(opacity), m_radius(radius) {}

void FilledBox::paintEvent(QPaintEvent*) {
  QColor fill = palette().color(QPalette::WindowText);
  fill.setAlphaF(static_cast<float>(m_opacity));
  widgets::paintRoundedFill(*this, fill, m_radius);
}

// Without a detail, m_detail stays null, and every use checks it. The content is reparented to the
// row, which places it by hand, without a layout.
ProfileFieldRow::ProfileFieldRow(const QString& title, const std::optional<QString>& detail,
                                 QWidget* content, QWidget* parent)
    : QWidget(parent), m_content(content) {
  m_title = styledLabel(title, TextStyle::body, this);
  if (detail) {
    m_detail = styledLabel(*detail, TextStyle::caption, this, QFont::Normal, TextTone::secondary);
  }
  m_content->setParent(this);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

int ProfileFieldRow::labelWidth() const {
  return std::max(idealTextWidth(m_title), idealTextWidth(m_detail));
}

int ProfileFieldRow::labelHeight(int width) const {
  int height = wrappedHeight(m_title, width);
  // The detail adds a 2 px gap and its own wrapped height, as placeLabel places it.
  if (m_detail && !m_detail->isHidden())
    height += 2 + wrappedHeight(m_detail, width);
  return height;
}

int ProfileFieldRow::naturalContentWidth() const {
  // A control's own minimum (a name field's) may be wider than its size hint.
  return std::max(m_content->sizeHint().width(), m_content->minimumWidth());
}

int ProfileFieldRow::contentHeight(int width) const {
  if (m_content->hasHeightForWidth())
    return m_content->heightForWidth(width);
  return m_content->sizeHint().height();
}

bool ProfileFieldRow::fitsOnOneLine(int width) const {
  // Example: a 150 px label and a 200 px control need 150 + 12 + 200 = 362, so a 360 px row stacks
  // them.
  return labelWidth() + kGap + naturalContentWidth() <= width;
}

QSize ProfileFieldRow::sizeHint() const {
  const int width = labelWidth() + kGap + naturalContentWidth();
  return {width, heightForWidth(width)};
}

QSize ProfileFieldRow::minimumSizeHint() const {
  // The height at the row's natural width: layouts ask for the height at the width they give, and
  // one at the narrowest width would hold a scrolling form taller than its rows ever are.
  return {std::max(m_content->minimumSizeHint().width(), 60), sizeHint().height()};
}

int ProfileFieldRow::heightForWidth(int width) const {
  if (fitsOnOneLine(width)) {
    // Side by side, the heights come from the natural widths, since extra width only widens the
    // gap between label and control.
    const int label = labelHeight(labelWidth());
    return std::max(label, contentHeight(naturalContentWidth()));
  }
  // Stacked: the label wrapped at the full width, 8 px, then the control at the full width.
  return labelHeight(width) + kStackSpacing + contentHeight(width);
}

void ProfileFieldRow::place() {
  const int width = this->width();
  m_stacked = !fitsOnOneLine(width);
  // The title wraps only when stacked. The detail may always wrap, since beside the control it
  // gets labelWidth, which already fits its widest line.
  m_title->setWordWrap(m_stacked);
  if (m_detail)
    m_detail->setWordWrap(true);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  auto mirrored = [&](QRect r) {
    // In right-to-left layouts each rectangle is reflected across the row, putting the label at
    // the right and the control at the left.
    return rtl ? QRect(width - r.x() - r.width(), r.y(), r.width(), r.height()) : r;
  };
  auto placeLabel = [&](int labelWidthNow, int top) {
    const int title = wrappedHeight(m_title, labelWidthNow);
    m_title->setGeometry(mirrored({0, top, labelWidthNow, title}));
    if (m_detail && !m_detail->isHidden())
      m_detail->setGeometry(
          mirrored({0, top + title + 2, labelWidthNow, wrappedHeight(m_detail, labelWidthNow)}));
  };
  if (!m_stacked) {
    const int contentWidth = naturalContentWidth();
    const int content = contentHeight(contentWidth);
    const int label = labelHeight(labelWidth());
    const int height = std::max(label, content);
    // A control of a line or two and the label share a centre line; a taller one (options one
    // under another) starts at the label's first line.
    const int titleLine = wrappedHeight(m_title, labelWidth());
    // Example: with a 17 px title line, a 24 px control is centred with the label, but a 60 px one
    // (over 34) starts at the top.
    const bool tall = content > 2 * titleLine;
    const int contentTop = tall ? 0 : (height - content) / 2;
    const int labelTop = tall ? 0 : (height - label) / 2;
    placeLabel(labelWidth(), labelTop);
    m_content->setGeometry(
        mirrored({width - contentWidth, std::max(0, contentTop), contentWidth, content}));
    return;
  }
  const int label = labelHeight(width);
  placeLabel(width, 0);
  m_content->setGeometry(mirrored({0, label + kStackSpacing, width, contentHeight(width)}));
}

void ProfileFieldRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

bool ProfileFieldRow::event(QEvent* event) {
  // The row has no layout, so a child's size change arrives as this event; updateGeometry passes
  // the new hint up, and place repositions the children.
  if (event->type() == QEvent::LayoutRequest) {
    updateGeometry();
    place();
    return true;
  }
  return QWidget::event(event);
}

void ProfileFieldRow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange ||
      event->type() == QEvent::LayoutDirectionChange) {
    // Font, palette and direction all change measurements or mirroring, so the row is restyled and
    // placed again.
    restyle(*this);
    updateGeometry();
    place();
  }
}

// A standalone title over a wrapping secondary caption, 1 px apart.
QWidget* titleWithDetail(const QString& title, const QString& detail, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(1);
  auto* top = styledLabel(title, TextStyle::body, box);
  auto* bottom = styledLabel(detail, TextStyle::caption, box, QFont::Normal, TextTone::secondary);
  bottom->setWordWrap(true);
  column->addWidget(top);
  column->addWidget(bottom);
  return box;
}

ProfileFormSection::ProfileFormSection(const std::optional<QString>& header, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  if (header) {
    auto* title = styledLabel(*header, TextStyle::headline, this, QFont::DemiBold);
    title->setAccessibleDescription(QStringLiteral("heading"));
    title->setWordWrap(true);
    title->setContentsMargins(4, 0, 4, 0);
    column->addWidget(title);
  }
  // The box is tinted at 5% of the text colour with radius 8 and holds the rows in a margin-free
  // column.
  m_box = new FilledBox(0.05, 8, this);
  m_rows = new QVBoxLayout(m_box);
  m_rows->setContentsMargins(0, 2, 0, 2);
  m_rows->setSpacing(0);
  column->addWidget(m_box);
}

void ProfileFormSection::addRow(QWidget* row) {
  // Every row gets a divider before it and a padded wrapper; m_entries pairs the row with its
  // divider.
  auto* divider = new Divider(m_box);
  m_rows->addWidget(divider);
  auto* padded = new QWidget(m_box);
  auto* pad = new QVBoxLayout(padded);
  pad->setContentsMargins(kRowPadX, kRowPadY, kRowPadX, kRowPadY);
  pad->addWidget(row);
  m_rows->addWidget(padded);
  m_entries.emplace_back(row, divider);
  updateDividers();
}

void ProfileFormSection::setRowVisible(QWidget* row, bool visible) {
  for (auto& [each, divider] : m_entries)
    if (each == row)
      each->parentWidget()->setVisible(visible);
  updateDividers();
}

void ProfileFormSection::updateDividers() {
  // Only visible rows after the first visible one show a divider. With A hidden and B and C shown,
  // B shows none and C shows one.
  bool first = true;
  for (auto& [row, divider] : m_entries) {
    const bool shown = !row->parentWidget()->isHidden();
    divider->setVisible(shown && !first);
    if (shown)
      first = false;
  }
}

void ProfileFormSection::setFooter(const QString& text) {
  auto* footer = styledLabel(text, TextStyle::caption, this, QFont::Normal, TextTone::secondary);
  footer->setWordWrap(true);
  footer->setContentsMargins(4, 0, 4, 0);
  // Footers go below the box in the outer column; each call adds another.
  layout()->addWidget(footer);
}

void ProfileFormSection::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
    restyle(*this);
}

ProfileForm::ProfileForm(QWidget* parent) : QScrollArea(parent) {
  // A resizable widget keeps the column at the viewport's width, so rows wrap to it; the trailing
  // stretch keeps sections at the top.
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  auto* column = new QWidget(this);
  column->setAutoFillBackground(false);
  m_column = new QVBoxLayout(column);
  m_column->setContentsMargins(0, 4, 4, 4);
  m_column->setSpacing(18);
  m_column->addStretch(1);
  setWidget(column);
  viewport()->setAutoFillBackground(false);
}

ProfileFormSection* ProfileForm::addSection(const std::optional<QString>& header) {
  auto* section = new ProfileFormSection(header, widget());
  // Inserted before the trailing stretch, so sections appear in the order they are added.
  m_column->insertWidget(m_column->count() - 1, section);
  return section;
}

}  // namespace qel::host::profiles
