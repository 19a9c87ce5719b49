// Find All over 1,000 generated C sources of 1,000 lines each, beside grep -rn -F on the same files.
//   ninja find_bench && QT_QPA_PLATFORM=offscreen bench/find_bench [--samples N] [--keep DIR]
// Input: 1,000 files of 1,000 lines shaped like firmware sources (functions
// of a dozen statements, comments, register names, string literals), about
// 40 MB, written once into a temporary folder. Figures per search: the
// search alone (files read and searched in the worker threads), the whole
// Find All of the dialog until the results window holds every line (goal:
// under 1 s), and grep -rn -F (-i, -w as the options say; -E for the
// wildcard search, in its own syntax) over the same folder, with the ratio;
// beside them the time the results window takes to list the lines and the
// longest time the GUI thread did not run its events during a Find All.
#include "BenchStats.h"

#include "ui/code/FindReplaceDialog.h"
#include "ui/code/FindResultsWindow.h"
#include "ui/code/TextSearch.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kFiles = 1000;
constexpr int kLines = 1000;

// One file: functions of comment, signature, body and closing brace, with
// names that vary by file and line so the searches hit a realistic share.
QByteArray SourceFile(int file)
{
    QByteArray text;
    text.reserve(kLines * 44);
    int line = 0;
    for (int fn = 0; line < kLines; ++fn) {
        const QByteArray name = "Module" + QByteArray::number(file) + "_Task" + QByteArray::number(fn);
        const QByteArray rows[] = {
            "/* " + name + ": updates the channel state */",
            "static int " + name + "(struct channel *ch, uint32_t flags)",
            "{",
            "    uint32_t status = UART0->STATUS;",
            "    int count = 0;",
            "    if ((status & 0x" + QByteArray::number(fn * 16 + 1, 16) + ") != 0)",
            "        count += ch->pending;",
            "    for (int i = 0; i < ch->size; i++)",
            "        ch->buffer[i] = (uint8_t)(i + count);",
            "    printf(\"channel %d ready\\n\", ch->id);",
            "    ch->flags = flags | CHANNEL_READY;",
            "    return count;",
            "}",
            "",
        };
        for (const QByteArray &row : rows) {
            if (line++ == kLines)
                break;
            text += row + '\n';
        }
    }
    return text;
}

bool WriteSources(const QString &dir, QStringList *paths)
{
    for (int i = 0; i < kFiles; ++i) {
        const QString path = dir + QStringLiteral("/module%1.c").arg(i, 4, 10, QLatin1Char('0'));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(SourceFile(i)) < 0)
            return false;
        paths->append(path);
    }
    return true;
}

struct Search {
    const char *name;
    const char *text;
    FIND_OPTIONS options;
    const char *grepFlags;
    const char *grepText;   // the same search in grep's syntax
};

double GrepMs(const QString &dir, const Search &s, int *lines)
{
    QProcess grep;
    QStringList args = QString::fromLatin1(s.grepFlags).split(QLatin1Char(' '));
    args << QStringLiteral("-e") << QString::fromLatin1(s.grepText) << dir;
    QElapsedTimer t;
    t.start();
    grep.start(QStringLiteral("grep"), args);
    grep.waitForFinished(-1);
    const QByteArray out = grep.readAllStandardOutput();
    const double ms = t.nsecsElapsed() / 1e6;
    *lines = int(out.count('\n'));
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int samples = 5;
    QString keep;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--samples"))
            samples = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--keep"))
            keep = QString::fromLocal8Bit(argv[++i]);
    }
    QTemporaryDir temp;
    const QString dir = keep.isEmpty() ? temp.path() : keep;
    QDir().mkpath(dir);
    QStringList paths;
    if (!WriteSources(dir, &paths)) {
        std::fprintf(stderr, "cannot write the sources into %s\n", qPrintable(dir));
        return 1;
    }
    std::printf("Find All over %d files of %d lines (%s)\n", kFiles, kLines, qPrintable(dir));

    FIND_OPTIONS matchCase;
    matchCase.MatchCase = true;
    FIND_OPTIONS whole;
    whole.WholeWord = true;
    FIND_OPTIONS wild;
    wild.UseRegexp = true;
    const Search searches[] = {
        {"rare literal (1 line per file)", "Module7_Task3(", matchCase, "-rn -F", "Module7_Task3("},
        {"literal, any case (1 line in 14: ~71,000 lines)", "channel_ready", {}, "-rn -F -i", "channel_ready"},
        {"whole word (4 lines in 14: ~285,000 lines)", "count", whole, "-rn -F -i -w", "count"},
        {"wildcard (1 line in 14)", "ch->buf*i]", wild, "-rn -E -i", "ch->buf.*i\\]"},
        {"every other line", "ch", {}, "-rn -F -i", "ch"},
    };
    CFindResultsWindow results;
    results.resize(800, 300);
    results.show();
    // The same lines as one text in a plain text view, one paragraph each:
    // how a text view of the results fares, for comparison.
    QPlainTextEdit textView;
    textView.setUndoRedoEnabled(false);
    textView.setReadOnly(true);
    textView.setLineWrapMode(QPlainTextEdit::NoWrap);
    textView.resize(800, 300);
    textView.show();
    CFindReplaceDialog dialog;
    dialog.SetProjectFiles(paths);
    dialog.SetLookIn(CFindReplaceDialog::LOOK_IN_PROJECT);
    QList<FIND_DOCUMENT> docs;
    for (const QString &p : paths)
        docs.append(FIND_DOCUMENT{p, QString(), false});
    bool allUnder = true;
    // The GUI thread's longest pause: a timer that should tick every 5 ms.
    QElapsedTimer tickClock;
    qint64 lastTick = 0;
    qint64 longestPause = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = tickClock.nsecsElapsed();
        longestPause = std::max(longestPause, now - lastTick);
        lastTick = now;
    });
    for (const Search &s : searches) {
        std::vector<double> engine, full, grep, fill, pause, textFill;
        int lines = 0, grepLines = 0;
        for (int k = 0; k < samples; ++k) {
            std::atomic<bool> cancel{false};
            QElapsedTimer t;
            t.start();
            const QVector<FIND_RESULT> found =
                TextSearch::FindAll(docs, TextSearch::BuildPattern(QString::fromLatin1(s.text), s.options), cancel);
            engine.push_back(t.nsecsElapsed() / 1e6);
            lines = int(found.size());

            dialog.SetOptions(s.options);
            dialog.SetFindWhatText(QString::fromLatin1(s.text));
            t.restart();
            tickClock.start();
            lastTick = 0;
            longestPause = 0;
            ticker.start();
            dialog.FindAll();
            dialog.WaitForFindAll();
            full.push_back(t.nsecsElapsed() / 1e6);
            ticker.stop();
            pause.push_back(longestPause / 1e6);

            // The listing alone: the results window given the found lines.
            results.Clear();
            t.restart();
            results.AddResults(paths, found);
            results.AppendText(QStringLiteral("Matching Lines: ") + QString::number(found.size()));
            QApplication::processEvents();   // the view lays out and paints its rows
            fill.push_back(t.nsecsElapsed() / 1e6);

            textView.clear();
            t.restart();
            QTextCursor cursor(textView.document());
            cursor.beginEditBlock();
            cursor.insertText(results.GetText());
            cursor.endEditBlock();
            QApplication::processEvents();
            textFill.push_back(t.nsecsElapsed() / 1e6);

            grep.push_back(GrepMs(dir, s, &grepLines));
        }
        const BenchSamples e(engine), f(full), g(grep), l(fill), p(pause), x(textFill);
        std::printf("\n%s: '%s', %d matching lines (grep: %d)\n", s.name, s.text, lines, grepLines);
        std::printf("  search alone      %s\n", e.Text("ms").c_str());
        std::printf("  listing alone     %s  (%.2f us a line)\n", l.Text("ms").c_str(),
                    lines > 0 ? l.Median() * 1000 / lines : 0.0);
        std::printf("  as a text view    %s  (%.2f us a line)\n", x.Text("ms").c_str(),
                    lines > 0 ? x.Median() * 1000 / lines : 0.0);
        std::printf("  whole Find All    %s  (goal: under 1000 ms)\n", f.Text("ms").c_str());
        std::printf("  longest GUI pause %s\n", p.Text("ms").c_str());
        std::printf("  grep              %s\n", g.Text("ms").c_str());
        std::printf("  ratio Find All / grep: %.2f; search alone / grep: %.2f\n", f.Median() / g.Median(),
                    e.Median() / g.Median());
        if (lines != grepLines)
            std::printf("  MISMATCH: the line counts differ\n");
        allUnder = allUnder && f.Median() < 1000;
    }
    std::printf("\nevery Find All under 1 s: %s\n", allUnder ? "yes" : "no");
    return 0;
}
