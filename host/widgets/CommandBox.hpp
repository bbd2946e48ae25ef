// Commands a person runs in a terminal to set something up, shown as they are to be typed (one a
// line, in a fixed-width font, selectable) with a button that copies them all.
#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

namespace qel::host::widgets {

class CommandBox final : public QFrame {
 public:
  explicit CommandBox(const QString& commands, QWidget* parent = nullptr);
  QString commands() const { return m_commands; }
  QPushButton& copyButton() const { return *m_copy; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  // The commands' font follows the box's (larger text, a new look).
  void changeEvent(QEvent* event) override;

 private:
  void fitFont();
  QString m_commands;
  QLabel* m_text = nullptr;
  QPushButton* m_copy;
};

}  // namespace qel::host::widgets
