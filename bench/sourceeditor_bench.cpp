// Opening and scrolling a 100,000-line source file in the source window, beside QPlainTextEdit on the same file.
//   ninja sourceeditor_bench && bench/sourceeditor_bench [--samples N] [--pages N] [--lines N]
// The file has the shape of a large generated or vendor C source: functions
// with block and line comments, tab-indented bodies, string literals,
// preprocessor lines and now and then a very long table row. Goals: the
// file opens (read, decoded, comment-free copy, rows, first paint) within
// 200 ms, and one page of scrolling paints within 16 ms (one frame).
// The reference opens the same file into a QPlainTextEdit without syntax
// colouring and paints it; our window also colours the syntax.
#include "BenchStats.h"

#include "ui/code/SourceWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <cstring>
#include <random>

namespace {

struct Options {
    int samples = 9;
    int pages = 60;
    int lines = 100000;
};

Options ParseOptions(int argc, char **argv)
{
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const int value = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--samples"))
            o.samples = std::max(1, value);
        else if (!std::strcmp(argv[i], "--pages"))
            o.pages = std::max(1, value);
        else if (!std::strcmp(argv[i], "--lines"))
            o.lines = std::max(100, value);
    }
    return o;
}

// Writes the C source of the given number of lines (LF endings); the
// generator is seeded, so every run measures the same file.
bool WriteSource(const QString &path, int lines)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream out(&f);
    std::mt19937 rng(20240611);
    const auto pick = [&rng](int n) { return int(rng() % unsigned(n)); };
    int written = 0;
    int func = 0;
    while (written < lines) {
        out << "/*\n * Function " << func << ": updates the state of channel " << func % 32
            << " from its registers.\n */\n";
        out << "#define CHANNEL_" << func << "_MASK (0x" << Qt::hex << (1u << (func % 31)) << Qt::dec << "u)\n";
        out << "static int Channel" << func << "_Update(struct channel *ch, const char *name)\n{\n";
        written += 6;
        const int body = 10 + pick(30);
        for (int i = 0; i < body && written < lines; ++i, ++written) {
            switch (pick(8)) {
            case 0: out << "\t// keep the old value when the register reads back zero\n"; break;
            case 1: out << "\tif (ch->reg[" << i << "] & CHANNEL_" << func << "_MASK) {\n"; break;
            case 2: out << "\t\tch->count += ch->reg[" << i << "] >> " << pick(16) << ";\n"; break;
            case 3: out << "\t\tLog(\"channel %s: value %d\", name, ch->value); /* trace */\n"; break;
            case 4: out << "\t}\n"; break;
            case 5: {
                // A table row far wider than the window.
                out << "\tstatic const unsigned short table" << i << "[] = {";
                for (int k = 0; k < 60; ++k)
                    out << "0x" << Qt::hex << pick(65536) << Qt::dec << ", ";
                out << "};\n";
                break;
            }
            case 6: out << "\n"; break;
            default: out << "\tch->value = (ch->value * " << pick(100) << " + " << pick(1000) << ") % 65521;\n"; break;
            }
        }
        out << "\treturn ch->value;\n}\n\n";
        written += 3;
        ++func;
    }
    return out.status() == QTextStream::Ok;
}

// Milliseconds of a call.
template <typename F>
double Time(F f)
{
    QElapsedTimer timer;
    timer.start();
    f();
    return double(timer.nsecsElapsed()) / 1e6;
}

// Scroll positions spread over the whole file, then paged down and up.
std::vector<int> ScrollPositions(int maximum, int pageStep, int pages)
{
    std::vector<int> positions;
    std::mt19937 rng(7);
    for (int i = 0; i < pages; ++i) {
        if (i % 3 == 0)
            positions.push_back(int(rng() % unsigned(std::max(1, maximum))));
        else
            positions.push_back(std::clamp(positions.back() + (i % 3 == 1 ? pageStep : -pageStep), 0, maximum));
    }
    return positions;
}

void Report(const char *what, const BenchSamples &ours, const BenchSamples &reference, double goal)
{
    std::printf("%-24s ours        %s\n", what, ours.Text("ms", 2).c_str());
    std::printf("%-24s QPlainText  %s\n", "", reference.Text("ms", 2).c_str());
    std::printf("%-24s ratio of medians %.2f; goal %.0f ms: %s\n", "",
                reference.Median() > 0 ? ours.Median() / reference.Median() : 0.0, goal,
                ours.Median() <= goal ? "met" : "MISSED");
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    QApplication app(argc, argv);
    const Options options = ParseOptions(argc, argv);
    const QString path = dir.filePath(QStringLiteral("large_source.c"));
    if (!WriteSource(path, options.lines)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    std::printf("Source file of %d lines (%lld bytes), window 1000 x 800, %d open samples, %d scrolled pages\n",
                options.lines, QFile(path).size(), options.samples, options.pages);

    // --- Ours: the source window with its editor and side bar ---
    CSourceWindow window;
    window.resize(1000, 800);
    window.show();
    QApplication::processEvents();
    CSourceEditor *editor = window.GetTextEditor();
    std::vector<double> open;
    for (int i = 0; i < options.samples; ++i) {
        window.CloseAll();
        QApplication::processEvents();
        open.push_back(Time([&] {
            window.Open(path);
            editor->GetCanvas()->repaint();
            window.GetSideBar()->repaint();
        }));
    }
    if (editor->GetLineCount() < options.lines) {
        std::fprintf(stderr, "the window shows %d lines, not %d\n", editor->GetLineCount(), options.lines);
        return 1;
    }
    QScrollBar *bar = editor->GetVScrollBar();
    std::vector<double> scroll;
    for (int value : ScrollPositions(bar->maximum(), bar->pageStep(), options.pages)) {
        scroll.push_back(Time([&] {
            bar->setValue(value);
            editor->GetCanvas()->repaint();
            window.GetSideBar()->repaint();
        }));
    }

    // --- Reference: QPlainTextEdit reading and painting the same file ---
    QPlainTextEdit plain;
    plain.setFont(editor->GetCanvas()->font());
    plain.setLineWrapMode(QPlainTextEdit::NoWrap);
    plain.resize(1000, 800);
    plain.show();
    QApplication::processEvents();
    std::vector<double> plainOpen;
    for (int i = 0; i < options.samples; ++i) {
        plain.clear();
        QApplication::processEvents();
        plainOpen.push_back(Time([&] {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                plain.setPlainText(QString::fromUtf8(f.readAll()));
            plain.viewport()->repaint();
        }));
    }
    QScrollBar *plainBar = plain.verticalScrollBar();
    std::vector<double> plainScroll;
    for (int value : ScrollPositions(plainBar->maximum(), plainBar->pageStep(), options.pages)) {
        plainScroll.push_back(Time([&] {
            plainBar->setValue(value);
            plain.viewport()->repaint();
        }));
    }

    Report("open and first paint", BenchSamples(open), BenchSamples(plainOpen), 200);
    Report("one page scrolled", BenchSamples(scroll), BenchSamples(plainScroll), 16);
    const BenchSamples scrolled(scroll);
    std::printf("%-24s ours 95th percentile %.2f ms, slowest %.2f ms\n", "", scrolled.Percentile(95), scrolled.Max());
    return 0;
}
