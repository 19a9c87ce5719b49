// A filter typed a key at a time (through the X server) into the Functions window of the main window with a program of 123,002 functions, until the filtered rows are on the display, beside a plain Qt view over a QSortFilterProxyModel of the same rows, keystroke by keystroke.
//   ninja tablefilter_bench && bench/tablefilter_bench [--rounds N] [program.elf]
// Runs on the X server DISPLAY names, else on an Xvfb with openbox of its
// own (QT_QPA_PLATFORM=offscreen: Qt's offscreen platform, no real display).
// Input: the 60 MB program of 3,000 units whose static functions are all
// inlined (bench/inlined_3000/inlined_3000x40.elf: 123,002 functions, 120,000
// of them inline) opened with File.Open's own call in the main window as the
// program builds it (engine, program database, every window); its Functions
// window shown (Window.ShowFunctions), sorted by name with a click on the
// header, its filter bar on. A program named on the command line replaces it.
// Typing: a click into the bar's field of a column, then one key at a time
// (letters, digits, '_', '-', Backspace) through the X server: a name typed
// and erased ("step_12_3"), then a size range typed and erased ("3000-3100").
// Each keystroke is timed from the key sent to the X server until the view
// has repainted its rows showing the keystroke's filter (the rows a pool
// thread found taken in, the paint's top-level update request returned, the
// backing store flushed and an X round trip done; see XDisplayInput.h);
// beside it the longest stall of the GUI event loop (a 1 ms timer's longest
// gap) from the key until 50 ms after that repaint.
// Reference: a plain QTreeView over a QSortFilterProxyModel of the same data
// model (sorted by name without case, a fixed-string filter without case on
// the same column) with a QLineEdit above it whose every change sets the
// filter, in a window of its own beside the main window, typed into by the
// same keys; a keystroke that leaves its rows as they were (Qt's proxy then
// changes no row, and its view is not repainted) is timed until the line
// edit has repainted the typed text. Ours and the reference take turns
// keystroke by keystroke; the click that moves the keyboard between them,
// and the End or Ctrl+A that puts the caret after the text, are not timed.
// Before the rounds, each text of a case is set once in both, untimed, to
// learn the rows it shows.
// Goal: no keystroke holds the GUI over 100 ms, the first and the erasing
// ones included.
#include "BenchDisplay.h"
#include "BenchMainWindow.h"
#include "BenchStats.h"
#include "PlainProxy.h"
#include "StallMeter.h"

#include "app/Engine.h"
#include "script/GuiAction.h"
#include "ui/data/browsers/FunctionsDataModel.h"
#include "ui/data/browsers/FunctionsWindow.h"
#include "ui/framework/FilterHeaderView.h"
#include "ui/framework/SortFilter.h"
#include "ui/framework/TreeView.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/ToolWindows.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QMap>
#include <QPointer>
#include <QTableWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr double kGoalMs = 100.0;
// After each keystroke: what its rows left for the event loop, still counted as its stall.
constexpr int kAfterMs = 50;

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

// The key that turns prev into text: the next character typed, or Backspace.
int KeyFor(const QString &prev, const QString &text)
{
    if (text.size() < prev.size())
        return Qt::Key_Backspace;
    const char c = text.back().toLatin1();
    if (c >= 'a' && c <= 'z')
        return Qt::Key_A + (c - 'a');
    if (c >= '0' && c <= '9')
        return Qt::Key_0 + (c - '0');
    return c == '_' ? Qt::Key_Underscore : Qt::Key_Minus;
}

// The caret after prev in the field that has the keyboard focus, as a user
// puts it before typing on: End, or Ctrl+A over a field that shows no filter
// ("*"), which the next key replaces. False when the field holds other text.
bool CaretAfter(CXDisplayInput &input, QLineEdit *field, const QString &prev)
{
    QPointer<QLineEdit> f(field);
    if (field->text() == prev) {
        if (field->cursorPosition() == prev.size() && !field->hasSelectedText())
            return true;
        input.Key(Qt::Key_End);
        return RunEventsUntil([&] { return f && f->cursorPosition() == prev.size() && !f->hasSelectedText(); }, 5000);
    }
    if (!prev.isEmpty())
        return false;
    input.Key(Qt::Key_A, Qt::ControlModifier);
    return RunEventsUntil([&] { return f && f->selectedText() == f->text(); }, 5000);
}

// Whether a paint of the view's viewport over the rectangle shows its top rows.
bool TopRowsPainted(const QTreeView &view, const QRect &painted)
{
    const QModelIndex top = view.indexAt(QPoint(2, 1));
    return top.isValid() ? painted.intersects(view.visualRect(top)) : painted.intersects(view.viewport()->rect());
}

// One keystroke's figures.
struct KEY_SAMPLE {
    double shownMs = -1;  // from the key until the rows are on the display; -1: they never were
    double stallMs = 0;   // the longest GUI stall from the key until kAfterMs after that
};

// The key through the display until the view has repainted showing what
// shows() says the keystroke gives; with a field, until the field has
// repainted showing it (a keystroke that leaves the rows as they were, where
// Qt's proxy changes no row and its view is not repainted).
KEY_SAMPLE TimedKey(CXDisplayInput &input, CStallMeter &meter, int key, QTreeView *view,
                    const std::function<bool()> &shows, QLineEdit *field = nullptr)
{
    KEY_SAMPLE s;
    meter.Start();
    QWidget *watched = field ? static_cast<QWidget *>(field) : view->viewport();
    s.shownMs = input.TimeToRepaint([&] { input.Key(key); }, watched, [&](const QRect &painted) {
        return shows() && (field || TopRowsPainted(*view, painted));
    });
    RunEventsFor(kAfterMs);
    s.stallMs = meter.Stop();
    return s;
}

// What a column's filter texts give in ours and in the reference, learned untimed.
struct Learned {
    QMap<QString, QString> rule;    // ours: the proxy's filter text
    QMap<QString, int> rows;        // ours: the rows shown
    QMap<QString, int> refRows;     // the reference's rows shown
};

struct CaseDef {
    const char *name;
    int column;
    const char *word;
};

struct Samples {
    std::vector<double> shown, stall;
};

void Report(const char *what, const Samples &ours, const Samples &ref)
{
    const BenchSamples os(ours.shown), ot(ours.stall), rs(ref.shown), rt(ref.stall);
    std::printf("%s\n", what);
    std::printf("  %-26s ours     %s\n", "key to rows shown", os.Text(" ms", 1).c_str());
    std::printf("  %-26s Qt proxy %s\n", "", rs.Text(" ms", 1).c_str());
    std::printf("  %-26s ratio of medians %.2f, of worst %.2f\n", "", os.Median() / rs.Median(), os.Max() / rs.Max());
    std::printf("  %-26s ours     %s\n", "longest GUI stall", ot.Text(" ms", 1).c_str());
    std::printf("  %-26s Qt proxy %s\n", "", rt.Text(" ms", 1).c_str());
    std::printf("  %-26s ratio of medians %.2f, of worst %.2f\n", "", ot.Median() / rt.Median(), ot.Max() / rt.Max());
}

} // namespace

int main(int argc, char **argv)
{
    BenchUserDisplay user(argc, argv);
    CXDisplayInput &input = user.input;
    const int rounds = user.IntOption("--rounds", 5);
    QString program = QStringLiteral(TAVIX_BENCH_INLINED_LARGE);
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--rounds"))
            ++i;
        else
            program = args.at(i);
    }
    CEngine engine;
    CMainWindow *main = StartBenchMainWindow(engine, {program});
    if (!main)
        return 1;
    // The main window on the left of the screen, the reference's window on its right.
    main->setGeometry(0, 30, 900, 740);
    if (main->OpenDataFile(program) != 0) {
        std::fprintf(stderr, "%s did not open\n", qPrintable(program));
        return 1;
    }
    (void)GuiAction::Perform(ACTION_WINDOW_SHOW_FUNCTIONS);
    auto *window = qobject_cast<CFunctionsWindow *>(main->GetToolWindow(TOOL_WINDOW_FUNCTIONS));
    if (!window || !RunEventsUntil([&] {
            return window->IsVisible() && !window->IsBuilding() && window->GetFunctionsModel()->TopLevelCount() > 0;
        }, 120000)) {
        std::fprintf(stderr, "the Functions window did not show the program's functions\n");
        return 1;
    }
    CFunctionsDataModel *model = window->GetFunctionsModel();
    CTreeView *view = window->GetView();
    CSortFilter *proxy = window->GetSortFilter();
    CFilterHeaderView *filters = window->GetFilterHeaderView();

    // The reference: Qt's proxy over the same data model in a plain view,
    // filtered by a line edit above it.
    QWidget refWindow;
    refWindow.setWindowTitle(QStringLiteral("Qt view and proxy"));
    auto *layout = new QVBoxLayout(&refWindow);
    auto *refField = new QLineEdit(&refWindow);
    auto *refView = new QTreeView(&refWindow);
    layout->addWidget(refField);
    layout->addWidget(refView);
    CPlainProxy plain;
    plain.setSourceModel(model);
    plain.setSortCaseSensitivity(Qt::CaseInsensitive);
    plain.setFilterCaseSensitivity(Qt::CaseInsensitive);
    refView->setUniformRowHeights(true);
    refView->setRootIsDecorated(false);
    refView->setModel(&plain);
    (void)QObject::connect(refField, &QLineEdit::textChanged, &plain, &QSortFilterProxyModel::setFilterFixedString);
    refWindow.setGeometry(920, 30, 350, 740);
    refWindow.show();

    if (!input.Activate(main)) {
        std::fprintf(stderr, "the main window did not get the keyboard focus\n");
        return 1;
    }
    // Sorted by name with a click on its header, as a user sorts it.
    QHeaderView *header = view->header();
    if (proxy->sortColumn() != CFunctionsDataModel::COL_NAME) {
        input.Click(header->viewport(), QPoint(header->sectionViewportPosition(CFunctionsDataModel::COL_NAME) + 8,
                                               header->viewport()->height() / 2));
        if (!RunEventsUntil([&] { return proxy->sortColumn() == CFunctionsDataModel::COL_NAME && !proxy->IsFilterPending(); })) {
            std::fprintf(stderr, "a click on the Name header did not sort the rows by name\n");
            return 1;
        }
    }
    plain.sort(CFunctionsDataModel::COL_NAME, header->sortIndicatorOrder());
    window->SetFilterBarEnabled(true);
    QTableWidget *bar = filters->GetBar();
    if (!RunEventsUntil([&] { return filters->IsBarShown() && bar->item(0, 0) != nullptr; })) {
        std::fprintf(stderr, "the filter bar did not show\n");
        return 1;
    }
    RunEventsFor(200);
    std::printf("%s\nProgram %s: %d functions in the Functions window, sorted by name; %d rounds of typing,\n"
                "ours and the reference taking turns keystroke by keystroke\n",
                user.display.Describe().c_str(), qPrintable(program), model->TopLevelCount(), rounds);

    // The field of a bar column with the keyboard focus, when it is open.
    const auto ourField = [&]() -> QLineEdit * {
        auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        return field && bar->isAncestorOf(field) ? field : nullptr;
    };
    const auto prepareOurs = [&](int barCol, const QString &prev) {
        QLineEdit *field = ourField();
        if (!field || bar->currentColumn() != barCol) {
            const QRect cell = bar->visualItemRect(bar->item(0, barCol));
            input.Click(bar->viewport(), cell.center());
            if (!RunEventsUntil([&] { return (field = ourField()) != nullptr && bar->currentColumn() == barCol; }, 5000))
                return false;
        }
        return CaretAfter(input, field, prev) && RunEventsUntil([&] { return !proxy->IsFilterPending(); });
    };
    const auto prepareReference = [&](const QString &prev) {
        if (QApplication::focusWidget() != refField) {
            input.Click(refField, QPoint(refField->width() - 4, refField->height() / 2));
            if (!RunEventsUntil([&] { return QApplication::focusWidget() == refField; }, 5000))
                return false;
        }
        return CaretAfter(input, refField, prev);
    };

    const CaseDef cases[] = {
        {"name typed and erased", CFunctionsDataModel::COL_NAME, "step_12_3"},
        {"size range typed and erased", CFunctionsDataModel::COL_SIZE, "3000-3100"},
    };
    CStallMeter meter;
    double worstStall = 0;
    for (const CaseDef &c : cases) {
        const int barCol = filters->GetBarColumn(c.column);
        if (barCol < 0 || !bar->item(0, barCol)) {
            std::fprintf(stderr, "%s: the column has no field in the filter bar\n", c.name);
            return 1;
        }
        const QStringList texts = Keystrokes(QString::fromLatin1(c.word));
        plain.setFilterKeyColumn(c.column);
        Learned learned;
        for (const QString &text : texts) {
            filters->SetColumnFilterText(barCol, text);
            if (!RunEventsUntil([&] { return !proxy->IsFilterPending(); })) {
                std::fprintf(stderr, "the filter \"%s\" did not end\n", qPrintable(text));
                return 1;
            }
            learned.rule[text] = proxy->GetFilter(c.column);
            learned.rows[text] = proxy->rowCount();
            refField->setText(text);
            learned.refRows[text] = plain.rowCount();
        }
        filters->UpdateFilterTexts();
        std::printf("\n%s (\"%s\"): rows shown", c.name, c.word);
        for (const QString &text : texts)
            std::printf(" \"%s\" %d", qPrintable(text), learned.rows[text]);
        std::printf("; the reference's (fixed strings)");
        for (const QString &text : texts)
            std::printf(" %d", learned.refRows[text]);
        std::printf("\n");

        Samples ours, ref;
        std::vector<double> slowest(size_t(texts.size()), 0.0);
        for (int r = 0; r < rounds; ++r) {
            QString prev;
            for (int k = 0; k < texts.size(); ++k) {
                const QString &text = texts.at(k);
                const int key = KeyFor(prev, text);
                if (!prepareOurs(barCol, prev)) {
                    std::fprintf(stderr, "the field of the filter bar did not take the caret after \"%s\"\n",
                                 qPrintable(prev));
                    return 1;
                }
                const KEY_SAMPLE o = TimedKey(input, meter, key, view, [&] {
                    return !proxy->IsFilterPending() && proxy->GetFilter(c.column) == learned.rule[text]
                           && proxy->rowCount() == learned.rows[text];
                });
                if (!prepareReference(prev)) {
                    std::fprintf(stderr, "the reference's field did not take the caret after \"%s\"\n", qPrintable(prev));
                    return 1;
                }
                const bool sameRows = learned.refRows[prev] == learned.refRows[text];
                const KEY_SAMPLE q = TimedKey(input, meter, key, refView, [&] {
                    return refField->text() == text && plain.rowCount() == learned.refRows[text];
                }, sameRows ? refField : nullptr);
                if (o.shownMs < 0 || q.shownMs < 0) {
                    std::fprintf(stderr, "\"%s\": the rows were not shown (%s; ours: filter \"%s\", %d rows)\n",
                                 qPrintable(text), o.shownMs < 0 ? "ours" : "the reference",
                                 qPrintable(proxy->GetFilter(c.column)), proxy->rowCount());
                    return 1;
                }
                ours.shown.push_back(o.shownMs);
                ours.stall.push_back(o.stallMs);
                ref.shown.push_back(q.shownMs);
                ref.stall.push_back(q.stallMs);
                slowest[size_t(k)] = std::max(slowest[size_t(k)], o.stallMs);
                prev = text;
            }
        }
        Report(c.name, ours, ref);
        std::printf("  %-26s", "ours, longest stall of each");
        for (int k = 0; k < texts.size(); ++k)
            std::printf(" \"%s\" %.0f", qPrintable(texts.at(k)), slowest[size_t(k)]);
        std::printf(" ms\n");
        worstStall = std::max(worstStall, BenchSamples(ours.stall).Max());
    }
    const bool met = worstStall <= kGoalMs;
    std::printf("\ngoal: no keystroke holds the GUI over %.0f ms: %s (worst stall %.1f ms)\n", kGoalMs,
                met ? "met" : "NOT met", worstStall);
    refWindow.hide();
    main->close();
    delete main;
    return met ? 0 : 2;
}
