// TextSearch: the find pattern of the find options and Find All over many documents, off the GUI thread.
#include "ui/code/TextSearch.h"

#include "foundation/FileHelpers.h"

#include <QElapsedTimer>

#include <algorithm>
#include <mutex>
#include <thread>

namespace {

const QString kAnyRun = QStringLiteral("[^\\n]*");
const QString kAnyOne = QStringLiteral("[^\\n]");

// The end of the set that starts at Open ('['): the index of its ']', or -1.
// A ']' right after "[" or "[^"/"[!" belongs to the set.
qsizetype SetEnd(const QString &w, qsizetype open)
{
    qsizetype i = open + 1;
    if (i < w.size() && (w[i] == QLatin1Char('^') || w[i] == QLatin1Char('!')))
        ++i;
    if (i < w.size() && w[i] == QLatin1Char(']'))
        ++i;
    for (; i < w.size(); ++i) {
        if (w[i] == QLatin1Char('\\'))
            ++i;
        else if (w[i] == QLatin1Char(']'))
            return i;
    }
    return -1;
}

// The length in UTF-16 units of the character at i: 2 for a surrogate pair.
qsizetype CharLength(const QString &w, qsizetype i)
{
    return w[i].isHighSurrogate() && i + 1 < w.size() && w[i + 1].isLowSurrogate() ? 2 : 1;
}

// The character at i (Length units) as the expression takes it literally.
// A character outside ASCII has no meaning there and stays as it is, a
// surrogate pair whole: a backslash between its halves would make the
// pattern invalid UTF-16. A lone surrogate, which no decoded text holds,
// becomes the replacement character; NUL is written by its code, since
// "\0" would run into a digit that follows.
QString LiteralChar(const QString &w, qsizetype i, qsizetype Length)
{
    const QChar c = w[i];
    if (Length == 2)
        return w.mid(i, 2);
    if (c.isSurrogate())
        return QString(QChar::ReplacementCharacter);
    if (c.unicode() >= 0x80)
        return QString(c);
    if (c.unicode() == 0)
        return QStringLiteral("\\x{0}");
    if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_'))
        return QString(c);
    return QLatin1Char('\\') + QString(c);
}

// A set in regular-expression syntax; empty when it is none (a reversed
// range): the '[' is then taken literally.
QString SetToRegExp(const QString &w, qsizetype open, qsizetype close)
{
    QString rx = QStringLiteral("[");
    qsizetype i = open + 1;
    if (w[i] == QLatin1Char('^') || w[i] == QLatin1Char('!')) {
        rx += QLatin1Char('^');
        ++i;
    }
    while (i < close) {
        // An escaped character stands for itself, never for a class ("\\d")
        // or a range; "[:" would open a class name, so it is escaped too.
        const bool escaped = w[i] == QLatin1Char('\\') && i + 1 < close;
        if (escaped)
            ++i;
        const qsizetype n = CharLength(w, i);
        rx += w[i] == QLatin1Char('-') && !escaped ? QStringLiteral("-") : LiteralChar(w, i, n);
        i += n;
    }
    rx += QLatin1Char(']');
    if (!QRegularExpression(rx).isValid())
        return QString();
    // No set may take a line feed (a range across it, a negated set).
    return QStringLiteral("(?:(?!\\n)") + rx + QLatin1Char(')');
}

// The words of "Match Whole Word": no letter, digit or underscore right
// before or after, whatever the text's own first and last characters are.
QString WholeWord(const QString &rx)
{
    return QStringLiteral("(?<!\\w)(?:") + rx + QStringLiteral(")(?!\\w)");
}

} // namespace

namespace TextSearch {

QString WildcardToRegExp(const QString &w)
{
    QString rx;
    rx.reserve(w.size() * 2);
    for (qsizetype i = 0; i < w.size(); ++i) {
        const QChar c = w[i];
        if (c == QLatin1Char('*')) {
            rx += kAnyRun;
        } else if (c == QLatin1Char('?')) {
            rx += kAnyOne;
        } else if (c == QLatin1Char('\\')) {
            // A trailing backslash stands for itself.
            if (i + 1 < w.size())
                ++i;
            const qsizetype n = CharLength(w, i);
            rx += LiteralChar(w, i, n);
            i += n - 1;
        } else if (c == QLatin1Char('[')) {
            const qsizetype close = SetEnd(w, i);
            const QString set = close < 0 ? QString() : SetToRegExp(w, i, close);
            if (set.isEmpty()) {
                rx += QStringLiteral("\\[");
            } else {
                rx += set;
                i = close;
            }
        } else {
            const qsizetype n = CharLength(w, i);
            rx += LiteralChar(w, i, n);
            i += n - 1;
        }
    }
    return rx;
}

QString EscapeLiteral(const QString &Text)
{
    QString rx;
    rx.reserve(Text.size() * 2);
    for (qsizetype i = 0; i < Text.size();) {
        const qsizetype n = CharLength(Text, i);
        rx += LiteralChar(Text, i, n);
        i += n;
    }
    return rx;
}

QRegularExpression BuildPattern(const QString &Text, const FIND_OPTIONS &Options, bool WholeWordAlways)
{
    QString rx = Options.UseRegexp ? WildcardToRegExp(Text) : EscapeLiteral(Text);
    if (Options.WholeWord && (!Options.UseRegexp || WholeWordAlways))
        rx = WholeWord(rx);
    QRegularExpression pattern(rx, Options.MatchCase ? QRegularExpression::NoPatternOption
                                                     : QRegularExpression::CaseInsensitiveOption);
    pattern.optimize();
    return pattern;
}

void FindInText(const QString &Text, const QRegularExpression &Pattern, int DocIndex, QVector<FIND_RESULT> &Results)
{
    // The pattern never spans a line feed, so one search over the whole text
    // finds each matching line's first match; after a match the search goes
    // on at the next line.
    const qsizetype size = Text.size();
    // The expression library checks the subject's encoding from the offset
    // to the end on every call, which makes many matches in one text cost
    // its length each: check once here and only skip it for valid text.
    const QRegularExpression::MatchOptions options = QStringView(Text).isValidUtf16()
                                                         ? QRegularExpression::DontCheckSubjectStringMatchOption
                                                         : QRegularExpression::NoMatchOption;
    qsizetype pos = 0;
    qsizetype counted = 0;   // line feeds counted up to here
    int line = 1;
    while (pos < size) {
        const QRegularExpressionMatch match = Pattern.match(Text, pos, QRegularExpression::NormalMatch, options);
        if (!match.hasMatch())
            break;
        const qsizetype start = match.capturedStart();
        if (start >= size)
            break;   // an empty match after the last line feed: no line there
        line += int(QStringView(Text).mid(counted, start - counted).count(QLatin1Char('\n')));
        counted = start;
        // (lastIndexOf takes -1 as "from the end")
        const qsizetype lineStart = start == 0 ? 0 : Text.lastIndexOf(QLatin1Char('\n'), start - 1) + 1;
        qsizetype lineEnd = Text.indexOf(QLatin1Char('\n'), start);
        if (lineEnd < 0)
            lineEnd = size;
        FIND_RESULT r;
        r.DocIndex = DocIndex;
        r.Line = line;
        r.Column = int(start - lineStart);
        r.Length = int(match.capturedLength());
        r.LineText = Text.mid(lineStart, lineEnd - lineStart);
        Results.append(std::move(r));
        pos = lineEnd + 1;
    }
}

QVector<FIND_RESULT> FindAll(const QList<FIND_DOCUMENT> &Documents, const QRegularExpression &Pattern,
                             const std::atomic<bool> &Cancel, const std::function<void(int)> &Progress)
{
    const int count = int(Documents.size());
    std::vector<QVector<FIND_RESULT>> perDoc(size_t(std::max(count, 0)));
    std::atomic<int> next{0};
    std::atomic<int> done{0};
    const QString rx = Pattern.pattern();
    const QRegularExpression::PatternOptions options = Pattern.patternOptions();
    auto work = [&]() {
        // A pattern of its own per thread: a shared one is not safe to match
        // from several threads at once.
        QRegularExpression pattern(rx, options);
        pattern.optimize();
        for (int i = next++; i < count && !Cancel; i = next++) {
            const FIND_DOCUMENT &doc = Documents[i];
            if (doc.HasText)
                FindInText(doc.Text, pattern, i, perDoc[size_t(i)]);
            else
                FindInText(ReadTextFile(doc.Path), pattern, i, perDoc[size_t(i)]);   // a missing file: no text
            const int n = ++done;
            if (Progress)
                Progress(n);
        }
    };
    const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
    const int threads = std::min({int(hw), 8, std::max(count / 4, 1)});
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread &t : pool)
        t.join();
    QVector<FIND_RESULT> results;
    qsizetype total = 0;
    for (const auto &v : perDoc)
        total += v.size();
    results.reserve(total);
    for (auto &v : perDoc)
        for (FIND_RESULT &r : v)
            results.append(std::move(r));
    return results;
}

} // namespace TextSearch

CFindAllJob::CFindAllJob(QList<FIND_DOCUMENT> Documents, QRegularExpression Pattern, QObject *pParent)
    : QObject(pParent), m_documents(std::move(Documents)), m_pattern(std::move(Pattern))
{
    qRegisterMetaType<QVector<FIND_RESULT>>("QVector<FIND_RESULT>");
}

CFindAllJob::~CFindAllJob()
{
    m_cancel = true;
    if (m_thread.joinable())
        m_thread.join();
}

void CFindAllJob::Start()
{
    if (m_thread.joinable())
        return;
    m_thread = std::thread([this]() {
        const int total = int(m_documents.size());
        std::mutex lock;   // guards the throttle clock between the workers
        QElapsedTimer clock;
        clock.start();
        qint64 last = -1000;
        QVector<FIND_RESULT> results = TextSearch::FindAll(m_documents, m_pattern, m_cancel, [&](int done) {
            const std::lock_guard<std::mutex> guard(lock);
            if (clock.elapsed() - last < 50 && done != total)
                return;
            last = clock.elapsed();
            emit Progress(done, total);   // queued to the GUI thread's receivers
        });
        emit Finished(results);
    });
}
