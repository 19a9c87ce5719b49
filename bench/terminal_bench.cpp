// The terminal taking a megabyte of target output in the chunks its reads deliver, beside a bare QPlainTextEdit.
//   ninja terminal_bench && QT_QPA_PLATFORM=offscreen bench/terminal_bench [--samples N]
// Input: 1,048,576 bytes of numbered 8-byte lines ("0000001\n"), the flood
// of the terminal firmware, in chunks of 4,000 bytes (one SWO or mailbox
// read every 20 ms). Figures: the time one chunk blocks the GUI thread
// (goal: well below the 20 ms poll interval, also once the output holds
// its 100,000 lines) and the whole megabyte; the reference is a plain
// QPlainTextEdit appending the same chunks without a line cap.
#include "BenchStats.h"

#include "ui/connection/TerminalWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

constexpr int kTotalBytes = 1024 * 1024;
constexpr int kChunk = 4000;

QByteArray FloodText()
{
    QByteArray text;
    text.reserve(kTotalBytes);
    for (int line = 1; text.size() < kTotalBytes; ++line)
        text += QByteArray::number(line).rightJustified(7, '0') + '\n';
    text.truncate(kTotalBytes);
    return text;
}

struct Figures {
    std::vector<double> chunkMs;
    double totalMs = 0;
};

Figures Run(const QByteArray &text, const std::function<void(const QString &)> &add)
{
    Figures f;
    QElapsedTimer all;
    all.start();
    for (int at = 0; at < text.size(); at += kChunk) {
        const QString chunk = QString::fromLatin1(text.mid(at, kChunk));
        QElapsedTimer one;
        one.start();
        add(chunk);
        QCoreApplication::processEvents();
        f.chunkMs.push_back(one.nsecsElapsed() / 1e6);
    }
    f.totalMs = all.nsecsElapsed() / 1e6;
    return f;
}

void Print(const char *what, const Figures &f)
{
    const BenchSamples chunks(f.chunkMs);
    std::printf("%-28s chunk %s, p99 %.2f ms, max %.2f ms; megabyte %.0f ms\n", what, chunks.Text("ms", 2).c_str(),
                chunks.Percentile(99), chunks.Max(), f.totalMs);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int samples = 3;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--samples") == 0)
            samples = std::max(1, std::atoi(argv[i + 1]));
    const QByteArray text = FloodText();
    std::printf("%d bytes in chunks of %d, %d samples\n", kTotalBytes, kChunk, samples);
    std::vector<double> ours, reference;
    for (int s = 0; s < samples; ++s) {
        CTerminalWindow terminal;
        terminal.resize(640, 300);
        terminal.show();
        const Figures t = Run(text, [&](const QString &chunk) { terminal.AddText(chunk); });
        Print("terminal (100,000-line cap)", t);
        ours.push_back(t.totalMs);

        QPlainTextEdit plain;
        plain.setReadOnly(true);
        plain.setLineWrapMode(QPlainTextEdit::NoWrap);
        plain.resize(640, 300);
        plain.show();
        const Figures p = Run(text, [&](const QString &chunk) {
            QTextCursor cursor(plain.document());
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(chunk);
            plain.verticalScrollBar()->setValue(plain.verticalScrollBar()->maximum());
        });
        Print("QPlainTextEdit (no cap)", p);
        reference.push_back(p.totalMs);
    }
    const BenchSamples a(ours), b(reference);
    std::printf("megabyte: terminal %s, QPlainTextEdit %s, ratio %.2f\n", a.Text("ms", 0).c_str(),
                b.Text("ms", 0).c_str(), b.Median() > 0 ? a.Median() / b.Median() : 0.0);
    return 0;
}
