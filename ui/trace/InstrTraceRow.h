// InstrTraceRow: one traced instruction as a line of text (address, encoding, instruction) and its tool tip.
#pragma once

#include "foundation/SrcLoc.h"
#include "foundation/Types.h"

#include <QString>

class QPainter;
class QRect;

// The line the trace window paints for a PC, as the disassembly window
// writes an instruction: eight hex digits of address, the encoding bytes
// when asked for, then the instruction text. Marker PCs (0xFFFFFFF0 up) read
// "????????". Texts come from the code analysis cache; an instruction not
// yet known has its whole function disassembled first.
// Thread: GUI.
namespace InstrTraceRow {
// Makes the instruction's text known to the code analysis.
void EnsureKnown(U32 PC);
// The encoding bytes of the instruction in the program image, two hex
// digits per byte; empty when the image has none there.
QString EncodingText(U32 PC);
QString LineText(U32 PC, bool ShowEncoding);
// Paints the line left-aligned in rect; its width in characters.
int Paint(QPainter &p, const QRect &rect, U32 PC, int charWidth, bool ShowEncoding);
// The trimmed text of a source line: the source window's copy of the file
// when it has one, else the file as read from disk (kept per path); empty
// when neither can be had.
QString SourceLineText(const CSrcLoc &Loc);
// The text of the tool tip over an instruction row.
QString ToolTipText(U32 PC, bool ShowEncoding);
} // namespace InstrTraceRow
