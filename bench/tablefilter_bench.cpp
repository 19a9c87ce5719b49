// Filtering a 100,000-row table window per keystroke, beside a plain QSortFilterProxyModel with a fixed-string filter.
//   ninja tablefilter_bench && bench/tablefilter_bench [--rows N]
// Rows shaped like a large program's functions list (a name, a start address
// in hexadecimal with its raw value, a size in decimal text), sorted by name
// as the functions window shows them; a flat table, as the window declares
// it. --rows sets the count (123002: a functions window of 3,000 units of
// 41 functions). A user types a name filter one key at
// a time, then erases it, then types a size range. Each keystroke is timed
// until the view has laid out its rows (ours: until the rows a pool thread
// found are in), and the longest stall of the GUI event loop meanwhile is
// taken. Goal: no keystroke holds the GUI over 100 ms, including the one
// that starts the filter and the one that clears it.
#include "BenchStats.h"
#include "EventTimes.h"
#include "FunctionRows.h"
#include "StallMeter.h"

#include "ui/framework/SortFilter.h"
#include "ui/framework/TreeView.h"

#include "tests/support/TableTestWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSortFilterProxyModel>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace TestSupport;

namespace {

constexpr int kRounds = 5;

// The texts of a typing session: each prefix of word, then each shorter one
// back to nothing.
QStringList Keystrokes(const QString &word)
{
    QStringList texts;
    for (int n = 1; n <= word.size(); ++n)
        texts << word.left(n);
    for (int n = int(word.size()) - 1; n >= 0; --n)
        texts << word.left(n);
    return texts;
}

struct KEY_TIMES {
    BenchSamples shown;   // from the keystroke until its rows show
    BenchSamples stalls;  // the longest stall of the GUI thread in that time
    BenchSamples events;  // the longest event delivery in that time (a stall may hold several, or none on a busy machine)
    BenchSamples cpu;     // the most CPU time of the GUI thread in one event delivery in that time
};

// Pending: whether the keystroke's rows are still to come. With Slowest,
// the slowest run of each keystroke is printed after the samples, and the
// longest event delivery of the slowest keystroke.
template <typename Apply, typename Pending>
KEY_TIMES TimeKeys(const QStringList &keys, Apply apply, Pending pending, bool Slowest = false)
{
    std::vector<double> ms, stalls, events, cpu;
    std::vector<double> slowest(size_t(keys.size()), 0.0), slowestCpu(size_t(keys.size()), 0.0);
    QString slowestEvent;
    double slowestStall = 0;
    auto *app = static_cast<CEventTimedApplication *>(QCoreApplication::instance());
    CStallMeter meter;
    for (int round = 0; round < kRounds; ++round) {
        for (int k = 0; k < keys.size(); ++k) {
            QElapsedTimer timer;
            app->Mark();
            meter.Start();
            timer.start();
            apply(keys.at(k));
            // The view lays out the rows it shows after the keystroke.
            QApplication::processEvents();
            while (pending())
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            ms.push_back(double(timer.nsecsElapsed()) / 1e6);
            stalls.push_back(meter.Stop());
            events.push_back(app->LongestMs());
            cpu.push_back(app->LongestCpuMs());
            slowest[size_t(k)] = std::max(slowest[size_t(k)], stalls.back());
            slowestCpu[size_t(k)] = std::max(slowestCpu[size_t(k)], cpu.back());
            if (stalls.back() > slowestStall) {
                slowestStall = stalls.back();
                slowestEvent = QStringLiteral("\"%1\": %2").arg(keys.at(k), app->Longest());
            }
        }
    }
    if (Slowest) {
        std::printf("%-30s", "longest stall of each keystroke");
        for (int k = 0; k < keys.size(); ++k)
            std::printf(" \"%s\" %.0f", qPrintable(keys.at(k)), slowest[size_t(k)]);
        std::printf(" ms\n%-30s", "most CPU in one event of each");
        for (int k = 0; k < keys.size(); ++k)
            std::printf(" \"%s\" %.0f", qPrintable(keys.at(k)), slowestCpu[size_t(k)]);
        std::printf(" ms\n%-30s %s\n", "its longest event", qPrintable(slowestEvent));
    }
    return {BenchSamples(ms), BenchSamples(stalls), BenchSamples(events), BenchSamples(cpu)};
}

void Report(const char *what, const KEY_TIMES &ours, const KEY_TIMES &reference)
{
    std::printf("%-30s ours     stall %s\n%-30s          event %s\n%-30s          event cpu %s\n"
                "%-30s          shown %s\n%-30s Qt proxy stall %s\n%-30s ratio of median stalls %.2f\n",
                what, ours.stalls.Text("ms", 2).c_str(), "", ours.events.Text("ms", 2).c_str(), "",
                ours.cpu.Text("ms", 2).c_str(), "", ours.shown.Text("ms", 2).c_str(), "",
                reference.stalls.Text("ms", 2).c_str(), "",
                reference.stalls.Median() > 0 ? ours.stalls.Median() / reference.stalls.Median() : 0.0);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    CEventTimedApplication app(argc, argv);
    int rows = 100000;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--rows") == 0)
            rows = std::max(1, std::atoi(argv[++i]));
    std::printf("Table of %d rows (name, hexadecimal address, decimal size) sorted by name, %d rounds of typing\n",
                rows, kRounds);

    CTestTableWindow window(nullptr, {QStringLiteral("Name"), QStringLiteral("Address"), QStringLiteral("Size")},
                            QString(), QStringLiteral("Functions"));
    window.flat = true;
    window.SetColumnFlags(0, COLUMN_FLAG_TEXT);
    window.SetColumnFlags(1, COLUMN_FLAG_HEX);
    window.SetColumnFlags(2, COLUMN_FLAG_DEC);
    window.resize(800, 600);
    window.show();
    window.Model()->SetRows(MakeFunctionRows(rows));
    emit window.ContentChanged();
    window.SetSortIndicator(0, 1);
    QApplication::processEvents();
    CSortFilter *proxy = window.GetSortFilter();

    // The reference: Qt's proxy over the same model, sorted by the same
    // column, filtering it by a fixed string without case.
    QSortFilterProxyModel plain;
    plain.setSourceModel(window.Model());
    plain.setSortCaseSensitivity(Qt::CaseInsensitive);
    plain.setFilterCaseSensitivity(Qt::CaseInsensitive);
    plain.setFilterKeyColumn(0);
    plain.sort(0, Qt::AscendingOrder);

    bool fast = true;
    const QStringList nameKeys = Keystrokes(QStringLiteral("uartread_1"));
    const auto ourPending = [&] { return proxy->IsFilterPending(); };
    const auto qtPending = [] { return false; };
    const KEY_TIMES ours = TimeKeys(nameKeys, [&](const QString &t) { proxy->SetFilter(0, t); }, ourPending, true);
    const KEY_TIMES reference = TimeKeys(nameKeys, [&](const QString &t) { plain.setFilterFixedString(t); }, qtPending);
    Report("name, typed and erased", ours, reference);
    fast = fast && ours.stalls.Max() <= 100.0;

    // A size range typed into the decimal column; the reference filters the
    // same keystrokes as fixed strings of that column.
    const QStringList sizeKeys = {QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("100"),
                                  QStringLiteral("100-"), QStringLiteral("100-2"), QStringLiteral("100-20"),
                                  QStringLiteral("100-200"), QString()};
    plain.setFilterKeyColumn(2);
    const KEY_TIMES oursSize = TimeKeys(sizeKeys, [&](const QString &t) { proxy->SetFilter(2, t); }, ourPending, true);
    const KEY_TIMES refSize = TimeKeys(sizeKeys, [&](const QString &t) { plain.setFilterFixedString(t); }, qtPending);
    Report("size range, typed", oursSize, refSize);
    fast = fast && oursSize.stalls.Max() <= 100.0;
    std::printf("worst stall: ours %.1f ms (name), %.1f ms (size)\n", ours.stalls.Max(), oursSize.stalls.Max());
    std::printf("longest event delivery: ours %.1f ms (name), %.1f ms (size)\n", ours.events.Max(),
                oursSize.events.Max());
    std::printf("most GUI-thread CPU in one event delivery: ours %.1f ms (name), %.1f ms (size)\n", ours.cpu.Max(),
                oursSize.cpu.Max());
    std::printf("%s\n", fast ? "no keystroke held the GUI over 100 ms" : "A KEYSTROKE HELD THE GUI OVER 100 MS");
    return fast ? 0 : 1;
}
