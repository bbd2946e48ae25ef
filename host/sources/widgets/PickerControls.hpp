// The source picker's smaller pieces: the capsule buttons of its section bar and the bar of key
// hints at its foot.
//
// Main thread.
#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "sources/widgets/PickerSymbols.hpp"
#include "widgets/Fonts.hpp"

namespace qel::host::sources {

// A label (after an optional symbol) on a capsule, without the desktop's button frame.
class CapsuleButton final : public QAbstractButton {
 public:
  CapsuleButton(const QString& text, std::optional<PickerSymbol> symbol, QWidget* parent);
  // The capsule's fill, and whether the label is semibold.
  void setLook(QColor fill, bool bold);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont labelFont() const;

  std::optional<PickerSymbol> m_symbol;
  QColor m_fill = Qt::transparent;
  bool m_bold = false;
};

// "↑↓ navigate", "Enter stream", ...: each key on a small cap beside what it does. The keys are
// named as this computer's keyboard names them.
class PickerHintBar final : public QWidget {
 public:
  struct Hint {
    QString keys;
    QString label;
  };
  explicit PickerHintBar(QWidget* parent);
  QSize sizeHint() const override;
  // The hints in the order shown.
  static const std::vector<Hint>& hints();

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The secondary text colour of the palette.
QColor secondaryColour(const QPalette& palette);
// The palette's accent (selection) colour at `opacity`.
QColor accentColour(const QPalette& palette, double opacity);

}  // namespace qel::host::sources
