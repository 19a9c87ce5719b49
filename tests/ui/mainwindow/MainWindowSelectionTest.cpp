// Selections in any window fill the View, Watch and Trace commands' arguments, on the demo program's database.
#include "core/Core.h"
#include "debuginfo/ElfApi.h"
#include "expression/Symbol.h"
#include "foundation/AppEnvironment.h"
#include "foundation/Format.h"
#include "script/GuiAction.h"
#include "tests/support/SampleFirmware.h"
#include "tests/ui/mainwindow/MainWindowFixture.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/WindowRoles.h"
#include "tests/support/PlaceholderWindow.h"

#include <gtest/gtest.h>

using namespace TestSupport;

namespace {

// A symbols window that shows one symbol under one id.
class CFakeSymbolsWindow : public CPlaceholderWindow, public ISymbolsWindow {
public:
    using CPlaceholderWindow::CPlaceholderWindow;
    // Answers only for the id a test has stored; any other id gives null, which sends the
    // selection down the path where no window knows the symbol. The pointer is to this window's
    // own member, so assigning symbol again changes what an earlier caller sees.
    CSymbol *GetSymbol(U64 SymID) override { return SymID == id ? &symbol : nullptr; }
    U64 id = 0;
    CSymbol symbol;
};

// A window that handles one action number.
class CActionWindow : public CPlaceholderWindow {
public:
    using CPlaceholderWindow::CPlaceholderWindow;
    I64 PerformAction(int ActionID, QVariant, QVariant, QVariant, QVariant) override
    {
        // 7 is just a value that cannot be mistaken for the -1 of a window that declines, so a
        // caller that passes the result on can be recognised.
        return ActionID == handled ? 7 : -1;
    }
    // -1 matches no action number the tests send, so the window declines everything until a test
    // sets this.
    int handled = -1;
};

QString Hex(U64 v)
{
    // Expected addresses go through the program's own formatter, so the comparisons check which
    // value arrives, not how it is spelled.
    return Util::FormatHex(v, 0, true, false);
}

class MainWindowSelection : public MainWindowFixture {
protected:
    void SetUp() override
    {
        SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
        SetToolWindowFactory([this](int id, QWidget *parent) -> CWindow * {
            const QString name = QString::fromLatin1(kToolWindows[id].Name);
            if (id == TOOL_WINDOW_WATCHED_DATA)
                return m_symbols = new CFakeSymbolsWindow(parent, name);
            // A window the start-up builds.
            if (id == TOOL_WINDOW_REGISTERS)
                return m_actions = new CActionWindow(parent, name);
            // The real console, because the halt test depends on how it takes and reports the
            // focus.
            if (id == TOOL_WINDOW_CONSOLE)
                return CConsoleWindow::_GetSingleton(parent);
            return new CPlaceholderWindow(parent, name);
        });
        MainWindowFixture::SetUp();
        ASSERT_EQ(0, m_main->SelectDevice(QString::fromLatin1(kCortexM_O0.device)));
        ASSERT_EQ(0, m_main->OpenDataFile(QStringLiteral(TAVIX_SAMPLES_DIR "/") + kCortexM_O0.file + ".elf"));
        Start();
    }
    ELF_SYM_HANDLE Func(const char *name)
    {
        // A name may match several symbols, so the first one that is a function is taken; 0 means
        // there is none.
        const QSymList syms = ElfApi::FindSymsByName(QString::fromLatin1(name), true, false, false, false, false);
        for (ELF_SYM_HANDLE s : syms)
            if (ElfApi::IsFuncSym(s))
                return s;
        return 0;
    }
    static QStringList Args(int id) { return GuiAction::GetArgs(id); }
    // An id without an action reads as disabled too, so a false result alone does not tell the two
    // apart.
    static bool Enabled(int id) { return GuiAction::GetAction(id) && GuiAction::GetAction(id)->isEnabled(); }

    CFakeSymbolsWindow *m_symbols = nullptr;
    CActionWindow *m_actions = nullptr;
};

TEST_F(MainWindowSelection, SourceLinesFillTheViewCommandsByWhatTheLineHas)
{
    const ELF_SYM_HANDLE square = Func("Square");
    ASSERT_NE(0u, square);
    const CSrcLoc body = ElfApi::GetSymSrcLoc(square);  // the line of "int32_t Square (...)"
    ASSERT_TRUE(body.IsValid());
    // Only the file comes from the database. The line numbers 33 and 1 are positions in demo.c and
    // must follow any edit that moves those lines.
    const CSrcLoc code(body.File, 33, 0);               // "return v * v;"
    const CSrcLoc comment(body.File, 1, 0);             // the file's opening comment
    struct Case {
        const char *name;
        CSrcLoc loc;
        bool disassembly;
        QString callGraph;
    } cases[] = {
        {"a line with code inside a function", code, true, QStringLiteral("Square")},
        {"a comment line outside every function", comment, false, QString()},
    };
    // The order of the cases matters: the code line fills the disassembly and call graph arguments
    // first, so the comment line after it also proves that a selection without code empties them
    // again.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        emit m_symbols->SrcLocSelected(c.loc, 0);
        // Named as the user names the line, not by the database's file number.
        EXPECT_EQ(QStringList{QStringLiteral("demo.c:%1").arg(c.loc.Line)}, Args(ACTION_VIEW_SOURCE));
        EXPECT_TRUE(Enabled(ACTION_VIEW_SOURCE));
        EXPECT_EQ(c.disassembly, !Args(ACTION_VIEW_DISASSEMBLY).isEmpty());
        EXPECT_EQ(c.disassembly, Enabled(ACTION_VIEW_DISASSEMBLY));
        EXPECT_EQ(c.callGraph.isEmpty() ? QStringList() : QStringList{c.callGraph}, Args(ACTION_VIEW_CALL_GRAPH));
    }
    // A selection of another type leaves the disassembly argument in place.
    emit m_symbols->SrcLocSelected(code, 0);
    // In the loop this same comment line, sent with type 0, emptied the disassembly argument. Sent
    // with type 1 it must leave demo.c:33 there, which the emit just before has put back.
    emit m_symbols->SrcLocSelected(comment, 1);
    EXPECT_EQ(QStringList{QStringLiteral("demo.c:%1").arg(code.Line)}, Args(ACTION_VIEW_DISASSEMBLY));
    // No location clears them and disables the entries.
    emit m_symbols->SrcLocSelected(CSrcLoc(), 0);
    EXPECT_TRUE(Args(ACTION_VIEW_SOURCE).isEmpty());
    EXPECT_FALSE(Enabled(ACTION_VIEW_SOURCE));
}

TEST_F(MainWindowSelection, InstructionsAndFunctionsFillAddressesAndNames)
{
    const ELF_SYM_HANDLE distance = Func("Distance2");
    ASSERT_NE(0u, distance);
    // The address is signed because -1 stands for no instruction, as the later selection uses it;
    // the check for more than 0 rules out both that and a missing address.
    const I64 start = ElfApi::GetSymAddr(distance);
    ASSERT_GT(start, 0);
    emit m_symbols->InstrSelected(start);
    const QString pcSize = QString::number(Core::StaticCoreInfo().PCSize);
    // Pins the size to a literal, since the expectations below take it from the same core
    // information the program can read.
    EXPECT_EQ(QStringLiteral("4"), pcSize) << "the Cortex-M plugin's PC is 4 bytes";
    EXPECT_EQ((QStringList{Hex(U64(start)), pcSize}), Args(ACTION_VIEW_DATA));
    EXPECT_EQ((QStringList{Hex(U64(start)), pcSize}), Args(ACTION_VIEW_MEMORY_MAP));
    // An instruction selection passes its address to View.Source, where a source line or function
    // selection passes file and line.
    EXPECT_EQ(QStringList{Hex(U64(start))}, Args(ACTION_VIEW_SOURCE)) << "the address has a line";
    EXPECT_EQ(QStringList{QStringLiteral("Distance2")}, Args(ACTION_VIEW_CALL_GRAPH));
    emit m_symbols->InstrSelected(-1);
    EXPECT_TRUE(Args(ACTION_VIEW_DATA).isEmpty());
    EXPECT_FALSE(Enabled(ACTION_VIEW_DATA));

    // View.Data is empty here because of the -1 selection above. If the function selection filled
    // it, the last check would fail.
    emit m_symbols->FuncSelected(distance);
    EXPECT_EQ(QStringList{Hex(U64(start))}, Args(ACTION_VIEW_DISASSEMBLY));
    EXPECT_EQ(QStringList{QStringLiteral("demo.c:%1").arg(ElfApi::GetSymSrcLoc(distance).Line)}, Args(ACTION_VIEW_SOURCE));
    EXPECT_EQ(QStringList{QStringLiteral("Distance2")}, Args(ACTION_VIEW_MEMORY_MAP));
    EXPECT_TRUE(Args(ACTION_VIEW_DATA).isEmpty()) << "a function selection leaves View.Data alone";
}

TEST_F(MainWindowSelection, SymbolsTakeTheirAddressSizeAndNameOrTheNameWhenInARegister)
{
    const QSymList counter = ElfApi::FindSymsByName(QStringLiteral("g_counter"), true, false, false, false, false);
    ASSERT_FALSE(counter.isEmpty());
    const U32 addr = U32(ElfApi::GetSymAddr(counter.first()));
    ASSERT_NE(0u, addr);

    ELF_SYM_LOC inMemory {};
    inMemory.kind = SYM_LOC_MEM;
    inMemory.address = addr;
    ELF_SYM_LOC inRegister {};
    inRegister.kind = SYM_LOC_REG;
    // Any register would do: the expected argument is the variable's name, and the register number
    // appears nowhere in it.
    inRegister.reg = 3;
    struct Case {
        const char *name;
        CSymbol symbol;
        // The address or name, then the size. A symbol's size is written in hex, so 4 bytes give
        // 0x4, while an instruction's size above is the plain decimal 4.
        QStringList data;
    } cases[] = {
        {"a variable in memory", CSymbol(0, QStringLiteral("g_counter"), QStringLiteral("uint32_t"), inMemory, 4, false, -1, nullptr),
         {Hex(addr), QStringLiteral("0x4")}},
        {"a register variable: its name stands for the address",
         CSymbol(0, QStringLiteral("index"), QStringLiteral("unsigned int"), inRegister, 4, false, -1, nullptr),
         {QStringLiteral("index"), QStringLiteral("0x4")}},
    };
    m_main->form.actionWindowShowWatchedData->trigger();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The id and symbol have to be in place before the signal, which carries only the id; the
        // symbol is fetched back through GetSymbol while the signal is handled, and the arguments
        // are checked right after it.
        m_symbols->id = 0x1234;
        m_symbols->symbol = c.symbol;
        emit m_symbols->SymbolSelected(0x1234);
        EXPECT_EQ(c.data, Args(ACTION_VIEW_DATA));
        EXPECT_EQ(c.data, Args(ACTION_VIEW_MEMORY_MAP));
        EXPECT_EQ(QStringList{c.symbol.GetExpression()}, Args(ACTION_WATCH_ADD));
        EXPECT_EQ(QStringList{c.symbol.GetExpression()}, Args(ACTION_TRACE_ADD));
        EXPECT_TRUE(Enabled(ACTION_VIEW_DATA));
    }
    // No window shows the id: the symbols at its address, with empty address and size texts.
    emit m_symbols->SymbolSelected(addr);
    // Two empty texts, not an empty list: the command still has its two arguments, unlike after a
    // cleared selection.
    EXPECT_EQ((QStringList{QString(), QString()}), Args(ACTION_VIEW_DATA));
    // The fake still holds the register variable index from the last case, so the name g_counter
    // can only come from the lookup by address.
    EXPECT_EQ(QStringList{QStringLiteral("g_counter")}, Args(ACTION_WATCH_ADD));
}

TEST_F(MainWindowSelection, ActionsGoToTheFirstWindowThatHandlesThem)
{
    // Asked before handled is set, so every window declines and the main window's own answer must
    // be -1 as well.
    EXPECT_EQ(-1, m_main->PerformAction(ACTION_DEBUG_HALT)) << "no window handles it";
    m_actions->handled = ACTION_DEBUG_HALT;
    // The handling window's result comes back unchanged.
    EXPECT_EQ(7, m_main->PerformAction(ACTION_DEBUG_HALT));
}

TEST_F(MainWindowSelection, AHaltWhileTheConsoleHasTheFocusMovesNothing)
{
    CWindow *console = Tool(TOOL_WINDOW_CONSOLE);
    CWindow *disassembly = Tool(TOOL_WINDOW_DISASSEMBLY);
    m_main->activateWindow();
    // The dock is shown first because a hidden widget cannot take the keyboard focus. The focus
    // then arrives through the event loop, hence the wait.
    console->GetDock()->show();
    console->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([console] { return console->HasFocus(); }, 2000));
    m_main->ShowHaltLocation(U32(ElfApi::GetSymAddr(Func("Square"))));
    EXPECT_TRUE(disassembly->GetDock()->isHidden());
    EXPECT_TRUE(console->HasFocus());
    // Without the console's focus, a PC on a source line with no breakpoint
    // there belongs to the source window.
    Tool(TOOL_WINDOW_SOURCE)->SetActive(false);
    // Starts from the opposite of the expected result, with the disassembly active and the source
    // window not, so the checks below pass only if the halt switches them.
    disassembly->SetActive(true);
    // Takes the focus off the console; otherwise this halt would repeat the first case and move
    // nothing.
    m_main->setFocus();
    m_main->ShowHaltLocation(U32(ElfApi::GetSymAddr(Func("Square"))));
    EXPECT_TRUE(Tool(TOOL_WINDOW_SOURCE)->IsActive());
    EXPECT_FALSE(disassembly->IsActive());
    // Being active and being visible are separate: the disassembly was marked active above, yet
    // its dock has stayed hidden throughout.
    EXPECT_TRUE(disassembly->GetDock()->isHidden());
}

} // namespace
