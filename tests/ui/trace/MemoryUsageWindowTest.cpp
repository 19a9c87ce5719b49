// The memory usage window on real programs: regions against readelf and nm, framing, zoom, pan, rubber band, selection.
#include "tests/ui/mainwindow/MainWindowFixture.h"

#include "debuginfo/ElfApi.h"
#include "foundation/Format.h"
#include "foundation/SettingsStore.h"
#include "script/GuiAction.h"
#include "tests/support/MissingTool.h"
#include "tests/support/ModalWatcher.h"
#include "ui/dialogs/InputDialog.h"
#include "ui/trace/MemoryUsageWindow.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace {

// One program to run the comparison on. The arm flag decides whether bit 0 of function addresses
// is cleared and which nm reads the file.
struct Program {
    const char *name;
    const char *path;   // relative to the samples folder, or absolute
    bool arm;
};
// The names become part of the test names, so they must be unique and made of letters, digits and
// underscores only.
const Program kPrograms[] = {
    {"demo_cortexm_O0", "demo_cortexm_O0.elf", true},
    {"demo_cortexm_O2", "demo_cortexm_O2.elf", true},
    {"demo_rv32_O0", "demo_rv32_O0.elf", false},
    {"demo_rv32_O2", "demo_rv32_O2.elf", false},
    {"callstack_rv32ram_O0", "callstack_rv32ram_O0.elf", false},
    {"generated_firmware", TAVIX_FIRMWARE_SHAPED, true},
};
// GoogleTest finds this function by argument type and prints the name; without it a failing
// parameter would be shown as raw bytes.
void PrintTo(const Program &p, std::ostream *out) { *out << p.name; }

// A leading slash marks an absolute path, which is used unchanged; anything else is taken relative
// to the samples folder.
QString ProgramPath(const Program &p)
{
    const QString path = QString::fromLatin1(p.path);
    return path.startsWith(QLatin1Char('/')) ? path : QStringLiteral(TAVIX_SAMPLES_DIR "/") + path;
}

// Returns the output of a tool without its blank lines. A tool that cannot be started, runs longer
// than two minutes or exits with an error gives an empty list, which callers must not mistake for
// a program without sections or symbols.
QStringList ToolLines(const QString &tool, const QStringList &args)
{
    QProcess process;
    process.start(tool, args);
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// What readelf says about one section or symbol, as the reference for a region of the map.
struct Expected {
    QString name;
    U64 start, size;
};

// Allocated sections of non-zero size, as readelf -SW lists them: index -> region.
std::map<int, Expected> ReadelfSections(const QString &path)
{
    std::map<int, Expected> out;
    for (const QString &line : ToolLines(QStringLiteral("readelf"), {QStringLiteral("-SW"), path})) {
        const int open = line.indexOf(QLatin1Char('[')), close = line.indexOf(QLatin1Char(']'));
        if (open < 0 || close < open)
            continue;
        bool ok = false;
        // readelf pads the index, as in "[ 1]", hence the trimming. The heading "[Nr]" fails the
        // conversion and is dropped, and so is the null section with index 0.
        const int index = line.mid(open + 1, close - open - 1).trimmed().toInt(&ok);
        const QStringList t = line.mid(close + 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (!ok || index == 0 || t.size() < 9)
            continue;
        // After the bracket come name, type, address, offset, size, entry size, flags and three
        // more columns. A section without flags leaves that column blank, so the line splits into
        // nine words and t[6] would be the link number instead.
        const QString flags = t.size() >= 10 ? t[6] : QString();
        const U64 size = t[4].toULongLong(nullptr, 16);
        // Debug sections and other contents that take no memory carry neither flag. The key is the
        // section index, which the symbols and the regions' sourceIndex refer to.
        if ((flags.contains(QLatin1Char('A')) || flags.contains(QLatin1Char('X'))) && size > 0)
            out[index] = {t[0], t[2].toULongLong(nullptr, 16), size};
    }
    return out;
}

// Functions and objects with a size inside those sections, as readelf -sW lists them.
std::vector<Expected> ReadelfSymbols(const QString &path, const std::map<int, Expected> &sections, bool arm)
{
    std::vector<Expected> out;
    for (const QString &line : ToolLines(QStringLiteral("readelf"), {QStringLiteral("-sW"), path})) {
        // The words are number, value, size, type, binding, visibility, section index and name.
        // Only lines whose first word ends in a colon are entries; the headings have none there.
        const QStringList t = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (t.size() < 8 || !t[0].endsWith(QLatin1Char(':')))
            continue;
        const QString &type = t[3];
        if (type != QLatin1String("FUNC") && type != QLatin1String("OBJECT"))
            continue;
        bool ok = false;
        // Base 0 accepts a decimal size as well as one written with 0x.
        const U64 size = t[2].toULongLong(&ok, 0);
        // For an undefined or absolute symbol this column is a word such as UND or ABS. It
        // converts to 0, an index the section map does not contain, so the symbol is left out
        // below.
        const int ndx = t[6].toInt();
        if (!ok || size == 0 || !sections.count(ndx) || t[7].contains(QLatin1Char('?')))
            continue;
        U64 value = t[1].toULongLong(nullptr, 16);
        // On Arm, bit 0 of a function's value selects the Thumb state and is no part of the
        // address: 0x08000101 stands for code at 0x08000100. Objects keep the bit, since they may
        // lie at odd addresses.
        if (arm && type == QLatin1String("FUNC"))
            value &= ~1ULL;  // the Thumb bit
        out.push_back({t[7], value, size});
    }
    return out;
}

// The label can hold a second line with an alias, so callers that want single names split it at
// the line break.
QString Name(const MEM_REGION &r)
{
    return CMemoryUsageLayout::GetRegionLabel(r);
}

// Puts a window of its own under test and feeds it events directly. The region map and the loaded
// ELF file are global and shared with the main window, so a test must load through Open before it
// looks at the layout, and the file is closed again at the end.
class MemoryUsageFixture : public TestSupport::MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // The main window's own Memory Usage window, built when first needed,
        // is the one its accessor hands out; the window under test stands alone.
        ASSERT_NE(nullptr, m_main->GetToolWindow(TOOL_WINDOW_MEMORY_USAGE));
        m_window = new CMemoryUsageWindow(nullptr);
        m_window->resize(727, 370);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window));
    }
    void TearDown() override
    {
        // The window goes first, while the file it was showing is still loaded, and the main
        // window fixture is taken down last.
        delete m_window;
        ElfApi::Deinit();
        MainWindowFixture::TearDown();
    }
    // Loads the file before the window reads it, then fits the map so that each test begins at the
    // same zoom. False covers a file that is absent as well as one that fails to load.
    bool Open(const QString &path)
    {
        if (!QFile::exists(path) || ElfApi::Init(path) != 0)
            return false;
        m_window->Init();
        m_window->ScaleToFitAllRegions();
        return true;
    }
    const CMemoryUsageLayout &L() const { return m_window->GetLayout(); }
    QWidget *Canvas() const { return m_window->GetCanvas(); }
    // Goes from pixel to world to display position, so gap bands and scrolling are both accounted
    // for.
    U64 DisplayPosAt(const QPoint &pixel) const { return L().YToDisplayPos(L().MapToWorld(QPointF(pixel)).y()); }
    // The canvas pixel at the middle of a region's visible box.
    QPoint Centre(int type, int index) const
    {
        // The pixel depends on the current zoom and scroll position; ask again after either has
        // changed.
        MEM_REGION r = MEM_REGION();
        EXPECT_EQ(MEMMAP_OK, MEMMAP_GetRegion(type, index, &r));
        return L().GetRegionPixelRect(r).center().toPoint();
    }
    // sendEvent delivers the event before it returns, so a test can check its effect on the next
    // line. The buttons argument is the state after the event: empty for the release of the only
    // button.
    void Mouse(QEvent::Type type, const QPoint &pos, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent e(type, QPointF(pos), Canvas()->mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(Canvas(), &e);
    }
    void Drag(const QPoint &from, const QPoint &to)
    {
        Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        const int steps = 8;
        // Several moves are sent, as a real mouse would, and not one jump. Step 8 lands exactly on
        // the target: a drag of 200 pixels goes in steps of 25.
        for (int i = 1; i <= steps; ++i)
            Mouse(QEvent::MouseMove, from + (to - from) * i / steps, Qt::NoButton, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
    // Sends the press only, to the canvas itself, so the result does not depend on which widget
    // has the keyboard focus.
    void Key(int key)
    {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(Canvas(), &e);
    }

    CMemoryUsageWindow *m_window = nullptr;
};

// Runs the fixture once for each entry of kPrograms; the test decides per program whether to skip.
class MemoryUsagePrograms : public MemoryUsageFixture, public ::testing::WithParamInterface<Program> {};

} // namespace

// Every allocated section and every sized function and object appear with
// readelf's address and size (nm agrees), collapsed gaps are where the
// program has none of them, and framing a symbol shows it under its own box.
TEST_P(MemoryUsagePrograms, RegionsEqualReadelfAndNm)
{
    const Program &p = GetParam();
    const QString path = ProgramPath(p);
    if (!QFile::exists(path))
        TAVIX_SKIP_MISSING() << "program not built: " << path.toStdString();
    ASSERT_TRUE(Open(path));
    // The reference is read from the file by readelf, independently of the loader under test. The
    // two assertions below catch a tool that failed, because empty lists would leave little to
    // compare.
    const std::map<int, Expected> sections = ReadelfSections(path);
    const std::vector<Expected> symbols = ReadelfSymbols(path, sections, p.arm);
    ASSERT_FALSE(sections.empty());
    ASSERT_FALSE(symbols.empty());

    // Sections: one region each, by name, address and size.
    ASSERT_EQ(int(sections.size()), MEMMAP_GetRegionCount(REGION_SECTION));
    std::set<std::pair<U64, U64>> shownSections;
    for (int i = 0; i < MEMMAP_GetRegionCount(REGION_SECTION); ++i) {
        MEM_REGION r = MEM_REGION();
        ASSERT_EQ(MEMMAP_OK, MEMMAP_GetRegion(REGION_SECTION, i, &r));
        // sourceIndex is the ELF section index, so sections are matched by identity and not by
        // name, which need not be unique.
        ASSERT_TRUE(sections.count(r.sourceIndex)) << r.sourceIndex;
        const Expected &e = sections.at(r.sourceIndex);
        // Only the first line of the label is the section name.
        EXPECT_EQ(e.name, Name(r).section(QLatin1Char('\n'), 0, 0));
        EXPECT_EQ(e.start, r.start) << e.name.toStdString();
        EXPECT_EQ(e.size, r.size) << e.name.toStdString();
    }

    // Symbols: every one is a region of its own address and size. Symbols of
    // one address and size are one region with two names (the memory map
    // keeps one alias: weak handlers share a body).
    std::map<std::pair<U64, U64>, QStringList> regions;
    for (int i = 0; i < MEMMAP_GetRegionCount(REGION_SYMBOL); ++i) {
        MEM_REGION r = MEM_REGION();
        ASSERT_EQ(MEMMAP_OK, MEMMAP_GetRegion(REGION_SYMBOL, i, &r));
        EXPECT_FALSE(regions.count({r.start, r.size})) << "one region per address and size";
        regions[{r.start, r.size}] = Name(r).split(QLatin1Char('\n'));
    }
    // Symbols that share address and size fall under one key with all their names, which mirrors
    // the merging in the map. The number of keys is therefore the number of regions to expect, not
    // the number of symbols.
    std::map<std::pair<U64, U64>, QStringList> expected;
    for (const Expected &e : symbols)
        expected[{e.start, e.size}] << e.name;
    EXPECT_EQ(expected.size(), regions.size());
    for (const auto &[span, names] : expected) {
        const auto it = regions.find(span);
        if (it == regions.end()) {
            // A symbol without a region is reported and the loop goes on, so one run lists all
            // that are missing.
            ADD_FAILURE() << names.join(QLatin1Char(',')).toStdString() << " at " << std::hex << span.first << " size "
                          << span.second << " not shown";
            continue;
        }
        // A region shows at most two names: three handlers with one body give three expected names
        // but a label of two lines, and either line may be any of the three.
        EXPECT_EQ(std::min<qsizetype>(2, names.size()), it->second.size()) << names.join(QLatin1Char(',')).toStdString();
        for (const QString &shown : it->second)
            EXPECT_TRUE(names.contains(shown)) << shown.toStdString();
    }

    // nm -S gives the same addresses and sizes for the symbols it lists with a size.
    const QString nm = p.arm ? QStringLiteral("arm-none-eabi-nm") : QStringLiteral("riscv64-unknown-elf-nm");
    const QStringList nmLines = ToolLines(nm, {QStringLiteral("-S"), QStringLiteral("--defined-only"), path});
    if (nmLines.isEmpty())
        TAVIX_SKIP_MISSING() << nm.toStdString() << " is not installed";
    // With a name that occurs twice, the later entry overwrites the earlier one.
    std::map<QString, std::pair<U64, U64>> byName;
    for (const Expected &e : symbols)
        byName[e.name] = {e.start, e.size};
    int compared = 0;
    for (const QString &line : nmLines) {
        const QStringList t = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // A line with a size has four words: value, size, type letter and name; a symbol without a
        // size has three and is passed over. The letters stand for code, initialised data, zeroed
        // data and read-only data, upper case for global and lower case for local.
        if (t.size() != 4 || !QStringLiteral("TtDdBbRr").contains(t[2]) || !byName.count(t[3]))
            continue;
        U64 value = t[0].toULongLong(nullptr, 16);
        // Clears bit 0 just as ReadelfSymbols does, so that both sides compare the address of the
        // code.
        if (p.arm && (t[2] == QLatin1String("T") || t[2] == QLatin1String("t")))
            value &= ~1ULL;
        const auto &shown = byName[t[3]];
        // A name given twice (static functions of several units) may stand for either one.
        if (shown.first == value) {
            EXPECT_EQ(shown.second, t[1].toULongLong(nullptr, 16)) << t[3].toStdString();
        }
        ++compared;
    }
    // Without this a change in nm's output format would match no line and the comparison would
    // pass empty.
    EXPECT_GT(compared, 0);

    // Gaps: a band wherever the sections and symbols leave addresses uncovered.
    std::vector<std::pair<U64, U64>> spans;
    // Sections and symbols go into one list because a gap exists only where neither covers the
    // address.
    for (const auto &s : sections)
        spans.push_back({s.second.start, s.second.size});
    for (const Expected &e : symbols)
        spans.push_back({e.start, e.size});
    std::sort(spans.begin(), spans.end());
    size_t holes = 0;
    // Starts at the lowest address, so the space below the first region does not count as a hole.
    U64 covered = spans.front().first;
    for (const auto &s : spans) {
        if (s.first > covered)
            ++holes;
        // The maximum is needed because spans nest. After a section from 0x100 to 0x200, a symbol
        // from 0x120 to 0x130 must not pull the mark back to 0x130, or the next symbol at 0x180
        // would look like a hole.
        covered = std::max(covered, s.first + s.second);
    }
    EXPECT_EQ(holes, L().GetGapList().size());

    // Framing a symbol shows its own box under the middle of its pixel rectangle.
    const int step = std::max(1, int(MEMMAP_GetRegionCount(REGION_SYMBOL) / 40));
    for (int i = 0; i < MEMMAP_GetRegionCount(REGION_SYMBOL); i += step) {
        MEM_REGION r = MEM_REGION();
        ASSERT_EQ(MEMMAP_OK, MEMMAP_GetRegion(REGION_SYMBOL, i, &r));
        // The probe below is made at the right end of the column, where a nested symbol's narrower
        // box does not reach and its parent would be hit.
        if (r.level != 0)
            continue;
        m_window->ShowRegion(r.start, r.size);
        const QRectF box = L().GetRegionPixelRect(r);
        ASSERT_FALSE(box.isEmpty()) << Name(r).toStdString();
        EXPECT_TRUE(QRectF(L().GetCanvasRect()).contains(box.center())) << Name(r).toStdString();
        // At the column's right end: nested boxes sit at the left.
        const int column = L().GetTypeColumn(REGION_SYMBOL);
        // Two pixels inside the right edge of the column. World x is already in pixels, so only y
        // has to be mapped from the box.
        const double x = L().GetColumnLeft(column) + L().GetColumnWidth(column) - 2;
        const MEMORY_USAGE_HIT hit = L().GetRegionAt(QPointF(x, L().MapToWorld(box.center()).y()));
        EXPECT_EQ(0, hit.rc) << Name(r).toStdString();
        EXPECT_EQ(i, hit.index) << Name(r).toStdString();
    }
}

// The lambda replaces the running number in each test name by the program's name, so a failure
// tells which file it came from.
INSTANTIATE_TEST_SUITE_P(Programs, MemoryUsagePrograms, ::testing::ValuesIn(kPrograms),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

// Tests of mouse, keys and actions, which start from the same program with its whole map fitted to
// the canvas.
class MemoryUsageInput : public MemoryUsageFixture {
protected:
    void SetUp() override
    {
        MemoryUsageFixture::SetUp();
        if (!Open(QStringLiteral(TAVIX_SAMPLES_DIR "/demo_cortexm_O0.elf")))
            TAVIX_SKIP_MISSING() << "sample firmware not built";
    }
};

} // namespace

TEST_F(MemoryUsageInput, ShowAllFitsAndZoomOutStopsThere)
{
    const double fit = L().GetFitAllScale();
    EXPECT_NEAR(fit, L().GetVScale(), fit * 1e-3);
    EXPECT_EQ(QStringLiteral("Shift+L"), m_window->actionMemUsageShowAll->shortcut().toString());
    // Zooming in first proves that the action changes the scale at all; otherwise the return to
    // the fitted scale would show nothing.
    m_window->actionMemUsageZoomIn->trigger();
    m_window->actionMemUsageZoomIn->trigger();
    EXPECT_LT(L().GetVScale(), fit * 0.9);
    m_window->actionMemUsageShowAll->trigger();
    EXPECT_NEAR(fit, L().GetVScale(), fit * 1e-3);
    for (int i = 0; i < 5; ++i)
        m_window->actionMemUsageZoomOut->trigger();
    EXPECT_NEAR(fit, L().GetVScale(), fit * 1e-3) << "Zoom Out stops at the whole map";
    // One wheel notch is 120 units and a negative value turns the wheel towards the user, so this
    // is four notches of zooming out with Ctrl held.
    QWheelEvent out(QPointF(100, 100), Canvas()->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, -120 * 4),
                    Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Canvas(), &out);
    EXPECT_NEAR(fit, L().GetVScale(), fit * 1e-3) << "so does the wheel";
}

TEST_F(MemoryUsageInput, CtrlWheelKeepsTheAddressUnderTheMouse)
{
    const QPoint mouse(Canvas()->width() / 2, Canvas()->height() / 3);
    // The zoom carries over from one entry to the next. The steps inwards come first because from
    // the fitted map there is no room to zoom out; the last entry gives back a part of them.
    for (int notches : {1, 3, 6, -2}) {
        SCOPED_TRACE(notches);
        const U64 before = DisplayPosAt(mouse);
        const double scale = L().GetVScale();
        QWheelEvent e(QPointF(mouse), Canvas()->mapToGlobal(QPointF(mouse)), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Canvas(), &e);
        if (notches > 0) {
            EXPECT_LT(L().GetVScale(), scale) << "wheel up zooms in";
        }
        // Allows two pixels at the coarser of the two scales, plus two units for rounding to whole
        // addresses.
        EXPECT_NEAR(double(before), double(DisplayPosAt(mouse)), std::max(scale, L().GetVScale()) * 2 + 2);
    }
}

TEST_F(MemoryUsageInput, FlatDragZoomsToTheBandAndSteepDragPans)
{
    const QRect canvas = L().GetCanvasRect();
    // The drag is 200 pixels across and 40 down, flat enough to be taken as a rubber band and not
    // as a pan.
    const QPoint from(40, canvas.top() + 60), to(240, canvas.top() + 100);
    // Both addresses must be read before the drag, as the same pixels show others afterwards. The
    // upper pixel has the higher address, so top is the larger value.
    const U64 top = DisplayPosAt(from), bottom = DisplayPosAt(to);
    Drag(from, to);
    EXPECT_FALSE(m_window->IsEscKeyOpActive()) << "the band ends with the release";
    // The height of the band is stretched over the canvas: 40 pixels blown up to 300 would make
    // the scale 7.5 times finer. The 1 is added because both end addresses belong to the range.
    EXPECT_NEAR(double(top - bottom + 1) / canvas.height(), L().GetVScale(), L().GetVScale() * 0.02);
    const U64 middle = DisplayPosAt(QPoint(40, canvas.center().y()));
    EXPECT_NEAR(double(bottom + (top - bottom) / 2), double(middle), L().GetVScale() * 3 + 2);

    // A steep drag pans by the distance moved and keeps the zoom.
    const double scale = L().GetVScale();
    const int before = m_window->GetVerticalScrollBar()->value();
    // Five pixels across and 100 down make this a pan.
    Drag(QPoint(100, canvas.top() + 50), QPoint(105, canvas.top() + 150));
    EXPECT_DOUBLE_EQ(scale, L().GetVScale());
    // The scroll bar counts in address units from the lowest address. Dragging the map down by 100
    // pixels brings higher addresses into view, so the value rises by 100 times the scale.
    EXPECT_NEAR(before + 100 * scale, m_window->GetVerticalScrollBar()->value(), scale + 1);
}

TEST_F(MemoryUsageInput, ClickSelectsAndLeavesViewDataArguments)
{
    // Frame main so that its box is large enough to hit.
    int mainIndex = -1;
    for (int i = 0; i < MEMMAP_GetRegionCount(REGION_SYMBOL); ++i) {
        MEM_REGION r = MEM_REGION();
        ASSERT_EQ(MEMMAP_OK, MEMMAP_GetRegion(REGION_SYMBOL, i, &r));
        // The whole label has to match, so an alias on a second line would keep the symbol from
        // being found.
        if (Name(r) == QLatin1String("main"))
            mainIndex = i;
    }
    ASSERT_GE(mainIndex, 0);
    MEM_REGION main = MEM_REGION();
    ASSERT_EQ(MEMMAP_OK, MEMMAP_GetRegion(REGION_SYMBOL, mainIndex, &main));
    // The click position is computed after this call, because framing moves the box.
    m_window->ShowRegion(main.start, main.size);
    QSignalSpy selected(m_window, &CWindow::InstrSelected);
    const QPoint at = Centre(REGION_SYMBOL, mainIndex);
    Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(1, selected.count());
    // The signal's first argument is the start address of the region clicked.
    EXPECT_EQ(I64(main.start), selected.at(0).at(0).toLongLong());
    EXPECT_EQ(REGION_SYMBOL, L().GetSelection().type);
    EXPECT_EQ(mainIndex, L().GetSelection().first);
    // A selection also leaves start and size, as hexadecimal text, for the action that opens the
    // data view, so it can run without asking for them.
    EXPECT_EQ((QStringList{Util::FormatHex(main.start, 0, true), Util::FormatHex(main.size, 0, true)}),
              GuiAction::GetArgs(ACTION_VIEW_DATA));

    // A second click within 200 ms, elsewhere, selects nothing more.
    const QPoint section = Centre(REGION_SECTION, L().GetItems(0).front().first);
    Mouse(QEvent::MouseButtonPress, section, Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, section, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(1, selected.count());
    // A right-button press selects at once and draws no rubber band.
    QTest::qWait(250);
    Mouse(QEvent::MouseButtonPress, section, Qt::RightButton, Qt::RightButton);
    // The count is checked before the release is sent, which proves that the press alone selected.
    EXPECT_EQ(2, selected.count());
    EXPECT_EQ(REGION_SECTION, L().GetSelection().type);
    EXPECT_FALSE(m_window->IsEscKeyOpActive());
    Mouse(QEvent::MouseButtonRelease, section, Qt::RightButton, Qt::NoButton);
}

TEST_F(MemoryUsageInput, HomeEndAndPageKeysSelectTheEnds)
{
    const int type = L().GetColumnType(0);
    const int count = MEMMAP_GetRegionCount(type);
    Key(Qt::Key_Home);
    // The last region in the list can be nested in another one. The keys go to top-level regions,
    // so the expected index is that of its outermost parent.
    EXPECT_EQ(CMemoryUsageLayout::GetTopLevelIndex(type, count - 1), L().GetSelection().first) << "Home: the highest";
    Key(Qt::Key_End);
    EXPECT_EQ(0, L().GetSelection().first) << "End: the lowest";
    // Zoomed in at the bottom of the scroll range, Page Down selects the first region.
    Key(Qt::Key_Home);
    m_window->actionMemUsageZoomIn->trigger();
    // The zoom step gives the scroll bar a range to move in, and 0 is its lowest address. With no
    // page left below, the key has to fall back to selecting.
    m_window->GetVerticalScrollBar()->setValue(0);
    Key(Qt::Key_PageDown);
    EXPECT_EQ(0, L().GetSelection().first);
    // Up walks to the next top-level region above.
    Key(Qt::Key_Up);
    EXPECT_EQ(CMemoryUsageLayout::NextTopLevel(type, 0, 1), L().GetSelection().first);
    // Escape ends a rubber band under way.
    const QRect canvas = L().GetCanvasRect();
    // The moves are 200 pixels across and 20 down, so a rubber band opens. No release is sent: the
    // button still counts as held when Escape arrives.
    Mouse(QEvent::MouseButtonPress, QPoint(20, canvas.top() + 20), Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseMove, QPoint(220, canvas.top() + 40), Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(m_window->IsEscKeyOpActive());
    Key(Qt::Key_Escape);
    EXPECT_FALSE(m_window->IsEscKeyOpActive());
}

TEST_F(MemoryUsageInput, TitleShowsTheVisibleAddresses)
{
    U64 low = 0, high = 0;
    ASSERT_TRUE(L().GetVisibleAddrRange(&low, &high));
    EXPECT_EQ(QStringLiteral("Memory Usage  ") + Util::FormatAddrRange(low, high), m_window->windowTitle());
    MEM_REGION first = MEM_REGION();
    ASSERT_EQ(MEMMAP_OK, MEMMAP_GetRegion(L().GetColumnType(0), 0, &first));
    // Index 0 is the lowest region of its list, and the fitted view must begin exactly at its
    // start.
    EXPECT_EQ(first.start, low) << "the whole map from its lowest address";
}

TEST_F(MemoryUsageInput, GotoDialogRemembersItsInput)
{
    // Stored before the window is built, since the constructor is what has to read it. The
    // fixture's own window already exists by now, so a second one is made.
    CSettingsStore::SetValue({QStringLiteral("AppData"), QStringLiteral("MemoryUsageWindow")},
                             QStringLiteral("LastDialogInput"), QStringLiteral("0x20000000,16"));
    auto *window = new CMemoryUsageWindow(nullptr);
    EXPECT_EQ(QStringLiteral("0x20000000,16"), window->GetLastDialogInput());
    QString shown;
    // The trigger below blocks while its dialog is open, so the watcher has to be in place
    // beforehand to fill in and accept the dialog from inside.
    TestSupport::ModalWatcher watcher([&shown](QWidget *modal) {
        auto *dialog = qobject_cast<CInputDialog *>(modal);
        if (!dialog)
            return;
        shown = dialog->lineEdit->text();
        dialog->lineEdit->setText(QStringLiteral("main"));
        dialog->OnAcceptButtonClicked();
    });
    window->actionMemUsageGotoDialog->trigger();
    // Checks the text the dialog opened with, saved before the watcher replaced it. If no such
    // dialog came up, the string would still be empty.
    EXPECT_EQ(QStringLiteral("0x20000000,16"), shown);
    EXPECT_EQ(QStringLiteral("main"), window->GetLastDialogInput());
    delete window;
    // Read after the window is gone, so the new text must have reached the settings and not just
    // the window's own copy.
    EXPECT_EQ(QStringLiteral("main"), CSettingsStore::GetValue({QStringLiteral("AppData"), QStringLiteral("MemoryUsageWindow")},
                                                               QStringLiteral("LastDialogInput")).toString());
}

TEST_F(MemoryUsageInput, ProgramReplacedUnderTheWindowIsDropped)
{
    ASSERT_FALSE(m_window->IsEmpty());
    // A new load closes the file the map reads its names from, before the
    // window hears of the new program: a paint meanwhile must not read it.
    const QString other = QStringLiteral(TAVIX_SAMPLES_DIR "/demo_rv32_O0.elf");
    ASSERT_EQ(0, ElfApi::Init(other));
    // repaint draws at once, unlike update, so the paint falls between the load and the
    // announcement. The regions and the selection must be gone by the time it returns.
    Canvas()->repaint();
    EXPECT_EQ(0, MEMMAP_GetRegionCount(REGION_SYMBOL));
    EXPECT_EQ(-1, L().GetSelection().type);
    // The slot is called by name as the main window's announcement would reach it; the result is
    // false if no slot of that name and argument exists.
    ASSERT_TRUE(QMetaObject::invokeMethod(m_window, "OnDataFileOpened", Q_ARG(QString, other)));
    EXPECT_GT(MEMMAP_GetRegionCount(REGION_SYMBOL), 0) << "the new program's regions";
    // A failed load announces an empty path: nothing of the old program stays.
    ElfApi::Deinit();
    ASSERT_TRUE(QMetaObject::invokeMethod(m_window, "OnDataFileOpened", Q_ARG(QString, QString())));
    EXPECT_TRUE(m_window->IsEmpty());
}

// A hidden window lets the old program go at the opening and reads the new
// one when shown, with the same regions as a window that was shown throughout.
TEST_F(MemoryUsageInput, HiddenWindowReadsTheProgramWhenShown)
{
    const QString other = QStringLiteral(TAVIX_SAMPLES_DIR "/demo_rv32_O0.elf");
    ASSERT_EQ(0, ElfApi::Init(other));
    ASSERT_TRUE(QMetaObject::invokeMethod(m_window, "OnDataFileOpened", Q_ARG(QString, other)));
    // Counts taken while the window is visible serve as the reference for the load that happens
    // hidden.
    const int symbols = MEMMAP_GetRegionCount(REGION_SYMBOL), sections = MEMMAP_GetRegionCount(REGION_SECTION);
    ASSERT_GT(symbols, 0);

    m_window->hide();
    // Another program is loaded in between, so that the same regions can appear at the end only if
    // the window read them anew.
    ASSERT_EQ(0, ElfApi::Init(QStringLiteral(TAVIX_SAMPLES_DIR "/demo_cortexm_O0.elf")));
    ASSERT_EQ(0, ElfApi::Init(other));
    ASSERT_TRUE(QMetaObject::invokeMethod(m_window, "OnDataFileOpened", Q_ARG(QString, other)));
    EXPECT_EQ(0, MEMMAP_GetRegionCount(REGION_SYMBOL)) << "nothing of the old program while hidden";
    EXPECT_TRUE(m_window->IsEmpty());

    // Shown, as its dock tells it in the main window.
    m_window->show();
    // The window stands alone here, without a dock to report the change, so the signal is emitted
    // by hand. It is this signal that makes the window catch up with the program it missed.
    emit m_window->VisibilityChanged(true);
    EXPECT_EQ(symbols, MEMMAP_GetRegionCount(REGION_SYMBOL));
    EXPECT_EQ(sections, MEMMAP_GetRegionCount(REGION_SECTION));
    EXPECT_FALSE(m_window->IsEmpty());
}
