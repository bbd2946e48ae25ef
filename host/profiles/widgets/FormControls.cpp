/*
 * Implements the three form controls: radio options whose button ids are their positions, a
 * stepper that moves a value in whole steps between two bounds, and a tool button that measures
 * and paints its icon and wrapping text itself. Each control reports a person's action through the
 * callback it was built with, while values its owner sets through setCurrent or setValue show
 * without calling that callback. The wrapping button's size hints, height for width and painting
 * share one geometry: the padding on every side, the icon's width and the gap before the text.
 */
#include "profiles/widgets/FormControls.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "profiles/widgets/StyledText.hpp"

namespace qel::host::profiles {
namespace {

// Padding around the button's content on every side; the size hints and the painting both use it,
// so they agree on where the text goes.
constexpr int kButtonPad = 4;
// Space between the icon and the start of the text.
constexpr int kIconGap = 6;

}  // namespace

RadioOptions::RadioOptions(const std::vector<Option>& options, std::function<void(int)> onChosen,
                           QWidget* parent)
    : QWidget(parent), m_group(new QButtonGroup(this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  for (std::size_t i = 0; i < options.size(); ++i) {
    auto* button = new QRadioButton(options[i].title, this);
    // The detail also goes to assistive tools on the button itself, since the caption below is a
    // separate label.
    button->setAccessibleDescription(options[i].detail);
    // The id is the option's position, so idClicked and checkedId both speak in indices into
    // `options`.
    m_group->addButton(button, static_cast<int>(i));
    column->addWidget(button);
    if (options[i].detail.isEmpty())
      continue;
    auto* detail = styledLabel(options[i].detail, widgets::TextStyle::caption, this, QFont::Normal,
                               TextTone::secondary);
    detail->setWordWrap(true);
    // Under the title, past the radio mark.
    detail->setContentsMargins(button->iconSize().width() + 8, 0, 0, 0);
    column->addWidget(detail);
  }
  connect(m_group, &QButtonGroup::idClicked, this,
          [onChosen = std::move(onChosen)](int id) { onChosen(id); });
}

void RadioOptions::setCurrent(int index) {
  // An index with no button, such as -1 or one past the last option, is ignored and the choice
  // stays as it was.
  if (auto* button = m_group->button(index))
    button->setChecked(true);
}

QRadioButton* RadioOptions::option(int index) const {
  return static_cast<QRadioButton*>(m_group->button(index));
}

Stepper::Stepper(Range range, std::function<QString(double)> format,
                 std::function<void(double)> onChange, QWidget* parent)
    : QWidget(parent),
      m_range(range),
      m_format(std::move(format)),
      m_onChange(std::move(onChange)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  m_text = styledLabel({}, widgets::TextStyle::body, this);
  m_down = new QToolButton(this);
  m_down->setText(QStringLiteral("−"));
  m_up = new QToolButton(this);
  m_up->setText(QStringLiteral("+"));
  row->addWidget(m_text);
  row->addWidget(m_down);
  row->addWidget(m_up);
  connect(m_down, &QToolButton::clicked, this, [this] { step(-1); });
  connect(m_up, &QToolButton::clicked, this, [this] { step(1); });
  // Starts at the minimum with the down button off; setValue never calls onChange, so building the
  // stepper reports nothing.
  setValue(range.minimum);
}

void Stepper::setValue(double value) {
  m_value = value;
  m_text->setText(m_format(value));
  m_text->setAccessibleName(m_text->text());
  // A button is off once the value has reached its bound, so only a press that can change the
  // value is offered.
  m_down->setEnabled(value > m_range.minimum);
  m_up->setEnabled(value < m_range.maximum);
}

void Stepper::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange)
    setValue(m_value);  // written again in the new locale
}

void Stepper::step(int direction) {
  // Whole steps from the minimum, so that 0.25 and one step make 0.26, not 0.26000000000000001.
  const double steps = std::round((m_value - m_range.minimum) / m_range.step) + direction;
  const double next =
      std::clamp(m_range.minimum + steps * m_range.step, m_range.minimum, m_range.maximum);
  const double rounded = std::round(next / m_range.step) * m_range.step;
  // Rounds to as many decimals as the step has. For the range 0.01 to 1 at 0.25 going up: steps 24
  // + 1 = 25, next 0.26, digits 10^2 = 100, value round(26) / 100 = 0.26. A step of 1 gives digits
  // 1, leaving whole numbers.
  const double digits = std::pow(10.0, std::max(0.0, -std::floor(std::log10(m_range.step))));
  const double value = std::round(rounded * digits) / digits;
  // At a bound the clamped value equals the current one, so nothing is set or reported.
  if (value == m_value)
    return;
  setValue(value);
  if (m_onChange)
    m_onChange(value);
}

WrappingToolButton::WrappingToolButton(QWidget* parent) : QToolButton(parent) {
  // Narrower than its text where it must be; never wider.
  QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

int WrappingToolButton::textWidth(int width) const {
  // With 4 padding on each side, a 16-wide icon and the 6 gap, a width of 100 leaves 70 for the
  // text; never less than 1.
  return std::max(1, width - 2 * kButtonPad - iconSize().width() - kIconGap);
}

int WrappingToolButton::textHeight(int width) const {
  // The very tall box lets the text wrap freely at that width, so the height covers every line it
  // takes.
  return fontMetrics().boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, text()).height();
}

QSize WrappingToolButton::sizeHint() const {
  const int line = fontMetrics().horizontalAdvance(text()) + 1;
  const int width = 2 * kButtonPad + iconSize().width() + kIconGap + line;
  // The preferred width holds the whole text on one line; the height follows from that width.
  return {width, heightForWidth(width)};
}

QSize WrappingToolButton::minimumSizeHint() const {
  // The longest word still on one line.
  int widest = 0;
  for (const auto& word : text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
    widest = std::max(widest, fontMetrics().horizontalAdvance(word) + 1);
  const int width = 2 * kButtonPad + iconSize().width() + kIconGap + widest;
  return {width, heightForWidth(width)};
}

int WrappingToolButton::heightForWidth(int width) const {
  // At least the icon's height, so a single short line still leaves room for the icon.
  return 2 * kButtonPad + std::max(iconSize().height(), textHeight(textWidth(width)));
}

void WrappingToolButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionToolButton panel;
  initStyleOption(&panel);
  // Text and icon are cleared so that the style draws only the button's panel; both are drawn
  // below in the wrapping arrangement.
  panel.text.clear();
  panel.icon = QIcon();
  panel.toolButtonStyle = Qt::ToolButtonIconOnly;
  painter.drawComplexControl(QStyle::CC_ToolButton, panel);

  // The icon beside the first line; the text in the room after it, each mirrored right to left.
  const QSize icon = iconSize();
  const int lineHeight = fontMetrics().height();
  // The icon is centred against the first line of text, not the whole block, and never above the
  // padding.
  const QRect iconBox(kButtonPad, kButtonPad + std::max(0, (lineHeight - icon.height()) / 2),
                      icon.width(), icon.height());
  const QRect textBox(kButtonPad + icon.width() + kIconGap, kButtonPad, textWidth(width()),
                      height() - 2 * kButtonPad);
  const auto mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
  // visualRect mirrors each box within the button when the layout runs right to left.
  painter.drawPixmap(QStyle::visualRect(layoutDirection(), rect(), iconBox),
                     this->icon().pixmap(icon, devicePixelRatio(), mode));
  style()->drawItemText(
      &painter, QStyle::visualRect(layoutDirection(), rect(), textBox),
      static_cast<int>(
          QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter).toInt()) |
          Qt::TextWordWrap,
      palette(), isEnabled(), text(), QPalette::ButtonText);
}

}  // namespace qel::host::profiles
