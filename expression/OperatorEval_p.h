// Helpers shared by the operator evaluation files.
#pragma once

#include "foundation/Types.h"

#include <QString>

class CSymbol;

// A computed value: constant location holding `value`, the base type code and
// the first `byteCount` bytes of the value as value data.
CSymbol MakeValueSymbol(const QString &name, int code, U64 value, int byteCount = 8);
// A double result: its location holds the value truncated toward zero.
CSymbol MakeDoubleSymbol(const QString &name, double value);
