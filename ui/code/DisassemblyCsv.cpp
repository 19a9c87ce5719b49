// DisassemblyCsv: the disassembly of address ranges written as CSV, one line per instruction or data unit.
#include "ui/code/DisassemblyCsv.h"

#include "ui/code/DisassemblyWindow.h"

#include "core/CodeAnalysis.h"
#include "core/Core.h"
#include "debuginfo/ElfApi.h"
#include "foundation/FileHelpers.h"
#include "foundation/Format.h"
#include "foundation/Parse.h"
#include "foundation/SrcLoc.h"

#include <QStringList>

namespace DisassemblyCsv {

// Writes address ranges as CSV by walking each range unit by unit. Write measures a unit, collects
// its texts from the code analysis and the ELF symbols, joins them into a line and moves on by the
// unit's length. Label and source are filled in where they change from the line before, so the
// previous symbol and location are carried along, also from one range to the next. The column
// order of this header and of the field list in Write must stay the same.
const char kHeader[] = "Instruction,Address,Encoding,Length,Type,Opcode,Operands,Label,Source";

QString QuoteField(const QString &text, bool force)
{
    const bool needs = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"'))
                    || text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
    if (!force && !needs)
        return text;
    // Quotes are doubled before the outer pair is added, or the outer pair would be doubled too.
    // The text a "b" becomes "a ""b""", and a forced empty text becomes a bare pair of quotes.
    QString inner = text;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

namespace {

U32 UnitLength(U32 addr)
{
    const int map = Core::GetMapItemIndex(addr);
    const Core::MAP_ITEM *item = map >= 0 ? Core::MapItem(map) : nullptr;
    // A map item of kind 1 is measured as data. Other addresses, including those without a map
    // item, are measured as instructions, of whose size the low byte counts. The result can be 0,
    // which Write allows for.
    return item && item->kind == 1 ? Core::GetDataUnitSize(addr) : (Core::GetInstrSize(addr) & 0xFF);
}

// The symbol a line names: the function around the first line of a range
// (or the ELF symbol there), on later lines only a symbol starting there.
ELF_SYM_HANDLE LabelSymbol(U32 addr, bool first)
{
    ELF_SYM_HANDLE sym = 0;
    ElfApi::RunLocked([&] {
        if (first) {
            sym = ElfApi::GetFuncAtAddr(addr, true);
            if (!sym)
                sym = ElfApi::GetElfSymAtAddr(addr);
        } else {
            const ELF_SYM_HANDLE at = ElfApi::GetElfSymAtAddr(addr);
            // Mapping symbols ($d, $t, $x) mark data and code regions; they name nothing.
            if (at && ElfApi::GetSymAddrRange(at).Start == addr && !ElfApi::GetSymName(at).startsWith(QLatin1Char('$')))
                sym = at;
        }
    });
    return sym;
}

QString SourceText(const CSrcLoc &loc)
{
    if (!loc.IsValid() || loc.Line == 0)
        return QString();
    (void)loc.GetFileText(true);   // opens the file in the background when it is not open yet
    return loc.GetLineText().trimmed();
}

} // namespace

I64 Write(CFileWriter &out, const QAddrRanges &ranges, const PROGRESS &progress)
{
    const auto put = [&out](const QString &line) {
        // 8-bit text in the locale's code page, as the program's other text exports.
        return out.Write(line.toLocal8Bit() + '\n');
    };
    if (!put(QLatin1String(kHeader)))
        return -1;
    ELF_SYM_HANDLE prevSym = 0;
    CSrcLoc prevLoc(0, 0, 0);
    // Runs on over the ranges, so that progress does not fall back when a new range starts.
    U64 done = 0;
    I64 lines = 0;
    for (int i = 0; i < ranges.size(); ++i) {
        const CAddrRange &range = ranges[i];
        if (range.Start == 0xFFFFFFFFu || (range.Start == 0 && range.Size == 0) || range.Size == 0)
            continue;
        if (i > 0 && !put(QString()))
            return -1;
        const U32 end = range.GetEnd();
        U32 addr = range.Start;
        // The number restarts with each range and is the Instruction column; it also ends a range
        // after MAX_LINES lines.
        for (int number = 1; number <= MAX_LINES; ++number) {
            const U32 length = UnitLength(addr);
            QString type;
            ElfApi::RunLocked([&] { type = ElfApi::GetBlockLabel(addr, false); });
            const QString text = CodeAnalysis::GetInstText(addr);
            const QString opcode = Util::GetFirstWord(text);
            // The operands are what follows the first word: "MOVS R0, #1" gives the opcode "MOVS"
            // and the operands "R0, #1". Searching for the opcode also skips blanks in front of
            // it.
            QString operands = text.mid(text.indexOf(opcode) + opcode.size()).trimmed();
            // Digit grouping is for display; the file gets plain numbers.
            operands.remove(Util::DIGIT_SEPARATOR);
            const ELF_SYM_HANDLE sym = LabelSymbol(addr, number == 1);
            QString label;
            if (sym && sym != prevSym)
                ElfApi::RunLocked([&] { label = ElfApi::GetSymName(sym, ElfApi::SYM_NAME_SCOPED_AMBIGUOUS); });
            // Also set to 0 on lines where LabelSymbol finds nothing, so a function can be named
            // again when a later range starts in it.
            prevSym = sym;
            const CSrcLoc loc = ElfApi::GetSrcLocAtAddr(addr);
            QString source;
            // Of three instructions in a row from the same source line, the first carries the
            // text. The others leave the field bare, while a new location without text gives a
            // quoted empty field.
            if (loc.File != prevLoc.File || loc.Line != prevLoc.Line)
                source = QuoteField(SourceText(loc), true);
            prevLoc = loc;
            const QStringList fields = {
                QString::number(number).rightJustified(5),
                Util::FormatHex(addr, 8, false, false).toUpper(),
                QuoteField(CDisassemblyWindow::GetEncodingText(addr, false), false),
                QString::number(length),
                QuoteField(type, false),
                QuoteField(opcode, false),
                QuoteField(operands, true),
                QuoteField(label, false),
                source,
            };
            if (!put(fields.join(QLatin1Char(','))))
                return -1;
            ++lines;
            // A length of 0 would keep the loop at the same address, so it moves on by 2; the
            // Length column still shows 0.
            const U32 step = length ? length : 2;
            done += step;
            if (progress)
                progress(done);
            // Computed in 64 bits because the sum can pass the top of the address space:
            // 0xFFFFFFFC + 4 is 0x100000000 and ends the loop, where 32 bits would wrap to 0 and
            // start over.
            const U64 next = U64(addr) + step;
            if (next >= end)
                break;
            addr = U32(next);
        }
    }
    return lines;
}

} // namespace DisassemblyCsv
