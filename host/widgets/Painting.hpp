// Drawing pieces the windows share: the host's red, labels on capsules, panels of translucent
// "material", and the few symbols the windows show (drawn as paths, so they need no icon theme).
#pragma once

#include <QColor>
#include <QFont>
#include <QMarginsF>
#include <QPainterPath>
#include <QPalette>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;
class QWidget;

namespace qel::host::widgets {

// sRGB (1.0, 0.23, 0.19): selections, the stamp's outline, the Fit button when on.
QColor accentRed(double opacity = 1.0);

// The see-through backing of panels and prompts: the palette's window colour, mostly opaque.
QColor materialColour(const QPalette& palette);

// A see-through window's shape where the desktop does not composite windows (its transparent
// pixels would show black there): the window is masked to the shape, its rounded corners showing
// the desktop around it, and draws its fill opaque. Where the desktop composites, any mask goes.
void shapeWindow(QWidget& window, const QPainterPath& shape, bool desktopComposites);

// The fill of the boxes that group rows: the text colour at 5 %, so that it shows on light and dark
// palettes alike.
QColor faintFill(const QPalette& palette);
// The widget's whole rectangle as a rounded box of `fill`, without an edge.
void paintRoundedFill(QWidget& widget, const QColor& fill, qreal radius);

// A one-line label on a capsule (a rounded rectangle with round ends) whose centre is `centre`.
// Returns the capsule's rectangle.
QRectF paintCapsuleLabel(QPainter& painter, const QString& text, const QFont& font, QPointF centre,
                         QColor textColour, QColor fill, QMarginsF padding);
// The size such a capsule takes.
QSizeF capsuleLabelSize(const QString& text, const QFont& font, QMarginsF padding);

enum class Symbol { warningTriangle, infoCircle, play };
// The symbol filled in `colour`, as large as fits in `box`, centred.
void paintSymbol(QPainter& painter, Symbol symbol, const QRectF& box, const QColor& colour);

}  // namespace qel::host::widgets
