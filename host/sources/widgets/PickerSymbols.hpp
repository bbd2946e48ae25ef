// The small line symbols of the source picker and the Fit button, drawn as paths so that they
// need no icon theme.
#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace qel::host::sources {

enum class PickerSymbol { magnifier, display, app, window, returnKey, dashedRectangle, tablet };

// The symbol stroked in `colour`, as large as fits in `box`, centred.
void paintPickerSymbol(QPainter& painter, PickerSymbol symbol, const QRectF& box,
                       const QColor& colour);

}  // namespace qel::host::sources
