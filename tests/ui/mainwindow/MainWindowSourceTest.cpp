// The main window with its source window: the entry point after a program opens, the halt, View.Line and View.PCLine.
#include "MainWindowFixture.h"

#include "ui/code/SourceWindow.h"

#include "debuginfo/ElfApi.h"
#include "device/Device.h"
#include "device/DeviceTypes.h"
#include "foundation/AppEnvironment.h"
#include "foundation/FileHelpers.h"
#include "script/GuiAction.h"
#include "tests/support/EventPump.h"
#include "tests/support/SampleFirmware.h"
#include "tests/support/SourceLines.h"
#include "tests/support/WindowTestHost.h"

#include <QProcess>
#include <QRegularExpression>

namespace {

using namespace TestSupport;

QString ElfPath(const SampleFirmware &fw)
{
    return QStringLiteral(TAVIX_SAMPLES_DIR "/%1.elf").arg(QString::fromLatin1(fw.file));
}

// Standard output of a reference tool; empty when it does not run.
QString RunTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString();
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// Where the reference tools put the program's main function: nm's address,
// then addr2line's file and line of its first instruction.
struct MainFunction {
    QString fileName;
    int firstLine = 0;
};
MainFunction MainByTools(const SampleFirmware &fw)
{
    const QString prefix = fw.arm ? QStringLiteral("arm-none-eabi-") : QStringLiteral("riscv64-unknown-elf-");
    const QRegularExpressionMatch sym = QRegularExpression(QStringLiteral("^([0-9a-f]+) T main$"),
                                                           QRegularExpression::MultilineOption)
                                            .match(RunTool(prefix + QStringLiteral("nm"), {ElfPath(fw)}));
    if (!sym.hasMatch())
        return {};
    // The Thumb bit of the symbol names the same instruction.
    const U64 addr = sym.captured(1).toULongLong(nullptr, 16) & ~U64(1);
    const QString where = RunTool(prefix + QStringLiteral("addr2line"),
                                  {"-e", ElfPath(fw), QStringLiteral("0x%1").arg(addr, 0, 16)})
                              .trimmed();
    return {GetFileName(where.section(QLatin1Char(':'), 0, -2)), where.section(QLatin1Char(':'), -1).toInt()};
}

class MainWindowSource : public MainWindowFixture {
protected:
    void SetUp() override
    {
        SetInstallDirForTest(QStringLiteral(TAVIX_BUILD_DIR));
        MainWindowFixture::SetUp();
        Start();
        m_source = m_main->GetSourceWindow();
        ASSERT_NE(nullptr, m_source);
    }
    int CursorLine() const
    {
        CSourceEditor *editor = m_source->GetTextEditor();
        return editor->GetLine(editor->GetCursorTextPos().y()).Line;
    }

    CSourceWindow *m_source = nullptr;
};

} // namespace

TEST_F(MainWindowSource, TheOpenedProgramShowsItsEntryFunction)
{
    for (const SampleFirmware &fw : {kCortexM_O0, kRv32_O0}) {
        const MainFunction reference = MainByTools(fw);
        ASSERT_GT(reference.firstLine, 0) << "nm and addr2line find main in " << fw.file;
        ASSERT_EQ(0, m_main->OpenDataFile(ElfPath(fw)));
        EXPECT_EQ(reference.fileName, m_source->GetActiveFile().FileName) << fw.file;
        // The declaration: the line naming the function, at or above its first code.
        const CSourceEditor *editor = m_source->GetTextEditor();
        const QString shown = editor->Document().RowText(editor->GetCursorTextPos().y()).toString();
        EXPECT_TRUE(shown.contains(QRegularExpression(QStringLiteral("\\bmain\\s*\\("))))
            << fw.file << ": " << shown.toStdString();
        EXPECT_LE(CursorLine(), reference.firstLine) << fw.file;
        EXPECT_GE(CursorLine(), reference.firstLine - 2) << fw.file;
    }
    // The same program opened again leaves the place the user went to.
    m_source->SelectText(3, 0, 0);
    ASSERT_EQ(0, m_main->OpenDataFile(ElfPath(kRv32_O0)));
    EXPECT_EQ(3, CursorLine());
}

TEST_F(MainWindowSource, HaltShowsThePcLineAndTheViewCommandsSelectLines)
{
    const SampleFirmware &fw = kCortexM_O0;
    ASSERT_EQ(0, m_main->OpenDataFile(ElfPath(fw)));
    CDevice &device = m_engine->Device();
    const QString error = StartSession(device, fw);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    (void)m_main->AnalyzeProgram();

    const QString demo = DemoSourcePath();
    ASSERT_FALSE(demo.isEmpty());
    const int squareLine = LineWithText(demo, "return v * v;");
    const I64 square = ElfApi::GetFirstAddrAtSrcLoc(CSrcLoc(ElfApi::GetSrcFileIndex(demo), squareLine, 0));
    ASSERT_GT(square, 0);
    ASSERT_EQ(0, device.ScheduleSetBreakpoint(U32(square), BP_STATE_ON, BP_TYPE_ANY));
    ASSERT_EQ(0, device.ScheduleContinue(0));
    ASSERT_TRUE(PumpUntil([&] { return device.IsHalted() && device.GetPC() == U64(square); }));
    ASSERT_TRUE(PumpUntil([&] { return m_source->GetPcLoc().Line == squareLine; }));
    EXPECT_EQ(demo, m_source->GetActiveFile().FilePath);
    m_main->UpdateActions();
    EXPECT_TRUE(m_main->form.actionViewPCLine->isEnabled()) << "the PC has a line";

    // View.Line takes C numbers; 0 is the first line, a line past the end the last.
    const int lastLine = m_source->GetTextEditor()->GetLineCount() - 1;
    struct LineCase {
        const char *arg;
        int line;       // the cursor's line after the command; 0: refused
        const char *error;
    };
    const LineCase cases[] = {
        {"12", 12, ""},
        {"0x10", 16, ""},
        {"010", 8, ""},
        {"0", 1, ""},
        {"100000", lastLine, ""},
        {"twelve", 0, "not a number"},
        {"-3", 0, "not a number"},
    };
    for (const LineCase &c : cases) {
        m_source->SelectText(2, 0, 0);
        const qint64 rc = GuiAction::Perform(ACTION_VIEW_LINE, QString::fromLatin1(c.arg));
        // The console shows the answer and the action forgets it.
        const QString echo = ConsoleLines().last();
        if (c.line) {
            EXPECT_EQ(QStringLiteral("View.Line (%1);").arg(QLatin1String(c.arg)), echo);
        } else {
            EXPECT_EQ(GuiAction::RESULT_FAILED, rc) << c.arg;
            EXPECT_EQ(QStringLiteral("View.Line (%1): %2").arg(QLatin1String(c.arg), QLatin1String(c.error)), echo);
        }
        EXPECT_EQ(c.line ? c.line : 2, CursorLine()) << c.arg;
    }

    // Goto PC runs View.PCLine through the main window's handler.
    m_source->SelectText(1, 0, 0);
    QAction *gotoPc = m_source->findChild<QAction *>(QStringLiteral("actionSrcViewPC"));
    ASSERT_NE(nullptr, gotoPc);
    gotoPc->trigger();
    EXPECT_EQ(squareLine, CursorLine());
    EXPECT_EQ(QStringLiteral("View.PCLine();"), ConsoleLines().last());
    m_source->SelectText(1, 0, 0);
    EXPECT_NE(GuiAction::RESULT_FAILED, GuiAction::Perform(ACTION_VIEW_PC_LINE));
    EXPECT_EQ(squareLine, CursorLine());
    EXPECT_EQ(GuiAction::RESULT_FAILED, GuiAction::Perform(ACTION_VIEW_PC_LINE, QStringLiteral("1")));
    EXPECT_EQ(QStringLiteral("View.PCLine (1): wrong parameter count"), ConsoleLines().last());
}
