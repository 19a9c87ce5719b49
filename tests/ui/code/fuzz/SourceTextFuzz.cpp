// libFuzzer target for the source file reader and the editor's rows: decoding, line endings, comment-free text, tab columns.
#include "ui/code/SourceDocument.h"
#include "foundation/SourceText.h"

#include <cstddef>
#include <cstdint>

namespace {

// Stops the run (the input is saved) when a property of the result fails.
void Check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

// The rows the editor builds from a text: their columns and texts agree
// (tab width 0 to 8; with 0 a tab takes no column).
void CheckRows(const QString &text, int tabWidth)
{
    CSourceDocument doc;
    doc.SetTabWidth(tabWidth);
    doc.SetText(text, QStringLiteral("/src/fuzz.c"), 7);
    Check(doc.RowCount() == (text.isEmpty() ? 0 : int(text.count(QLatin1Char('\n'))) + 1));
    Check(doc.LineCount() == doc.RowCount());
    qsizetype covered = 0;
    for (int row = 0; row < doc.RowCount(); ++row) {
        const QStringView chars = doc.RowText(row);
        covered += chars.size() + 1;
        const int length = doc.LineLength(row);
        Check(length == int(chars.size()) + doc.TabCount(row) * (tabWidth - 1));
        Check(doc.DisplayText(row).size() == length);
        Check(doc.RowOfLine(row + 1) == row);
        // Every display column maps into the row's characters and back.
        for (int column : {0, 1, length / 2, length, length + 3}) {
            const int index = doc.CharIndexAtColumn(row, column);
            Check(index >= 0 && index <= chars.size());
            const QPoint shown = doc.DisplayCol(QPoint(index, row));
            Check(shown.x() >= 0 && shown.x() <= length);
        }
    }
    Check(text.isEmpty() || covered == text.size() + 1);
    Check(doc.WidestRow() >= 0);

    // The whole text selected reads back with its tabs expanded.
    CTextSelection all;
    all.Start = QPoint(0, 0);
    all.End = QPoint(doc.RowCount() ? doc.LineLength(doc.RowCount() - 1) : 0, std::max(0, doc.RowCount() - 1));
    const QString selected = doc.SelectedText(all);
    Check(all.IsEmpty() || selected.count(QLatin1Char('\n')) == text.count(QLatin1Char('\n')));
    CTextSelection block = all;
    block.Block = true;
    (void)doc.SelectedText(block);

    // Instruction rows come and go below the first row.
    if (doc.RowCount() > 0) {
        const int rows = doc.RowCount();
        const int inserted = doc.InsertInstRows(0, {0x100, 0x102, 0x200}, {QStringLiteral("nop"), QString(), QStringLiteral("\tbx lr")}, 4);
        Check(doc.RowCount() == rows + inserted);
        Check(doc.RemoveInstRows(0) == inserted);
        Check(doc.RowCount() == rows);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const SOURCE_TEXT text = SourceText::Decode(bytes);
    // Line feeds only, and the comment-free copy keeps every position.
    Check(!text.PlainText.contains(QLatin1Char('\r')));
    Check(text.CommentFreeText.size() == text.PlainText.size());
    Check(text.CommentFreeText.count(QLatin1Char('\n')) == text.PlainText.count(QLatin1Char('\n')));
    Check(text.Encoding >= SOURCE_ENCODING_UTF8 && text.Encoding <= SOURCE_ENCODING_UTF16BE);
    // What saving writes reads back as the same text.
    const QByteArray saved = SourceText::Encode(text.PlainText, text.Encoding, text.HasByteOrderMark);
    const SOURCE_TEXT again = SourceText::Decode(saved, false);
    Check(again.PlainText == text.PlainText);
    Check(again.Encoding == text.Encoding);
    CheckRows(text.PlainText, size ? data[0] % 9 : 4);
    return 0;
}
