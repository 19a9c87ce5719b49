// DisassemblyCsv: the disassembly of address ranges written as CSV, one line per instruction or data unit.
#pragma once

#include "foundation/AddrRange.h"
#include "foundation/Types.h"

#include <QString>

#include <functional>

class CFileWriter;

// The export format: a header, then per range one line per unit with the
// nine fields Instruction, Address, Encoding, Length, Type, Opcode,
// Operands, Label, Source; an empty line before every range but the first
// entry of the list; at most MAX_LINES lines per range. Fields follow RFC
// 4180: Operands and Source are always quoted, any other field only when it
// holds a separator, a quote or a line break, and quotes inside are doubled
// (source lines with string literals and C++ names such as foo<int, char>
// would otherwise shift the columns). Texts come from the analysis cache,
// which the caller fills first. Thread: GUI.
namespace DisassemblyCsv {

constexpr int MAX_LINES = 30000;
extern const char kHeader[];

// The field as RFC 4180 writes it; force quotes it even when not needed.
QString QuoteField(const QString &text, bool force);

// Called after every line with the bytes done so far.
typedef std::function<void(U64 bytesDone)> PROGRESS;

// Writes header and lines for the ranges (ranges starting at 0xFFFFFFFF
// or empty are skipped, but count for the separating empty lines).
// The number of lines written after the header; -1 when a write failed
// (the caller then cancels the writer, which keeps the old file).
I64 Write(CFileWriter &out, const QAddrRanges &ranges, const PROGRESS &progress = PROGRESS());

} // namespace DisassemblyCsv
