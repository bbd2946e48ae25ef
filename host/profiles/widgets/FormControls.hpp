// The controls of the profile tabs that Qt has no ready widget for: a group of radio options,
// each a title with a detail line below it, and a stepper that shows its value as text beside
// its two buttons. Each reports a person's choice to its owner and shows whatever value the
// owner sets afterwards.
//
// Main thread.
#pragma once

#include <QButtonGroup>
#include <QLabel>
#include <QRadioButton>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <vector>

namespace qel::host::profiles {

class RadioOptions final : public QWidget {
 public:
  struct Option {
    QString title;
    QString detail;
  };
  RadioOptions(const std::vector<Option>& options, std::function<void(int)> onChosen,
               QWidget* parent = nullptr);

  void setCurrent(int index);
  int current() const { return m_group->checkedId(); }
  QRadioButton* option(int index) const;

 private:
  QButtonGroup* m_group = nullptr;
};

class Stepper final : public QWidget {
 public:
  struct Range {
    double minimum;
    double maximum;
    double step;
  };
  // `format` writes a value as the person reads it.
  Stepper(Range range, std::function<QString(double)> format, std::function<void(double)> onChange,
          QWidget* parent = nullptr);

  void setValue(double value);
  double value() const { return m_value; }
  QString text() const { return m_text->text(); }
  QToolButton& down() { return *m_down; }
  QToolButton& up() { return *m_up; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void step(int direction);

  Range m_range;
  std::function<QString(double)> m_format;
  std::function<void(double)> m_onChange;
  double m_value = 0;
  QLabel* m_text = nullptr;
  QToolButton* m_down = nullptr;
  QToolButton* m_up = nullptr;
};

}  // namespace qel::host::profiles
