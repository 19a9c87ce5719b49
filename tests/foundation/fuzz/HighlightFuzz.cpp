// libFuzzer target for the syntax highlighting tokenizers and the brace matching that project scripts rely on.
#include "foundation/Highlight.h"

#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

// The ranges must lie inside the text, in increasing order, and cover it
// without overlap once the gaps are filled.
void CheckRanges(const QString &text, const HL_RANGES &ranges, const QList<int> &styles)
{
    if (ranges.size() != styles.size())
        __builtin_trap();
    int next = 0;
    for (const HL_RANGE &r : ranges) {
        if (r.start < next || r.length < 0 || r.start + r.length > text.size())
            __builtin_trap();
        next = r.start + r.length;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the language, the carried state and the start of a brace search.
    const int language = data[0] % 6;
    const int stateIn = (data[0] >> 3) % 11;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    HL_RANGES ranges;
    QList<int> styles;
    int state = stateIn;
    Highlight::SetRegisterNames({QStringLiteral("r0"), QStringLiteral("sp"), QStringLiteral("a0")});
    Highlight::SetMnemonicColumn(data[0] % 3);
    Highlight::SetMnemonicWidth(8);
    Highlight::TokenizeLine(language, text, ranges, styles, &state);
    CheckRanges(text, ranges, styles);
    if (state < 0 || state > HL_STATE_LABEL)
        __builtin_trap();
    Highlight::FillGaps(ranges, styles, int(text.size()));
    CheckRanges(text, ranges, styles);
    int covered = 0;
    for (const HL_RANGE &r : ranges)
        covered += r.length;
    if (covered != text.size())
        __builtin_trap();

    QString erased = text;
    Highlight::EraseComments(erased, QLatin1Char(' '));
    if (erased.size() != text.size())
        __builtin_trap();
    const int start = text.isEmpty() ? 0 : int(data[0]) % int(text.size() + 1);
    const int brace = Highlight::FindMatchingBrace(text, start);
    if (brace != -1 && (brace < start || brace >= text.size() || text.at(brace) != u'}'))
        __builtin_trap();
    return 0;
}
