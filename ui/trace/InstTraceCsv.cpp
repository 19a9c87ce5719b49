// InstTraceCsv: the instruction trace's blocks written as CSV, one row per run of equal PCs.
#include "ui/trace/InstTraceCsv.h"

#include "core/CodeAnalysis.h"
#include "core/Core.h"
#include "debuginfo/ElfApi.h"
#include "foundation/Format.h"
#include "foundation/Parse.h"
#include "ui/trace/InstrTraceRow.h"

namespace InstTraceCsv {

// Turns blocks of PCs into CSV text. Build walks the blocks in order, folds each run of equal PCs
// into one row, asks the Texts callback for the instruction columns and looks up symbol and source
// itself. Label and source are filled only where they differ from the row before, so a row's
// content depends on its predecessors. Trace markers get a row too, but no length, label or
// source.
const char kHeader[] = "Instruction,Execution Count,Address,Encoding,Length,Type,Opcode,Operands,Label,Source";

// Doubles inner quotes and wraps the text when a comma, quote or line break would split the field,
// or when forced: a"b becomes "a""b".
QString QuoteField(const QString &text, bool force)
{
    const bool needs = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"'))
                    || text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
    if (!force && !needs)
        return text;
    QString inner = text;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

INST_TEXTS ProgramTexts(U32 PC)
{
    INST_TEXTS t;
    // Markers are not addresses, so they return default texts before any lookup.
    if (PC >= CInstrTraceWindow::TRACE_MARKER_FIRST)
        return t;
    InstrTraceRow::EnsureKnown(PC);
    t.Encoding = InstrTraceRow::EncodingText(PC);
    const U32 dataUnit = Core::GetDataUnitSize(PC);
    // A nonzero data unit size takes precedence; otherwise only the low byte of the instruction
    // size is the length.
    t.Length = int(dataUnit ? dataUnit : (Core::GetInstrSize(PC) & 0xFF));
    ElfApi::RunLocked([&] { t.Type = ElfApi::GetBlockLabel(PC, false); });
    const QString text = CodeAnalysis::GetInstText(PC);
    t.Opcode = Util::GetFirstWord(text);
    // Searching for the opcode also skips blanks before it: "MOV R0, #1" leaves "R0, #1".
    QString operands = text.mid(text.indexOf(t.Opcode) + t.Opcode.size()).trimmed();
    operands.remove(Util::DIGIT_SEPARATOR);
    t.Operands = operands;
    return t;
}

namespace {

// The row's symbol: a block's first row names its function (or the ELF
// symbol at the address); later rows name only a symbol starting there.
ELF_SYM_HANDLE RowSymbol(U32 PC, bool firstOfBlock)
{
    ELF_SYM_HANDLE sym = 0;
    ElfApi::RunLocked([&] {
        if (firstOfBlock) {
            sym = ElfApi::GetFuncAtAddr(PC, true);
            if (!sym)
                sym = ElfApi::GetElfSymAtAddr(PC);
        } else {
            const ELF_SYM_HANDLE at = ElfApi::GetElfSymAtAddr(PC);
            // The symbol found may merely cover the PC; without the start test, rows in the middle
            // of it would be labelled too.
            if (at && ElfApi::GetSymAddrRange(at).Start == PC)
                sym = at;
        }
    });
    return sym;
}

QString SymbolName(ELF_SYM_HANDLE sym)
{
    QString name;
    ElfApi::RunLocked([&] { name = ElfApi::GetSymName(sym, ElfApi::SYM_NAME_SCOPED_AMBIGUOUS); });
    return name;
}

} // namespace

QByteArray Build(const QList<CFuncBlock> &Blocks, const TEXT_SOURCE &Texts, const std::function<bool(int)> &Progress)
{
    QByteArray out(kHeader);
    out += '\n';
    U64 number = 1;
    ELF_SYM_HANDLE prevSym = 0;
    CSrcLoc prevLoc;
    bool firstBlock = true;
    for (int b = 0; b < Blocks.size(); ++b) {
        const CFuncBlock &block = Blocks[b];
        // An empty block adds neither a separator line nor a Progress call.
        if (block.PCs.isEmpty())
            continue;
        if (!firstBlock)
            out += '\n';
        firstBlock = false;
        const int n = int(block.PCs.size());
        for (int i = 0; i < n;) {
            const U32 pc = block.PCs[i];
            int run = 1;
            // PCs 0x100, 0x100, 0x104 give two rows, numbered 1 and 3 with counts 2 and 1. A run
            // ends with its block, even if the next one starts with the same PC.
            while (i + run < n && block.PCs[i + run] == pc)
                ++run;
            const INST_TEXTS t = Texts ? Texts(pc) : INST_TEXTS();
            const ELF_SYM_HANDLE sym = pc < CInstrTraceWindow::TRACE_MARKER_FIRST ? RowSymbol(pc, i == 0) : 0;
            const QString label = sym && sym != prevSym ? SymbolName(sym) : QString();
            // Rows without a symbol store 0 here, so a later block in the same function is
            // labelled again after them.
            prevSym = sym;
            CSrcLoc loc;
            if (pc < CInstrTraceWindow::TRACE_MARKER_FIRST)
                ElfApi::RunLocked([&] { loc = ElfApi::GetSrcLocAtAddr(pc); });
            QString source;
            if (loc.File != prevLoc.File || loc.Line != prevLoc.Line) {
                if (loc.IsValid())
                    source = QuoteField(InstrTraceRow::SourceLineText(loc), true);
            }
            // Stored even when the location is invalid, so a source line is written again once
            // execution returns to it from a PC without one.
            prevLoc = loc;
            const QStringList fields = {
                QString::number(number).rightJustified(10),
                QString::number(run).rightJustified(10),
                QString::asprintf("%08X", pc),
                QuoteField(t.Encoding, false),
                pc < CInstrTraceWindow::TRACE_MARKER_FIRST ? QString::number(t.Length) : QString(),
                QuoteField(t.Type, false),
                QuoteField(t.Opcode, false),
                QuoteField(t.Operands, true),
                QuoteField(label, false),
                source,
            };
            out += fields.join(QLatin1Char(',')).toUtf8();
            out += '\n';
            number += U64(run);
            i += run;
        }
        // Returning false ends the export after this block; the rows built so far are still
        // returned.
        if (Progress && !Progress(b))
            break;
    }
    return out;
}

} // namespace InstTraceCsv
