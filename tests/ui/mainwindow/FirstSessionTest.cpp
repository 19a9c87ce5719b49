// A user's first session on the shipped demo projects, on the assembled program: keys, clicks, menus and the pointer only, checked against gdb on QEMU.
#include "LayoutFixture.h"
#include "ShippedProject.h"

#include "tests/support/EventPump.h"
#include "tests/support/GdbQemu.h"
#include "tests/support/MissingTool.h"
#include "tests/support/ModalWatcher.h"
#include "tests/support/SampleFirmware.h"
#include "tests/support/SourceLines.h"
#include "tests/support/UserInput.h"

#include "debuginfo/ElfApi.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/TreeView.h"
#include "foundation/MemBlock.h"
#include "device/Device.h"
#include "foundation/AppEnvironment.h"
#include "foundation/CommandLine.h"
#include "foundation/FileFinder.h"
#include "foundation/SysVar.h"
#include "script/Project.h"
#include "ui/code/DisassemblyWindow.h"
#include "ui/code/SideBar.h"
#include "ui/code/SourceWindow.h"
#include "ui/dialogs/InputDialog.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/dialogs/WarningsDialog.h"
#include "ui/framework/StatusBar.h"
#include "ui/framework/ToolTip.h"
#include "ui/mainwindow/WindowList.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

namespace {

using namespace TestSupport;

// Generous: the machine running the tests may be busy with much else.
constexpr int kWaitMs = 60000;

// A shipped demo project, the firmware it opens, and the build of the same
// source gdb runs in QEMU (the RV32 demo is linked for flash, which QEMU's
// virt machine lacks: its RAM build has the same lines and functions).
struct DemoProject {
    const char *project;
    SampleFirmware fw;
    const char *gdbElf;
};
void PrintTo(const DemoProject &p, std::ostream *out) { *out << p.project; }

const DemoProject kDemoProjects[] = {
    {"demo.vdebug", kCortexM_O0, "demo_cortexm_O0"},
    {"demo_rv32.vdebug", kRv32_O0, "demo_rv32ram_O0"},
};

// A word of the program image as the download writes it; 0 when none.
U32 ImageWord(U32 addr)
{
    for (const CMemBlock &block : ElfApi::GetDataSegments()) {
        if (addr >= block.Start && addr + 4 <= block.Start + U32(block.Data.size())) {
            const auto *p = reinterpret_cast<const U8 *>(block.Data.constData()) + (addr - block.Start);
            return U32(p[0]) | U32(p[1]) << 8 | U32(p[2]) << 16 | U32(p[3]) << 24;
        }
    }
    return 0;
}

// Where gdb stopped: PC, line of demo.c (0 elsewhere) and function.
struct GdbStop {
    U32 pc = 0;
    int line = 0;
    QString func;
    int index = -1;   // main's local index, where it is in scope
};

// gdb on the demo in QEMU: a breakpoint on the line, continue, then the
// commands; one stop each.
QList<GdbStop> GdbStops(const DemoProject &p, int line, const QStringList &steps, QString *log)
{
    const QString elf = SamplePath(QLatin1String(p.gdbElf) + QStringLiteral(".elf"));
    const QString qemu = p.fw.arm ? QStringLiteral(QEMU_SYSTEM_ARM) : QStringLiteral(QEMU_SYSTEM_RISCV32);
    int port = FreeLoopbackPort();
    CQemuGdbServer server;
    if (port <= 0 || !server.StartSampleBoard(qemu, p.fw.arm, elf, port))
        return {};
    const QStringList report = {QStringLiteral("printf \"@@ %#x\\n\", $pc"), QStringLiteral("info line *$pc"),
                                QStringLiteral("info symbol $pc"), QStringLiteral("printf \"@@ index %u\\n\", index")};
    QStringList commands = {QStringLiteral("break demo.c:%1").arg(line), QStringLiteral("continue")};
    commands << report;
    for (const QString &s : steps)
        commands << s << report;
    *log = RunGdbBatch(QStringLiteral(GDB_MULTIARCH), elf, port, commands);
    static const QRegularExpression pcText(QStringLiteral("^@@ (0x[0-9a-f]+)$"));
    static const QRegularExpression lineText(QStringLiteral("^Line (\\d+) of \"[^\"]*demo\\.c\""));
    static const QRegularExpression symbolText(QStringLiteral("^(\\w+)( \\+ \\d+)? in section"));
    static const QRegularExpression indexText(QStringLiteral("^@@ index (\\d+)$"));
    QList<GdbStop> stops;
    for (const QString &raw : log->split(QLatin1Char('\n'))) {
        const QString text = raw.trimmed();
        if (const QRegularExpressionMatch m = indexText.match(text); m.hasMatch() && !stops.isEmpty())
            stops.last().index = m.captured(1).toInt();
        else if (const QRegularExpressionMatch m = pcText.match(text); m.hasMatch())
            stops.append(GdbStop{U32(m.captured(1).toULongLong(nullptr, 16)), 0, QString()});
        else if (const QRegularExpressionMatch m = lineText.match(text); m.hasMatch() && !stops.isEmpty())
            stops.last().line = m.captured(1).toInt();
        else if (const QRegularExpressionMatch m = symbolText.match(text); m.hasMatch() && !stops.isEmpty())
            stops.last().func = m.captured(1);
    }
    return stops;
}

class FirstSession : public ShippedProject, public testing::WithParamInterface<DemoProject> {
protected:
    void TearDown() override
    {
        CMainWindow::SetInteractive(false);
        ShippedProject::TearDown();
    }
    // The message box that asks, with its text; the button clicked as a user does.
    static std::unique_ptr<ModalWatcher> AnswerWith(QDialogButtonBox::StandardButton button, QStringList *asked)
    {
        return std::make_unique<ModalWatcher>([button, asked](QWidget *w) {
            auto *box = qobject_cast<CMessageBox *>(w);
            ASSERT_NE(nullptr, box) << w->metaObject()->className();
            *asked << box->labelMessage->text();
            QAbstractButton *b = box->buttonBox->button(button);
            ASSERT_NE(nullptr, b) << "no such button";
            ClickButton(b);
        });
    }
    // The README's last steps: an edit saved with Ctrl+S is on disk, and
    // closing with an unsaved edit asks first. The edit goes into a copy of
    // the demo's source opened with Ctrl+O, so the shipped file stays as it is.
    void EditSaveAndCloseACopyOfTheSource()
    {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString copy = dir.filePath(QStringLiteral("edited.c"));
        ASSERT_TRUE(QFile::copy(Demo(), copy));
        const auto read = [&copy] {
            QFile f(copy);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const QByteArray original = read();
        {
            ModalWatcher files([&](QWidget *w) {
                if (auto *dialog = qobject_cast<QFileDialog *>(w))
                    TypeIntoFileDialog(dialog, copy);
            });
            Press(Qt::Key_O, Qt::ControlModifier);
            ASSERT_TRUE(PumpUntil([&] { return m_source->GetActiveFile().FilePath == copy; }, kWaitMs))
                << "the copy did not open: " << m_source->GetActiveFile().FilePath.toStdString();
        }
        Reactivate();
        // Typed at the start of the first line, then Ctrl+S. While connected
        // the first key asks whether to edit at all: Yes, and the key goes in.
        ClickText(1, 0);
        Press(Qt::Key_Home, Qt::ControlModifier);
        QStringList asked;
        {
            auto yes = AnswerWith(QDialogButtonBox::Yes, &asked);
            Press(Qt::Key_Slash);
            EXPECT_EQ(1, yes->Seen());
        }
        ASSERT_EQ(1, int(asked.size()));
        EXPECT_TRUE(asked[0].contains(QStringLiteral("You are about to edit this document"))) << asked[0].toStdString();
        {
            auto none = AnswerWith(QDialogButtonBox::Cancel, &asked);
            Reactivate();
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("* saved */"));
            EXPECT_EQ(0, none->Seen()) << "asked once for the document";
        }
        ASSERT_TRUE(m_source->GetFile(copy).HasUnsavedChanges);
        asked.clear();
        {
            auto none = AnswerWith(QDialogButtonBox::Cancel, &asked);
            Press(Qt::Key_S, Qt::ControlModifier);
            ASSERT_TRUE(PumpUntil([&] { return read() == QByteArray("/* saved */") + original; }, kWaitMs))
                << read().left(40).constData();
            EXPECT_FALSE(m_source->GetFile(copy).HasUnsavedChanges);
            EXPECT_EQ(0, none->Seen()) << "a save asks nothing";
        }
        // One more edit, left unsaved.
        Press(Qt::Key_X);
        ASSERT_TRUE(m_source->GetFile(copy).HasUnsavedChanges);
        const QString question = QStringLiteral("edited.c is modified. Save changes?");
        {
            SCOPED_TRACE("Ctrl+F4, Cancel: the document and its edit stay");
            auto cancel = AnswerWith(QDialogButtonBox::Cancel, &asked);
            Press(Qt::Key_F4, Qt::ControlModifier);
            ASSERT_TRUE(PumpUntil([&] { return cancel->Seen() > 0; }, kWaitMs)) << "no question";
            EXPECT_EQ(QStringList{question}, asked);
            EXPECT_TRUE(m_source->IsOpen(copy));
            EXPECT_TRUE(m_source->GetFile(copy).HasUnsavedChanges);
        }
        {
            SCOPED_TRACE("closing the main window, Cancel: the window stays");
            // The program entry has a user to ask at close.
            CMainWindow::SetInteractive(true);
            asked.clear();
            auto cancel = AnswerWith(QDialogButtonBox::Cancel, &asked);
            EXPECT_FALSE(m_main->close());
            EXPECT_EQ(1, cancel->Seen());
            ASSERT_EQ(1, int(asked.size()));
            EXPECT_TRUE(asked[0].contains(QStringLiteral("edited.c"))) << asked[0].toStdString();
            EXPECT_TRUE(m_main->isVisible());
            EXPECT_TRUE(m_source->GetFile(copy).HasUnsavedChanges);
            CMainWindow::SetInteractive(false);
        }
        Reactivate();
        {
            SCOPED_TRACE("Ctrl+F4, No: closed, the edit dropped");
            asked.clear();
            auto no = AnswerWith(QDialogButtonBox::No, &asked);
            Editor()->GetCanvas()->setFocus();
            Press(Qt::Key_F4, Qt::ControlModifier);
            ASSERT_TRUE(PumpUntil([&] { return !m_source->IsOpen(copy); }, kWaitMs)) << "still open";
            EXPECT_EQ(QStringList{question}, asked);
        }
        EXPECT_EQ(QByteArray("/* saved */") + original, read()) << "what Ctrl+S saved, nothing more";
        QFile shipped(Demo());
        ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
        EXPECT_EQ(original, shipped.readAll()) << "the shipped source is untouched";
    }
    // The second day: the program ended by File > Exit and started again as
    // app/main.cpp starts it, on the settings and the project user file the
    // first day wrote; the project opened from the File menu's recent list.
    void SecondDay()
    {
        // The first day ends with a look at the call stack.
        Press(Qt::Key_K, Qt::AltModifier | Qt::ShiftModifier);
        ASSERT_TRUE(PumpUntil([&] { return m_main->GetToolWindow(TOOL_WINDOW_CALL_STACK)->GetDock()->isVisible(); }, kWaitMs));
        const QStringList layout = DescribeLayout(*m_main);
        ExitAndReopenFromRecentProjects();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(PumpUntilQuiet(200, kWaitMs));
        EXPECT_EQ(layout, DescribeLayout(*m_main)) << "the layout of the first day";

        // F1 where no viewer can show the guide: a message says where it is.
        const QString guide = QFileInfo(CFileFinder::GetInstance()->ResolveFilePath(QStringLiteral("Tavix_UserGuide.html")))
                                  .absoluteFilePath();
        ASSERT_TRUE(QFileInfo(guide).isFile()) << guide.toStdString();
        QStringList said;
        {
            const NoWebViewer none;
            CMainWindow::SetInteractive(true);
            auto ok = AnswerWith(QDialogButtonBox::Ok, &said);
            Press(Qt::Key_F1);
            EXPECT_TRUE(PumpUntil([&] { return ok->Seen() > 0; }, kWaitMs)) << "F1 said nothing";
            CMainWindow::SetInteractive(false);
        }
        ASSERT_EQ(1, int(said.size()));
        EXPECT_TRUE(said[0].contains(guide)) << said[0].toStdString();
        const QString console = ConsoleLines().join(QLatin1Char('\n'));
        EXPECT_TRUE(console.contains(QStringLiteral("no viewer could be started for ") + guide)) << console.toStdString();

        ExpectGotoLineMoves(Line("g_counter++;"));
    }
    // Ctrl+L, the line typed into the Goto Line dialog's field (whatever it
    // held first) and Enter: the source window's cursor goes to that line.
    void ExpectGotoLineMoves(int line)
    {
        ClickText(1, 0);
        {
            ModalWatcher answer([&](QWidget *w) {
                auto *dialog = qobject_cast<CInputDialog *>(w);
                ASSERT_NE(nullptr, dialog) << w->metaObject()->className();
                QTest::keyClick(dialog->lineEdit, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(dialog->lineEdit, QString::number(line));
                QTest::keyClick(dialog->lineEdit, Qt::Key_Return);
            });
            Press(Qt::Key_L, Qt::ControlModifier);
            EXPECT_EQ(1, answer.Seen()) << "no Goto Line dialog";
        }
        EXPECT_TRUE(PumpUntil([&] { return Editor()->GetLine(Editor()->GetCursorTextPos().y()).Line == line; }, kWaitMs))
            << "the cursor is on line " << Editor()->GetLine(Editor()->GetCursorTextPos().y()).Line << ", not " << line;
    }
    void SetUp() override
    {
        const DemoProject &p = GetParam();
        if (!QFileInfo::exists(SamplePath(QLatin1String(p.project))))
            TAVIX_SKIP_MISSING() << "sample firmware not built (cross compiler missing)";
        const QString qemu = p.fw.arm ? QStringLiteral(QEMU_SYSTEM_ARM) : QStringLiteral(QEMU_SYSTEM_RISCV32);
        if (!QFileInfo(qemu).isExecutable() || !QFileInfo(QStringLiteral(GDB_MULTIARCH)).isExecutable())
            TAVIX_SKIP_MISSING() << "QEMU or gdb-multiarch is not installed";
        OpenProject(QLatin1String(p.project));
    }
};

} // namespace

// The first session of the README on both cores, and the second day after it.
TEST_P(FirstSession, KeysClicksAndMenusOfTheFirstSession)
{
    const DemoProject &p = GetParam();
    const int counterLine = Line("g_counter++;");
    const int averageLine = Line("(void)Average(g_samples");
    const int callLine = Line("g_samples[index] = Distance2");
    const int indexLine = Line("index = (index + 1)");
    ASSERT_GT(counterLine, 0);

    QString log;
    const QList<GdbStop> gdb = GdbStops(p, counterLine, {QStringLiteral("next"), QStringLiteral("step"),
                                                         QStringLiteral("finish")}, &log);
    ASSERT_EQ(4, gdb.size()) << log.toStdString();

    // F5 with the default mode Reset & Halt: the core stands where the
    // hardware starts it, on the program's reset code, and its line shows.
    const U32 base = U32(ElfApi::GetBaseAddr());
    const U32 resetPc = p.fw.arm ? ImageWord(base + 4) & ~1u : base;
    ASSERT_NE(0u, resetPc);
    // On RV32 that is the start-up code in assembly, before any function.
    Press(Qt::Key_F5);
    ASSERT_TRUE(HaltedWithSource([&](U32 pc) { return pc == resetPc; }));
    EXPECT_EQ(p.fw.arm ? QStringLiteral("startup.c") : QStringLiteral("startup.S"),
              QFileInfo(m_source->GetActiveFile().FilePath).fileName());
    if (p.fw.arm) {
        EXPECT_EQ(ImageWord(base) & ~3u, U32(Dev().GetSP())) << "SP from the vector table";
    }

    // Debug > Reset > Reset & Break At Symbol: at main, with its line.
    const U32 mainAddr = U32(ElfApi::GetAddrFromText(QStringLiteral("main")).Start) & ~1u;
    ASSERT_EQ(QString(), Menu({QStringLiteral("Debug"), QStringLiteral("Reset"), QStringLiteral("Reset & Break At Symbol")}));
    ASSERT_TRUE(HaltedWithSource([&](U32 pc) { return pc == mainAddr; }));

    // A click in the margin sets a breakpoint, F5 runs to it.
    ClickMargin(counterLine);
    ASSERT_TRUE(PumpUntil([&] { return Dev().GetBPInfo(LineAddr(counterLine)).state == BP_STATE_ON; }, kWaitMs));
    Press(Qt::Key_F5);
    ASSERT_TRUE(HaltedWithSource([&](U32 pc) { return pc == LineAddr(counterLine); }));
    EXPECT_EQ(gdb[0].line, counterLine);

    // F10, F11 and Shift+F11 land where gdb's next, step and finish land.
    // A step into a call stops on the callee's first line here and after its
    // prologue in gdb: compared by function.
    Press(Qt::Key_F10);
    ASSERT_TRUE(HaltedWithSource([&](U32 pc) { return ElfApi::GetSrcLocAtAddr(pc).Line == gdb[1].line; }))
        << "gdb's next: line " << gdb[1].line;
    EXPECT_EQ(averageLine, gdb[1].line);
    Press(Qt::Key_F11);
    const ELF_SYM_HANDLE average = ElfApi::GetFuncAtAddr(U32(ElfApi::GetAddrFromText(QStringLiteral("Average")).Start), false);
    ASSERT_TRUE(HaltedWithSource([&](U32 pc) { return ElfApi::GetFuncAtAddr(pc, false) == average; }));
    EXPECT_EQ(QStringLiteral("Average"), gdb[2].func);
    Press(Qt::Key_F11, Qt::ShiftModifier);
    ASSERT_TRUE(HaltedWithSource([&](U32 pc) { return ElfApi::GetSrcLocAtAddr(pc).Line == gdb[3].line; }))
        << "gdb's finish: line " << gdb[3].line;
    EXPECT_EQ(QStringLiteral("main"), gdb[3].func);
    if (QLatin1String(p.gdbElf) == QLatin1String(p.fw.file)) {
        EXPECT_EQ(gdb[3].pc, U32(Dev().GetPC())) << "the same program: the same return address";
    }

    // Resting the pointer on a local shows its value.
    const QString tip = RestOn(WordPoint(indexLine, QStringLiteral("index")));
    EXPECT_EQ(QStringLiteral("index"), tip);
    const QStringList labels = CToolTip::_GetSingleton()->GetLabels();
    const QStringList values = CToolTip::_GetSingleton()->GetValues();
    ASSERT_TRUE(labels.contains(QStringLiteral("Dec"))) << labels.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(QString::number(gdb[3].index), values.value(labels.indexOf(QStringLiteral("Dec")))) << "gdb's index";

    // Right-click > Run To Cursor runs to the clicked line.
    QStringList entries;
    {
        PopupWatcher watcher([&](QMenu *menu) {
            entries = MenuEntries(menu);
            if (!ClickMenuEntry(menu, QStringLiteral("Run To Cursor")))
                menu->close();
        });
        RightClick(Editor()->GetCanvas(), TextPoint(callLine, 4));
        EXPECT_EQ(1, watcher.Seen()) << "one menu for one right click";
    }
    EXPECT_TRUE(entries.contains(QStringLiteral("Run To Cursor"))) << entries.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(HaltedWithSource([&](U32 pc) { return pc == LineAddr(callLine); }));

    // Ctrl+F10 with the cursor on a line runs there.
    ClickText(indexLine, 4);
    Press(Qt::Key_F10, Qt::ControlModifier);
    ASSERT_TRUE(HaltedWithSource([&](U32 pc) { return pc == LineAddr(indexLine); }));

    // Debug > Reset > Reset & Run: without the breakpoint (a second margin
    // click clears it) the program runs; Ctrl+F5 halts it in its code.
    ClickMargin(counterLine);
    ASSERT_TRUE(PumpUntil([&] { return Dev().GetBPInfo(LineAddr(counterLine)).state == BP_STATE_OFF; }, kWaitMs));
    ASSERT_EQ(QString(), Menu({QStringLiteral("Debug"), QStringLiteral("Reset"), QStringLiteral("Reset & Run")}));
    ASSERT_TRUE(PumpUntil([&] { return Dev().IsRunning() && StatusText() == QLatin1String("CPU running..."); }, kWaitMs));
    Press(Qt::Key_F5, Qt::ControlModifier);
    ASSERT_TRUE(HaltedWithSource([&](U32 pc) { return ElfApi::GetFuncAtAddr(pc, false) != 0; }));

    // A new start keeps the last reset mode: after Reset & Break At Symbol
    // and Shift+F5, F5 stops at main again.
    ASSERT_EQ(QString(), Menu({QStringLiteral("Debug"), QStringLiteral("Reset"), QStringLiteral("Reset & Break At Symbol")}));
    ASSERT_TRUE(HaltedWithSource([&](U32 pc) { return pc == mainAddr; }));
    Press(Qt::Key_F5, Qt::ShiftModifier);
    ASSERT_TRUE(PumpUntil([&] { return !Dev().IsConnected() && StatusText() == QLatin1String("Ready"); }, kWaitMs));
    Press(Qt::Key_F5);
    ASSERT_TRUE(HaltedWithSource([&](U32 pc) { return pc == mainAddr; }));

    // Nothing of this was an error: no semihosting request was ever pending.
    for (const QString &line : ConsoleLines())
        EXPECT_FALSE(line.contains(QStringLiteral("Semihosting operation"))) << line.toStdString();

    EditSaveAndCloseACopyOfTheSource();
    ASSERT_FALSE(HasFatalFailure());
    SecondDay();
}

INSTANTIATE_TEST_SUITE_P(Demo, FirstSession, testing::ValuesIn(kDemoProjects),
                         [](const testing::TestParamInfo<DemoProject> &i) { return std::string(i.param.fw.file); });

namespace {

// Qt's shortcut context rules (QShortcutMap's matcher) for a focus widget in
// the active main window: whether the shortcut of the action would be
// considered there.
bool WidgetContextMatches(Qt::ShortcutContext context, QWidget *owner, QWidget *focus, QWidget *activeWindow)
{
    if (!owner->isVisible() || !owner->isEnabled())
        return false;
    switch (context) {
    case Qt::ApplicationShortcut:
        return true;
    case Qt::WidgetShortcut:
        return owner == focus;
    case Qt::WidgetWithChildrenShortcut: {
        const QWidget *w = focus;
        while (w && w != owner && (w->windowType() == Qt::Widget || w->windowType() == Qt::Popup
                                   || w->windowType() == Qt::SubWindow))
            w = w->parentWidget();
        return w == owner;
    }
    default:
        return owner->window() == activeWindow;
    }
}

bool ActionContextMatches(const QAction *action, Qt::ShortcutContext context, QWidget *focus, QWidget *activeWindow)
{
    for (QObject *object : action->associatedObjects()) {
        if (auto *menu = qobject_cast<QMenu *>(object)) {
            if (ActionContextMatches(menu->menuAction(), context, focus, activeWindow))
                return true;
        } else if (auto *widget = qobject_cast<QWidget *>(object)) {
            if (WidgetContextMatches(context, widget, focus, activeWindow))
                return true;
        }
    }
    return false;
}

// Every key that more than one enabled action offers to the focus widget,
// with those actions: what Qt reports as "Ambiguous shortcut overload".
// Every action some widget carries: those Qt's shortcut map knows.
QList<QAction *> ActionsOfAllWidgets()
{
    QSet<QAction *> actions;
    for (QWidget *w : QApplication::allWidgets())
        for (QAction *a : w->actions())
            actions.insert(a);
    return actions.values();
}

QStringList AmbiguousShortcuts(const QList<QAction *> &actions, QWidget *focus, QWidget *activeWindow)
{
    QMap<QString, QStringList> byKey;
    for (QAction *a : actions) {
        if (!a->isEnabled() || !a->isVisible())
            continue;
        for (const QKeySequence &key : a->shortcuts())
            if (!key.isEmpty() && ActionContextMatches(a, a->shortcutContext(), focus, activeWindow))
                byKey[key.toString()] << (a->objectName().isEmpty() ? a->text() : a->objectName());
    }
    QStringList ambiguous;
    for (auto it = byKey.cbegin(); it != byKey.cend(); ++it)
        if (it.value().size() > 1)
            ambiguous << it.key() + QStringLiteral(": ") + it.value().join(QStringLiteral(", "));
    return ambiguous;
}

} // namespace

// Wherever the focus is, no key has two enabled actions: before the start,
// halted, and running.
TEST_F(ShippedCortexM, NoKeyIsAmbiguousForAnyFocusWidget)
{
    const auto check = [&](const char *state) {
        QStringList found;
        const QList<QAction *> actions = ActionsOfAllWidgets();
        for (QWidget *w : m_main->findChildren<QWidget *>()) {
            if (!w->isVisible() || w->focusPolicy() == Qt::NoFocus || w->window() != m_main)
                continue;
            for (const QString &a : AmbiguousShortcuts(actions, w, m_main)) {
                CWindow *owner = CWindow::GetContainingWindow(w);
                const QString where = a + QStringLiteral(" (focus in ") + (owner ? owner->GetName() : QString()) + QLatin1Char(')');
                if (!found.contains(where))
                    found << where;
            }
        }
        EXPECT_TRUE(found.isEmpty()) << state << ":\n" << found.join(QLatin1Char('\n')).toStdString();
    };
    // Both code windows in view, so that both offer their keys.
    CWindow *disassembly = m_main->GetToolWindow(TOOL_WINDOW_DISASSEMBLY);
    ASSERT_NE(nullptr, disassembly);
    m_main->Windows().RaiseWindow(disassembly);
    check("before the start");
    StartAtMain();
    Editor()->setFocus();
    ClickText(Line("g_counter++;"), 4);
    check("halted");
    Press(Qt::Key_F5);
    ASSERT_TRUE(PumpUntil([&] { return Dev().IsRunning(); }, kWaitMs));
    check("running");
}

// Ctrl+F10 and Shift+F10 in the source window run its own actions, and Run
// to Cursor is in the Debug menu. The console echoes each command with the
// line as the user names it ("demo.c:62"), never the program database's file
// number, and the echoed text run again goes to the same line.
TEST_F(ShippedCortexM, CodeWindowKeysReachTheWindowWithTheFocus)
{
    // The console's last line that starts with the command's name.
    const auto echoOf = [](const QString &command) {
        const QStringList lines = ConsoleLines().filter(QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(command)));
        return lines.isEmpty() ? QString() : lines.last();
    };
    StartAtMain();
    const int callLine = Line("g_samples[index] = Distance2");
    const int counterLine = Line("g_counter++;");
    m_main->Windows().RaiseWindow(m_main->GetToolWindow(TOOL_WINDOW_DISASSEMBLY));
    ClickText(counterLine, 4);
    Press(Qt::Key_F10, Qt::ControlModifier);
    ASSERT_TRUE(HaltedWithSource([&](U32 pc) { return pc == LineAddr(counterLine); }));
    EXPECT_EQ(QStringLiteral("Debug.RunTo (\"demo.c:%1\");").arg(counterLine), echoOf(QStringLiteral("Debug.RunTo")));
    // Through the menu bar, on the line of the cursor.
    ClickText(callLine, 4);
    ASSERT_EQ(QString(), Menu({QStringLiteral("Debug"), QStringLiteral("Run To Cursor")}));
    ASSERT_TRUE(HaltedWithSource([&](U32 pc) { return pc == LineAddr(callLine); }));
    EXPECT_EQ(QStringLiteral("Debug.RunTo (\"demo.c:%1\");").arg(callLine), echoOf(QStringLiteral("Debug.RunTo")));
    // A double click on the call stack's frame shows its line; View.Source
    // is echoed with the line's name too.
    auto *stack = qobject_cast<CModelViewWindow *>(m_main->GetToolWindow(TOOL_WINDOW_CALL_STACK));
    ASSERT_NE(nullptr, stack);
    m_main->Windows().RaiseWindow(stack);
    ASSERT_TRUE(PumpUntil([&] { return stack->GetView()->model() && stack->GetView()->model()->rowCount() > 0; }, kWaitMs));
    const QModelIndex frame0 = stack->GetView()->model()->index(0, 0);
    QWidget *viewport = stack->GetView()->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, stack->GetView()->visualRect(frame0).center());
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, stack->GetView()->visualRect(frame0).center());
    EXPECT_TRUE(PumpUntil([&] { return !echoOf(QStringLiteral("View.Source")).isEmpty(); }, kWaitMs));
    EXPECT_EQ(QStringLiteral("View.Source (\"demo.c:%1\");").arg(callLine), echoOf(QStringLiteral("View.Source")));
    EXPECT_TRUE(ConsoleLines().filter(QRegularExpression(QStringLiteral("\\d+: \\d+: \\d+"))).isEmpty())
        << ConsoleLines().join(QLatin1Char('\n')).toStdString();
    // Shift+F10: the next statement goes back to the counter's line.
    ClickText(counterLine, 4);
    Press(Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(PumpUntil([&] { return Dev().IsHalted() && U32(Dev().GetPC()) == LineAddr(counterLine); }, kWaitMs))
        << "Set Next Statement";
    const QString next = echoOf(QStringLiteral("Debug.SetNextStatement"));
    const QRegularExpressionMatch named =
        QRegularExpression(QStringLiteral("^Debug\\.SetNextStatement \\(\"(demo\\.c:%1(:\\d+)?)\"\\);$").arg(counterLine)).match(next);
    ASSERT_TRUE(named.hasMatch()) << next.toStdString();
    EXPECT_TRUE(ConsoleLines().filter(QRegularExpression(QStringLiteral("\\d+: \\d+: \\d+"))).isEmpty())
        << ConsoleLines().join(QLatin1Char('\n')).toStdString();
    // The echoed texts name the same lines when run again.
    ASSERT_EQ(0, GuiAction::Perform(ACTION_DEBUG_SET_NEXT_STATEMENT, QStringLiteral("demo.c:%1").arg(callLine)));
    ASSERT_TRUE(PumpUntil([&] { return Dev().IsHalted() && U32(Dev().GetPC()) == LineAddr(callLine); }, kWaitMs));
    ASSERT_EQ(0, GuiAction::Perform(ACTION_DEBUG_SET_NEXT_STATEMENT, named.captured(1)));
    // The source window shows the new PC line, and with that its cursor is
    // there: the device's PC alone may be read before the window hears of
    // the move, and then the menu's entry takes the line before.
    ASSERT_TRUE(PumpUntil([&] {
        return Dev().IsHalted() && U32(Dev().GetPC()) == LineAddr(counterLine) && m_source->GetPcLoc().Line == counterLine;
    }, kWaitMs)) << "source PC line " << m_source->GetPcLoc().Line;
    // F9's entry in the Debug menu sets the line's breakpoint.
    ASSERT_EQ(QString(), Menu({QStringLiteral("Debug"), QStringLiteral("Set Breakpoint")}));
    ASSERT_TRUE(PumpUntil([&] { return Dev().GetBPInfo(LineAddr(counterLine)).state == BP_STATE_ON; }, kWaitMs))
        << BreakpointsSeen(counterLine);
}

// Shift+F10 moves the PC without running: every window that shows the PC
// follows it as after a halt there. The call stack's frame 0 (its line and
// PC), the source window's PC line and the disassembly's PC row are compared
// with what they show when the program halts on that line.
TEST_F(ShippedCortexM, SetNextStatementMovesThePcInEveryWindow)
{
    StartAtMain();
    const int callLine = Line("g_samples[index] = Distance2");
    const int counterLine = Line("g_counter++;");
    auto *disassembly = qobject_cast<CDisassemblyWindow *>(m_main->GetToolWindow(TOOL_WINDOW_DISASSEMBLY));
    CWindow *stack = m_main->GetToolWindow(TOOL_WINDOW_CALL_STACK);
    CWindow *registers = m_main->GetToolWindow(TOOL_WINDOW_REGISTERS);
    ASSERT_TRUE(disassembly && stack && registers);
    m_main->Windows().RaiseWindow(disassembly);
    m_main->Windows().RaiseWindow(stack);
    m_main->Windows().RaiseWindow(registers);
    // The register groups open as a user opens them: a click on the group, then Right.
    {
        auto *regView = qobject_cast<CModelViewWindow *>(registers)->GetView();
        ASSERT_TRUE(PumpUntil([&] { return regView->model() && regView->model()->rowCount() > 0; }, kWaitMs));
        const QModelIndex group = regView->model()->index(0, 0);
        QTest::mouseClick(regView->viewport(), Qt::LeftButton, Qt::NoModifier, regView->visualRect(group).center());
        QTest::keyClick(regView, Qt::Key_Right);
    }
    struct Shown {
        QString frameSource, framePc, registerPc;
        int sourceLine = -1;
        I64 disassemblyPc = -1;
        bool operator==(const Shown &) const = default;
    };
    const auto shown = [&] {
        Shown s;
        s.frameSource = CellText(stack, QRegularExpression(), QStringLiteral("Source"));
        s.framePc = CellText(stack, QRegularExpression(), QStringLiteral("PC"));
        s.registerPc = CellText(registers, QRegularExpression(QStringLiteral("^(R15|PC)\\b")), QStringLiteral("Value"));
        s.sourceLine = int(m_main->GetSourceWindow() ? m_main->GetSourceWindow()->GetPcLoc().Line : 0);
        s.disassemblyPc = disassembly->GetPCAddr();
        return s;
    };
    const auto text = [](const Shown &s) {
        return QStringLiteral("frame 0 at %1 %2, register PC %3, source PC line %4, disassembly PC %5")
            .arg(s.frameSource, s.framePc, s.registerPc)
            .arg(s.sourceLine)
            .arg(s.disassemblyPc, 0, 16)
            .toStdString();
    };
    // What a halt on each line shows (Run To Cursor), then Shift+F10 from the other line.
    const auto haltOn = [&](int line) {
        Editor()->setFocus();
        ClickText(line, 4);
        Press(Qt::Key_F10, Qt::ControlModifier);
        EXPECT_TRUE(HaltedWithSource([&](U32 pc) { return pc == LineAddr(line); }));
        Shown s;
        EXPECT_TRUE(PumpUntil([&] { s = shown(); return s.sourceLine == line && !s.frameSource.isEmpty() && s.registerPc == s.framePc; }, kWaitMs))
            << text(s);
        return s;
    };
    // In main, and in Average with main as its caller.
    const std::pair<int, int> pairs[] = {{callLine, counterLine},
                                         {Line("sum += values[i];"), Line("return count ? sum / count : 0;")}};
    for (const auto &[first, second] : pairs) {
        SCOPED_TRACE(first);
        const Shown atFirst = haltOn(first);
        const Shown atSecond = haltOn(second);
        ASSERT_FALSE(HasFailure());
        ASSERT_NE(atFirst.frameSource, atSecond.frameSource);
        ASSERT_NE(atFirst.framePc, atSecond.framePc);
        // The user looks at frame 0 in the call stack first (a click selects it).
        auto *view = qobject_cast<CModelViewWindow *>(stack)->GetView();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(view->model()->index(0, 0)).center());
        for (const auto &[line, expected] : {std::pair {first, atFirst}, std::pair {second, atSecond}}) {
            SCOPED_TRACE(line);
            Editor()->setFocus();
            ClickText(line, 4);
            Press(Qt::Key_F10, Qt::ShiftModifier);
            ASSERT_TRUE(PumpUntil([&] { return Dev().IsHalted() && U32(Dev().GetPC()) == LineAddr(line); }, kWaitMs));
            EXPECT_TRUE(PumpUntil([&] { return shown() == expected; }, kWaitMs))
                << "shown: " << text(shown()) << "\nafter a halt there: " << text(expected);
        }
    }
}

// Right-click and the Menu key on every tool window: at most one menu for one click, none crashes.
TEST_F(ShippedCortexM, EveryToolWindowTakesAContextMenuEvent)
{
    StartAtMain();
    QStringList opened;
    PopupWatcher watcher([&](QMenu *menu) {
        opened << MenuEntries(menu).join(QLatin1Char('|'));
        menu->close();
    });
    for (int id = 0; id < TOOL_WINDOW_COUNT; ++id) {
        CWindow *window = m_main->GetToolWindow(id);
        if (!window)
            continue;
        m_main->Windows().RaiseWindow(window);
        if (!QTest::qWaitFor([&] { return window->isVisible() && window->width() > 10 && window->height() > 10; }, 2000))
            continue;   // a window without room in this layout
        SCOPED_TRACE(window->GetName().toStdString());
        const QPoint centre = window->mapToGlobal(window->rect().center());
        QWidget *under = QApplication::widgetAt(centre);
        if (!under || CWindow::GetContainingWindow(under) != window)
            under = window;
        const int seen = watcher.Seen();
        RightClick(under, under->mapFromGlobal(centre));
        QCoreApplication::processEvents();
        // The control panel's page pops its menu up without waiting for it
        // (the other windows run theirs to the end): the watcher closes it
        // at its next poll, and no window is clicked while a menu is open.
        EXPECT_TRUE(QTest::qWaitFor([] { return !QApplication::activePopupWidget(); }, kWaitMs))
            << "a menu stays open after the right click";
        // Not every spot of every window has a menu (an empty window's
        // button, say), but no click gets more than one.
        EXPECT_LE(watcher.Seen(), seen + 1) << "one menu for one right click on " << under->metaObject()->className()
                                            << ": " << opened.mid(seen).join(QStringLiteral(" / ")).toStdString();
    }
    // The source editor by the mouse and by the Menu key: one menu each; a
    // second right click on the same spot after the menu closed opens it again.
    const int before = watcher.Seen();
    const QPoint spot = TextPoint(Line("g_counter++;"), 4);
    RightClick(Editor()->GetCanvas(), spot);
    EXPECT_EQ(before + 1, watcher.Seen()) << "right click in the editor";
    QCoreApplication::processEvents();
    RightClick(Editor()->GetCanvas(), spot);
    EXPECT_EQ(before + 2, watcher.Seen()) << "the same right click again";
    Reactivate();
    Editor()->setFocus();
    PressMenuKey();
    EXPECT_TRUE(QTest::qWaitFor([&] { return watcher.Seen() == before + 3; }, 5000)) << "Menu key in the editor";
    EXPECT_TRUE(opened.last().contains(QStringLiteral("Run To Cursor"))) << opened.last().toStdString();
}

// The source window emptied while it held the focus, then a file opened
// again: keys go into the editor, not to the window around it.
TEST_F(ShippedCortexM, KeysReachTheEditorAfterTheLastDocumentWasClosedAndAnotherOpened)
{
    ClickText(1, 0);
    ASSERT_EQ(Editor()->GetCanvas(), QApplication::focusWidget());
    for (int i = 0; m_source->GetFileCount() > 0 && i < 10; ++i) {
        const U32 before = m_source->GetFileCount();
        Press(Qt::Key_F4, Qt::ControlModifier);
        ASSERT_TRUE(PumpUntil([&] { return m_source->GetFileCount() < before; }, kWaitMs))
            << m_source->GetFileCount() << " documents; focus "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    }
    ASSERT_EQ(0u, m_source->GetFileCount());
    {
        ModalWatcher files([&](QWidget *w) {
            if (auto *dialog = qobject_cast<QFileDialog *>(w))
                TypeIntoFileDialog(dialog, Demo());
        });
        Press(Qt::Key_O, Qt::ControlModifier);
        ASSERT_TRUE(PumpUntil([&] { return m_source->IsOpen(Demo()); }, kWaitMs));
    }
    Reactivate();
    EXPECT_EQ(Editor()->GetCanvas(), QApplication::focusWidget());
    const int row = Editor()->GetCursorTextPos().y();
    Press(Qt::Key_End, Qt::ControlModifier);
    EXPECT_TRUE(PumpUntil([&] { return Editor()->GetCursorTextPos().y() > row + 10; }, kWaitMs))
        << "Ctrl+End left the cursor on row " << Editor()->GetCursorTextPos().y();
}

// A project whose function body does not parse is refused before anything
// is closed: the dialog says why, the open project and program stay.
TEST_F(ShippedCortexM, ProjectWithAnErrorInAFunctionBodyKeepsTheOpenOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString broken = WriteBrokenProject(dir.path());
    ASSERT_FALSE(broken.isEmpty());
    const QString project = CProject::GetInstance()->GetFilePath();
    const U32 core = m_main->SelectedCoreId();
    const void *program = ElfApi::GetProgramFile();
    ASSERT_FALSE(project.isEmpty());

    CMainWindow::SetInteractive(true);
    QString title;
    QStringList lines;
    QStringList buttons;
    ModalWatcher answer([&](QWidget *w) {
        if (auto *files = qobject_cast<QFileDialog *>(w)) {
            files->selectFile(broken);
            static_cast<QDialog *>(files)->accept();
        } else if (auto *errors = qobject_cast<CWarningsDialog *>(w)) {
            title = errors->windowTitle();
            for (int i = 0; i < errors->listBox->count(); ++i)
                lines << errors->listBox->item(i)->text();
            for (QAbstractButton *b : errors->buttonBox->buttons())
                buttons << b->text();
            errors->buttonBox->button(QDialogButtonBox::Ok)->click();
        } else if (auto *dialog = qobject_cast<QDialog *>(w)) {
            dialog->reject();
        }
    });
    Press(Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !title.isEmpty(); }, kWaitMs)) << "no dialog";
    CMainWindow::SetInteractive(false);
    Reactivate();
    EXPECT_EQ(QStringLiteral("Project File Errors"), title);
    ASSERT_EQ(1, lines.size());
    EXPECT_TRUE(lines.first().contains(QStringLiteral("line 6"))) << lines.first().toStdString();
    EXPECT_TRUE(buttons.contains(QStringLiteral("Edit"))) << buttons.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(project, CProject::GetInstance()->GetFilePath());
    EXPECT_EQ(program, ElfApi::GetProgramFile());
    EXPECT_EQ(core, m_main->SelectedCoreId()) << "the device of the open project";
    // The project goes on working: F5 starts its session.
    StartAtMain();
}

// Peak resident memory of this process in KB (VmHWM).
qint64 PeakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Intel HEX records of `bytes` bytes from the address up, 32 a record.
QByteArray HexRecords(U32 addr, U32 bytes)
{
    auto record = [](int type, U32 offset, const QByteArray &data) {
        QByteArray raw;
        raw.append(char(data.size())).append(char(offset >> 8)).append(char(offset)).append(char(type)).append(data);
        U8 sum = 0;
        for (char c : raw)
            sum = U8(sum + U8(c));
        raw.append(char(U8(-sum)));
        return ':' + raw.toHex().toUpper() + '\n';
    };
    QByteArray text;
    const QByteArray data(32, '\x5A');
    U32 upper = ~0u;
    for (U32 done = 0; done < bytes; done += 32) {
        const U32 at = addr + done;
        if (at >> 16 != upper) {
            upper = at >> 16;
            text += record(4, 0, QByteArray(1, char(upper >> 8)) + char(upper));
        }
        text += record(0, at & 0xFFFF, data);
    }
    return text + record(1, 0, QByteArray());
}

// A data file whose data cannot fit the device's flash and RAM is refused
// before it is read, with its size and the map named, and the open program
// stays: a sparse 3 GB binary (never read: the peak memory stays put) and a
// HEX file that holds 64 KB more than the map.
TEST_F(ShippedCortexM, ADataFileLargerThanTheTargetsMemoryIsRefusedBeforeItIsRead)
{
    DEVICE_MEMORY device;
    ASSERT_EQ(0, Dev().GetDeviceMemory(Dev().GetConfig().DeviceName.c_str(), &device));
    ASSERT_GT(device.flashSize, 0u);
    const U64 mapped = U64(device.flashSize) + device.ramSize;
    const QString map = QStringLiteral("flash 0x%1").arg(device.flashAddr, 8, 16, QLatin1Char('0'));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bin = dir.filePath(QStringLiteral("huge.bin"));
    {
        QFile f(bin);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(qint64(3) << 30));
    }
    const QString hex = dir.filePath(QStringLiteral("over.hex"));
    {
        QFile f(hex);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_GT(f.write(HexRecords(device.flashAddr, U32(mapped + 0x10000))), 0);
    }
    struct Case {
        QString path;
        QString size;
    };
    const Case cases[] = {
        {bin, QStringLiteral("3221225472 bytes")},
        {hex, QStringLiteral("more than %1 bytes").arg(mapped)},
    };
    const QString project = CProject::GetInstance()->GetDataFilePath();
    const void *program = ElfApi::GetProgramFile();
    ASSERT_NE(nullptr, program);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const qint64 peakBefore = PeakResidentKb();
        TypeConsoleCommand(QStringLiteral("File.Load(\"%1\", 0x%2)").arg(c.path).arg(device.flashAddr, 0, 16));
        const QString name = QFileInfo(c.path).fileName();
        QString refusal;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (const QString &line : ConsoleLines())
                if (line.contains(QStringLiteral("Cannot read file \"%1\"").arg(name)))
                    refusal = line;
            return !refusal.isEmpty();
        }, kSessionWaitMs)) << ConsoleLines().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(refusal.contains(c.size + QStringLiteral(" of data do not fit the target's memory map ("))) << refusal.toStdString();
        EXPECT_TRUE(refusal.contains(map)) << refusal.toStdString();
        EXPECT_TRUE(refusal.contains(QStringLiteral("; %1 bytes in all)").arg(mapped))) << refusal.toStdString();
        EXPECT_EQ(project, CProject::GetInstance()->GetDataFilePath());
        EXPECT_EQ(program, ElfApi::GetProgramFile());
        EXPECT_LT(PeakResidentKb() - peakBefore, 256 * 1024) << "the file was read into memory";
    }
}
