// When the user last pressed a key or a mouse button or turned the wheel, and where.
#pragma once

#include <QtGlobal>

class QWidget;

// Work the GUI thread takes in steps of tens of milliseconds (a large
// table's rows after an opening) waits while the user works in another
// window, so that each key or click there is answered first.
// Thread: GUI.
namespace UserInput {

// Starts watching the application's input; later calls do nothing.
void Watch();

// Milliseconds since the last input aimed at a widget outside this one (its
// children are inside; none: anywhere); -1 when none came since Watch.
qint64 MsSinceInputOutside(const QWidget *widget);

} // namespace UserInput
