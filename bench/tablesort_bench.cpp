// Sorting a 100,000-row table window by a click on its header (through the X server) until the sorted rows are on the display, beside a plain QTreeView over a QSortFilterProxyModel of the same rows.
//   ninja tablesort_bench && bench/tablesort_bench [--samples N]
// Runs on the X server DISPLAY names, else on an Xvfb with openbox of its
// own (QT_QPA_PLATFORM=offscreen: Qt's offscreen platform, no real display).
// Rows shaped like a large program's functions list: a name, a start address
// in hexadecimal with its raw value, and a size in decimal text.
// Sorts: a left click on a column's header section, each click reversing
// the order, timed from the click sent to the X server until the view has
// repainted its top row showing the row the new order puts first (the
// paint's top-level update request returned, the backing store flushed and
// an X round trip done; see XDisplayInput.h). Ours and the reference take
// turns click by click. The reference is a QTreeView (uniform row heights,
// no root decoration, sorting on) over a QSortFilterProxyModel (no case)
// of the same data model, beside ours in one window: the proxy sorts
// display texts, ours by the column's rule (text without case, raw values,
// decimal numbers).
// Scrolling: a jump to a page anywhere in the list and its paint.
// Goal: every sort at most 150 ms until the sorted rows are shown, and a
// page of rows painted well within a frame.
#include "BenchDisplay.h"
#include "BenchStats.h"
#include "FunctionRows.h"
#include "PlainProxy.h"

#include "ui/framework/SortFilter.h"
#include "ui/framework/TreeView.h"

#include "tests/support/TableTestWindow.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>

#include <cstdio>
#include <random>

using namespace TestSupport;

namespace {

constexpr int kRows = 100000;
constexpr double kGoalMs = 150.0;
constexpr int kSettleMs = 100;

// A view with its sorting proxy, and the text its top row shows in each
// order of each column (learned from one untimed sort).
struct SortedView {
    QTreeView *view = nullptr;
    QSortFilterProxyModel *proxy = nullptr;
    QString first[3][2];

    QString TopText(int column) const { return proxy->index(0, column).data().toString(); }
    void Learn(int columns)
    {
        for (int c = 0; c < columns; ++c)
            for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
                proxy->sort(c, order);
                QApplication::processEvents();
                first[c][order] = TopText(c);
            }
    }
};

// A click on the column's header section until the view shows the order
// the click chose; -1 when it did not within the time-out.
double ClickSortMs(CXDisplayInput &input, const SortedView &v, int column)
{
    QHeaderView *header = v.view->header();
    const int before = header->sortIndicatorSection();
    const Qt::SortOrder beforeOrder = header->sortIndicatorOrder();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    const double ms = input.TimeToRepaint([&] { input.Click(header->viewport(), at); }, v.view->viewport(),
                                          [&](const QRect &painted) {
        const Qt::SortOrder order = header->sortIndicatorOrder();
        return header->sortIndicatorSection() == column && (before != column || order != beforeOrder)
               && v.TopText(column) == v.first[column][order]
               && painted.intersects(v.view->visualRect(v.proxy->index(0, column)));
    });
    RunEventsFor(kSettleMs);
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    BenchUserDisplay user(argc, argv);
    CXDisplayInput &input = user.input;
    const int samples = user.IntOption("--samples", 9);
    std::printf("%s\nTable of %d rows (name, hexadecimal address, decimal size), %d header clicks per column,\n"
                "ours and the reference taking turns\n",
                user.display.Describe().c_str(), kRows, samples);

    // Ours and the reference side by side in one top-level window: the
    // clicks alternate between them with no window manager in between.
    QWidget top;
    top.setWindowTitle(QStringLiteral("tablesort_bench"));
    auto *layout = new QHBoxLayout(&top);
    CTestTableWindow window(nullptr, {QStringLiteral("Name"), QStringLiteral("Address"), QStringLiteral("Size")},
                            QString(), QStringLiteral("Functions"));
    window.SetColumnFlags(0, COLUMN_FLAG_TEXT);
    window.SetColumnFlags(1, COLUMN_FLAG_HEX);
    window.SetColumnFlags(2, COLUMN_FLAG_DEC);
    layout->addWidget(&window);
    window.Model()->SetRows(MakeFunctionRows(kRows));
    // The window shows its content once it hears of it.
    emit window.ContentChanged();

    // The reference: Qt's proxy over the same model, sorting display texts, in a plain view.
    CPlainProxy plain;
    plain.setSourceModel(window.Model());
    plain.setSortCaseSensitivity(Qt::CaseInsensitive);
    QTreeView plainView;
    plainView.setUniformRowHeights(true);
    plainView.setRootIsDecorated(false);
    plainView.setModel(&plain);
    plainView.setSortingEnabled(true);
    layout->addWidget(&plainView);
    top.setGeometry(10, 100, 1560, 700);
    top.show();

    SortedView ours;
    ours.view = window.GetView();
    ours.proxy = window.GetSortFilter();
    SortedView reference;
    reference.view = &plainView;
    reference.proxy = &plain;
    ours.Learn(3);
    reference.Learn(3);
    if (!input.Activate(&top)) {
        std::fprintf(stderr, "the window did not become active\n");
        return 1;
    }
    RunEventsFor(kSettleMs);

    const char *const names[] = {"name (text, no case)", "address (raw values)", "size (decimal texts)"};
    bool fast = true;
    for (int c = 0; c < 3; ++c) {
        std::vector<double> o, r;
        for (int i = 0; i < samples; ++i) {
            const double a = ClickSortMs(input, ours, c);
            const double b = ClickSortMs(input, reference, c);
            if (a < 0 || b < 0) {
                std::fprintf(stderr, "%s: a click on the header did not show the sorted rows (%s)\n", names[c],
                             a < 0 ? "ours" : "the reference");
                return 1;
            }
            o.push_back(a);
            r.push_back(b);
        }
        const BenchSamples ourSamples(o), refSamples(r);
        std::printf("%-28s ours %s\n%-28s Qt view and proxy %s\n%-28s ratio of medians %.2f, of worst %.2f\n",
                    names[c], ourSamples.Text(" ms").c_str(), "", refSamples.Text(" ms").c_str(), "",
                    ourSamples.Median() / refSamples.Median(), ourSamples.Max() / refSamples.Max());
        fast = fast && ourSamples.Max() <= kGoalMs;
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
    std::printf("%-28s %s\n", "scroll and paint one page", BenchSamples(paints).Text(" ms", 2).c_str());
    std::printf("%s\n", fast ? "every sort took at most 150 ms" : "A SORT TOOK MORE THAN 150 MS");
    return fast ? 0 : 1;
}
