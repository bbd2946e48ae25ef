// The controls of the App Profiles window that Qt has no ready widget for: a group of radio
// options, each a title with a detail line below it, a stepper that shows its value as text beside
// its two buttons, and a flat button whose text wraps. Each reports a person's choice to its owner
// and shows whatever value the owner sets afterwards.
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

// A flat button with an icon before its text, whose text wraps onto more lines where the width
// it gets does not hold it on one (a narrow sidebar with large text) instead of losing words.
class WrappingToolButton final : public QToolButton {
 public:
  explicit WrappingToolButton(QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int textHeight(int textWidth) const;
  // The room beside the icon and the padding.
  int textWidth(int width) const;
};

}  // namespace qel::host::profiles
