// Filtering a 100,000-row table window per keystroke, beside a plain QSortFilterProxyModel with a fixed-string filter.
//   ninja tablefilter_bench && bench/tablefilter_bench
// Rows shaped like a large program's functions list (a name, a start address
// in hexadecimal with its raw value, a size in decimal text), sorted by name
// as the functions window shows them. A user types a name filter one key at
// a time, then erases it, then types a size range. Each keystroke is timed
// until the view has laid out its rows. Goal: every keystroke at most 100 ms,
// including the one that starts the filter and the one that clears it.
#include "BenchStats.h"
#include "FunctionRows.h"

#include "ui/framework/SortFilter.h"
#include "ui/framework/TreeView.h"

#include "tests/support/TableTestWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSortFilterProxyModel>

#include <algorithm>
#include <cstdio>

using namespace TestSupport;

namespace {

constexpr int kRows = 100000;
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

// With Slowest, the slowest run of each keystroke is printed after the samples.
template <typename Apply>
BenchSamples TimeKeys(const QStringList &keys, Apply apply, bool Slowest = false)
{
    std::vector<double> ms;
    std::vector<double> slowest(size_t(keys.size()), 0.0);
    for (int round = 0; round < kRounds; ++round) {
        for (int k = 0; k < keys.size(); ++k) {
            QElapsedTimer timer;
            timer.start();
            apply(keys.at(k));
            // The view lays out the rows it shows after the keystroke.
            QApplication::processEvents();
            ms.push_back(double(timer.nsecsElapsed()) / 1e6);
            slowest[size_t(k)] = std::max(slowest[size_t(k)], ms.back());
        }
    }
    if (Slowest) {
        std::printf("%-30s", "slowest run of each keystroke");
        for (int k = 0; k < keys.size(); ++k)
            std::printf(" \"%s\" %.0f", qPrintable(keys.at(k)), slowest[size_t(k)]);
        std::printf(" ms\n");
    }
    return BenchSamples(ms);
}

void Report(const char *what, const BenchSamples &ours, const BenchSamples &reference)
{
    std::printf("%-30s ours     %s\n%-30s Qt proxy %s\n%-30s ratio of medians %.2f\n", what, ours.Text("ms", 2).c_str(),
                "", reference.Text("ms", 2).c_str(), "",
                reference.Median() > 0 ? ours.Median() / reference.Median() : 0.0);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("Table of %d rows (name, hexadecimal address, decimal size) sorted by name, %d rounds of typing\n",
                kRows, kRounds);

    CTestTableWindow window(nullptr, {QStringLiteral("Name"), QStringLiteral("Address"), QStringLiteral("Size")},
                            QString(), QStringLiteral("Functions"));
    window.SetColumnFlags(0, COLUMN_FLAG_TEXT);
    window.SetColumnFlags(1, COLUMN_FLAG_HEX);
    window.SetColumnFlags(2, COLUMN_FLAG_DEC);
    window.resize(800, 600);
    window.show();
    window.Model()->SetRows(MakeFunctionRows(kRows));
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
    const BenchSamples ours = TimeKeys(nameKeys, [&](const QString &t) { proxy->SetFilter(0, t); }, true);
    const BenchSamples reference = TimeKeys(nameKeys, [&](const QString &t) { plain.setFilterFixedString(t); });
    Report("name, typed and erased", ours, reference);
    fast = fast && ours.Max() <= 100.0;

    // A size range typed into the decimal column; the reference filters the
    // same keystrokes as fixed strings of that column.
    const QStringList sizeKeys = {QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("100"),
                                  QStringLiteral("100-"), QStringLiteral("100-2"), QStringLiteral("100-20"),
                                  QStringLiteral("100-200"), QString()};
    plain.setFilterKeyColumn(2);
    const BenchSamples oursSize = TimeKeys(sizeKeys, [&](const QString &t) { proxy->SetFilter(2, t); }, true);
    const BenchSamples refSize = TimeKeys(sizeKeys, [&](const QString &t) { plain.setFilterFixedString(t); });
    Report("size range, typed", oursSize, refSize);
    fast = fast && oursSize.Max() <= 100.0;
    std::printf("worst keystroke: ours %.1f ms (name), %.1f ms (size)\n", ours.Max(), oursSize.Max());
    std::printf("%s\n", fast ? "every keystroke took at most 100 ms" : "A KEYSTROKE TOOK MORE THAN 100 MS");
    return fast ? 0 : 1;
}
