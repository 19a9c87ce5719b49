// InstrTraceRow: one traced instruction as a line of text (address, encoding, instruction) and its tool tip.
#include "ui/trace/InstrTraceRow.h"

#include "core/CodeAnalysis.h"
#include "core/Core.h"
#include "debuginfo/ElfApi.h"
#include "foundation/Format.h"
#include "foundation/SourceText.h"

#include <QHash>
#include <QStringList>

#include <QPainter>
#include <QRect>

namespace {
constexpr U32 kMarkerFirst = 0xFFFFFFF0u;
// Encodings are padded to the longest instruction of both cores (4 bytes).
constexpr int kEncodingColumn = 12;
} // namespace

namespace InstrTraceRow {

void EnsureKnown(U32 PC)
{
    // Marker values are not addresses, so there is nothing to disassemble. A known instruction
    // returns here too, which keeps repeated painting cheap.
    if (PC >= kMarkerFirst || CodeAnalysis::IsKnownInst(PC))
        return;
    CAddrRange range;
    ElfApi::RunLocked([&] {
        if (const ELF_SYM_HANDLE func = ElfApi::GetFuncAtAddr(PC, true))
            range = ElfApi::GetSymAddrRange(func);
    });
    if (range.Size && PC >= range.Start && PC - range.Start < range.Size)
        (void)CodeAnalysis::DisassembleRange(range.Start, range.Start + range.Size, 0, nullptr);
    // Catches a PC outside every function, and one that the pass over its function did not make
    // known.
    if (!CodeAnalysis::IsKnownInst(PC))
        (void)CodeAnalysis::DisassembleOne(PC);
}

QString EncodingText(U32 PC)
{
    const U32 len = Core::GetInstLen(PC);
    U8 bytes[8] = {};
    // A length beyond the buffer or a partial read gives an empty text rather than some of the
    // digits.
    if (len == 0 || len > sizeof bytes || Core::ReadImage(PC, len, bytes) != int(len))
        return QString();
    // Thumb and compressed RISC-V instructions are halfwords, written as the core reads them.
    QString text;
    // The low byte comes first in memory: bytes 2D E9 F0 41 become E92D, then 41F0, joined as
    // "E92D41F0".
    for (U32 i = 0; i + 1 < len; i += 2)
        text += QString::asprintf("%04X", unsigned(bytes[i] | bytes[i + 1] << 8));
    if (len % 2)
        text += QString::asprintf("%02X", unsigned(bytes[len - 1]));
    return text;
}

QString LineText(U32 PC, bool ShowEncoding)
{
    if (PC >= kMarkerFirst) {
        QString marker = QStringLiteral("????????");
        if (Util::GetShowHexBlocks())
            marker.insert(4, Util::DIGIT_SEPARATOR);
        return marker;
    }
    EnsureKnown(PC);
    QString line = Util::FormatHex(PC, 8, false, true) + QStringLiteral("  ");
    // A missing encoding is padded to the same 12 columns, so the instruction texts stay aligned.
    if (ShowEncoding)
        line += EncodingText(PC).leftJustified(kEncodingColumn) + QLatin1Char(' ');
    return line + CodeAnalysis::GetInstText(PC);
}

int Paint(QPainter &p, const QRect &rect, U32 PC, int charWidth, bool ShowEncoding)
{
    const QString text = LineText(PC, ShowEncoding);
    p.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    // A marker row reports a fixed 16 characters, more than its text has. PaintInsts multiplies
    // the returned width by the character width to place the source text.
    if (PC >= kMarkerFirst)
        return 16;
    (void)charWidth;
    return int(text.size());
}

QString SourceLineText(const CSrcLoc &Loc)
{
    if (!Loc.IsValid() || Loc.Line < 1)
        return QString();
    // An empty result may be a blank line or a file whose text is not at hand yet, so the line is
    // asked for again once GetFileText has delivered something.
    QString text = Loc.GetLineText();
    if (text.isEmpty() && !Loc.GetFileText(true).isEmpty())
        text = Loc.GetLineText();
    if (!text.isEmpty())
        return text.trimmed();
    // Files the source window has not opened: read once, kept by path.
    static QHash<QString, QStringList> files;
    const QString path = Loc.GetFilePath();
    if (path.isEmpty())
        return QString();
    auto it = files.find(path);
    if (it == files.end()) {
        SOURCE_TEXT source;
        QStringList lines;
        if (SourceText::ReadFile(path, &source) == SOURCE_TEXT_OK)
            lines = source.PlainText.split(QLatin1Char('\n'));
        // A failed read is stored as an empty list, so painting does not try the file again.
        // Entries stay for the whole run, so later changes on disk are not seen.
        it = files.insert(path, lines);
    }
    return Loc.Line <= it->size() ? it->at(Loc.Line - 1).trimmed() : QString();
}

QString ToolTipText(U32 PC, bool ShowEncoding)
{
    if (PC >= kMarkerFirst)
        return QString();
    EnsureKnown(PC);
    QString text = CodeAnalysis::GetInstText(PC).simplified();
    if (ShowEncoding) {
        const QString enc = EncodingText(PC);
        if (!enc.isEmpty())
            text = enc + QLatin1Char(' ') + text;
    }
    QString where;
    ElfApi::RunLocked([&] {
        if (const ELF_SYM_HANDLE func = ElfApi::GetFuncAtAddr(PC, false)) {
            // The name is followed by the distance from the function's start: PC 0x1024 in a
            // function at 0x1000 reads "+ 0x24".
            const CAddrRange r = ElfApi::GetSymAddrRange(func);
            where = ElfApi::GetSymName(func) + QStringLiteral(" + 0x") + QString::number(PC - r.Start, 16);
        }
    });
    const QString addr = Util::FormatHex(PC, 8, true, false);
    return where.isEmpty() ? addr + QStringLiteral(": ") + text : addr + QStringLiteral(" (") + where + QStringLiteral("): ") + text;
}

} // namespace InstrTraceRow
