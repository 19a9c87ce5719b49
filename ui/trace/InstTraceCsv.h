// InstTraceCsv: the instruction trace's blocks written as CSV, one row per run of equal PCs.
#pragma once

#include "ui/trace/InstrTraceWindow.h"

#include <QByteArray>
#include <QString>

#include <functional>

// The CSV format of the trace export: the header line, then per block
// (blocks without PCs skipped, an empty line between blocks) one row per
// run of equal consecutive PCs with its number in the export, its length,
// address, encoding, length in bytes, kind, opcode, operands, label and
// source line. Fields are quoted as RFC 4180 asks (inner quotes doubled;
// commas, quotes and line breaks force quotes); Operands and Source are
// always quoted. Thread: GUI.
namespace InstTraceCsv {

extern const char kHeader[];

// Quotes a field: always when force is set, else only when it must be.
QString QuoteField(const QString &text, bool force);

// The texts of one address that the rows take from the program and the
// code analysis; the writer asks for them through this seam.
struct INST_TEXTS {
    QString Encoding;
    int Length = 0;
    QString Type;
    QString Opcode;
    QString Operands;
};
typedef std::function<INST_TEXTS(U32 PC)> TEXT_SOURCE;
// The texts from the code analysis and the program database.
INST_TEXTS ProgramTexts(U32 PC);

// Writes the whole file content; progress(blockIndex) runs after each
// block and returns false to stop (the text so far is returned).
QByteArray Build(const QList<CFuncBlock> &Blocks, const TEXT_SOURCE &Texts,
                 const std::function<bool(int)> &Progress = {});

} // namespace InstTraceCsv
