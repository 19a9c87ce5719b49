// libFuzzer target for the find pattern of any typed text and the per-line search of any document.
#include "ui/code/TextSearch.h"

#include <cstddef>
#include <cstdint>

namespace {

// Stops the run (the input is saved) when a property of the result fails.
void Check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

} // namespace

// Input: one byte of options (bit 0 match case, 1 whole word, 2 wildcards),
// the find-what text up to the first zero byte, then the document.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    FIND_OPTIONS options;
    options.MatchCase = data[0] & 1;
    options.WholeWord = data[0] & 2;
    options.UseRegexp = data[0] & 4;
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const qsizetype zero = rest.indexOf('\0');
    const QString text = QString::fromUtf8(zero < 0 ? rest : rest.left(zero)).remove(QLatin1Char('\n'));
    const QString document = zero < 0 ? QString() : QString::fromUtf8(rest.mid(zero + 1));
    if (text.isEmpty())
        return 0;
    const QRegularExpression pattern = TextSearch::BuildPattern(text, options);
    // Any typed text gives a valid pattern: a wildcard or a literal.
    Check(pattern.isValid());
    QVector<FIND_RESULT> results;
    TextSearch::FindInText(document, pattern, 0, results);
    const QStringList lines = document.split(QLatin1Char('\n'));
    int previous = 0;
    for (const FIND_RESULT &r : results) {
        // One result per line, in order, on a line of the document.
        Check(r.Line > previous && r.Line <= lines.size());
        previous = r.Line;
        Check(r.LineText == lines[r.Line - 1]);
        Check(r.Column >= 0 && r.Length >= 0 && r.Column + r.Length <= r.LineText.size());
        // The first match of the line alone is the one reported.
        const QRegularExpressionMatch m = pattern.match(r.LineText);
        Check(m.hasMatch() && m.capturedStart() == r.Column && m.capturedLength() == r.Length);
    }
    return 0;
}
