// Reading locals and parameters in a frame of the unwound call stack, as a variables window does.
#pragma once

#include "core/CallStack.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace FrameValues {

enum READ_RESULT { READ_OK = 0, UNAVAILABLE = 1, NO_SUCH_VAR = 2 };

// The 32-bit value of the frame function's local or parameter of that name:
// its location at the frame's PC, resolved in the frame, read through the data provider.
// *how (when given) receives the location and its resolved form.
int ReadVar(const CCallFrame &frame, const QString &name, U32 *value, QString *how = nullptr);
// One line per frame: function, PC, line, return address, CFA, frame base (for failure messages).
QString Describe(const CCallStack &stack);
// Checks (gtest expectations) the frame's locals and parameters against the
// values gdb showed for them ("name = text"): a number is read and equal, a
// text that is no number ("<optimized out>") is unavailable here too; so
// is an argument gdb found through the caller's call site ("x=x@entry=5").
void ExpectGdbValues(const CCallFrame &frame, const QMap<QString, QString> &gdbVars);

} // namespace FrameValues
