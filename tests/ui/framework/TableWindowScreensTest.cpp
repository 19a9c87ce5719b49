// Table and tree windows on a real X server, saved into the gallery: the demo program's functions and a tree of values.
#include "app/Engine.h"
#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "ui/framework/Colors.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/ItemDelegate.h"
#include "ui/framework/TreeView.h"

#include "tests/support/Screenshot.h"
#include "tests/support/TableTestWindow.h"
#include "tests/support/TargetWordsWindow.h"
#include "tests/support/EventPump.h"
#include "ui/framework/FilterHeaderView.h"
#include "ui/framework/SortFilter.h"
#include "tests/support/WindowTestHost.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace TestSupport;

namespace {

// Puts real dock windows on screen against a live target session and saves pictures of them for
// the gallery. Each test starts a session on the engine's device, loads the ELF of the same
// sample, docks its windows in a host, fills and arranges them, and takes the screenshots last.
// The device session and the loaded ELF are shared by the windows, so an inner block destroys the
// windows first and only then are the ELF and the engine shut down. The helpers report failure as
// text, so an empty string means success.
template <typename W>
W *Dock(CTestHostWindow &host, const QString &name, Qt::DockWidgetArea area)
{
    // The downcast is valid because the factory passed here creates exactly a W; the host hands it
    // back as the base class.
    return static_cast<W *>(host.AddDocked(name, area, [](CDockWindow *dock) -> CWindow * { return new W(dock); }));
}

// A watch-like tree: expressions syntax-coloured, structures with members,
// a check box per row and one filter match marked.
class CValuesWindow : public CTestTableWindow {
public:
    explicit CValuesWindow(QWidget *parent)
        : CTestTableWindow(parent, {QStringLiteral("Expression"), QStringLiteral("Value"), QStringLiteral("Type")},
                           QString(), QStringLiteral("Watched Data"))
    {
        SetColumnFlags(0, COLUMN_FLAG_TEXT);
        SetColumnFlags(1, COLUMN_FLAG_HEX);
        SetColumnFlags(2, COLUMN_FLAG_VALUE_FONT);
        // Columns 0 and 2 hold source text, expressions and types, so only they get a language for
        // the colouring switched on below. Column 1 is shown as hex.
        SetColumnSrcLanguage(0, 2);
        SetColumnSrcLanguage(2, 2);
        SetSyntaxColoring(true);
    }
};

} // namespace

TEST(TableWindowScreens, FunctionsAndValues)
{
    // Declared outside the block so that the engine outlives the host and the docked windows,
    // which may still refer to its device while they are destroyed.
    CEngine engine;
    {
        const QString error = StartSession(engine.Device(), kCortexM_O0);
        ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
        // The path is built from the same sample entry that started the session, so the symbols
        // belong to the program on the target.
        ASSERT_EQ(ElfApi::ELF_API_OK,
                  ElfApi::Init(QStringLiteral(TAVIX_SAMPLES_DIR "/%1.elf").arg(QString::fromLatin1(kCortexM_O0.file))));
        CTestHostWindow host;
        host.setWindowTitle(QStringLiteral("Table and tree windows"));
        host.setGeometry(60, 60, 980, 560);
        auto *functions = Dock<CProgramFunctionsWindow>(host, QStringLiteral("Functions"), Qt::LeftDockWidgetArea);
        auto *values = Dock<CValuesWindow>(host, QStringLiteral("Watched Data"), Qt::RightDockWidgetArea);
        // The two widths add up to 960 of the host's 980 pixels, which leaves a little for the
        // separator and the frame.
        host.resizeDocks({functions->GetDock(), values->GetDock()}, {430, 530}, Qt::Horizontal);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

        ASSERT_GT(functions->Fill(), 5);
        functions->SetSortIndicator(2, 0);
        // The lookup follows the sort, so no reordering comes between finding the row of main and
        // making it current.
        functions->SetCurrentItem(functions->FindItem(0, QStringLiteral("main")));
        functions->SetForcedFocus(true);

        CTestTableModel *model = values->Model();
        const auto add = [&](const QStringList &texts, TestRow *parent = nullptr, int check = -1) {
            TestRow *row = model->AddRow(texts, parent);
            // The default of -1 leaves the row's check state as AddRow made it; 0 gives an
            // unchecked box and 1 a checked one.
            if (check >= 0)
                row->check = check ? Qt::Checked : Qt::Unchecked;
            return row;
        };
        TestRow *sensor = add({QStringLiteral("sensor"), QStringLiteral("0x20000010"), QStringLiteral("struct Sensor")},
                              nullptr, 1);
        // As a 32-bit int 0x0000002A is 42, and 0xFFFFFFF6 in the next row is -10 in two's
        // complement.
        add({QStringLiteral("x"), QStringLiteral("0x0000002A"), QStringLiteral("int")}, sensor);
        add({QStringLiteral("y"), QStringLiteral("0xFFFFFFF6"), QStringLiteral("int")}, sensor);
        TestRow *hist = add({QStringLiteral("history"), QStringLiteral("0x20000020"), QStringLiteral("unsigned short[4]")},
                            sensor);
        // Values are multiples of 7 padded to four hex digits: 0x0000, 0x0007, 0x000e and 0x0015
        // for i = 0 to 3.
        for (int i = 0; i < 4; ++i)
            add({QStringLiteral("[%1]").arg(i), QStringLiteral("0x%1").arg(i * 7, 4, 16, QLatin1Char('0')),
                 QStringLiteral("unsigned short")},
                hist);
        // This row and the next two give the colouring different tokens to work on: a cast with
        // sizeof, a comment and a string literal.
        add({QStringLiteral("(int)samples[3] + sizeof(long)"), QStringLiteral("0x00000013"), QStringLiteral("int")},
            nullptr, 0);
        add({QStringLiteral("counter /* ticks */"), QStringLiteral("0x000003E8"), QStringLiteral("const unsigned int")},
            nullptr, 1);
        add({QStringLiteral("\"text\""), QStringLiteral("0x08000400"), QStringLiteral("char*")}, nullptr, 0);
        // The model's index is mapped to the view's before use. The outer row is opened first,
        // since history is a child of sensor and shows only when sensor is open.
        values->ExpandItem(values->MapFromSource(model->IndexOf(sensor)));
        values->ExpandItem(values->MapFromSource(model->IndexOf(hist)));
        // In "(int)samples[3] + sizeof(long)" the cast takes characters 0 to 4, so the range 5, 7
        // covers the seven letters of "samples". The delegate is given the source model's index,
        // unlike ExpandItem above, which gets a mapped one.
        values->GetView()->GetItemDelegate()->SetItemColorRange(
            model->IndexOf(model->Row(1), 0), ITEM_COLOR_RANGE {5, 7, GetColor(COLOR_TABLE_FILTER_MATCH).rgb()});
        values->ResizeColumns(true);
        Settle(&host);

        EXPECT_GE(functions->GetRowCount(true), 6);
        EXPECT_TRUE(values->IsItemExpanded(values->MapFromSource(model->IndexOf(hist))));
        QString shot = SaveScreenshot(&host, QStringLiteral("table-windows"));
        EXPECT_TRUE(shot.isEmpty()) << qPrintable(shot);
        QWidget *dock = values->GetDock();
        // The second picture is cut from the screen: the dock's own corner mapped to global
        // coordinates, with the dock's size.
        shot = SaveScreenArea(QRect(dock->mapToGlobal(QPoint(0, 0)), dock->size()), QStringLiteral("tree-window"));
        EXPECT_TRUE(shot.isEmpty()) << qPrintable(shot);
    }
    ElfApi::Deinit();
    engine.Stop();
    // Passing null puts Qt's default message handler back, so later tests do not log through one
    // installed during this session.
    qInstallMessageHandler(nullptr);
}

// The target words with the column filter bar: a range typed in the address
// column (shown with "≥"), and g_counter marked as changed after a halt.
TEST(TableWindowScreens, FilterBar)
{
    CEngine engine;
    {
        const QString error = StartSession(engine.Device(), kCortexM_O0);
        ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
        ASSERT_EQ(ElfApi::ELF_API_OK,
                  ElfApi::Init(QStringLiteral(TAVIX_SAMPLES_DIR "/%1.elf").arg(QString::fromLatin1(kCortexM_O0.file))));
        CTestHostWindow host;
        host.setWindowTitle(QStringLiteral("Filter bar"));
        host.setGeometry(60, 60, 640, 380);
        auto *words = Dock<CTargetWordsWindow>(host, QStringLiteral("Watched Data"), Qt::LeftDockWidgetArea);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        words->ExpandItem(words->MapFromSource(words->Model()->index(2, 0)));
        ASSERT_EQ(0, engine.Device().ScheduleContinue(GO_USER));
        // Continue and halt are only scheduled, so the test waits for the state itself. Without
        // this wait the check for a halt below could be met by the old halt, before the target
        // ever ran.
        ASSERT_TRUE(PumpUntil([&] { return !engine.Device().IsHalted(); }));
        // Lets the target run for a while so that g_counter has a new value at the next halt.
        QTest::qWait(30);
        ASSERT_EQ(0, engine.Device().ScheduleHalt());
        ASSERT_TRUE(PumpUntil([&] { return engine.Device().IsHalted(); }));
        CFilterHeaderView *filters = words->GetFilterHeaderView();
        ASSERT_TRUE(PumpUntil([&] { return filters->IsBarShown(); }));
        filters->SetColumnFilterText(2, QString::fromUtf8("\u226520000000"));
        filters->UpdateFilterTexts();
        words->SetForcedFocus(true);
        words->ResizeColumns(true);
        QTest::qWait(200);
        Settle(&host);
        // The sign typed in the bar reaches the sort filter as the two characters ">=", while the
        // digits stay as they were.
        EXPECT_EQ(QStringLiteral(">=20000000"), words->GetSortFilter()->GetFilter(2));
        const QString shot = SaveScreenshot(&host, QStringLiteral("filter-bar"));
        EXPECT_TRUE(shot.isEmpty()) << qPrintable(shot);
    }
    ElfApi::Deinit();
    engine.Stop();
    qInstallMessageHandler(nullptr);
}
