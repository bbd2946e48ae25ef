// Room for wrapped texts in a widget whose parent lays it out by minimum sizes alone (a splitter,
// a stacked pane, a window): such a parent never asks how tall the widget must be at the width it
// gives, so it may make the widget shorter than its wrapped lines need, and Qt's layouts then
// squeeze those lines. Kept here, the widget's minimum height is always what its layout needs at
// its width; the parts that can shrink (lists, tables) give way first.
//
// Main thread.
#pragma once

class QWidget;

namespace qel::host::profiles {

// From now on, keeps `widget`'s minimum height at what its layout needs at its current width.
void keepRoomForWrappedText(QWidget& widget);

}  // namespace qel::host::profiles
