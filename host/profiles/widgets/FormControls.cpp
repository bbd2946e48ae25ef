#include "profiles/widgets/FormControls.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "profiles/widgets/StyledText.hpp"

namespace qel::host::profiles {

RadioOptions::RadioOptions(const std::vector<Option>& options, std::function<void(int)> onChosen,
                           QWidget* parent)
    : QWidget(parent), m_group(new QButtonGroup(this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  for (std::size_t i = 0; i < options.size(); ++i) {
    auto* button = new QRadioButton(options[i].title, this);
    button->setAccessibleDescription(options[i].detail);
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
  setValue(range.minimum);
}

void Stepper::setValue(double value) {
  m_value = value;
  m_text->setText(m_format(value));
  m_text->setAccessibleName(m_text->text());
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
  const double digits = std::pow(10.0, std::max(0.0, -std::floor(std::log10(m_range.step))));
  const double value = std::round(rounded * digits) / digits;
  if (value == m_value)
    return;
  setValue(value);
  if (m_onChange)
    m_onChange(value);
}

}  // namespace qel::host::profiles
