// Sorting and scrolling a 100,000-row table window, beside a plain QSortFilterProxyModel sorting the same rows.
//   ninja tablesort_bench && bench/tablesort_bench
// Rows shaped like a large program's functions list: a name, a start address
// in hexadecimal with its raw value, and a size in decimal text. Goal: every
// sort at most 150 ms until the view has laid out its rows, and a page of
// rows painted well within a frame.
#include "BenchStats.h"
#include "FunctionRows.h"

#include "ui/framework/SortFilter.h"
#include "ui/framework/TreeView.h"

#include "tests/support/TableTestWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QSortFilterProxyModel>

#include <cstdio>
#include <random>

using namespace TestSupport;

namespace {

constexpr int kRows = 100000;
constexpr int kSamples = 9;

// Milliseconds of each call, alternating the order so every call really sorts.
template <typename Sort>
BenchSamples TimeSorts(Sort sort)
{
    std::vector<double> ms;
    for (int i = 0; i < kSamples; ++i) {
        QElapsedTimer timer;
        timer.start();
        sort(i % 2 ? Qt::DescendingOrder : Qt::AscendingOrder);
        // The view lays out the rows it shows after the sort.
        QApplication::processEvents();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return BenchSamples(ms);
}

void Report(const char *what, const BenchSamples &ours, const BenchSamples &reference)
{
    std::printf("%-28s ours %s\n%-28s Qt proxy %s\n%-28s ratio of medians %.2f\n", what, ours.Text("ms").c_str(), "",
                reference.Text("ms").c_str(), "", reference.Median() > 0 ? ours.Median() / reference.Median() : 0.0);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("Table of %d rows (name, hexadecimal address, decimal size), %d samples each\n", kRows, kSamples);

    CTestTableWindow window(nullptr, {QStringLiteral("Name"), QStringLiteral("Address"), QStringLiteral("Size")},
                            QString(), QStringLiteral("Functions"));
    window.SetColumnFlags(0, COLUMN_FLAG_TEXT);
    window.SetColumnFlags(1, COLUMN_FLAG_HEX);
    window.SetColumnFlags(2, COLUMN_FLAG_DEC);
    window.resize(800, 600);
    window.show();
    window.Model()->SetRows(MakeFunctionRows(kRows));
    // The window shows its content once it hears of it.
    emit window.ContentChanged();
    QApplication::processEvents();

    // The reference: Qt's proxy over the same model, sorting display texts.
    QSortFilterProxyModel plain;
    plain.setSourceModel(window.Model());
    plain.setSortCaseSensitivity(Qt::CaseInsensitive);

    const struct {
        const char *name;
        int column;
    } columns[] = {{"name (text, no case)", 0}, {"address (raw values)", 1}, {"size (decimal texts)", 2}};
    bool fast = true;
    for (const auto &c : columns) {
        const BenchSamples ours =
            TimeSorts([&](Qt::SortOrder order) { window.GetSortFilter()->sort(c.column, order); });
        const BenchSamples reference = TimeSorts([&](Qt::SortOrder order) { plain.sort(c.column, order); });
        Report(c.name, ours, reference);
        fast = fast && ours.Max() <= 150.0;
    }

    // Scrolling: a jump to a page anywhere in the list and its paint.
    CTreeView *view = window.GetView();
    QScrollBar *bar = view->verticalScrollBar();
    std::mt19937 random(7);
    std::vector<double> paints;
    for (int i = 0; i < 50; ++i) {
        QElapsedTimer timer;
        timer.start();
        bar->setValue(int(random() % U32(bar->maximum() + 1)));
        view->viewport()->repaint();
        paints.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("%-28s %s\n", "scroll and paint one page", BenchSamples(paints).Text("ms", 2).c_str());
    std::printf("%s\n", fast ? "every sort took at most 150 ms" : "A SORT TOOK MORE THAN 150 MS");
    return fast ? 0 : 1;
}
